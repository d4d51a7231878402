#pragma once

#include "WizardPageWidget.h"
#include "pages/PrepareUpdatePageLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TShellListView;
class TShellTreeView;

// Page 5, "Prepare Update": an empty output folder, with commands for local folders; "Next" stores the
// payload files there and composes the update descriptor, which is checked and then saved as "script".
class TPrepareUpdatePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TPrepareUpdatePage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void PageEntered(bool ARefreshFilesTree) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void RefreshTreeNode() override;

    void edUpdateFolderChange();
    void UpdateShellTreeViewChange();
    void btUpdateFolderDlgClick();
    void btUpdateFolderCreateClick();
    void btUpdateFolderRenameClick();
    void btUpdateFolderDeleteClick();
    void btUpdateFolderClearClick();

    QLineEdit *edUpdateFolder;
    QLabel *lbUpdateFolder;
    QPushButton *btUpdateFolderDlg;
    TShellTreeView *UpdateShellTreeView;
    TShellListView *UpdateShellListView;
    QPushButton *btUpdateFolderCreate;
    QPushButton *btUpdateFolderRename;
    QPushButton *btUpdateFolderDelete;
    QPushButton *btUpdateFolderClear;

    // Threads that store payloads in the prepare run (0: one per core).
    int GeneratorThreads = 0;

private:
    void UpdateFolderButtons();
    // Selects AFolder in the views, read afresh, and sets the folder commands for it.
    void ShowOutputFolder(const QString &AFolder);
    // The prepare run failed in the template: back to its page with the failing element current.
    void ShowTemplateError(TElement *AErrorInElement);

    TPrepareUpdatePageLogic FLogic;
};
