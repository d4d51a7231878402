#pragma once

#include <QString>

class TShellTreeView;

// The routines the local folder pages (the source folder, the update folder and the prepared-update folder)
// drive their folder trees with.

// Shows a folder in a folder tree. The nearest folder on the way to APath that the tree can select is read
// again first, so that a folder made, renamed or removed on disk since the tree last read its parent shows
// up (or is gone). False, with the tree's "Error setting path" text, when APath names no folder; the tree
// then shows the nearest folder it could read again.
bool SelectShellTreePath(TShellTreeView *ATree, const QString &APath, QString &ErrorDesc);
// Reads the whole tree again, keeping the selected folder (or its path, or else the first node), and shows
// the selection.
void RefreshShellTree(TShellTreeView *ATree);
