#pragma once

#include "WizardPageWidget.h"
#include "pages/SourcePageLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TShellListView;
class TShellTreeView;

// Page 2, "Original files": the folder with the new product files, picked in a folder tree and list.
class TSourcePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TSourcePage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;

    void edSourceFolderChange();

    QLineEdit *edSourceFolder;
    QLabel *lbSourceFolder;
    QPushButton *btSourceFolderDlg;
    TShellTreeView *SourceShellTreeView;
    TShellListView *SourceShellListView;

private:
    TSourcePageLogic FLogic;
};
