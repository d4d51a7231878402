#pragma once

#include "ftp/FtpUtils.h"

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The FTP folder tree of the update server in a tree widget. Each node carries its TFTPFolderInfo (owned by
// the caller's root, not by the node); only folders appear, files stay in the folder entries. The top node of
// a named root shows image 0, folder nodes image 1 (FtpNodeImageRole; the widget's standard icons are set
// too). Folder reads go through TFTPClient::ReadDir, so their errors are its errors.

constexpr int FtpNodeFolderRole = 0x0100 + 1; // Qt::UserRole + 1: the node's TFTPFolderInfo
constexpr int FtpNodeImageRole = 0x0100 + 2;  // Qt::UserRole + 2: 0 for the top node, 1 for folders

TFTPFolderInfo *NodeFolder(const QTreeWidgetItem *ANode);

// Reads the folder APath into ARoot and, when AName is not empty, shows it as a top node captioned AName with
// one node per subfolder (each read at once so that it knows its own subfolders), expanded.
bool InitRoot(TFTPClient &AClient, QTreeWidget *ATreeView, const QString &AName, const QString &APath,
              TFTPFolderInfo *ARoot, QString &ErrorDesc);
// Reads the node's folder and adds one node per subfolder; false for a missing node, a node without folder or
// a folder already read.
bool InitNode(TFTPClient &AClient, QTreeWidget *ATreeView, QTreeWidgetItem *ANode, QString &ErrorDesc);
// InitNode on every child of ANode, errors ignored (the children of a node being expanded learn their own
// subfolders).
void InitChildNodes(TFTPClient &AClient, QTreeWidget *ATreeView, QTreeWidgetItem *ANode);
// Reads the node's folder again, keeping the expanded subfolders, the selection and the top item; a node
// whose folder is gone gives way to the nearest remaining sibling or to its parent.
bool RefreshNode(TFTPClient &AClient, QTreeWidget *ATreeView, QTreeWidgetItem *ANode, QString &ErrorDesc);
// The node of a remote path, reading the folders on the way down when asked; null when there is none.
QTreeWidgetItem *GetPathNode(TFTPClient &AClient, QTreeWidget *ATreeView, const QString &APath,
                             bool DoExpandIfNeeded);
// The first node of ANode's subtree (ANode included, in tree order) whose folder path is APath, ignoring
// case.
QTreeWidgetItem *FindNodeByPath(const QString &APath, QTreeWidgetItem *ANode);
