/*
 * These tests run the folder tree against a real directory tree on disk and check which nodes
 * appear, when their children are read, and when a selection is reported. The fixture roots the
 * tree in the prepared folder first and attaches the signal spy afterwards, so the counts start at
 * zero for the test body. Most tests then select or expand by path, change the disk behind the
 * tree's back, and compare node texts, paths and signal counts. Nodes are looked up again by name
 * after an operation that may read folders anew, because a pointer taken earlier need not survive
 * it.
 */
#include "ShellCtrls/ShellTreeView.h"
#include "ShellCtrls/NaturalOrder.h"
#include "ShellFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using shelltest::TShellFixture;

// Reads only what the tree already holds: asking for the texts never expands a node, so an unread
// folder gives an empty list.
QStringList ChildTexts(const QTreeWidgetItem *ANode)
{
    QStringList texts;
    for (int i = 0; i < ANode->childCount(); ++i)
        texts.append(ANode->child(i)->text(0));
    return texts;
}

// Searches direct children only and returns the first match, or nullptr when there is none.
// Callers that chain two lookups rely on the outer folder being present.
QTreeWidgetItem *Child(const QTreeWidgetItem *ANode, const char *AText)
{
    for (int i = 0; i < ANode->childCount(); ++i) {
        if (ANode->child(i)->text(0) == QLatin1String(AText))
            return ANode->child(i);
    }
    return nullptr;
}

// A node has a button in two cases: it claims children under ShowIndicator even with none loaded,
// or it follows its real child count. This separates "not read yet" from "read and found empty",
// which childCount() alone cannot do.
bool ShowsExpandButton(const QTreeWidgetItem *ANode)
{
    return ANode->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator ||
           (ANode->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicatorWhenChildless &&
            ANode->childCount() > 0);
}

// Members are destroyed in reverse order, so the spy and the model tester go before the tree they
// observe, and the tree goes before the fixture.
class ShellTreeViewTest : public ::testing::Test
{
protected:
    // A failed assertion here makes googletest skip the test body, so the tests may assume a valid
    // root. Hidden folders are asked for before the root is set, which is why .hidden shows up in
    // the first reading.
    void SetUp() override
    {
        ASSERT_TRUE(FFixture.Valid());
        FTree.SetObjectTypes(otFolders | otHidden);
        QString error;
        ASSERT_TRUE(FTree.SetRoot(FFixture.Path(), error)) << error.toStdString();
        FChanges = std::make_unique<QSignalSpy>(&FTree, &TShellTreeView::Change);
    }

    QTreeWidgetItem *RootNode() const { return FTree.topLevelItem(0); }
    QString SelectedPath() const { return FTree.Path(); }

    TShellFixture FFixture;
    TShellTreeView FTree;
    // Checks the model's consistency on every change in every fixture test. In Fatal mode a broken
    // rule aborts the run instead of failing one expectation.
    QAbstractItemModelTester FTester{FTree.model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::unique_ptr<QSignalSpy> FChanges;
};

TEST(ShellTreeViewDefaults, StartsAtTheDesktopWithTheComputerBelow)
{
    TShellTreeView tree;
    EXPECT_EQ(tree.Root(), QStringLiteral("rfDesktop"));
    EXPECT_EQ(tree.ObjectTypes(), TShellObjectTypes(otFolders));
    EXPECT_FALSE(tree.AutoRefresh());
    EXPECT_TRUE(tree.UseShellImages());
    EXPECT_FALSE(tree.rootIsDecorated());
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("Desktop"));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_EQ(ChildTexts(tree.topLevelItem(0)), QStringList{QStringLiteral("Computer")});
    ASSERT_NE(tree.SelectedFolder(), nullptr);
    EXPECT_EQ(tree.SelectedFolder()->AbsoluteID(), QString());

