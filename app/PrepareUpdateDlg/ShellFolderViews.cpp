/*
 * Keeps a folder tree and the list beside it on the same folder, and rereads both from disk. The
 * tree drives the list; a double click in the list drives the tree. The two refresh routines share
 * the page's ARefreshing flag: the entering one raises and drops it, while the posted one expects
 * it raised and drops it when done, also when an exception passes through.
 */
#include "ShellFolderViews.h"

#include "FileUtils.h"
#include "FolderViews.h"
#include "LocalFolderLogic.h"
#include "ShellCtrls/ShellCtrls.h"
#include "WizardServices.h"

#include <QLineEdit>

namespace {

// Without a selected folder, or without a list, nothing happens and the list keeps what it showed.
void ShowSelectedInList(TShellTreeView *ATree, TShellListView *AList)
{
    if (const TShellFolder *folder = ATree->SelectedFolder(); folder && folder->IsFolder() && AList)
        AList->SetPathFromID(folder->AbsoluteID());
}

} // namespace

void LinkShellFolderViews(TShellTreeView *ATree, TShellListView *AList)
{
    ATree->SetShellListView(AList);
    QObject::connect(AList, &TShellListView::DblClick, ATree, [ATree, AList] {
        if (const TShellFolder *folder = AList->SelectedFolder(); folder && folder->IsFolder())
            ATree->SetPathFromID(folder->AbsoluteID());
    });
}

void ShowFolderInTree(TShellTreeView *ATree, const QString &APath)
{
    QString ignored;
    SelectShellTreePath(ATree, APath, ignored);
    // A tree whose folder was selected already keeps its selection and does not move its list: the list is
    // read again all the same, so that it shows what a command just changed in the folder.
    ShowSelectedInList(ATree, ATree->ShellListView());
}

void RefreshShellFolderViewsOnEnter(TWizardServices &AServices, TShellTreeView *ATree, TShellListView *AList,
                                    QLineEdit *AFolderEdit, bool &ARefreshing)
{
    ARefreshing = true;
    try {
        // The check comes before the reread, while the tree still names the folder that was
        // selected.
        const QString path = localfolder::ExcludeTrailingPathDelimiter(ATree->Path());
        if (!path.isEmpty() && !FolderExists(path))
            AServices.FrameInvalidValue(AFolderEdit);
        RefreshShellTree(ATree);
        // The reread can leave the tree without a selection; the first top-level item then takes
        // its place, so that the list has a folder to show.
        if (!ATree->SelectedNode() && ATree->topLevelItemCount() > 0)
            ATree->setCurrentItem(ATree->topLevelItem(0));
        ShowSelectedInList(ATree, AList);
    } catch (...) {
        ARefreshing = false;
        throw;
    }
    ARefreshing = false;
}

void RefreshSelectedShellTreeNode(TWizardServices &AServices, int APage, TShellTreeView *ATree,
                                  TShellListView *AList, bool &ARefreshing)
{
    // A lowered flag means no refresh is pending. Whoever posts the call has to raise it first.
    if (!ARefreshing)
        return;
    try {
        if (AServices.CurrentPage() == APage && ATree->SelectedNode()) {
            ATree->Refresh(ATree->SelectedNode());
            ShowSelectedInList(ATree, AList);
        }
    } catch (...) {
        ARefreshing = false;
        throw;
    }
    ARefreshing = false;
}

QString SelectedShellFolderPath(const TShellTreeView *ATree)
{
    const TShellFolder *folder = ATree->SelectedFolder();
    // Other kinds of entry have no path to offer to the folder commands.
    if (!folder || (folder->Kind() != TShellEntryKind::Folder && folder->Kind() != TShellEntryKind::Computer))
        return QString();
    return folder->PathName();
}
