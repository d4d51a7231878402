/*
 * Checks a table widget that shows the elements of a template script, from its row model down to
 * single painted pixels. The fixture loads a script from a data file and sizes the grid, then a
 * test hands a script to the grid, which builds its display list, and reads back rows, hints,
 * selection or colours. Pixel tests render the viewport to an image and sample it at positions
 * computed from cell rectangles. The expected row numbers and texts depend on the contents and
 * order of that data file, so editing it means revisiting them.
 */
#include "TemplateGrid/TemplateGrid.h"

#include "QtPrinters.h"
#include "TestPaths.h"
#include "ZRKImageList.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

} // namespace

// Sits in the global namespace because gtest finds PrintTo by argument-dependent lookup and QColor
// is a global type; inside the unnamed namespace it would not be found that way.
inline void PrintTo(const QColor &Color, std::ostream *os)
{
    *os << Color.name().toStdString();
}

namespace {

// The order is the column order: index 1 is the result and index 4 the target, which the hint test
// relies on.
const QList<int> kCheckKinds = {tgkIcon,   tgkResult,     tgkCommand, tgkSource,
                                tgkTarget, tgkUpdateMode, tgkFlags};

struct TemplateGridFixture : ::testing::Test
{
    // Declared before Grid so that it is destroyed after it, because the grid's display list holds
    // pointers to elements.
    TScript Script;
    std::unique_ptr<TTemplateGrid> Grid = std::make_unique<TTemplateGrid>();

    void SetUp() override
    {
        QString error;
        // A fatal failure here makes gtest skip the test body, so the tests can use Script without
        // checking the load again.
        ASSERT_TRUE(LoadTemplateFile(testsupport::DataFile(u"template/grid.stf"_qs), Script, error))
            << error.toStdString();
        Grid->resize(1500, 1300);
        // The widths add up to 1491, which stays below the grid width of 1500 set above.
        const int widths[] = {24, 175, 400, 400, 128, 64, 300};
        for (int c = 0; c < 7; ++c)
            Grid->setColumnWidth(c, widths[c]);
    }

    // Runs before the fixture's members are destroyed, so the display list is emptied while Script
    // still exists.
    void TearDown() override { Grid->ClearDisplayList(); }

    // The element shown in a display row with the given block name.
    int RowOfBlock(const QString &Name) const
    {
        const TTemplateDisplayList &list = Grid->DisplayList();
        // The cast yields null for elements that are not blocks, so these are skipped; with
        // duplicate names the first row wins, and -1 means no match.
        for (int i = 0; i < list.size(); ++i)
            if (auto *block = dynamic_cast<TBlockInfo *>(list[i]); block && block->Name == Name)
                return i;
        return -1;
    }