    // The computer shows the folders of "/", as find sees them, in natural order.
    QString error;
    ASSERT_TRUE(tree.SetRoot(QStringLiteral("rfMyComputer"), error));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("Computer"));
    // The -L makes find treat a link to a directory as a directory, and the negated name pattern
    // drops dot entries because the default object types lack otHidden. The doubled backslash
    // hands find a literal \n, which it turns into a line break itself.
    QStringList expected =
        shelltest::RunTool(QStringLiteral("find"),
                           {QStringLiteral("-L"), QStringLiteral("/"), QStringLiteral("-mindepth"),
                            QStringLiteral("1"), QStringLiteral("-maxdepth"), QStringLiteral("1"),
                            QStringLiteral("-type"), QStringLiteral("d"), QStringLiteral("!"),
                            QStringLiteral("-name"), QStringLiteral(".*"), QStringLiteral("-printf"),
                            QStringLiteral("%f\\n")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // find lists entries in directory order, so they are sorted with the comparison the tree is
    // expected to follow.
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return NaturalCompareText(a, b) < 0; });
    EXPECT_EQ(ChildTexts(tree.topLevelItem(0)), expected);
}

TEST_F(ShellTreeViewTest, ShowsOnlyFoldersInNaturalOrder)
{
    ASSERT_EQ(FTree.topLevelItemCount(), 1);
    EXPECT_EQ(RootNode()->text(0), QDir(FFixture.Path()).dirName());
    EXPECT_TRUE(RootNode()->isExpanded());
    // No archive, file, pipe or broken link becomes a node.
    EXPECT_EQ(ChildTexts(RootNode()),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("b"), QStringLiteral("dirlink"),
                           QStringLiteral("empty"), QStringLiteral("locked"), QStringLiteral("onlyfiles")}));
    // Dropping otHidden removes .hidden, while adding otNonFolders brings in no file nodes. The
    // change takes effect at once, without a Refresh.
    FTree.SetObjectTypes(otFolders | otNonFolders);
    EXPECT_EQ(ChildTexts(RootNode()),
              (QStringList{QStringLiteral("b"), QStringLiteral("dirlink"), QStringLiteral("empty"),
                           QStringLiteral("locked"), QStringLiteral("onlyfiles")}));
}

TEST_F(ShellTreeViewTest, NodesAreReadWhenExpanded)
{
    QTreeWidgetItem *b = Child(RootNode(), "b");
    ASSERT_NE(b, nullptr);
    // No children are loaded yet, but the button must be there, or the user could never trigger
    // the reading.
    EXPECT_EQ(b->childCount(), 0);
    EXPECT_TRUE(ShowsExpandButton(b));
    b->setExpanded(true);
    EXPECT_EQ(ChildTexts(b), QStringList{QStringLiteral("inner")});
    // A folder holding only files loses its button once read, also with hidden entries asked for.
    for (const char *name : {"onlyfiles", "empty"}) {
        QTreeWidgetItem *node = Child(RootNode(), name);
        ASSERT_NE(node, nullptr);
        node->setExpanded(true);
        EXPECT_EQ(node->childCount(), 0) << name;
        EXPECT_FALSE(ShowsExpandButton(node)) << name;
        // The expansion is undone when the reading finds nothing, so no childless node stays open.
        EXPECT_FALSE(node->isExpanded()) << name;
    }
    // With files asked for, a folder of files claims children until it is read.
    FTree.SetObjectTypes(otFolders | otNonFolders | otHidden);
    QTreeWidgetItem *onlyFiles = Child(RootNode(), "onlyfiles");
    EXPECT_TRUE(ShowsExpandButton(onlyFiles));
    EXPECT_FALSE(ShowsExpandButton(Child(RootNode(), "empty")));
    onlyFiles->setExpanded(true);
    EXPECT_FALSE(ShowsExpandButton(onlyFiles));
    // A link to a folder is a folder.
    QTreeWidgetItem *link = Child(RootNode(), "dirlink");
    link->setExpanded(true);
    EXPECT_EQ(ChildTexts(link), QStringList{QStringLiteral("inner")});
    // The path keeps the link's own name and is not resolved to the target. The cast relies on the
    // tree's items being TShellTreeNode objects.
    EXPECT_EQ(static_cast<TShellTreeNode *>(link->child(0))->Folder()->AbsoluteID(),
              FFixture.Sub(QStringLiteral("dirlink/inner")));
}

TEST_F(ShellTreeViewTest, UnreadableFolderGetsNoChildren)
{
    QTreeWidgetItem *locked = Child(RootNode(), "locked");
    ASSERT_NE(locked, nullptr);
    // Has to be constructed before the expansion and stay in scope through it, since the folder is
    // read inside setExpanded.
    shelltest::TNoFileAccessOverride asUser;
    locked->setExpanded(true);
    EXPECT_EQ(locked->childCount(), 0);
    EXPECT_FALSE(ShowsExpandButton(locked));
}

