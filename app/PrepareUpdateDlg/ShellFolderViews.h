#pragma once

#include <QString>

class QLineEdit;
class QWidget;
class TShellListView;
class TShellTreeView;
class TWizardServices;

// The local folder views of the wizard's pages: a folder tree rooted at the computer beside a list of the
// selected folder, and the routines the pages share to show a folder in them and to read them again.

// The list shows the folder selected in the tree; a double click on a folder of the list selects it in the
// tree.
void LinkShellFolderViews(TShellTreeView *ATree, TShellListView *AList);

// Shows a folder in a tree. The nearest ancestor that exists is read again first, so that a folder made,
// renamed or deleted on disk shows; a folder that does not exist leaves that ancestor selected.
void SelectShellTreePath(TShellTreeView *ATree, const QString &APath);
// Reads the whole tree again, keeping its selection (by the folder's ID, else its path, else the first
// node).
void RefreshShellTree(TShellTreeView *ATree);
// What a page with folder views does when it is entered with its views to be reread: a selected folder
// that is gone frames the page's folder edit, the tree is read again and the list shows the selected
// folder. ARefreshing is the page's tree-refreshing flag, held while this runs.
void RefreshShellFolderViewsOnEnter(TWizardServices &AServices, TShellTreeView *ATree, TShellListView *AList,
                                    QLineEdit *AFolderEdit, bool &ARefreshing);
// The page's posted refresh of the selected tree node (one pending at a time: ARefreshing): when the page
// is current, the selected node is read again and the list shows its folder.
void RefreshSelectedShellTreeNode(TWizardServices &AServices, int APage, TShellTreeView *ATree,
                                  TShellListView *AList, bool &ARefreshing);
// The path of the tree's selected folder; empty when nothing or no file-system folder is selected.
QString SelectedShellFolderPath(const TShellTreeView *ATree);