    QImage Render()
    {
        Grid->show();
        // EXPECT is used because gtest's ASSERT macros return without a value and would not
        // compile in a function that returns an image.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
        // RGB32 has no transparency, so sampled pixels compare equal to opaque QColor values.
        return Grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The viewport rectangle of a cell.
    QRect CellRect(int Row, int Column) const { return Grid->visualRect(Grid->model()->index(Row, Column)); }
};

TEST_F(TemplateGridFixture, RowsFollowTheTemplateAndItsHeights)
{
    Grid->InitTemplateDisplayList(&Script, false);
    ASSERT_EQ(Grid->DisplayList().size(), 16);
    EXPECT_EQ(Grid->model()->rowCount(), 16);
    EXPECT_EQ(Grid->model()->columnCount(), 7);

    // The free function computes the heights from the same list, metrics and scale, so the test
    // compares the widget with the layout code and needs no fixed pixel heights.
    const std::vector<int> expected =
        UpdateTemplateGridRows(Grid->DisplayList(), Grid->Metrics(), Grid->Scale(), false);
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(Grid->rowHeight(r), expected[size_t(r)]) << r;
    EXPECT_EQ(Grid->horizontalHeader()->height(),
              TemplateGridHeaderRowHeight(Grid->Metrics(), Grid->Scale()));
    EXPECT_EQ(Grid->model()->headerData(2, Qt::Horizontal).toString(), u"Source"_qs);

    // Twice the scale: taller rows.
    const int before = Grid->rowHeight(0);
    // The list is not initialised again: changing the scale alone has to update the row heights.
    Grid->SetScale(2, 1);
    EXPECT_GT(Grid->rowHeight(0), before);
    EXPECT_EQ(Grid->rowHeight(0),
              UpdateTemplateGridRows(Grid->DisplayList(), Grid->Metrics(), {2, 1}, false)[0]);
}

TEST_F(TemplateGridFixture, EmptyTemplateShowsOneEmptyRow)
{
    TScript empty;
    Grid->InitTemplateDisplayList(&empty, false);
    // The single row has no element behind it, which is why there is no current element and
    // selecting index 0 is refused.
    EXPECT_EQ(Grid->model()->rowCount(), 1);
    EXPECT_EQ(Grid->CurrentElement(), nullptr);
    EXPECT_FALSE(Grid->SetCurrentIndex(0));
    Render(); // paints an empty row without an element
}

TEST_F(TemplateGridFixture, HintsFollowTheColumnKinds)
{
    Grid->SetColumnKinds(kCheckKinds);
    Grid->InitTemplateDisplayList(&Script, false);
    EXPECT_EQ(Grid->model()->headerData(1, Qt::Horizontal).toString(), u"Resulting update script"_qs);
    // Row 1 copies bin\app.exe into bin; the check grid shows its target in column 4.
    const QModelIndex target = Grid->model()->index(1, 4);
    EXPECT_EQ(Grid->model()->data(target, Qt::ToolTipRole).toString(), u"bin\\app.exe"_qs);
    const QModelIndex note = Grid->model()->index(1, 1);
    EXPECT_EQ(Grid->model()->data(note, Qt::ToolTipRole).toString(), u"Built by C:\\Build\\out\\app.exe"_qs);
    // Blocks have no hints.
    EXPECT_FALSE(Grid->model()->data(Grid->model()->index(0, 4), Qt::ToolTipRole).isValid());
}

TEST_F(TemplateGridFixture, ProcessingViewShowsTheGeneratorResults)
{
    Grid->InitTemplateDisplayList(&Script, false);
    TElement *copy = Grid->DisplayList()[1];
    copy->ProcessingResult = sprDisabled;
    copy->ProcessingDesc = u"Disabled"_qs;
    // The display fields are derived from the processing fields, so this call has to follow the
    // edits above before DispNote and DispIcon can be checked.
    Grid->UpdateTemplateGridRows(true);
    EXPECT_TRUE(Grid->ProcessingView());
    EXPECT_EQ(copy->DispNote, u"\\c2\\b1Disabled\\b0"_qs);
    EXPECT_EQ(copy->DispIcon, elikWarning);
    // ProcessingResult is still sprDisabled here; leaving the processing view is enough to remove
    // the warning icon.
    Grid->UpdateTemplateGridRows(false);
    EXPECT_EQ(copy->DispIcon, elikNone);
}

TEST_F(TemplateGridFixture, SelectionGivesElementsAndRanges)
{
    Grid->InitTemplateDisplayList(&Script, false);
    TElement *fifth = Grid->DisplayList()[4];
    ASSERT_TRUE(Grid->SelectElement(fifth));
    EXPECT_EQ(Grid->CurrentElement(), fifth);
    EXPECT_EQ(Grid->CurrentIndex(), 4);
    // Starting at -1 ensures that the 4 expected below was really written by SelectedRange.
    int top = -1;
    int bottom = -1;
    ASSERT_TRUE(Grid->SelectedRange(top, bottom));
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 4);

    // A range selected from bottom to top is the same range.
    QItemSelection selection(Grid->model()->index(7, 0), Grid->model()->index(2, 6));
    // ClearAndSelect replaces the earlier single-row selection, and Rows extends the selection to
    // whole rows.
    Grid->selectionModel()->select(selection,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(Grid->SelectedRange(top, bottom));
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 7);

