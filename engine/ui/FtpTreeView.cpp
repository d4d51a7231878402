/*
 * Shows the folders of an FTP server as a tree whose nodes hold plain pointers to folder records
 * they do not own. InitRoot() reads the start folder and builds the top node; InitNode() reads one
 * folder and makes its child nodes, and further levels are loaded through it. Reading a folder
 * replaces its records, so nodes pointing to them are deleted first, and what must outlast a
 * refresh is remembered as a path. InitRoot() and RefreshNode() refuse to start while the client's
 * FRefreshingNode is set; InitNode() does not test it, so both can call it.
 */
#include "FtpTreeView.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

namespace {

// The destructor writes false and not the earlier value, so a mark may be created only after the
// flag was found clear, as InitRoot() and RefreshNode() do.
class TRefreshMark
{
public:
    explicit TRefreshMark(bool &AFlag) : FFlag(AFlag) { FFlag = true; }
    ~TRefreshMark() { FFlag = false; }
    TRefreshMark(const TRefreshMark &) = delete;
    TRefreshMark &operator=(const TRefreshMark &) = delete;

private:
    bool &FFlag;
};

// Suspends the tree's painting and shows the hourglass until the end of the scope, also on failure.
class TBusyTree
{
public:
    explicit TBusyTree(QTreeWidget *ATree) : FTree(ATree)
    {
        if (FTree)
            FTree->setUpdatesEnabled(false);
        // The destructor repeats this test, so that each cursor set here is matched by one
        // restore.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyTree()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::restoreOverrideCursor();
        if (FTree)
            FTree->setUpdatesEnabled(true);
    }
    TBusyTree(const TBusyTree &) = delete;
    TBusyTree &operator=(const TBusyTree &) = delete;

private:
    QTreeWidget *FTree;
};

void BindNode(QTreeWidget *ATree, QTreeWidgetItem *ANode, TFTPFolderInfo *AFolder, const QString &ACaption,
              int AImage)
{
    ANode->setText(0, ACaption);
    // The pointer is stored as an integer, and nothing tells the node when the record is freed;
    // the node has to be deleted before that.
    ANode->setData(0, FtpNodeFolderRole, QVariant::fromValue(reinterpret_cast<quintptr>(AFolder)));
    ANode->setData(0, FtpNodeImageRole, AImage);
    if (ATree)
        ANode->setIcon(
            0, ATree->style()->standardIcon(AImage == 0 ? QStyle::SP_DriveNetIcon : QStyle::SP_DirIcon));
}

void AddFolderNodes(QTreeWidget *ATree, QTreeWidgetItem *AParent, TFTPFolderInfo *AFolder)
{
    for (const auto &sub : AFolder->Folders)
        BindNode(ATree, new QTreeWidgetItem(AParent), sub.get(), sub->Name, 1);
}

void DeleteChildNodes(QTreeWidgetItem *ANode)
{
    const QList<QTreeWidgetItem *> children = ANode->takeChildren();
    qDeleteAll(children);
}

// The nodes after ANode that are deeper than it, in tree order, ANode first.
QList<QTreeWidgetItem *> Subtree(QTreeWidgetItem *ANode)
{
    QList<QTreeWidgetItem *> nodes{ANode};
    // The list grows while it is walked: each node's children are inserted right behind it. For A
    // with children B and D, and C below B, it goes from A to A B D and then to A B C D.
    for (int i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem *node = nodes[i];
        QList<QTreeWidgetItem *> children;
        for (int c = 0; c < node->childCount(); ++c)
            children.append(node->child(c));
        nodes.insert(i + 1, children.size(), nullptr);
        for (int c = 0; c < children.size(); ++c)
            nodes[i + 1 + c] = children[c];
    }
    return nodes;
}

QString NodePath(const QTreeWidgetItem *ANode)
{
    const TFTPFolderInfo *folder = NodeFolder(ANode);
    return folder ? folder->GetPath() : QString();
}

// The server's root always exists; other folders are asked for.
TFTPBoolResult FolderExists(TFTPClient &AClient, const TFTPFolderInfo *AFolder)
{
    const QString path = AFolder->GetPath();
    if (path.isEmpty())
        return ftprTrue;
    QString error;
    return AClient.DirectoryExists(path, error);
}

// The nearest sibling of ANode whose folder is still listed: first the following ones, then the preceding
// ones.
QTreeWidgetItem *SiblingStillListed(QTreeWidgetItem *AParent, QTreeWidgetItem *ANode,
                                    const TFTPFolderInfo &AListing)
{
    const auto listed = [&AListing](QTreeWidgetItem *ANode) {
        const TFTPFolderInfo *folder = NodeFolder(ANode);
        int index = -1;
        return folder && AListing.GetFolderIndex(folder->Name, index);
    };
    // ANode itself is not tested. With children a, b, c, d and ANode = b the order is c, d, a.
    const int index = AParent->indexOfChild(ANode);
    for (int i = index + 1; i < AParent->childCount(); ++i)
        if (listed(AParent->child(i)))
            return AParent->child(i);
    for (int i = index - 1; i >= 0; --i)
        if (listed(AParent->child(i)))
            return AParent->child(i);
    return nullptr;
}

} // namespace

