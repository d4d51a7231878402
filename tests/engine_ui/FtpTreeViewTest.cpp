/*
 * Tests the functions that show the folders of an FTP server in a QTreeWidget. The fixture gives
 * the server a small folder tree; InitRoot reads the root and the level below it, InitNode and
 * GetPathNode read deeper folders on demand, and RefreshNode reads a branch again and restores
 * selection and expansion. Nodes refer to TFTPFolderInfo entries, which must exist as long as the
 * nodes are used. The FRefreshingNode flag of the client keeps tree operations from running inside
 * one another.
 */
#include "../engine/FtpClientTestSupport.h"

#include "FtpTreeView.h"

#include <QTreeWidget>

namespace {

class FtpTreeView : public FtpServerTest
{
protected:
    void SetUp() override
    {
        StartServer();
        // "upd/a/w" is made after "upd/a/x" although the tests expect it first: children are
        // ordered by name, not by creation.
        for (const char *folder : {"upd/a/x/y", "upd/b", "upd/c", "upd/a/w"})
            ASSERT_TRUE(QDir().mkpath(Disk(QString::fromLatin1(folder))));
        MakeFile(QStringLiteral("upd/a/file.zip"), "z");
        FClient = std::make_unique<TFTPClient>(Settings());
        FTree.resize(300, 400);
    }

    QStringList Children(QTreeWidgetItem *ANode) const
    {
        QStringList names;
        for (int i = 0; i < ANode->childCount(); ++i)
            names << ANode->child(i)->text(0);
        return names;
    }

    // The slashes around the path are dropped: "/upd/" gives the root name "upd" and paths such as
    // "upd/a".
    bool InitUpdates(QString &AError)
    {
        return InitRoot(*FClient, &FTree, QStringLiteral("Server"), QStringLiteral("/upd/"), &FRoot, AError);
    }