TEST_F(ShellTreeViewTest, PathSelectionSignalsOnlyRealChanges)
{
    const QString inner = FFixture.Sub(QStringLiteral("b/inner"));
    // Selecting by path opens the folders on the way down, here b, yet reports one change and not
    // one per level.
    FTree.SetPathFromID(inner);
    EXPECT_EQ(SelectedPath(), inner);
    EXPECT_EQ(FChanges->count(), 1);
    EXPECT_TRUE(Child(RootNode(), "b")->isExpanded());
    // The folder already selected: no signal, nothing expanded or read.
    QTreeWidgetItem *innerNode = Child(Child(RootNode(), "b"), "inner");
    FTree.SetPathFromID(inner);
    EXPECT_EQ(FChanges->count(), 1);
    EXPECT_FALSE(innerNode->isExpanded());
    EXPECT_EQ(static_cast<TShellTreeNode *>(innerNode)->Filled(), false);
    QString error;
    // A trailing slash names the same folder, so the call succeeds without a signal.
    EXPECT_TRUE(FTree.SetPath(inner + QStringLiteral("/"), error));
    EXPECT_EQ(FChanges->count(), 1);

    // An item outside the root selects nothing.
    FTree.SetPathFromID(QStringLiteral("/usr"));
    EXPECT_EQ(FTree.SelectedFolder(), nullptr);
    EXPECT_EQ(SelectedPath(), QString());
    // Losing the selection is itself a change, which raises the count from 1 to 2.
    EXPECT_EQ(FChanges->count(), 2);
    // So does a folder the tree has not read yet.
    ASSERT_TRUE(QDir(FFixture.Path()).mkdir(QStringLiteral("later")));
    FTree.SetPathFromID(FFixture.Sub(QStringLiteral("later")));
    EXPECT_EQ(FTree.SelectedFolder(), nullptr);
}

TEST_F(ShellTreeViewTest, BadPathsAndRootsAreRefused)
{
    QString error;
    for (const QString &path :
         {QStringLiteral("relative"), FFixture.Sub(QStringLiteral("missing")), QString()}) {
        EXPECT_FALSE(FTree.SetPath(path, error));
        // The message quotes the path exactly as it was passed, so the empty path gives a pair of
        // quotes with nothing between them.
        EXPECT_EQ(error, QStringLiteral("Error setting path: \"%1\"").arg(path));
    }
    FTree.SetPathFromID(FFixture.Sub(QStringLiteral("b")));
    FChanges->clear();
    // A refused root must leave the old one untouched: same root path, same top node, and the six
    // folders still loaded below it.
    EXPECT_FALSE(FTree.SetRoot(QStringLiteral("rfFonts"), error));
    EXPECT_EQ(error, QStringLiteral("Error setting path: \"rfFonts\""));
    EXPECT_EQ(FTree.Root(), FFixture.Path());
    ASSERT_EQ(FTree.topLevelItemCount(), 1);
    EXPECT_EQ(static_cast<TShellTreeNode *>(RootNode())->Folder()->AbsoluteID(), FFixture.Path());
    EXPECT_EQ(ChildTexts(RootNode()).size(), 6);
}

TEST_F(ShellTreeViewTest, RefreshKeepsExpandedAndSelectedFolders)
{
    FTree.SetPathFromID(FFixture.Sub(QStringLiteral("b/inner")));
    Child(RootNode(), "b")->setExpanded(true);
    // One folder is added inside the expanded b and one inside the selected inner, so a refresh
    // that read only the root level would miss "new".
    ASSERT_TRUE(QDir(FFixture.Path()).mkpath(QStringLiteral("b/new")));
    ASSERT_TRUE(QDir(FFixture.Path()).mkpath(QStringLiteral("b/inner/deeper")));
    FChanges->clear();
    FTree.Refresh(RootNode());
    QTreeWidgetItem *b = Child(RootNode(), "b");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isExpanded());
    EXPECT_EQ(ChildTexts(b), (QStringList{QStringLiteral("inner"), QStringLiteral("new")}));
    EXPECT_EQ(SelectedPath(), FFixture.Sub(QStringLiteral("b/inner")));
    // The same folder stays selected: no change to report.
    EXPECT_EQ(FChanges->count(), 0);
    EXPECT_EQ(FTree.topLevelItemCount(), 1);
}

