/*
 * Drives the shell list view as a user would, with paths, keys, clicks and refreshes, and checks
 * the rows and cells through its model. The fixture shows the temporary tree with hidden entries
 * included, and many tests then change the files on disk and look at when the list takes notice.
 * Rows are found by name, since their numbers follow from the sorting. The last test links a tree
 * view and a combo box to the list and follows a change of folder from one view to the others.
 */
#include "ShellCtrls/ShellListView.h"
#include "ShellCtrls/ShellComboBox.h"
#include "ShellCtrls/ShellListModel.h"
#include "ShellCtrls/ShellTreeView.h"
#include "ShellFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using shelltest::TShellFixture;

// Reads the name column alone, which does not make the model load the details of a row; one test
// below depends on that.
QStringList RowNames(const TShellListView &AList)
{
    QStringList names;
    for (int row = 0; row < AList.Model()->rowCount(); ++row)
        names.append(AList.Model()->index(row, 0).data().toString());
    return names;
}

// -1 when no row has the name, so callers that go on to use the row check it first.
int RowOf(const TShellListView &AList, const QString &AName)
{
    return int(RowNames(AList).indexOf(AName));
}

QString Cell(const TShellListView &AList, int ARow, int AColumn)
{
    return AList.Model()->index(ARow, AColumn).data().toString();
}

// Replaces what an existing file held; the default content is a single byte, enough where only the
// name matters.
bool MakeFile(const QString &APath, const QByteArray &AData = "x")
{
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size();
}

class ShellListViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFixture.Valid());
        // Set before the root, so that the first listing already holds the 14 entries, hidden one
        // included.
        FList.SetObjectTypes(otFolders | otNonFolders | otHidden);
        QString error;
        ASSERT_TRUE(FList.SetRoot(FFixture.Path(), error)) << error.toStdString();
        FList.resize(900, 600);
    }

    // Called just by the tests that send keys or clicks; the others read the model and need no
    // window.
    void Show()
    {
        FList.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FList));
    }

    // Clicks once before the double click, as a mouse does, which also selects the row. The events
    // go to the viewport, because visualRect gives its coordinates, and the row must be within the
    // visible part.
    void DoubleClickRow(int ARow)
    {
        const QRect rect = FList.visualRect(FList.Model()->index(ARow, 0));
        QTest::mouseClick(FList.viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(FList.viewport(), Qt::LeftButton, {}, rect.center());
    }

    TShellFixture FFixture;
    TShellListView FList;
    // Declared after FList, so it is destroyed before the model it watches.
    QAbstractItemModelTester FTester{FList.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST(ShellListViewDefaults, StartsAtTheDesktop)
{
    TShellListView list;
    EXPECT_EQ(list.Root(), QStringLiteral("rfDesktop"));
    EXPECT_EQ(list.ObjectTypes(), otFolders | otNonFolders);
    EXPECT_TRUE(list.Sorted());
    EXPECT_TRUE(list.AutoNavigate());
    EXPECT_FALSE(list.AutoRefresh());
    EXPECT_FALSE(list.RefreshAlways);
    EXPECT_EQ(RowNames(list), QStringList{QStringLiteral("Computer")});
    // The desktop is no file-system folder: the name is all there is.
    ASSERT_EQ(list.Model()->columnCount(), 1);
    EXPECT_EQ(list.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("Computer"));
}

TEST_F(ShellListViewTest, FoldersFirstThenNaturalOrder)
{
    // The six folders come first, then the rest. Case does not count and digits compare as
    // numbers: File1, file2, file10, where a plain comparison of characters would put file10
    // before file2.
    EXPECT_EQ(RowNames(FList),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("b"), QStringLiteral("dirlink"),
                           QStringLiteral("empty"), QStringLiteral("locked"), QStringLiteral("onlyfiles"),
                           QStringLiteral("a.zip"), QStringLiteral("broken"), QStringLiteral("c.txt"),
                           QStringLiteral("fifo"), QStringLiteral("File1.txt"), QStringLiteral("file2.txt"),
                           QStringLiteral("file10.txt"), QStringLiteral("link.txt")}));
    // A folder holding b, a.zip and c.txt lists b first, then the archive and the text file.
    FList.SetObjectTypes(otFolders | otNonFolders);
    FList.SetPathFromID(FFixture.Sub(QStringLiteral("b")));
    // The list already shows b while its contents change here; with AutoRefresh off it keeps the
    // old rows until Refresh.
    ASSERT_TRUE(QFile::copy(FFixture.Sub(QStringLiteral("a.zip")), FFixture.Sub(QStringLiteral("b/a.zip"))));
    ASSERT_TRUE(MakeFile(FFixture.Sub(QStringLiteral("b/c.txt"))));
    ASSERT_TRUE(QFile::remove(FFixture.Sub(QStringLiteral("b/note.txt"))));
    ASSERT_TRUE(QDir(FFixture.Sub(QStringLiteral("b/inner")))
                    .rename(FFixture.Sub(QStringLiteral("b/inner")), FFixture.Sub(QStringLiteral("b/b"))));
    FList.Refresh();
    EXPECT_EQ(RowNames(FList),
              (QStringList{QStringLiteral("b"), QStringLiteral("a.zip"), QStringLiteral("c.txt")}));
    // Unsorted, the file system's own order stays.
    FList.SetSorted(false);
    // The order depends on the file system, so just the number of rows can be checked.
    EXPECT_EQ(RowNames(FList).size(), 3);
}

