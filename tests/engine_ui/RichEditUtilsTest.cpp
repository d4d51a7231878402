/*
 * Checks how formatted text reaches a QTextEdit: parsing tab stop lists, appending text runs
 * directly, and buffering rows until their columns can be lined up. The tests write through the
 * helpers and then read the document back, block by block for paragraph formats and fragment by
 * fragment for fonts and colours. The last two tests run an update descriptor through RefreshInfo
 * and then ProcessScript, with a sink that writes the listing into the control. QTextEdit is a
 * widget, so a QApplication must exist before these tests run.
 */
#include "RichEditUtils.h"

#include "update/Descriptor.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// The listing test finds its lines by exact text, leading blanks included, so a change of
// indentation or wording here has to be repeated in its table of expected lines.
const QByteArray kSample =
    "QX update descriptor ver #1.00\r\n[INFO]\r\nUpdateID=0123456789ABCDEF0123456789ABCDEF\r\n"
    "[END]\r\n[DESCRIPTION]\r\nFirst line\r\n[END]\r\nIF PLATFORM = x64\r\n"
    "  IF NOT FILEEXISTS \".\\bin\\app.exe\"\r\n    [COPY]\r\n    SrcArch=a.zip\r\n"
    "    SrcSize=1\r\n    SrcHash=h\r\n    Dst=.\\bin\\app.exe\r\n    DstSize=2\r\n"
    "    DstHash=h\r\n    [END]\r\n  ENDIF\r\nELSE\r\nENDIF\r\n";

TRichEditFontAttr Courier(int style = 0, quint32 color = 0)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("Courier New");
    attr.Size = 9;
    attr.Style = style;
    attr.Color = color;
    return attr;
}

QList<qreal> TabPositions(const QTextBlock &block)
{
    QList<qreal> positions;
    for (const QTextOption::Tab &tab : block.blockFormat().tabPositions())
        positions.append(tab.position);
    return positions;
}

// A point is 1/72 inch, so at 96 dpi 30 points give 40 pixels. The result is not rounded, and the
// tests compare it with exact equality.
qreal Pixels(const QTextEdit &edit, int points)
{
    return qreal(points) * edit.logicalDpiX() / 72.0;
}

TEST(RichEditTabStops, ReadsUpToTwentyOneNumbers)
{
    EXPECT_EQ(ReadTabStopNumbers("30,120,200"), QList<int>({30, 120, 200}));
    // Commas, semicolons, blanks and tabs all separate numbers, and several in a row count as one
    // separator.
    EXPECT_EQ(ReadTabStopNumbers(" 1;\t2 , 3"), QList<int>({1, 2, 3}));
    // A character that is neither digit nor separator ends the reading, so the 30 after the x is
    // lost while 10 and 20 are kept.
    EXPECT_EQ(ReadTabStopNumbers("10 20 x 30"), QList<int>({10, 20}));
    QStringList many;
    for (int i = 1; i <= 22; ++i)
        many << QString::number(i);
    // Of the 22 numbers the first 21 are kept and the last is dropped without an error.
    EXPECT_EQ(ReadTabStopNumbers(many.join(' ')).size(), 21);
    EXPECT_EQ(ReadTabStopNumbers(many.join(' ')).last(), 21);
    // The digit that takes a number past 10000 ends it and starts the next one.
    EXPECT_EQ(ReadTabStopNumbers("100010"), QList<int>({10001, 10}));
    EXPECT_TRUE(ReadTabStopNumbers("").isEmpty());
}

TEST(RichEditTabStops, SetsTheParagraphStopsInPoints)
{
    QTextEdit edit;
    SetRichEditTabStops(&edit, "30,120,200");
    EXPECT_EQ(TabPositions(edit.textCursor().block()),
              QList<qreal>({Pixels(edit, 30), Pixels(edit, 120), Pixels(edit, 200)}));
    SetRichEditTabStops(nullptr, "1"); // nothing happens without a control
}

