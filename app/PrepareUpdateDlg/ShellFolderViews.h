#pragma once

#include <QString>

class QLineEdit;
class QWidget;
class TShellListView;
class TShellTreeView;
class TWizardServices;

// What the prepare and summary pages add to their local folder views (FolderViews.h has the routines that
// show a folder in a tree and read a tree again).

// The list shows the folder selected in the tree; a double click on a folder of the list selects it in the
// tree.
void LinkShellFolderViews(TShellTreeView *ATree, TShellListView *AList);

// Shows a folder in a tree (SelectShellTreePath); a folder that is gone leaves the nearest one selected,
// which is all the pages' folder commands need.
void ShowFolderInTree(TShellTreeView *ATree, const QString &APath);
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