    TScript other;
    // An element that is not in the display list cannot be selected.
    EXPECT_FALSE(Grid->SelectElement(&other));
    Grid->selectionModel()->clearSelection();
    EXPECT_FALSE(Grid->SelectedRange(top, bottom));
}

TEST_F(TemplateGridFixture, BoxesSpanColumnsWithoutGridLines)
{
    Grid->InitTemplateDisplayList(&Script, false);
    const QImage image = Render();
    const int row = RowOfBlock(u"Application"_qs);
    ASSERT_EQ(row, 0);
    const QRect command = CellRect(row, 1);
    const QRect source = CellRect(row, 2);
    // The condition box of the block ("IF OS Platform = x64 / OR Language = ENG") is wider than the
    // command column: its top edge runs on across the column border in the level colour.
    const QColor level0 = TemplateLevelColor(0);
    const int border = command.right();
    int boxTop = -1;
    // Scans down the border column and stops at the first pixel in the level colour; boxTop stays
    // -1 if there is none.
    for (int y = command.top() + 1; y < command.bottom() && boxTop < 0; ++y)
        if (QColor(image.pixel(border, y)) == level0)
            boxTop = y;
    ASSERT_GE(boxTop, 0) << "no box edge crosses the column border";
    // Together with the sample two pixels inside the source column, this shows that the edge
    // continues past the border.
    EXPECT_EQ(QColor(image.pixel(border + 1, boxTop)), level0);
    EXPECT_EQ(QColor(image.pixel(source.left() + 2, boxTop)), level0);

    // In a row without a span the border is a grid line.
    const int plainRow = int(Grid->DisplayList().size()) - 1; // CREATEDIR temp
    const QRect plain = CellRect(plainRow, 1);
    // Compared with a pixel three to the left at the same height; a difference means that a
    // separate line is drawn at the border.
    const QColor line(image.pixel(plain.right(), plain.center().y()));
    EXPECT_NE(line, QColor(image.pixel(plain.right() - 3, plain.center().y())));
}

TEST_F(TemplateGridFixture, SelectedRowKeepsLevelColouredTreeLines)
{
    Grid->InitTemplateDisplayList(&Script, false);
    // Row 1: a copy command at level 1 inside "Application", not its last child.
    Grid->SetCurrentIndex(1);
    const QImage image = Render();
    const QRect cell = CellRect(1, 1);
    const int x = cell.left() + 2 + 2 + 4; // x(1) at scale 1
    // Sampling near the top and at the bottom shows that the line runs through the row, as needed
    // when another child follows.
    EXPECT_EQ(QColor(image.pixel(x, cell.top() + 1)), TemplateLevelColor(0));
    EXPECT_EQ(QColor(image.pixel(x, cell.bottom())), TemplateLevelColor(0));
    // The row is selected: its background is the highlight.
    const QColor background(image.pixel(cell.right() - 2, cell.bottom() - 2));
    // Either palette group is accepted, since the window may or may not be active when the test
    // runs.
    EXPECT_TRUE(background == Grid->palette().color(QPalette::Active, QPalette::Highlight) ||
                background == Grid->palette().color(QPalette::Inactive, QPalette::Highlight))
        << background.name().toStdString();
}

TEST_F(TemplateGridFixture, WarningIconComesFromTheImages)
{
    TCustomImageList images;
    images.SetSize(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(red);
    // Index 0 is the red image just added, so red pixels can be traced to this list.
    Grid->SetImages(&images, 0);
    Grid->InitTemplateDisplayList(&Script, false);
    // With 16 rows this is row 14, and the row without an icon checked below is row 13.
    const int errorRow = int(Grid->DisplayList().size()) - 2; // the copy without a source
    ASSERT_EQ(Grid->DisplayList()[errorRow]->DispIcon, elikWarning);
    const QImage image = Render();
    const QRect icon = CellRect(errorRow, 0);
    // The offsets add up to 7 pixels right and 6 down from the cell corner; the same point is
    // sampled in the row without an icon.
    EXPECT_EQ(QColor(image.pixel(icon.left() + 2 + 2 + 3, icon.top() + 1 + 2 + 3)), QColor(Qt::red));
    const QRect noIcon = CellRect(errorRow - 1, 0);
    EXPECT_NE(QColor(image.pixel(noIcon.left() + 7, noIcon.top() + 6)), QColor(Qt::red));
    // The grid belongs to the fixture and outlives the local image list, so its pointer is
    // withdrawn before the list goes out of scope.
    Grid->SetImages(nullptr, -1);
}

} // namespace