TEST(RichEditText, RunsKeepTheirFontsAndLinesEnd)
{
    QTextEdit edit;
    RichEditAddText(&edit, "bold ", Courier(TRichEditFontAttr::fsBold, 0xFF0000));
    RichEditAddLine(&edit, "plain", Courier(TRichEditFontAttr::fsItalic, 0x008000));
    RichEditAddText(&edit, "next", Courier());
    // AddText leaves its line open, so "plain" continues the line of "bold ", while AddLine ends
    // it and "next" starts a new block.
    EXPECT_EQ(edit.toPlainText(), "bold plain\nnext");
    const QTextBlock first = edit.document()->firstBlock();
    // Qt splits a block into fragments where the character format changes, so the two runs of the
    // first line are two steps of this iterator.
    auto it = first.begin();
    const QTextCharFormat boldFormat = it.fragment().charFormat();
    EXPECT_EQ(it.fragment().text(), "bold ");
    EXPECT_EQ(boldFormat.fontWeight(), QFont::Bold);
    EXPECT_EQ(boldFormat.foreground().color(), QColor(0xFF, 0, 0));
    ++it;
    EXPECT_TRUE(it.fragment().charFormat().fontItalic());
    EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(0, 0x80, 0));
    // QFont::family gives the requested name and not the font actually found, so this holds on
    // machines without Courier New.
    EXPECT_EQ(it.fragment().charFormat().font().family(), QFont("Courier New").family());
}

TEST(RichEditLineBuffer, LinesUpColumnsAfterTheWidestCell)
{
    QTextEdit edit;
    {
        TRichEditLineBuffer buffer(&edit, 10);
        buffer.AddLine("Name\tValue", Courier());
        buffer.AddText("Longer", Courier());
        // This run continues the cell begun by "Longer", so the cell's width is the sum of two
        // runs, each measured in its own font.
        buffer.AddText("Name", Courier(TRichEditFontAttr::fsBold));
        buffer.AddLine("\tX", Courier());
        // Rows stay in the buffer until it is flushed, because the stops depend on the widest cell
        // of all rows.
        EXPECT_TRUE(edit.toPlainText().isEmpty());
        const int dpi = buffer.ScreenDPI;
        const int longer = QFontMetrics(QFont("Courier New", 9)).horizontalAdvance("Longer") +
                           QFontMetrics([] {
                               QFont f("Courier New", 9);
                               f.setBold(true);
                               return f;
                           }())
                               .horizontalAdvance("Name");
        buffer.Flush();
        const QList<qreal> stops = TabPositions(edit.document()->firstBlock());
        ASSERT_EQ(stops.size(), 2);
        // The width is turned into whole points before the gap of 10 is added. At 96 dpi a cell of
        // 81 pixels gives 81 * 72 / 96 = 60 points, so the stop is at 70 points. The integer
        // division must come first here too, or the exact comparison fails.
        EXPECT_EQ(stops[0], Pixels(edit, longer * 72 / dpi + 10));
        // The second stop lies just one gap after the first; the widths of "Value" and "X" do not
        // count.
        EXPECT_EQ(stops[1], Pixels(edit, longer * 72 / dpi + 10 + 10));
    }
    EXPECT_EQ(edit.toPlainText(), "Name\tValue\nLongerName\tX\n");
    // Both rows share the paragraph format, so both values start at the same stop.
    EXPECT_EQ(TabPositions(edit.document()->firstBlock().next()),
              TabPositions(edit.document()->firstBlock()));
}

TEST(RichEditLineBuffer, EmptyLineEndsATableAndDestructionWritesTheRest)
{
    QTextEdit edit;
    {
        // The inner scope destroys the buffer before the last check, which is what writes the
        // remaining "d".
        TRichEditLineBuffer buffer(&edit, 0, {5});
        buffer.AddLine("a\tb", Courier());
        buffer.AddLine(QString(), Courier());
        // The empty line has pushed out the row before it but is itself still waiting in the
        // buffer.
        EXPECT_EQ(edit.toPlainText(), "a\tb\n");
        buffer.AddLine("c", Courier());
        buffer.Clear();
        buffer.AddLine("d", Courier());
    }
    EXPECT_EQ(edit.toPlainText(), "a\tb\nd\n"); // Clear dropped the empty line and "c"
}