TFTPFolderInfo *NodeFolder(const QTreeWidgetItem *ANode)
{
    if (!ANode)
        return nullptr;
    // A node without this role gives 0 and so nullptr, which callers use to tell whether a node is
    // bound to a folder.
    return reinterpret_cast<TFTPFolderInfo *>(ANode->data(0, FtpNodeFolderRole).value<quintptr>());
}

bool InitRoot(TFTPClient &AClient, QTreeWidget *ATreeView, const QString &AName, const QString &APath,
              TFTPFolderInfo *ARoot, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (AClient.FRefreshingNode || !ARoot)
        return false;
    TRefreshMark mark(AClient.FRefreshingNode);
    // The old nodes go before ReadDir() below replaces the records they may point to; if the read
    // fails, the tree stays empty.
    if (ATreeView)
        ATreeView->clear();
    QString path = APath;
    // Paths are kept without a leading slash: "//pub" becomes "pub", and "/" becomes the empty
    // path that FolderExists() takes as the root.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    path = TFTPClient::ExcludeTrailingPathDelimiter(path);
    ARoot->Name = path;
    if (!AClient.ReadDir(path, ARoot, ErrorDesc))
        return false;
    ARoot->Initialized = true;
    if (!AName.isEmpty() && ATreeView) {
        auto *top = new QTreeWidgetItem(ATreeView);
        BindNode(ATreeView, top, ARoot, AName, 0);
        AddFolderNodes(ATreeView, top, ARoot);
        QString ignored;
        // One level more is read so that subfolders already have child nodes, and can be expanded,
        // when they appear. A failure is ignored because the folder stays uninitialised and a
        // later InitNode() tries again.
        for (int i = 0; i < top->childCount(); ++i)
            InitNode(AClient, ATreeView, top->child(i), ignored);
        top->setExpanded(true);
    }
    return true;
}

// Returns false with ErrorDesc empty when there is nothing to read: no bound folder, or one that
// was read before. After a failed read the node has no children and Initialized stays false, so
// the call can be repeated.
bool InitNode(TFTPClient &AClient, QTreeWidget *ATreeView, QTreeWidgetItem *ANode, QString &ErrorDesc)
{
    ErrorDesc.clear();
    TFTPFolderInfo *folder = NodeFolder(ANode);
    if (!folder || folder->Initialized)
        return false;
    // Nodes of an earlier reading would point to folder entries the reading frees.
    DeleteChildNodes(ANode);
    if (!AClient.ReadDir(folder->GetPath(), folder, ErrorDesc))
        return false;
    folder->Initialized = true;
    AddFolderNodes(ATreeView, ANode, folder);
    return true;
}

void InitChildNodes(TFTPClient &AClient, QTreeWidget *ATreeView, QTreeWidgetItem *ANode)
{
    if (!ANode)
        return;
    QString ignored;
    for (int i = 0; i < ANode->childCount(); ++i)
        InitNode(AClient, ATreeView, ANode->child(i), ignored);
}

// Looks only through nodes that exist already, ANode included, and asks the server for nothing; a
// folder not yet loaded is not found.
QTreeWidgetItem *FindNodeByPath(const QString &APath, QTreeWidgetItem *ANode)
{
    if (!ANode)
        return nullptr;
    for (QTreeWidgetItem *node : Subtree(ANode)) {
        if (NodeFolder(node) && NodePath(node).compare(APath, Qt::CaseInsensitive) == 0)
            return node;
    }
    return nullptr;
}

