/*
 * Checks the shell combo box against a real folder tree in a temporary directory. Its items form a
 * flattened tree: the root, the folders inside it, and below them the ancestors of the current
 * path, with the depth held in the folder objects. One test looks at a fresh combo box, the others
 * set the root to the fixture's folder first, then change the path or choose an item and compare
 * the items, the current index and the linked views.
 */
#include "ShellCtrls/ShellComboBox.h"
#include "ShellCtrls/ShellListView.h"
#include "ShellCtrls/ShellTreeView.h"
#include "ShellFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using shelltest::TShellFixture;

// Puts two spaces per level before the text, so one list comparison checks names, order and depth
// together: a folder at level 2 such as inner comes out as four spaces and "inner".
QStringList Items(const TShellComboBox &ACombo)
{
    QStringList items;
    for (int i = 0; i < ACombo.count(); ++i)
        items.append(QString(ACombo.GetFolder(i)->Level() * 2, QLatin1Char(' ')) + ACombo.itemText(i));
    return items;
}

TEST(ShellComboBoxDefaults, DesktopThenTheComputerAndItsFolders)
{
    TShellComboBox combo;
    EXPECT_EQ(combo.Root(), QStringLiteral("rfDesktop"));
    EXPECT_EQ(combo.ObjectTypes(), TShellObjectTypes(otFolders));
    ASSERT_GE(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Desktop"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Computer"));
    EXPECT_EQ(combo.GetFolder(1)->Level(), 1);
    // Item 2 is the first folder inside the computer, so the list needs at least three items
    // before this may be asked.
    EXPECT_EQ(combo.GetFolder(2)->Level(), 2);
    EXPECT_EQ(combo.GetFolder(2)->Parent()->AbsoluteID(), QStringLiteral("/"));
    EXPECT_EQ(combo.currentIndex(), 0);
    // Past the last item, the last item's folder.
    EXPECT_EQ(combo.GetFolder(combo.count() + 5), combo.GetFolder(combo.count() - 1));
}

class ShellComboBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFixture.Valid());
        QString error;
        ASSERT_TRUE(FCombo.SetRoot(FFixture.Path(), error)) << error.toStdString();
    }

    TShellFixture FFixture;
    TShellComboBox FCombo;
    // Declared after FCombo, so it attaches to a finished model and goes away before it. In Fatal
    // mode an inconsistent model change ends the run at the spot where it happens.
    QAbstractItemModelTester FTester{FCombo.model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ShellComboBoxTest, PathAddsItsAncestors)
{
    const QString root = QDir(FFixture.Path()).dirName();
    // The files and .hidden are missing because the default object types take in plain folders
    // alone.
    EXPECT_EQ(Items(FCombo), (QStringList{root, QStringLiteral("  b"), QStringLiteral("  dirlink"),
                                          QStringLiteral("  empty"), QStringLiteral("  locked"),
                                          QStringLiteral("  onlyfiles")}));
    ASSERT_TRUE(QDir(FFixture.Path()).mkpath(QStringLiteral("b/inner/deep")));
    QString error;
    ASSERT_TRUE(FCombo.SetPath(FFixture.Sub(QStringLiteral("b/inner/deep")), error));
    EXPECT_EQ(Items(FCombo), (QStringList{root, QStringLiteral("  b"), QStringLiteral("    inner"),
                                          QStringLiteral("      deep"), QStringLiteral("  dirlink"),
                                          QStringLiteral("  empty"), QStringLiteral("  locked"),
                                          QStringLiteral("  onlyfiles")}));
    // Root is 0, b is 1, inner is 2, deep is 3.
    EXPECT_EQ(FCombo.currentIndex(), 3);
    EXPECT_EQ(FCombo.Path(), FFixture.Sub(QStringLiteral("b/inner/deep")));
    // Another path starts again from the root's own items.
    ASSERT_TRUE(FCombo.SetPath(FFixture.Sub(QStringLiteral("empty")), error));
    // The root and its five folders; inner and deep have gone with the old path.
    EXPECT_EQ(FCombo.count(), 6);
    EXPECT_EQ(FCombo.Path(), FFixture.Sub(QStringLiteral("empty")));
    EXPECT_FALSE(FCombo.SetPath(QStringLiteral("nowhere"), error));
    EXPECT_EQ(error, QStringLiteral("Error setting path: \"nowhere\""));
    // A refused root leaves both the old root and the items as they were.
    EXPECT_FALSE(FCombo.SetRoot(QStringLiteral("rfPrinters"), error));
    EXPECT_EQ(FCombo.Root(), FFixture.Path());
    EXPECT_EQ(FCombo.count(), 6);
}

TEST_F(ShellComboBoxTest, ChoosingAnItemMovesTheLinkedViews)
{
    TShellTreeView tree;
    TShellListView list;
    FCombo.SetShellTreeView(&tree);
    FCombo.SetShellListView(&list);
    EXPECT_EQ(tree.Root(), FFixture.Path());
    EXPECT_EQ(list.Root(), FFixture.Path());
    const int b = FCombo.findText(QStringLiteral("b"));
    ASSERT_GT(b, 0);
    FCombo.setCurrentIndex(b);
    // Qt sends activated for a choice by the user, not for setCurrentIndex, so the test sends it
    // itself to set off the navigation.
    emit FCombo.activated(b);
    EXPECT_EQ(tree.Path(), FFixture.Sub(QStringLiteral("b")));
    EXPECT_EQ(list.RootFolder()->AbsoluteID(), FFixture.Sub(QStringLiteral("b")));
    EXPECT_EQ(FCombo.Path(), FFixture.Sub(QStringLiteral("b")));
}

} // namespace
