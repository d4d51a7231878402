/*
 * Lets the operator pick the folder of a prepared update and checks its files before the wizard
 * goes on. A choice in the tree is written into the read-only edit, and the edit's text is what
 * the page compares, stores and verifies. A tree change also posts a deferred re-read of the
 * selected node, held to one at a time by a flag in the shared wizard state. Leaving checks the
 * folder first, then the files in a job behind a progress dialog, and writes the settings only
 * when both pass.
 */
#include "FolderForUploadPage.h"

#include "DialogUtils.h"
#include "FileUtils.h"
#include "ProgressDlg.h"
#include "QXServerPage.h"
#include "SaveKeyDlgLogic.h"
#include "ShellCtrls/ShellCtrls.h"
#include "ShellFolderViews.h"
#include "WizardState.h"
#include "pages/PrepareUpdatePageLogic.h"

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

TFolderForUploadPage::TFolderForUploadPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpFolderForUpload, AServices, AParent), FLogic(AServices.State())
{
    edPreparedUpdateFolder = MakeReadOnlyEdit(QStringLiteral("edPreparedUpdateFolder"));
    lbPreparedUpdateFolder =
        MakeLabel(QStringLiteral("Folder with prepared update for upload"), edPreparedUpdateFolder, true);
    QSplitter *views = MakeFolderViews(QStringLiteral("PreparedUpdateShellTreeView"),
                                       QStringLiteral("PreparedUpdateShellListView"),
                                       PreparedUpdateShellTreeView, PreparedUpdateShellListView);
    LinkShellFolderViews(PreparedUpdateShellTreeView, PreparedUpdateShellListView);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbPreparedUpdateFolder);
    layout->addWidget(edPreparedUpdateFolder);
    layout->addWidget(views, 1);

    connect(edPreparedUpdateFolder, &QLineEdit::textChanged, this,
            &TFolderForUploadPage::edPreparedUpdateFolderChange);
    connect(PreparedUpdateShellTreeView, &TShellTreeView::Change, this,
            [this] { RunGuarded(this, [this] { PreparedUpdateShellTreeViewChange(); }); });
}

bool TFolderForUploadPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edPreparedUpdateFolder->text());
}

void TFolderForUploadPage::PageEntered(bool ARefreshFilesTree)
{
    if (ARefreshFilesTree)
        RefreshShellFolderViewsOnEnter(Services, PreparedUpdateShellTreeView, PreparedUpdateShellListView,
                                       edPreparedUpdateFolder, State.PreparedUpdateShellTreeViewRefreshing);
}

void TFolderForUploadPage::InitControlsBySettings(const TSettings &ASettings)
{
    // Setting the text fires edPreparedUpdateFolderChange when it differs, so the step panel
    // follows loaded settings too. An empty folder clears the edit but leaves the tree as it is.
    edPreparedUpdateFolder->setText(ASettings.PreparedUpdateFolder);
    if (ASettings.PreparedUpdateFolder.isEmpty())
        return;
    // A folder that is gone only leaves the tree where it was.
    QString ignored;
    // The root goes in before the folder is selected, so the selection is made in the tree as
    // newly rooted. Without a descriptor folder the tree keeps its present root.
    const QString root = FileFolder(ASettings.UpdateDescriptorFile);
    if (!root.isEmpty())
        PreparedUpdateShellTreeView->SetRoot(root, ignored);
    ShowFolderInTree(PreparedUpdateShellTreeView, ASettings.PreparedUpdateFolder);
}

void TFolderForUploadPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TFolderForUploadPageLogic::UpdateSettings(ASettings, edPreparedUpdateFolder->text());
}

void TFolderForUploadPage::RefreshTreeNode()
{
    RefreshSelectedShellTreeNode(Services, wpFolderForUpload, PreparedUpdateShellTreeView,
                                 PreparedUpdateShellListView, State.PreparedUpdateShellTreeViewRefreshing);
}

void TFolderForUploadPage::ShowPreparedUpdateFolder(const QString &ADescriptorFile)
{
    const QString root = FileFolder(ADescriptorFile);
    if (root.isEmpty())
        return;
    QString ignored;
    PreparedUpdateShellTreeView->SetRoot(root, ignored);
    ShowFolderInTree(PreparedUpdateShellTreeView, root);
}

void TFolderForUploadPage::edPreparedUpdateFolderChange()
{
    Services.RefreshStepPanel(true);
}

void TFolderForUploadPage::PreparedUpdateShellTreeViewChange()
{
    const QString path = SelectedShellFolderPath(PreparedUpdateShellTreeView);
    // An empty path leaves the edit alone, so the folder chosen last stays the page's value.
    if (!path.isEmpty()) {
        edPreparedUpdateFolder->setText(path);
        if (!TPrepareUpdatePageLogic::CommandFolder(path).isEmpty())
            Services.UnframeInvalidValue(edPreparedUpdateFolder, true);
    }
    // The flag is set before the request is posted, so changes that arrive while it stands post
    // nothing more. Without it, a re-read that itself changes the selection could keep posting the
    // next one.
    if (!State.PreparedUpdateShellTreeViewRefreshing) {
        State.PreparedUpdateShellTreeViewRefreshing = true;
        Services.PostRefreshTreeNode(wpFolderForUpload);
    }
}

TLeaveResult TFolderForUploadPage::LeavePage(QString &ErrorDesc)
{
    QString dir;
    if (!TFolderForUploadPageLogic::CheckPreparedFolder(edPreparedUpdateFolder->text(), dir, ErrorDesc)) {
        Services.FrameInvalidValue(edPreparedUpdateFolder);
        return TLeaveResult::Stay;
    }
    // Starts as false, so a check that never ran counts as failed.
    bool ok = false;
    QString error;
    // A reference into the shared state, not a copy: the job reads this list, so nothing may
    // change it until exec() has returned.
    const TSrcFilesList &files = State.UpdateDescriptor.FilesList;
    const int threads = VerifyThreads;
    TProgressForm progress(Services.Form());
    progress.SetMessage(QString::fromLatin1(TFolderForUploadPageLogic::SCheckingTitle),
                        QString::fromLatin1(TPrepareUpdatePageLogic::SWaitPlease));
    progress.UseWorkerThread = true;
    // The job writes ok and error through references to these locals; they are read only after
    // exec() has returned.
    progress.CallbackProc = [&] {
        ok = TFolderForUploadPageLogic::VerifyPreparedFiles(files, dir, error, threads);
    };
    progress.exec();
    // A job that broke off with an error may have left ok and error half set, so both are
    // overwritten here.
    if (progress.JobRaised()) {
        ok = false;
        error = progress.JobErrorText();
    }
    if (!ok) {
        ErrorDesc = error;
        Services.FrameInvalidValue(edPreparedUpdateFolder);
        return TLeaveResult::Stay;
    }
    // The edit's text is stored as shown; dir, the folder CheckPreparedFolder gave back, serves
    // only the verification.
    State.Settings.PreparedUpdateFolder = edPreparedUpdateFolder->text();
    if (auto *serverPage = Services.Page<TQXServerPage>(wpQXServer))
        serverPage->ShowServerSettings(State.Settings.QXServer);
    return TLeaveResult::Next;
}