TEST(RichEditLineBuffer, LeftIndentFollowsTheNamedStop)
{
    QTextEdit edit;
    // Declared after the control so that it is destroyed first, as its destructor may still write
    // to the control.
    TRichEditLineBuffer buffer(&edit, 20);
    buffer.ParagraphOffsetByTabNum = 0;
    buffer.AddLine("\tindented", Courier());
    buffer.Flush();
    // The first cell is empty, so stop 0 is its zero width plus the gap of 20 points, and the left
    // margin takes that value.
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().leftMargin(), Pixels(edit, 20));
}

// The checker's listing in a real text control: colour and weight per line.
TEST(ScriptListingOnTextEdit, ShowsColoursAndWeights)
{
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(kSample, nullptr, nullptr, error));
    QTextEdit edit;
    TRichEditListingSink sink(&edit);
    ASSERT_TRUE(d.ProcessScript(&sink, error)) << error.toStdString();
    struct TExpect
    {
        const char *line;
        bool bold;
        bool italic;
        QColor color;
    };
    // The two IF lines have different colours by depth, and ELSE has the colour of the outer IF it
    // belongs to.
    const TExpect expected[] = {
        {"[INFO]", true, false, QColor(0, 0, 0)},
        {"UpdateID=0123456789ABCDEF0123456789ABCDEF", false, false, QColor(0, 0, 0xFF)},
        {"First line", false, true, QColor(0, 0x80, 0)},
        {"IF PLATFORM = x64", true, false, QColor(0xE0, 0, 0)},
        {"  IF NOT FILEEXISTS \".\\bin\\app.exe\"", true, false, QColor(0xE0, 0x80, 0)},
        {"    SrcHash=h", false, false, QColor(0x80, 0x80, 0x80)},
        {"    Dst=.\\bin\\app.exe", false, false, QColor(0, 0, 0xFF)},
        {"ELSE", true, false, QColor(0xE0, 0, 0)},
    };
    for (const TExpect &e : expected) {
        bool found = false;
        for (QTextBlock block = edit.document()->firstBlock(); block.isValid(); block = block.next()) {
            if (block.text() != QString::fromStdString(e.line))
                continue;
            found = true;
            // One fragment stands for the whole line, and the search stops at the first match, so
            // a text in the table should occur once in the listing.
            const QTextCharFormat format = block.begin().fragment().charFormat();
            EXPECT_EQ(format.fontWeight() == QFont::Bold, e.bold) << e.line;
            EXPECT_EQ(format.fontItalic(), e.italic) << e.line;
            EXPECT_EQ(format.foreground().color(), e.color) << e.line;
            break;
        }
        EXPECT_TRUE(found) << e.line;
    }
}

TEST(ScriptListingOnTextEdit, ErrorLineIsRedAndTheRestGrey)
{
    TUpdateDescriptor d;
    QString error;
    d.RefreshInfo("QX update descriptor ver #1.00\r\nIF Platform = x65\r\n[COPY]\r\n", nullptr, nullptr,
                  error);
    QTextEdit edit;
    TRichEditListingSink sink(&edit);
    ASSERT_FALSE(d.ProcessScript(&sink, error));
    // Block numbers count from 0, so this is the second line of the listing; the line after it is
    // still listed, but grey and without bold.
    const QTextBlock errorLine = edit.document()->findBlockByNumber(1);
    EXPECT_EQ(errorLine.text(), "ERROR : Line 1 : Error - Unknown platform \"Platform = x65\"");
    EXPECT_EQ(errorLine.begin().fragment().charFormat().foreground().color(), QColor(0xFF, 0, 0));
    const QTextBlock rest = edit.document()->findBlockByNumber(2);
    EXPECT_EQ(rest.text(), "[COPY]");
    EXPECT_EQ(rest.begin().fragment().charFormat().foreground().color(), QColor(0x80, 0x80, 0x80));
    EXPECT_NE(rest.begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

} // namespace