TEST_F(ShellListViewTest, ColumnsAndDetailsMatchFind)
{
    ASSERT_EQ(FList.Model()->columnCount(), 4);
    const char *captions[] = {"Name", "Size", "Type", "Modified"};
    const int widths[] = {25, 10, 10, 14};
    const int x = FList.fontMetrics().horizontalAdvance(QLatin1Char('X'));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(FList.Model()->headerData(i, Qt::Horizontal).toString(), QLatin1String(captions[i]));
        // Counted in widths of "X", and never narrower than the column's usual texts.
        EXPECT_GE(FList.horizontalHeader()->sectionSize(i), widths[i] * x) << captions[i];
        // Name and Type have exactly the counted width, for instance 25 * 8 = 200 pixels when an
        // "X" is 8 wide. Size and Modified may come out wider.
        if (i == 0 || i == 2) {
            EXPECT_EQ(FList.horizontalHeader()->sectionSize(i), widths[i] * x) << captions[i];
        }
    }
    // A bit test, since the value may also hold a vertical alignment.
    EXPECT_TRUE(FList.Model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);

    const auto found = shelltest::FindListing(FFixture.Path());
    ASSERT_EQ(int(found.size()), FList.FolderCount());
    for (const auto &f : found) {
        SCOPED_TRACE(f.Name.toStdString());
        const int row = RowOf(FList, f.Name);
        ASSERT_GE(row, 0);
        // Folders and the pipe have no size to show, files and the broken link do.
        const bool sized = f.Type == QLatin1Char('f') || f.Type == QLatin1Char('l');
        EXPECT_EQ(Cell(FList, row, 1),
                  sized ? QStringLiteral("%1 KB").arg((f.Size + 1023) / 1024) : QString());
        EXPECT_EQ(Cell(FList, row, 2).isEmpty(), false);
        EXPECT_EQ(Cell(FList, row, 2) == QStringLiteral("File folder"), f.Type == QLatin1Char('d'));
        EXPECT_EQ(Cell(FList, row, 3), f.Modified);
        // The column must be wider than the date, or the text would be cut off.
        EXPECT_GT(FList.horizontalHeader()->sectionSize(3),
                  FList.fontMetrics().horizontalAdvance(f.Modified));
        EXPECT_EQ(FList.GetFolder(row)->IsFolder(), f.Type == QLatin1Char('d'));
    }
}

