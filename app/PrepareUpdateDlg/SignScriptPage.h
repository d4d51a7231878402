#pragma once

#include "WizardPageWidget.h"
#include "pages/SignScriptPageLogic.h"

class QLineEdit;
class QPushButton;
class QTextEdit;

// Page 6, "Sign Script": the current update descriptor with its errors, signatures and listing; descriptor
// files are loaded and saved and signatures added, checked and removed here.
class TSignScriptPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TSignScriptPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    void WayInChosen() override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void ClearAllSettings() override;

    // The top right text of the form: the descriptor's update name and the time stamp of its folder.
    void SetLabelInfoByUpdateDescriptor();
    // "Add signature", on the page and on the bottom bar.
    void btUpdateScriptSignClick();

    QPushButton *btUpdateScriptLoad;
    QPushButton *btUpdateScriptSave;
    QPushButton *btUpdateScriptSign;
    QPushButton *btUpdateScriptCheckSign;
    QPushButton *btUpdateScriptRemoveSignatures;
    QLineEdit *edUpdateScriptFileName;
    QTextEdit *MemoScript;

private:
    TSignScriptPageLogic FLogic;
};
