/*
 * Selects a path in a folder tree and reads a tree again without losing its selection. Both
 * routines refresh nodes from disk before they set the final path, and both ask for the selected
 * node anew after a refresh, since a refresh may replace the nodes.
 */
#include "FolderViews.h"

#include "LocalFolderLogic.h"
#include "ShellCtrls/ShellCtrls.h"

bool SelectShellTreePath(TShellTreeView *ATree, const QString &APath, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!ATree)
        return false;
    // Folders of this machine have no drive: everything below "/" is tried, the root last of all.
    constexpr int Limit = 2;
    QString path = APath;
    bool found = false;
    QString ignored;
    // Climbs until SetPath leaves a node selected. If "/srv/new" selects nothing, "/srv" is tried
    // next; "/" is too short for the loop, and the first node is refreshed instead.
    while (path.size() > Limit) {
        const QString folder = localfolder::ExcludeTrailingPathDelimiter(path);
        ATree->SetPath(folder, ignored);
        if (TShellTreeNode *node = ATree->SelectedNode()) {
            ATree->Refresh(node);
            found = true;
            break;
        }
        const QString parent = localfolder::ParentFolder(path);
        if (parent.isEmpty() || parent == path)
            break;
        path = parent;
    }
    if (!found && ATree->topLevelItemCount() > 0)
        ATree->Refresh(ATree->topLevelItem(0));

    // Only this attempt, made after the re-read, decides the result and the error text.
    const bool ok = ATree->SetPath(localfolder::ExcludeTrailingPathDelimiter(APath), ErrorDesc);
    if (TShellTreeNode *node = ATree->SelectedNode()) {
        ATree->Refresh(node);
        if (TShellTreeNode *selected = ATree->SelectedNode())
            ATree->scrollToItem(selected);
    }
    return ok;
}

void RefreshShellTree(TShellTreeView *ATree)
{
    if (!ATree || ATree->topLevelItemCount() == 0)
        return;
    const QString path = ATree->Path();
    // The ID is kept by value, because the selected folder object may not outlive the refresh.
    TItemID selectedID;
    const bool hadSelection = ATree->SelectedFolder() != nullptr;
    if (hadSelection)
        selectedID = ATree->SelectedFolder()->AbsoluteID();

    ATree->Refresh(ATree->topLevelItem(0));
    if (hadSelection)
        ATree->SetPathFromID(selectedID);
    QString ignored;
    if (!ATree->SelectedNode() && !path.isEmpty())
        ATree->SetPath(path, ignored);
    if (!ATree->SelectedNode() && ATree->topLevelItemCount() > 0)
        ATree->setCurrentItem(ATree->topLevelItem(0));
    if (TShellTreeNode *node = ATree->SelectedNode()) {
        ATree->Refresh(node);
        if (TShellTreeNode *selected = ATree->SelectedNode())
            ATree->scrollToItem(selected);
    }
}