TEST_F(ShellListViewTest, EntryGoneBeforeItsRowIsShownHasEmptyDetails)
{
    const int row = RowOf(FList, QStringLiteral("c.txt"));
    ASSERT_GE(row, 0);
    // Details are loaded when a cell asks for them, and finding the row has read names only. This
    // makes sure that the file disappears before the first load.
    EXPECT_FALSE(FList.GetFolder(row)->DetailsLoaded());
    ASSERT_TRUE(QFile::remove(FFixture.Sub(QStringLiteral("c.txt"))));
    // Repeated because a view asks for the same cells at each repaint; the answers must stay empty
    // and must not turn into an error.
    for (int repaint = 0; repaint < 3; ++repaint) {
        EXPECT_EQ(Cell(FList, row, 0), QStringLiteral("c.txt"));
        for (int column = 1; column < 4; ++column)
            EXPECT_EQ(Cell(FList, row, column), QString()) << column;
    }
}

TEST_F(ShellListViewTest, TypeAheadFindsNamesInAnyCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"alpha.txt", "beta.txt", "README", "Release.txt"})
        ASSERT_TRUE(MakeFile(dir.path() + QLatin1Char('/') + QLatin1String(name)));
    FList.SetPathFromID(dir.path());
    ASSERT_EQ(RowNames(FList), (QStringList{QStringLiteral("alpha.txt"), QStringLiteral("beta.txt"),
                                            QStringLiteral("README"), QStringLiteral("Release.txt")}));
    const TShellListModel &model = *FList.Model();
    // The arguments are the text, the row to start from and whether to go on from the top. From
    // row 1, "al" is found only when the search wraps round to alpha.txt in row 0. "re" stops at
    // README in row 2, "REL" passes it and finds row 3.
    EXPECT_EQ(model.FindItem(QStringLiteral("re"), 0, false), 2);
    EXPECT_EQ(model.FindItem(QStringLiteral("REL"), 0, false), 3);
    EXPECT_EQ(model.FindItem(QStringLiteral("al"), 1, false), -1);
    EXPECT_EQ(model.FindItem(QStringLiteral("al"), 1, true), 0);
    EXPECT_EQ(model.FindItem(QStringLiteral("x"), 0, true), -1);
    Show();
    FList.setFocus();
    // The keys have to add up to one search text: README fits the first two letters, but only
    // Release.txt fits the three.
    QTest::keyClicks(&FList, QStringLiteral("rel"));
    EXPECT_EQ(FList.currentIndex().row(), 3);
    EXPECT_EQ(FList.SelectedFolder()->DisplayName(), QStringLiteral("Release.txt"));
    // An empty folder finds nothing.
    FList.SetPathFromID(FFixture.Sub(QStringLiteral("empty")));
    EXPECT_EQ(FList.Model()->FindItem(QStringLiteral("a"), 0, true), -1);
}

TEST_F(ShellListViewTest, RefreshSelectsTheSameRowAgain)
{
    const int last = FList.FolderCount() - 1;
    FList.selectRow(last);
    ASSERT_EQ(FList.SelectedRow(), last);
    // zz.txt sorts behind link.txt, so the selected row keeps its number and its entry.
    ASSERT_TRUE(MakeFile(FFixture.Sub(QStringLiteral("zz.txt"))));
    FList.Refresh();
    EXPECT_EQ(FList.FolderCount(), last + 2);
    EXPECT_EQ(FList.SelectedRow(), last);
    // The last row is gone: nothing is selected.
    FList.selectRow(last + 1);
    ASSERT_TRUE(QFile::remove(FFixture.Sub(QStringLiteral("zz.txt"))));
    FList.Refresh();
    EXPECT_EQ(FList.FolderCount(), last + 1);
    EXPECT_FALSE(RowNames(FList).contains(QStringLiteral("zz.txt")));
    EXPECT_EQ(FList.SelectedRow(), -1);
    EXPECT_EQ(FList.SelectedFolder(), nullptr);
}