bool RefreshNode(TFTPClient &AClient, QTreeWidget *ATreeView, QTreeWidgetItem *ANode, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (AClient.FRefreshingNode || !NodeFolder(ANode))
        return false;
    TRefreshMark mark(AClient.FRefreshingNode);
    TBusyTree busy(ATreeView);

    QTreeWidgetItem *target = ANode;
    // Only a definite ftprFalse counts as gone. With another answer ANode itself is refreshed.
    if (FolderExists(AClient, NodeFolder(ANode)) == ftprFalse) {
        // The folder is gone: the nearest sibling still listed, or else the parent, takes its place.
        QTreeWidgetItem *replacement = nullptr;
        // Climbs one level per round until a parent is confirmed with ftprTrue. At the top node
        // there is no parent, so the loop ends without a replacement.
        for (QTreeWidgetItem *current = ANode; current && !replacement; current = current->parent()) {
            QTreeWidgetItem *parent = current->parent();
            const TFTPFolderInfo *parentFolder = NodeFolder(parent);
            if (!parentFolder || FolderExists(AClient, parentFolder) != ftprTrue)
                continue;
            // The parent is read into a temporary record, because reading into its own would free
            // entries that the tree's nodes still point to.
            TFTPFolderInfo listing(QString(), QDateTime(), nullptr);
            QString error;
            if (AClient.ReadDir(parentFolder->GetPath(), &listing, error))
                replacement = SiblingStillListed(parent, current, listing);
            if (!replacement)
                replacement = parent;
        }
        if (!replacement)
            return false;
        if (ATreeView)
            ATreeView->setCurrentItem(replacement);
        // The level above the replacement is read again, so that the vanished folder leaves the
        // tree. ANode is deleted along with it, and the caller must not use that pointer
        // afterwards.
        target = replacement->parent() ? replacement->parent() : replacement;
    }

    const QString selectedPath =
        ATreeView && ATreeView->currentItem() ? NodePath(ATreeView->currentItem()) : QString();
    // Kept apart from the path, since an empty path can mean the root as well as no selection.
    const bool hasSelection = ATreeView && NodeFolder(ATreeView->currentItem());
    QTreeWidgetItem *topItem = ATreeView ? ATreeView->itemAt(0, 0) : nullptr;
    const bool hasTop = NodeFolder(topItem) != nullptr;
    const QString topPath = NodePath(topItem);
    QStringList expanded;
    // Subtree() lists parents before their children, and the reopening loop below relies on that
    // order.
    for (QTreeWidgetItem *node : Subtree(target))
        if (node->isExpanded() && NodeFolder(node))
            expanded.append(NodePath(node));

    TFTPFolderInfo *folder = NodeFolder(target);
    // InitNode() refuses a folder that is marked as read, so the mark is taken off first.
    folder->Initialized = false;
    DeleteChildNodes(target);
    const bool ok = InitNode(AClient, ATreeView, target, ErrorDesc);

    QString ignored;
    for (const QString &path : expanded) {
        QTreeWidgetItem *node = FindNodeByPath(path, target);
        if (!node)
            continue;
        // The node's own subfolders must be known before it opens, so that deeper paths are found again.
        if (NodeFolder(node) && !NodeFolder(node)->Initialized)
            InitNode(AClient, ATreeView, node, ignored);
        InitChildNodes(AClient, ATreeView, node);
        node->setExpanded(true);
    }
    if (ATreeView && ATreeView->topLevelItemCount() > 0) {
        QTreeWidgetItem *first = ATreeView->topLevelItem(0);
        QTreeWidgetItem *selected = hasSelection ? FindNodeByPath(selectedPath, first) : nullptr;
        // Nodes may have been replaced, so the selection is found again by path; if its folder is
        // gone, the top node is selected.
        ATreeView->setCurrentItem(selected ? selected : first);
        QTreeWidgetItem *top = hasTop ? FindNodeByPath(topPath, first) : nullptr;
        ATreeView->scrollToItem(top ? top : first, QAbstractItemView::PositionAtTop);
    }
    return ok;
}

QTreeWidgetItem *GetPathNode(TFTPClient &AClient, QTreeWidget *ATreeView, const QString &APath,
                             bool DoExpandIfNeeded)
{
    if (!ATreeView || ATreeView->topLevelItemCount() == 0)
        return nullptr;
    QTreeWidgetItem *first = ATreeView->topLevelItem(0);
    TFTPFolderInfo *firstFolder = NodeFolder(first);
    if (!firstFolder)
        return nullptr;
    QString ignored;
    if (DoExpandIfNeeded && !firstFolder->Initialized)
        InitNode(AClient, ATreeView, first, ignored);

    QList<QTreeWidgetItem *> level;
    // A start folder with an empty name adds nothing to a path, so matching begins with its
    // children. Otherwise its name, such as "pub/x", is itself the beginning of the path.
    if (firstFolder->Name.isEmpty()) {
        for (int i = 0; i < first->childCount(); ++i)
            level.append(first->child(i));
    } else {
        for (int i = 0; i < ATreeView->topLevelItemCount(); ++i)
            level.append(ATreeView->topLevelItem(i));
    }
    QString rest = APath;
    for (;;) {
        QTreeWidgetItem *match = nullptr;
        for (QTreeWidgetItem *node : level) {
            const TFTPFolderInfo *folder = NodeFolder(node);
            if (!folder || folder->Name.isEmpty() || !rest.startsWith(folder->Name))
                continue;
            const qsizetype length = folder->Name.size();
            // With a folder "pub", the rests "pub" and "pub/" end here, "pub/docs" goes on below
            // with "docs", and "public" is skipped because no slash follows the name.
            if (rest.size() == length || (rest[length] == QLatin1Char('/') && rest.size() == length + 1))
                return node;
            if (rest[length] == QLatin1Char('/')) {
                match = node;
                rest = rest.mid(length + 1);
                break;
            }
        }
        if (!match)
            return nullptr;
        // This reads the folder but does not open its node. Without DoExpandIfNeeded, only levels
        // loaded earlier can be searched.
        if (DoExpandIfNeeded && NodeFolder(match) && !NodeFolder(match)->Initialized)
            InitNode(AClient, ATreeView, match, ignored);
        level.clear();
        for (int i = 0; i < match->childCount(); ++i)
            level.append(match->child(i));
    }
}