TEST_F(ShellTreeViewTest, RefreshOfAVanishedFolderMovesToALivingNeighbour)
{
    struct TCase
    {
        const char *Select;
        const char *Delete;
        const char *Expected;
    };
    // Natural order of the root's folders: .hidden, b, dirlink, empty, locked, onlyfiles.
    const TCase cases[] = {
        {"empty", "empty", "locked"},         // the next sibling
        {"onlyfiles", "onlyfiles", "locked"}, // the last one: the previous sibling
        {"b/inner", "b/inner", "b"},          // an only child: the parent
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Select);
        FTree.SetPathFromID(FFixture.Sub(QString::fromLatin1(c.Select)));
        ASSERT_EQ(SelectedPath(), FFixture.Sub(QString::fromLatin1(c.Select)));
        ASSERT_TRUE(QDir(FFixture.Sub(QString::fromLatin1(c.Delete))).removeRecursively());
        // Cleared after the selection and the deletion, so the single change counted below comes
        // from Refresh alone.
        FChanges->clear();
        FTree.Refresh(FTree.SelectedNode());
        EXPECT_EQ(SelectedPath(), FFixture.Sub(QString::fromLatin1(c.Expected)));
        EXPECT_EQ(FChanges->count(), 1);
        // The parent of the new selection was read again: the deleted folder is gone.
        for (QTreeWidgetItemIterator it(&FTree); *it; ++it)
            EXPECT_NE(static_cast<TShellTreeNode *>(*it)->Folder()->AbsoluteID(),
                      FFixture.Sub(QString::fromLatin1(c.Delete)));
    }
}

TEST_F(ShellTreeViewTest, AddFolderEventCanLeaveFoldersOut)
{
    FTree.SetOnAddFolder([](QObject *, TShellFolder &AFolder, bool &CanAdd) {
        CanAdd = !AFolder.DisplayName().startsWith(QLatin1Char('.'));
    });
    // The handler is consulted while folders are read, so nodes that already exist are filtered
    // only by reading them again.
    FTree.Refresh(RootNode());
    EXPECT_FALSE(ChildTexts(RootNode()).contains(QStringLiteral(".hidden")));
    // Index 0 is the root node and its children follow. With .hidden left out, index 1 is b, and
    // an index past the end gives nullptr.
    EXPECT_EQ(FTree.GetFolder(0)->AbsoluteID(), FFixture.Path());
    EXPECT_EQ(FTree.GetFolder(1)->DisplayName(), QStringLiteral("b"));
    EXPECT_EQ(FTree.GetFolder(99), nullptr);
}

TEST_F(ShellTreeViewTest, AutoRefreshReadsTheSelectedFolderAgain)
{
    // The watch follows a selection made by path too.
    FTree.SetAutoRefresh(true);
    FTree.SetPathFromID(FFixture.Sub(QStringLiteral("b")));
    ASSERT_TRUE(QDir(FFixture.Path()).mkdir(QStringLiteral("b/appeared")));
    // The wait runs the event loop, which delivers the file system notification. The node is
    // looked up on every poll and may be missing for a moment while the tree is rebuilt.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            const QTreeWidgetItem *b = Child(RootNode(), "b");
            return b && ChildTexts(b).contains(QStringLiteral("appeared"));
        },
        5000));
    EXPECT_EQ(SelectedPath(), FFixture.Sub(QStringLiteral("b")));
    FTree.SetAutoRefresh(false);
}

TEST_F(ShellTreeViewTest, F5RefreshesTheSelectedNodeLater)
{
    FTree.SetPathFromID(FFixture.Sub(QStringLiteral("b")));
    ASSERT_TRUE(QDir(FFixture.Path()).mkdir(QStringLiteral("b/byKey")));
    // keyClick delivers the key before it returns, so the check right after it can tell a posted
    // refresh from an immediate one.
    QTest::keyClick(&FTree, Qt::Key_F5);
    // Only posted: it runs from the event loop.
    EXPECT_FALSE(ChildTexts(Child(RootNode(), "b")).contains(QStringLiteral("byKey")));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return ChildTexts(Child(RootNode(), "b")).contains(QStringLiteral("byKey")); }, 5000));
}

} // namespace