    std::unique_ptr<TFTPClient> FClient;
    QTreeWidget FTree;
    // The top node points to this member itself, so the tree does not own it.
    TFTPFolderInfo FRoot{QString(), QDateTime(), nullptr};
};

TEST_F(FtpTreeView, InitRootShowsTheFoldersAndEachFirstLevelFolderKnowsItsOwn)
{
    QString error;
    ASSERT_TRUE(InitUpdates(error)) << error.toStdString();
    EXPECT_EQ(QStringLiteral("upd"), FRoot.Name);
    ASSERT_EQ(1, FTree.topLevelItemCount());
    QTreeWidgetItem *top = FTree.topLevelItem(0);
    EXPECT_EQ(QStringLiteral("Server"), top->text(0));
    EXPECT_EQ(&FRoot, NodeFolder(top));
    EXPECT_EQ(0, top->data(0, FtpNodeImageRole).toInt());
    EXPECT_TRUE(top->isExpanded());
    EXPECT_EQ((QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), Children(top));
    QTreeWidgetItem *a = top->child(0);
    EXPECT_EQ(1, a->data(0, FtpNodeImageRole).toInt());
    // InitRoot reads one level ahead, so a already lists w and x, while x is still unread and does
    // not show y.
    EXPECT_TRUE(NodeFolder(a)->Initialized);
    EXPECT_EQ(QStringLiteral("upd/a"), NodeFolder(a)->GetPath());
    // Only folders become nodes; files stay in the folder entries.
    EXPECT_EQ((QStringList{QStringLiteral("w"), QStringLiteral("x")}), Children(a));
    ASSERT_EQ(1u, NodeFolder(a)->Files.size());
    EXPECT_FALSE(NodeFolder(a->child(1))->Initialized);
    // A folder read once is not read again.
    EXPECT_FALSE(InitNode(*FClient, &FTree, a, error));
    EXPECT_TRUE(InitNode(*FClient, &FTree, a->child(1), error)) << error.toStdString();
    EXPECT_EQ(QStringList{QStringLiteral("y")}, Children(a->child(1)));
}

TEST_F(FtpTreeView, InitRootWithoutNameReadsTheFolderButAddsNoNode)
{
    QString error;
    ASSERT_TRUE(InitRoot(*FClient, &FTree, QString(), QStringLiteral("//upd"), &FRoot, error))
        << error.toStdString();
    EXPECT_EQ(0, FTree.topLevelItemCount());
    EXPECT_TRUE(FRoot.Initialized);
    EXPECT_EQ(3u, FRoot.Folders.size());
    EXPECT_FALSE(InitRoot(*FClient, &FTree, QStringLiteral("S"), QStringLiteral("missing"), &FRoot, error));
    EXPECT_FALSE(error.isEmpty());
    // The flag has to be lowered after a failure too, otherwise later tree operations would refuse
    // to start.
    EXPECT_FALSE(FClient->FRefreshingNode);
}

TEST_F(FtpTreeView, TreeOperationsDoNotRunInsideOneAnother)
{
    QString error;
    ASSERT_TRUE(InitUpdates(error));
    // Raised by hand to stand for an operation in progress. Both calls must then return false and
    // leave the tree as it was.
    FClient->FRefreshingNode = true;
    EXPECT_FALSE(InitUpdates(error));
    EXPECT_FALSE(RefreshNode(*FClient, &FTree, FTree.topLevelItem(0), error));
    EXPECT_EQ(1, FTree.topLevelItemCount());
}

TEST_F(FtpTreeView, GetPathNodeReadsFoldersOnTheWayDownWhenAsked)
{
    QString error;
    // The nodes in FTree refer to this local entry, so they must not be used once the test body
    // has ended.
    TFTPFolderInfo root(QString(), QDateTime(), nullptr);
    ASSERT_TRUE(InitRoot(*FClient, &FTree, QStringLiteral("Server"), QString(), &root, error))
        << error.toStdString();
    // Fresh tree: "upd" is known, its subfolders only after reading.
    EXPECT_EQ(nullptr, GetPathNode(*FClient, &FTree, QStringLiteral("upd/a/x"), false));
    // With true, a is read on the way down and gets its node for x. The new nodes stay, so the
    // next lookup finds x with false.
    QTreeWidgetItem *x = GetPathNode(*FClient, &FTree, QStringLiteral("upd/a/x"), true);
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(QStringLiteral("upd/a/x"), NodeFolder(x)->GetPath());
    EXPECT_EQ(x, GetPathNode(*FClient, &FTree, QStringLiteral("upd/a/x/"), false));
    // "up" is just the beginning of "upd"; folder names have to match as a whole.
    EXPECT_EQ(nullptr, GetPathNode(*FClient, &FTree, QStringLiteral("up/a"), true));
    EXPECT_EQ(nullptr, GetPathNode(*FClient, &FTree, QStringLiteral("upd/a/q"), true));
    // FindNodeByPath ignores letter case. It takes no client, so it can search only the nodes that
    // are already there.
    EXPECT_EQ(x, FindNodeByPath(QStringLiteral("UPD/A/X"), FTree.topLevelItem(0)));
}

TEST_F(FtpTreeView, GetPathNodeUnderANamedRootMatchesTheRootPath)
{
    QString error;
    ASSERT_TRUE(InitUpdates(error));
    // The path begins with the folder of the root, although its node is labelled "Server", so the
    // match goes by folder path and not by label.
    QTreeWidgetItem *y = GetPathNode(*FClient, &FTree, QStringLiteral("upd/a/x/y"), true);
    ASSERT_NE(nullptr, y);
    EXPECT_EQ(QStringLiteral("y"), y->text(0));
}

TEST_F(FtpTreeView, RefreshOfADeletedFolderSelectsTheNearestSiblingAndRebuildsTheParent)
{
    QString error;
    ASSERT_TRUE(InitUpdates(error));
    QTreeWidgetItem *top = FTree.topLevelItem(0);
    FTree.setCurrentItem(top->child(1)); // b
    ASSERT_TRUE(QDir(Disk(QStringLiteral("upd/b"))).removeRecursively());
    // Refreshing a folder that is gone still succeeds, because its parent is read again instead.
    // The nodes below the parent are rebuilt, so the following steps take the node from
    // currentItem() and keep only top.
    EXPECT_TRUE(RefreshNode(*FClient, &FTree, top->child(1), error)) << error.toStdString();
    EXPECT_EQ((QStringList{QStringLiteral("a"), QStringLiteral("c")}), Children(top));
    ASSERT_NE(nullptr, FTree.currentItem());
    EXPECT_EQ(QStringLiteral("upd/c"), NodeFolder(FTree.currentItem())->GetPath());

    // The last one: the preceding sibling; none left: the parent.
    ASSERT_TRUE(QDir(Disk(QStringLiteral("upd/c"))).removeRecursively());
    EXPECT_TRUE(RefreshNode(*FClient, &FTree, FTree.currentItem(), error));
    EXPECT_EQ(QStringLiteral("upd/a"), NodeFolder(FTree.currentItem())->GetPath());
    ASSERT_TRUE(QDir(Disk(QStringLiteral("upd/a"))).removeRecursively());
    EXPECT_TRUE(RefreshNode(*FClient, &FTree, FTree.currentItem(), error));
    EXPECT_EQ(top, FTree.currentItem());
    EXPECT_EQ(0, top->childCount());
    EXPECT_FALSE(FClient->FRefreshingNode);
}

TEST_F(FtpTreeView, RefreshKeepsExpandedFoldersAndSelectionAndShowsNewFolders)
{
    QString error;
    ASSERT_TRUE(InitUpdates(error));
    QTreeWidgetItem *top = FTree.topLevelItem(0);
    QTreeWidgetItem *a = top->child(0);
    // Reads the children of a, without which x would have no node y to select.
    InitChildNodes(*FClient, &FTree, a);
    a->setExpanded(true);
    QTreeWidgetItem *x = a->child(1);
    x->setExpanded(true);
    FTree.setCurrentItem(x->child(0)); // y
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("upd/a/new"))));
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("upd/d"))));

    ASSERT_TRUE(RefreshNode(*FClient, &FTree, top, error)) << error.toStdString();
    // Pointers from before the refresh are not used again. Old indexes would not do either: "new"
    // sorts before "w" and moves x from 1 to 2, so the lookups below go by path.
    top = FTree.topLevelItem(0);
    EXPECT_EQ(
        (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}),
        Children(top));
    a = FindNodeByPath(QStringLiteral("upd/a"), top);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ((QStringList{QStringLiteral("new"), QStringLiteral("w"), QStringLiteral("x")}), Children(a));
    QTreeWidgetItem *newX = FindNodeByPath(QStringLiteral("upd/a/x"), top);
    ASSERT_NE(nullptr, newX);
    EXPECT_TRUE(newX->isExpanded());
    ASSERT_NE(nullptr, FTree.currentItem());
    // y lies below the levels that InitRoot reads, so the refresh has to read x again before it
    // can restore this selection.
    EXPECT_EQ(QStringLiteral("upd/a/x/y"), NodeFolder(FTree.currentItem())->GetPath());
}

TEST_F(FtpTreeView, RefreshFailsWhenTheFolderCannotBeRead)
{
    QString error;
    ASSERT_TRUE(InitUpdates(error));
    // Stopped after the tree has been filled, so the node is valid and only the reading can fail.
    FServer.Stop();
    EXPECT_FALSE(RefreshNode(*FClient, &FTree, FTree.topLevelItem(0), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(FClient->FRefreshingNode);
    // If repainting stayed off after the failure, the tree would look frozen.
    EXPECT_TRUE(FTree.updatesEnabled());
}

} // namespace
