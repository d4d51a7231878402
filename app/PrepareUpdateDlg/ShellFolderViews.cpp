#include "ShellFolderViews.h"

#include "FileUtils.h"
#include "ShellCtrls/ShellCtrls.h"
#include "WizardServices.h"

#include <QLineEdit>

namespace {

QString WithoutTrailingSlash(QString APath)
{
    while (APath.size() > 1 && APath.endsWith(QLatin1Char('/')))
        APath.chop(1);
    return APath;
}

QString ParentPath(const QString &APath)
{
    const QString path = WithoutTrailingSlash(APath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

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

void SelectShellTreePath(TShellTreeView *ATree, const QString &APath)
{
    QString ignored;
    bool found = false;
    QString path = APath;
    while (WithoutTrailingSlash(path).size() > 1) {
        if (ATree->SetPath(WithoutTrailingSlash(path), ignored) && ATree->SelectedNode()) {
            ATree->Refresh(ATree->SelectedNode());
            found = true;
            break;
        }
        const QString parent = ParentPath(path);
        if (parent == WithoutTrailingSlash(path))
            break;
        path = parent;
    }
    if (!found && ATree->topLevelItemCount() > 0)
        ATree->Refresh(ATree->topLevelItem(0));
    if (ATree->SetPath(WithoutTrailingSlash(APath), ignored) && ATree->SelectedNode()) {
        ATree->Refresh(ATree->SelectedNode());
        if (ATree->SelectedNode())
            ATree->scrollToItem(ATree->SelectedNode());
    }
}

void RefreshShellTree(TShellTreeView *ATree)
{
    const QString path = ATree->Path();
    const TShellFolder *selected = ATree->SelectedFolder();
    const TItemID id = selected ? selected->AbsoluteID() : TItemID();
    const bool hadSelection = selected != nullptr;
    if (ATree->topLevelItemCount() > 0)
        ATree->Refresh(ATree->topLevelItem(0));
    QString ignored;
    if (hadSelection)
        ATree->SetPathFromID(id);
    if (!ATree->SelectedNode() && !path.isEmpty())
        ATree->SetPath(path, ignored);
    if (!ATree->SelectedNode() && ATree->topLevelItemCount() > 0)
        ATree->setCurrentItem(ATree->topLevelItem(0));
    if (TShellTreeNode *node = ATree->SelectedNode()) {
        ATree->Refresh(node);
        if (ATree->SelectedNode())
            ATree->scrollToItem(ATree->SelectedNode());
    }
}

void RefreshShellFolderViewsOnEnter(TWizardServices &AServices, TShellTreeView *ATree, TShellListView *AList,
                                    QLineEdit *AFolderEdit, bool &ARefreshing)
{
    ARefreshing = true;
    try {
        const QString path = WithoutTrailingSlash(ATree->Path());
        if (!path.isEmpty() && !FolderExists(path))
            AServices.FrameInvalidValue(AFolderEdit);
        RefreshShellTree(ATree);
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
    if (!folder || (folder->Kind() != TShellEntryKind::Folder && folder->Kind() != TShellEntryKind::Computer))
        return QString();
    return folder->PathName();
}