TEST_F(ShellListViewTest, RefreshAlwaysReadsTheSameFolderAgain)
{
    ASSERT_TRUE(MakeFile(FFixture.Sub(QStringLiteral("new.txt"))));
    // The folder is already the one shown, so setting it again reads nothing and new.txt stays
    // unseen. NavigateTo behaves the same way.
    FList.SetPathFromID(FFixture.Path());
    EXPECT_FALSE(RowNames(FList).contains(QStringLiteral("new.txt")));
    FList.NavigateTo(FFixture.Path());
    EXPECT_FALSE(RowNames(FList).contains(QStringLiteral("new.txt")));
    // From here on the same call reads the folder again although the path has not changed.
    FList.RefreshAlways = true;
    FList.SetPathFromID(FFixture.Path());
    EXPECT_TRUE(RowNames(FList).contains(QStringLiteral("new.txt")));
}

TEST_F(ShellListViewTest, BackGoesUpToTheDesktop)
{
    FList.SetPathFromID(FFixture.Sub(QStringLiteral("b/inner")));
    // Back means up, not to the folder shown before: that was the fixture's root, but the list
    // goes to the parent b.
    FList.Back();
    EXPECT_EQ(FList.RootFolder()->AbsoluteID(), FFixture.Sub(QStringLiteral("b")));
    FList.SetPathFromID(QStringLiteral("/"));
    EXPECT_EQ(FList.Model()->columnCount(), 4);
    // The parent of "/" is the desktop, whose ID is empty and which has the name column alone.
    FList.Back();
    EXPECT_EQ(FList.RootFolder()->AbsoluteID(), QString());
    EXPECT_EQ(RowNames(FList), QStringList{QStringLiteral("Computer")});
    EXPECT_EQ(FList.Model()->columnCount(), 1);
}

TEST_F(ShellListViewTest, UnreadableFolderShowsAnEmptyList)
{
    // Has to be in force before the path is set, because the folder is read at that moment.
    shelltest::TNoFileAccessOverride asUser;
    FList.SetPathFromID(FFixture.Sub(QStringLiteral("locked")));
    // No rows, but the four columns stay, since locked is still a folder of the file system.
    EXPECT_EQ(FList.FolderCount(), 0);
    EXPECT_EQ(FList.Model()->columnCount(), 4);
}

TEST_F(ShellListViewTest, DoubleClickAndEnterOpenFolders)
{
    Show();
    QSignalSpy clicks(&FList, &TShellListView::DblClick);
    // Without AutoNavigate a double click still selects the row and sends the signal, but the list
    // stays where it is.
    FList.SetAutoNavigate(false);
    DoubleClickRow(RowOf(FList, QStringLiteral("b")));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(FList.RootFolder()->AbsoluteID(), FFixture.Path());
    EXPECT_EQ(FList.SelectedFolder()->DisplayName(), QStringLiteral("b"));

    FList.SetAutoNavigate(true);
    // A file does not open.
    DoubleClickRow(RowOf(FList, QStringLiteral("a.zip")));
    EXPECT_EQ(FList.RootFolder()->AbsoluteID(), FFixture.Path());
    DoubleClickRow(RowOf(FList, QStringLiteral("b")));
    // One from the first part, one for a.zip and one for b: the signal is sent for files too.
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(FList.RootFolder()->AbsoluteID(), FFixture.Sub(QStringLiteral("b")));

    FList.selectRow(RowOf(FList, QStringLiteral("inner")));
    QTest::keyClick(&FList, Qt::Key_Return);
    EXPECT_EQ(FList.RootFolder()->AbsoluteID(), FFixture.Sub(QStringLiteral("b/inner")));
    // Made after the folder was opened, so it can appear only through the reading that F5 sets
    // off.
    ASSERT_TRUE(MakeFile(FFixture.Sub(QStringLiteral("b/inner/pressed.txt"))));
    QTest::keyClick(&FList, Qt::Key_F5);
    EXPECT_EQ(RowNames(FList), QStringList{QStringLiteral("pressed.txt")});
}

