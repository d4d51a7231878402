#pragma once

#include "WizardPageWidget.h"
#include "pages/PrepareUpdatePageLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TShellListView;
class TShellTreeView;

// Page 5, "Prepare Update": an empty output folder, with commands for local folders; "Next" stores the
// payload files there and composes the update descriptor.
class TPrepareUpdatePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TPrepareUpdatePage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;

    void edUpdateFolderChange();

    QLineEdit *edUpdateFolder;
    QLabel *lbUpdateFolder;
    QPushButton *btUpdateFolderDlg;
    TShellTreeView *UpdateShellTreeView;
    TShellListView *UpdateShellListView;
    QPushButton *btUpdateFolderCreate;
    QPushButton *btUpdateFolderRename;
    QPushButton *btUpdateFolderDelete;
    QPushButton *btUpdateFolderClear;

private:
    TPrepareUpdatePageLogic FLogic;
};
