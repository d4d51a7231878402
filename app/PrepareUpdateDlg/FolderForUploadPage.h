#pragma once

#include "WizardPageWidget.h"
#include "pages/FolderForUploadPageLogic.h"

class QLabel;
class QLineEdit;
class TShellListView;
class TShellTreeView;

// Page 7, "Summary for upload": the folder of the prepared update; "Next" verifies every payload file
// against the sizes and hashes the descriptor lists.
class TFolderForUploadPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TFolderForUploadPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void PageEntered(bool ARefreshFilesTree) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void RefreshTreeNode() override;

    // The folder tree starts at the folder of the descriptor file, which it selects.
    void ShowPreparedUpdateFolder(const QString &ADescriptorFile);

    void edPreparedUpdateFolderChange();
    void PreparedUpdateShellTreeViewChange();

    QLineEdit *edPreparedUpdateFolder;
    QLabel *lbPreparedUpdateFolder;
    TShellTreeView *PreparedUpdateShellTreeView;
    TShellListView *PreparedUpdateShellListView;

    // Threads that verify payload files (0: one per core).
    int VerifyThreads = 0;

private:
    TFolderForUploadPageLogic FLogic;
};