TEST_F(ShellListViewTest, AutoRefreshShowsNewEntries)
{
    FList.SetAutoRefresh(true);
    ASSERT_TRUE(MakeFile(FFixture.Sub(QStringLiteral("appeared.txt"))));
    // qWaitFor keeps the event loop running, which the notice of a change needs to arrive, and
    // gives up after 5 seconds.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return RowNames(FList).contains(QStringLiteral("appeared.txt")); }, 5000));
    // The watch follows the folder shown.
    FList.SetPathFromID(FFixture.Sub(QStringLiteral("b")));
    ASSERT_TRUE(MakeFile(FFixture.Sub(QStringLiteral("b/second.txt"))));
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return RowNames(FList).contains(QStringLiteral("second.txt")); }, 5000));
}

TEST_F(ShellListViewTest, AddFolderEventCanLeaveEntriesOut)
{
    // The handler decides for each entry offered to it by setting CanAdd. Of the 14 entries the
    // six folders pass, dirlink and .hidden among them; Refresh reads the folder again with the
    // handler in place.
    FList.SetOnAddFolder([](QObject *, TShellFolder &AFolder, bool &CanAdd) { CanAdd = AFolder.IsFolder(); });
    FList.Refresh();
    EXPECT_EQ(FList.FolderCount(), 6);
}

TEST_F(ShellListViewTest, LinkedTreeAndComboFollowEachOther)
{
    TShellTreeView tree;
    TShellComboBox combo;
    QString error;
    // A root other than the list's, so that the equal roots below prove that linking has changed
    // it.
    ASSERT_TRUE(tree.SetRoot(QStringLiteral("rfMyComputer"), error));
    // A new link gets the list's root.
    FList.SetShellTreeView(&tree);
    FList.SetShellComboBox(&combo);
    // Linking on one side sets the link on the other side as well.
    EXPECT_EQ(tree.ShellListView(), &FList);
    EXPECT_EQ(combo.ShellListView(), &FList);
    EXPECT_EQ(tree.Root(), FFixture.Path());
    EXPECT_EQ(combo.Root(), FFixture.Path());

    // The tree's selection moves the list and the combo box.
    tree.SetObjectTypes(otFolders | otHidden);
    QTreeWidgetItem *b = nullptr;
    // The top item stands for the root, so b is looked for among its children.
    for (int i = 0; i < tree.topLevelItem(0)->childCount(); ++i) {
        if (tree.topLevelItem(0)->child(i)->text(0) == QLatin1String("b"))
            b = tree.topLevelItem(0)->child(i);
    }
    ASSERT_NE(b, nullptr);
    tree.setCurrentItem(b);
    EXPECT_EQ(FList.RootFolder()->AbsoluteID(), FFixture.Sub(QStringLiteral("b")));
    EXPECT_EQ(combo.Path(), FFixture.Sub(QStringLiteral("b")));

    // The list opening a folder moves the tree and the combo box.
    FList.SetPathFromID(FFixture.Sub(QStringLiteral("b/inner")));
    EXPECT_EQ(tree.Path(), FFixture.Sub(QStringLiteral("b/inner")));
    EXPECT_EQ(combo.Path(), FFixture.Sub(QStringLiteral("b/inner")));

    // A view going away takes its link with it.
    {
        TShellTreeView other;
        // The list has one tree at a time: linking another one also clears the link that the first
        // tree had to the list.
        FList.SetShellTreeView(&other);
        EXPECT_EQ(tree.ShellListView(), nullptr);
    }
    EXPECT_EQ(FList.ShellTreeView(), nullptr);
    // Changes the folder once more after the linked tree is destroyed; a pointer left behind would
    // be used here.
    FList.SetPathFromID(FFixture.Path());
}

} // namespace
