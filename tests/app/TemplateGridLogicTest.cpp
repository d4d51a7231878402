/*
 * Checks the template grid's logic without a widget: which elements get a row, how high each row
 * is, what texts, hints and colours it shows, and which drawing operations a cell yields. Most
 * tests build a small script tree in memory, flatten it with InitTemplateDisplayList, which also
 * sets each element's DispLevel, and then query rows, hints or cells. UpdateTemplateGridRows must
 * run before a note or icon cell is laid out, because it composes the DispNote and DispIcon that
 * those cells read. Text sizes come from a fake metrics object, so every expected coordinate can
 * be worked out by hand and does not depend on installed fonts.
 */
#include "TemplateGridLogic.h"

#include "QtPrinters.h"
#include "TestPaths.h"
#include "ZRKAreas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Notes use this pair as their line break, and the fake metrics count exactly this pair, so a lone
// line feed would not add a line to a measured note.
const QString CRLF = QStringLiteral("\r\n");

// Fixed metrics: "My" is 13 pixels high, a character 6 pixels wide (7 in bold), and a note line 15
// pixels (13 plus a leading of 2) per line break of its markup.
class TFakeMetrics : public TTemplateGridMetrics
{
public:
    int TextHeight() const override { return 13; }
    // Bold text is made wider on purpose, so that a layout which measures a lead word or block
    // name in the wrong weight misses the expected coordinates: "IF" is 14 pixels in bold but 12
    // in regular.
    int TextWidth(const QString &Text, bool Bold) const override { return int(Text.size()) * (Bold ? 7 : 6); }
    QSize NoteExtent(const QString &Markup) const override
    {
        // Counts breaks rather than pieces, so empty lines take up height and an empty markup
        // still measures as one line.
        const int lines = int(Markup.count(CRLF)) + 1;
        // The last line has no leading after it, hence the minus 2: five lines give 5 * 15 - 2 =
        // 73. The width is a constant because no expectation here depends on it.
        return QSize(100, lines * 15 - 2);
    }
};

// Creates an element under Parent and hands it over, so the returned pointer is a plain reference
// that stays usable only as long as the parent keeps the element.
template <class T>
T *AddTo(TElements &Parent)
{
    auto element = std::make_unique<T>(&Parent);
    // Taken before the move, since the unique_ptr can no longer be relied on to hold the element
    // afterwards.
    T *raw = element.get();
    Parent.Add(std::move(element));
    return raw;
}

// An omitted TargetPath leaves the target empty, which is enough for tests that only care about
// rows or notes. An empty Source is used deliberately to make the element fail its settings check.
TCmdCopyFile *Copy(TElements &Parent, const QString &Source, const QString &TargetPath = {})
{
    auto *cmd = AddTo<TCmdCopyFile>(Parent);
    cmd->SourceFullName = Source;
    cmd->TargetPath = TargetPath;
    return cmd;
}

TBlockInfo *Block(TElements &Parent, const QString &Name)
{
    auto *block = AddTo<TBlockInfo>(Parent);
    block->Name = Name;
    return block;
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. The loader's own error
// text is added to the failure message.
void LoadGridTemplate(TScript &Script)
{
    QString error;
    ASSERT_TRUE(LoadTemplateFile(testsupport::DataFile(u"template/grid.stf"_qs), Script, error))
        << error.toStdString();
}

TEST(TemplateGridDisplayList, ListsEveryElementDepthFirstWithoutTheRoot)
{
    TScript script;
    LoadGridTemplate(script);
    TTemplateDisplayList list;
    list << nullptr; // replaced, not appended to
    InitTemplateDisplayList(script, list);

    QStringList shown;
    QList<int> levels;
    for (TElement *e : list) {
        // The root script is only the container. If it were listed, every row index would shift by
        // one.
        ASSERT_NE(e, &script);
        auto *block = dynamic_cast<TBlockInfo *>(e);
        // Blocks are identified by their own name and other elements by their tag, which makes the
        // flattened order readable in one string list.
        shown << (block ? block->Name : e->TagName());
        levels << e->DispLevel;
    }
    // Compare this with the levels below, position by position: "Application" is at level 0 and
    // its children at 1, the chain "Level 2" to "Level 5" descends from 2 to 5 with a file at 6,
    // and "Desktops" then returns to 2.
    const QStringList expectedNames = {
        u"Application"_qs, u"File"_qs,      u"File"_qs,    u"CreateDir"_qs, u"File"_qs,    u"Server parts"_qs,
        u"File"_qs,        u"Level 2"_qs,   u"Level 3"_qs, u"Level 4"_qs,   u"Level 5"_qs, u"File"_qs,
        u"Desktops"_qs,    u"CreateDir"_qs, u"File"_qs,    u"CreateDir"_qs,
    };
    EXPECT_EQ(shown, expectedNames);
    EXPECT_EQ(levels, (QList<int>{0, 1, 1, 1, 1, 1, 2, 2, 3, 4, 5, 6, 2, 3, 0, 0}));
}

TEST(TemplateGridDisplayList, CollapsedBlockHidesItsChildren)
{
    TScript script;
    TBlockInfo *outer = Block(script, u"outer"_qs);
    TBlockInfo *inner = Block(*outer, u"inner"_qs);
    Copy(*inner, u"a.txt"_qs);
    Copy(*outer, u"b.txt"_qs);
    // Only the inner block is collapsed. It must keep its own row while "a.txt" disappears, and
    // its sibling "b.txt" must not be affected.
    inner->DispExpanded = false;

    TTemplateDisplayList list;
    // The starting level is passed in, so the outer block gets 3 and its direct children 4.
    // Starting above 0 shows that levels are counted from the argument and not from the root.
    AddElementsToDisplayList(script, 3, list);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], outer);
    EXPECT_EQ(list[1], inner);
    // Item 1 of the outer block is "b.txt", because the inner block was added first as item 0.
    EXPECT_EQ(list[2], outer->GetItem(1));
    EXPECT_EQ(outer->DispLevel, 3);
    EXPECT_EQ(inner->DispLevel, 4);
    EXPECT_EQ(list[2]->DispLevel, 4);
}

TEST(TemplateGridRows, EmptyTemplateShowsOneEmptyBodyRow)
{
    const TFakeMetrics metrics;
    // An empty list still yields one height, in step with TemplateGridBodyRowCount, so the grid
    // has a body row to show when the template has no elements.
    const std::vector<int> heights = UpdateTemplateGridRows({}, metrics, {}, false);
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(heights[0], 19); // max(16, 2 * 2 + 13 + 2)
    EXPECT_EQ(TemplateGridHeaderRowHeight(metrics, {}), 21);
    EXPECT_EQ(TemplateGridBodyRowCount({}), 1);
}

TEST(TemplateGridRows, HeightsFollowConditionsNotesAndScale)
{
    TScript script;
    Copy(script, u"plain.txt"_qs);
    TCmdCopyFile *oneCond = Copy(script, u"one.txt"_qs);
    oneCond->AddCondition(std::make_unique<TConditionIsServer>(false));
    TCmdCopyFile *bareElse = Copy(script, u"else.txt"_qs);
    // A bare ELSE has no condition but still needs a line for its lead word, so this row is as
    // high as the one with a single condition.
    bareElse->ElsePrevElement = true;
    TBlockInfo *plainBlock = Block(script, u"plain"_qs);
    Copy(*plainBlock, u"child.txt"_qs);
    TBlockInfo *twoCond = Block(script, u"two"_qs);
    twoCond->AddCondition(std::make_unique<TConditionIsServer>(false));
    twoCond->AddCondition(std::make_unique<TConditionIsNotebook>(true));
    Copy(*twoCond, u"child.txt"_qs);
    TBlockInfo *elseBlock = Block(script, u"else"_qs);
    elseBlock->ElsePrevElement = true;
    Copy(*elseBlock, u"child.txt"_qs);
    TCmdCopyFile *noted = Copy(script, u"noted.txt"_qs);
    // Four breaks make five lines, or 73 pixels of note. That exceeds the text height of a plain
    // copy, so here the note decides the row height.
    noted->Note = u"one"_qs + CRLF + u"two"_qs + CRLF + u"three"_qs + CRLF + u"four"_qs + CRLF + u"five"_qs;

    TTemplateDisplayList list;
    InitTemplateDisplayList(script, list);
    const TFakeMetrics metrics;

    struct Case
    {
        // Only paddings and the minimum height scale. Text and note sizes come from the metrics
        // unchanged, so doubling the scale turns 48 into 68 (p goes from 4 to 8) and not into 96.
        // A plain row becomes 32 because the scaled minimum beats 2 * 4 + 13 + 2 = 23.
        TTemplateGridScale Scale;
        // One height per row in display order, children included, so this must match the flattened
        // list entry by entry.
        std::vector<int> Expected;
    };
    // Rows: plain copy, one condition, bare ELSE, block and its child, block with two conditions and its
    // child, ELSE block and its child, a copy with a five-line note.
    const Case cases[] = {
        {{1, 1}, {19, 48, 48, 31, 19, 69, 19, 56, 19, 4 + 73 + 2}},
        // S(4) = 8, S(2) = 4, S(16) = 32.
        {{2, 1}, {32, 68, 68, 47, 32, 97, 32, 84, 32, 8 + 73 + 2}},
        // A zero or negative divisor leaves every length as it is.
        {{3, 0}, {19, 48, 48, 31, 19, 69, 19, 56, 19, 4 + 73 + 2}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UpdateTemplateGridRows(list, metrics, c.Scale, false), c.Expected)
            << c.Scale.Mul << "/" << c.Scale.Div;
    }
}

TEST(TemplateGridScale, ScaledLengthsRoundLikeMulDiv)
{
    // 4 * 16 / 13 is about 4.92 and rounds up to 5. Truncating would give 4, and likewise 19
    // instead of 20 for the next length.
    EXPECT_EQ((TTemplateGridScale{16, 13}.S(4)), 5);
    EXPECT_EQ((TTemplateGridScale{16, 13}.S(16)), 20);
    EXPECT_EQ((TTemplateGridScale{3, 2}.S(3)), 5); // 4.5 rounds away from zero
    EXPECT_EQ((TTemplateGridScale{7, 7}.S(9)), 9);
    // A negative divisor means no scaling: the result is the 9 that went in, neither -18 nor 18.
    EXPECT_EQ((TTemplateGridScale{2, -1}.S(9)), 9);
}

// One input and the expected result for composing the note column. The processing fields and the
// element's own note are filled separately, so a case can show which of them a view leaves out.
struct NoteCase
{
    // Also becomes part of the generated test name, so it must be unique and consist of letters
    // and digits only.
    const char *Name;
    bool ProcessingView;
    TScriptProcessingResult Result;
    QString Desc, ProcNote, Output, Error;
    QString ElementNote;
    QString Expected;
    TElementIconKind Icon;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures in place of a dump of the object's bytes.
void PrintTo(const NoteCase &Case, std::ostream *os)
{
    *os << Case.Name;
}

class TemplateNoteMarkup : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P(TemplateNoteMarkup, ComposesTheNoteColumn)
{
    const NoteCase &c = GetParam();
    TScript script;
    // A source that passes CheckSettings. Otherwise the edit view would put an error in front of
    // every expected note and set the warning icon.
    TCmdCopyFile *cmd = Copy(script, u"bin\\a.exe"_qs);
    cmd->Note = c.ElementNote;
    cmd->ProcessingResult = c.Result;
    cmd->ProcessingDesc = c.Desc;
    cmd->ProcessingNote = c.ProcNote;
    cmd->ProcessingOutput = c.Output;
    cmd->ProcessingError = c.Error;
    cmd->DispIcon = elikWarning; // recomposed, never kept
    ComposeTemplateNote(*cmd, c.ProcessingView);
    EXPECT_EQ(cmd->DispNote, c.Expected);
    EXPECT_EQ(cmd->DispIcon, c.Icon);
}

// Parts of a composed note are separated by one blank line. The separator stands only between
// parts that are present, so a note with a single part has none at either end.
const QString Sep = QStringLiteral("\r\n\r\n");

// In the processing view the order is description, processing note, output, error, and the
// element's own note is left out. Description, note and error are plain text, so their backslashes
// are doubled. The output is already markup and passes through with only its trailing line break
// cut. Disabled and ignored results share a style, but among results without an error text only
// the disabled one sets the icon.
INSTANTIATE_TEST_SUITE_P(
    Views, TemplateNoteMarkup,
    ::testing::Values(
        NoteCase{"EditNoNote", false, sprUnknown, {}, {}, {}, {}, {}, {}, elikNone},
        // Backslashes are doubled, trailing blanks and line breaks go, and "\." keeps digits text.
        NoteCase{"EditNoteWithBackslashes",
                 false,
                 sprUnknown,
                 {},
                 {},
                 {},
                 {},
                 u"C:\\Temp\\new \r\n"_qs,
                 u"\\c3\\.C:\\\\Temp\\\\new"_qs,
                 elikNone},
        NoteCase{"EditNoteLeadingDigits",
                 false,
                 sprUnknown,
                 {},
                 {},
                 {},
                 {},
                 u"2024 release"_qs,
                 u"\\c3\\.2024 release"_qs,
                 elikNone},
        // The processing fields are not shown in the edit view.
        NoteCase{"EditIgnoresResults",
                 false,
                 sprDisabled,
                 u"Disabled"_qs,
                 u"n"_qs,
                 u"o"_qs,
                 u"e"_qs,
                 {},
                 {},
                 elikNone},
        NoteCase{"ProcessingDisabled",
                 true,
                 sprDisabled,
                 u"Disabled"_qs,
                 {},
                 {},
                 {},
                 u"ignored note"_qs,
                 u"\\c2\\b1Disabled\\b0"_qs,
                 elikWarning},
        NoteCase{"ProcessingIgnored",
                 true,
                 sprIgnored,
                 u"Ignored \\ here"_qs,
                 {},
                 {},
                 {},
                 {},
                 u"\\c2\\b1Ignored \\\\ here\\b0"_qs,
                 elikNone},
        NoteCase{"ProcessingCantEval",
                 true,
                 sprCantEvalCondition,
                 u"Can't evaluate"_qs,
                 {},
                 {},
                 {},
                 {},
                 u"\\c3\\i1Can't evaluate\\i0"_qs,
                 elikNone},
        NoteCase{"ProcessingSourceNotFound",
                 true,
                 sprSourceNotFound,
                 u"Not found"_qs,
                 {},
                 {},
                 {},
                 {},
                 u"\\c3\\i1Not found\\i0"_qs,
                 elikNone},
        NoteCase{
            "ProcessingOther", true, sprOK, u"3 files"_qs, {}, {}, {}, {}, u"\\c3\\.3 files"_qs, elikNone},
        NoteCase{"ProcessingAllParts",
                 true,
                 sprOK,
                 u"Done"_qs,
                 u"note \\ n"_qs,
                 u"\\b1COPY\\b0 .\\\\bin\\\\a.exe\r\n"_qs,
                 u"Bad \\ thing"_qs,
                 {},
                 u"\\c3\\.Done"_qs + Sep + u"\\c4\\i1note \\\\ n\\i0"_qs + Sep +
                     u"\\c1\\.\\b1COPY\\b0 .\\\\bin\\\\a.exe"_qs + Sep +
                     u"\\c2\\b1ERROR: \\b0\\.Bad \\\\ thing"_qs,
                 elikWarning}),
    [](const ::testing::TestParamInfo<NoteCase> &info) { return std::string(info.param.Name); });

TEST(TemplateNoteMarkupEdit, FailedCheckLeadsWithTheErrorAndSetsTheWarning)
{
    TScript script;
    TCmdCopyFile *cmd = Copy(script, u"..\\x.exe"_qs);
    cmd->Note = u"see \\ here"_qs;
    ComposeTemplateNote(*cmd, false);
    QString reason;
    // The check is repeated here just to obtain its message, so the expected markup follows the
    // wording that the composed note was built from.
    ASSERT_FALSE(cmd->CheckSettings(reason));
    // The reason ends in a backslash, which must be doubled like any other text in the markup. The
    // element's own note is kept and follows the error after a blank line.
    EXPECT_EQ(cmd->DispNote, u"\\c2\\b1ERROR: \\b0\\."_qs + reason.replace(u"\\"_qs, u"\\\\"_qs) + Sep +
                                 u"\\c3\\.see \\\\ here"_qs);
    EXPECT_EQ(cmd->DispIcon, elikWarning);

    // The hint shows the note as plain text again: one backslash each.
    TTemplateDisplayList list{cmd};
    // The converter from markup to plain text is passed in by the caller. It has to drop the style
    // codes and turn each doubled backslash back into one.
    EXPECT_EQ(GetTemplateGridHint(tgkNote, 0, list, MultiStyleTextToPlain),
              u"ERROR: Source path can't start with ..\\"_qs + CRLF + CRLF + u"see \\ here"_qs);
}

TEST(TemplateNoteMarkupEdit, ErrorRowGrowsToTheMeasuredNote)
{
    TScript script;
    Copy(script, QString()); // "Source not specified"
    TTemplateDisplayList list;
    InitTemplateDisplayList(script, list);
    // Nothing calls ComposeTemplateNote here. Updating the rows composes the note first and then
    // measures it, which is why DispNote can be checked right afterwards.
    const std::vector<int> heights = UpdateTemplateGridRows(list, TFakeMetrics(), {}, false);
    EXPECT_EQ(list[0]->DispNote, u"\\c2\\b1ERROR: \\b0\\.Source not specified"_qs);
    EXPECT_EQ(heights, std::vector<int>{19}); // one note line: 2 * 2 + 13 + 2 = 19 as well
    // Changing the note has no effect on the row until the next update. The markup then holds the
    // error, a blank line, "a" and "b", so four lines: 4 + 58 + 2 = 64.
    list[0]->Note = u"a"_qs + CRLF + u"b"_qs;
    EXPECT_EQ(UpdateTemplateGridRows(list, TFakeMetrics(), {}, false),
              std::vector<int>{2 * 2 + (4 * 15 - 2) + 2});
}

// Rows 0 to 3 are a copy with everything set, a copy with a renamed target, a created folder and a
// block. Index 4 and index -1 lie outside the list and must give an empty hint instead of reading
// past it.
TEST(TemplateGridHints, HintsByColumnKind)
{
    TScript script;
    // The target hint joins the target folder with the file name of the source, giving
    // "bin\app.exe". Row 1 sets TargetFileName instead, and that name replaces the source's.
    TCmdCopyFile *copy = Copy(script, u"bin\\app.exe"_qs, u"bin"_qs);
    copy->UpdateMode = umIfExistsOlder;
    copy->ParentBlockAdjustSrcByThis = true;
    copy->AutoCreateDirectory = true;
    TCmdCopyFile *always = Copy(script, u"doc\\readme.txt"_qs);
    always->TargetFileName = u"read.txt"_qs;
    auto *dir = AddTo<TCmdCreateDir>(script);
    // The trailing backslash is there to be removed: the hint shows "logs".
    dir->TargetPath = u"logs\\"_qs;
    TBlockInfo *block = Block(script, u"Core"_qs);
    TTemplateDisplayList list;
    InitTemplateDisplayList(script, list);

    struct Case
    {
        // A column kind, not a column position. Kinds without a hint, such as the command and the
        // icon, return an empty string even for a valid row.
        int Kind;
        int Index;
        QString Expected;
    };
    const Case cases[] = {
        {tgkSource, 0, u"bin\\app.exe"_qs},
        {tgkTarget, 0, u"bin\\app.exe"_qs},
        {tgkUpdateMode, 0, u"Copy file if already exists on target path, but is older"_qs},
        {tgkFlags, 0,
         u"Set the source path according to the found actual location of this file (SP)"_qs + CRLF +
             u"Automatically create target folders if they don't exist (ACF)"_qs},
        {tgkCommand, 0, {}},
        {tgkIcon, 0, {}},
        {tgkTarget, 1, u"read.txt"_qs},
        {tgkUpdateMode, 1, {}},
        {tgkFlags, 1, {}},
        {tgkTarget, 2, u"logs"_qs},
        {tgkSource, 2, {}},
        {tgkCommand, 3, {}},
        {tgkTarget, 3, {}},
        {tgkUpdateMode, 3, {}},
        {tgkSource, 4, {}},
        {tgkSource, -1, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetTemplateGridHint(c.Kind, c.Index, list, MultiStyleTextToPlain), c.Expected)
            << c.Kind << " row " << c.Index;
    EXPECT_EQ(block->DispLevel, 0);
}

TEST(TemplateGridHints, UpdateModesAndTheirTexts)
{
    const struct
    {
        TFileUpdateMode Mode;
        const char *Text;
        const char *Hint;
    } cases[] = {
        {umAlways, "", ""},
        {umIfNotExists, "If not exists", "Copy file if not exists on target path"},
        {umIfExists, "If exists", "Copy file only if already exists on target path"},
        {umIfExistsOlder, "If exists older", "Copy file if already exists on target path, but is older"},
        {umIfExistsNewer, "If exists newer", "Copy file if already exists on target path, but is newer"},
        {umNever, "Never", "Don't copy (ignore) this file"},
    };
    TScript script;
    TCmdCopyFile *copy = Copy(script, u"a"_qs);
    // The list holds pointers, so it can stay const while the loop changes the element's mode
    // behind it.
    const TTemplateDisplayList list{copy};
    for (const auto &c : cases) {
        copy->UpdateMode = c.Mode;
        // The default mode umAlways has neither text nor hint, so only rows that deviate from
        // plain copying show something in this column.
        EXPECT_EQ(TemplateUpdateModeText(c.Mode), QString::fromLatin1(c.Text));
        EXPECT_EQ(GetTemplateGridHint(tgkUpdateMode, 0, list, MultiStyleTextToPlain),
                  QString::fromLatin1(c.Hint));
    }
}

TEST(TemplateGridTexts, HeadersLeadWordsAndFlags)
{
    const QStringList headers = {u""_qs,
                                 u"Command"_qs,
                                 u"Source"_qs,
                                 u"Target"_qs,
                                 u"Update Mode"_qs,
                                 u"Flags"_qs,
                                 u"Note"_qs,
                                 u"Resulting update script"_qs};
    // The kind doubles as the index into the expected headers, so a new or reordered kind needs a
    // matching entry in the list above.
    for (int kind = 0; kind < TemplateGridKindCount; ++kind)
        EXPECT_EQ(TemplateGridHeaderText(kind), headers[kind]);

    TScript script;
    TCmdCopyFile *a = Copy(script, u"a"_qs);
    EXPECT_EQ(TemplateLeadWord(*a), QString());
    // The last kind tells how far a cell's content spreads to the right. A plain copy stays in the
    // command column, a lead word extends it to the target column, and a block reaches the update
    // mode column even without one.
    EXPECT_EQ(TemplateSpanLastKind(*a), tgkCommand);
    a->ElsePrevElement = true;
    EXPECT_EQ(TemplateLeadWord(*a), u"ELSE"_qs);
    EXPECT_EQ(TemplateSpanLastKind(*a), tgkTarget);
    a->AddCondition(std::make_unique<TConditionIsServer>(false));
    // ELSE and a condition combine to "ELSE IF". Clearing the ELSE flag below leaves the
    // condition, and so "IF".
    EXPECT_EQ(TemplateLeadWord(*a), u"ELSE IF"_qs);
    a->ElsePrevElement = false;
    EXPECT_EQ(TemplateLeadWord(*a), u"IF"_qs);
    EXPECT_EQ(TemplateSpanLastKind(*Block(script, u"b"_qs)), tgkUpdateMode);

    EXPECT_EQ(TemplateFlagsText(*a), QString());
    a->AutoCreateDirectory = true;
    EXPECT_EQ(TemplateFlagsText(*a), u"ACF"_qs);
    // Set after the other flag but listed first: the text follows a fixed order, not the order of
    // assignment.
    a->ParentBlockAdjustSrcByThis = true;
    EXPECT_EQ(TemplateFlagsText(*a), u"SP, ACF"_qs);
}

TEST(TemplateGridColors, LevelsWrapAfterFiveAndNoteColorsAreBlueGreenRed)
{
    EXPECT_EQ(TemplateLevelColor(0), QColor(224, 0, 0));
    EXPECT_EQ(TemplateLevelColor(1), QColor(224, 128, 0));
    EXPECT_EQ(TemplateLevelColor(2), QColor(0, 160, 0));
    EXPECT_EQ(TemplateLevelColor(3), QColor(0, 128, 128));
    EXPECT_EQ(TemplateLevelColor(4), QColor(0, 128, 224));
    // There are five level colours, used again from the start by remainder: level 5 repeats level
    // 0, and 12 % 5 = 2 repeats level 2.
    EXPECT_EQ(TemplateLevelColor(5), TemplateLevelColor(0));
    EXPECT_EQ(TemplateLevelColor(12), TemplateLevelColor(2));
    // Black, red ($0000FF), blue ($FF0000), green ($008000).
    EXPECT_EQ(TemplateNoteColors(), (QStringList{u"0"_qs, u"255"_qs, u"16711680"_qs, u"32768"_qs}));
}

// ---- cell layout ----

struct TemplateGridCellLayout : ::testing::Test
{
    TFakeMetrics Metrics;
    TScript Script;
    TTemplateDisplayList List;

    // Left is where the cell itself starts, while SpanLeft is where the command column starts.
    // Cells of one row differ in Left but must share SpanLeft, or their parts of a spanning box
    // would not line up.
    TTemplateCellInput Input(int Kind, int Left, int Width, int SpanLeft, int Top = 100, int Height = 60)
    {
        TTemplateCellInput in;
        in.Kind = Kind;
        in.CellRect = QRect(Left, Top, Width, Height);
        in.SpanLeft = SpanLeft;
        in.TextColor = Qt::black;
        in.SelectedTextColor = Qt::white;
        return in;
    }

    // Filters by kind while keeping the drawing order, so tests can address the first box or the
    // last text by position.
    static std::vector<TTemplateDrawOp> OfKind(const std::vector<TTemplateDrawOp> &Ops,
                                               TTemplateDrawOp::TOpKind K)
    {
        std::vector<TTemplateDrawOp> out;
        std::copy_if(Ops.begin(), Ops.end(), std::back_inserter(out),
                     [K](const TTemplateDrawOp &op) { return op.Kind == K; });
        return out;
    }
};

TEST_F(TemplateGridCellLayout, SpannedCellsLayTheBoxOutFromTheCommandColumn)
{
    TCmdCopyFile *cmd = Copy(Script, u"bin\\a.exe"_qs, u"bin"_qs);
    cmd->AddCondition(std::make_unique<TConditionIsServer>(false));
    cmd->AddCondition(std::make_unique<TConditionIsNotebook>(true));
    // With OR binding, the second condition line starts with a bold "OR", which pushes its text to
    // the right of the first condition.
    cmd->Conditions->SetBinding(cbdOR);
    InitTemplateDisplayList(Script, List);

    // Command column at x 24 (175 wide), source at 199, target at 599; grid lines 1 pixel.
    const auto command = LayoutTemplateGridCell(cmd, Input(tgkCommand, 24, 175, 24), Metrics, {});
    const auto source = LayoutTemplateGridCell(cmd, Input(tgkSource, 199, 400, 24), Metrics, {});
    const auto target = LayoutTemplateGridCell(cmd, Input(tgkTarget, 599, 400, 24), Metrics, {});

    // Every spanned cell lays out the same box; only the text below it is the cell's own.
    const auto boxes = OfKind(command, TTemplateDrawOp::dokRoundRect);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(OfKind(source, TTemplateDrawOp::dokRoundRect)[0].Rect, boxes[0].Rect);
    EXPECT_EQ(OfKind(target, TTemplateDrawOp::dokRoundRect)[0].Rect, boxes[0].Rect);
    // x0 = 24 + 2 + 2; box from x0 - 4 at the inner top 101 down to y_end + p; pen 2, level colour.
    const int x0 = 28;
    const int leadWidth = 2 * 7;
    // With p = 4 this is 28 + 4 + 14 + 8 = 54: padding inside the box, the bold "IF", then a gap
    // of 2p.
    const int condX = x0 + 4 + leadWidth + 8;
    const int orWidth = 2 * 7;
    const QString first = cmd->Conditions->GetItem(0)->GetDisplayText();
    const QString second = cmd->Conditions->GetItem(1)->GetDisplayText();
    // The box is as wide as its longest line. The second line counts the "OR" and its gap, so it
    // can win even with the shorter condition text.
    const int right = std::max(condX + int(first.size()) * 6, condX + orWidth + 8 + int(second.size()) * 6);
    // QRect includes its bottom right corner, so each exclusive edge is reduced by 1. Two lines
    // end at 105 + 26 = 131, and the padding of 4 puts the last pixel row at 134.
    EXPECT_EQ(boxes[0].Rect, QRect(QPoint(x0 - 4, 101), QPoint(right + 8 - 1, 105 + 26 + 4 - 1)));
    EXPECT_EQ(boxes[0].PenWidth, 2);
    EXPECT_EQ(boxes[0].Color, TemplateLevelColor(0));

    const auto texts = OfKind(command, TTemplateDrawOp::dokText);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].Text, u"IF"_qs);
    EXPECT_TRUE(texts[0].Bold);
    EXPECT_EQ(texts[0].Pos, QPoint(x0 + 4, 105));
    EXPECT_EQ(texts[1].Pos, QPoint(condX, 105));
    EXPECT_EQ(texts[2].Text, u"OR"_qs);
    EXPECT_EQ(texts[2].Pos, QPoint(condX, 118));
    EXPECT_EQ(texts[3].Pos, QPoint(condX + orWidth + 8, 118));
    // The command below the box: y = y_end + 3p.
    EXPECT_EQ(texts[4].Text, u"COPY FILE"_qs);
    EXPECT_EQ(texts[4].Pos, QPoint(x0 + 16, 131 + 12));
    EXPECT_EQ(texts[4].Color, QColor(Qt::black));
    const auto sourceTexts = OfKind(source, TTemplateDrawOp::dokText);
    // The cell's own text is emitted after the box and its words, so back() picks it out. Its x
    // comes from the source cell, not from the span.
    EXPECT_EQ(sourceTexts.back().Text, u"bin\\a.exe"_qs);
    EXPECT_EQ(sourceTexts.back().Pos, QPoint(199 + 2, 143));
    EXPECT_EQ(OfKind(target, TTemplateDrawOp::dokText).back().Text, u"bin\\a.exe"_qs);

    // The update mode column is not part of the span.
    cmd->UpdateMode = umNever;
    const auto mode = LayoutTemplateGridCell(cmd, Input(tgkUpdateMode, 999, 128, 24), Metrics, {});
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(mode[0].Kind, TTemplateDrawOp::dokSlotText);
    EXPECT_EQ(mode[0].Text, u"Never"_qs);
    EXPECT_EQ(mode[0].Rect.topLeft(), QPoint(999 + 2, 101 + 2));
}

TEST_F(TemplateGridCellLayout, WithoutGridLinesTheSpanStillStartsAtTheCommandColumn)
{
    TBlockInfo *block = Block(Script, u"Core"_qs);
    InitTemplateDisplayList(Script, List);
    auto in = Input(tgkUpdateMode, 550, 128, 24);
    // Only the grid line width changes. The vertical start stays at 101, and the box begins at 24
    // although the cell starts at 550, because the horizontal origin is SpanLeft.
    in.GridLineWidth = 0;
    const auto ops = LayoutTemplateGridCell(block, in, Metrics, {});
    const auto boxes = OfKind(ops, TTemplateDrawOp::dokRoundRect);
    ASSERT_EQ(boxes.size(), 1u);
    // x0 = 24 + 2 + 2; name box from (x0 - p, t + p) to (x0 + 3p + width, t + 3p + TH), t = 101.
    EXPECT_EQ(boxes[0].Rect, QRect(QPoint(24, 105), QPoint(28 + 12 + 4 * 7 - 1, 101 + 12 + 13 - 1)));
    EXPECT_EQ(boxes[0].Radius, QSize(13, 13));
    EXPECT_EQ(boxes[0].PenWidth, 1);
}

TEST_F(TemplateGridCellLayout, SelectedRowKeepsTheLevelColoursOfItsTreeLines)
{
    TBlockInfo *outer = Block(Script, u"Outer"_qs);
    TBlockInfo *inner = Block(*outer, u"Inner"_qs);
    TCmdCopyFile *first = Copy(*inner, u"a.txt"_qs);
    TCmdCopyFile *last = Copy(*inner, u"b.txt"_qs);
    Copy(*outer, u"c.txt"_qs); // keeps the outer level's line running past the inner block
    InitTemplateDisplayList(Script, List);
    // The expected indents and colours below are worked out for level 2, so the test stops here if
    // the tree was flattened differently.
    ASSERT_EQ(first->DispLevel, 2);

    auto in = Input(tgkCommand, 24, 175, 24, 100, 20);
    in.Selected = true;
    const auto ops = LayoutTemplateGridCell(first, in, Metrics, {});
    const auto slot = OfKind(ops, TTemplateDrawOp::dokSlotText);
    ASSERT_EQ(slot.size(), 1u);
    // Selection replaces the text colour only. The tree lines checked below keep the colours of
    // their levels.
    EXPECT_EQ(slot[0].Color, QColor(Qt::white));
    EXPECT_EQ(slot[0].Rect.left(), 26 + 2 + 2 * 16);

    const auto lines = OfKind(ops, TTemplateDrawOp::dokLine);
    ASSERT_EQ(lines.size(), 3u);
    // Not the last child: the line runs through the whole cell, its bottom grid line included.
    const int x2 = 26 + 2 + 4 + 16; // x(2)
    // The middle of the text line, 109 with integer division. The short horizontal branch to the
    // text sits at this height.
    const int mid = 100 + 1 + 2 + 13 / 2;
    EXPECT_EQ(lines[0].Pos, QPoint(x2, 100));
    EXPECT_EQ(lines[0].Pos2, QPoint(x2, 119));
    EXPECT_EQ(lines[0].Color, TemplateLevelColor(1));
    EXPECT_EQ(lines[1].Pos, QPoint(x2, mid));
    EXPECT_EQ(lines[1].Pos2, QPoint(x2 + 7, mid));
    // The inner block is not the last child of the outer one: its level's line passes through.
    EXPECT_EQ(lines[2].Pos, QPoint(26 + 2 + 4, 100));
    EXPECT_EQ(lines[2].Color, TemplateLevelColor(0));

    const auto lastOps = OfKind(LayoutTemplateGridCell(last, in, Metrics, {}), TTemplateDrawOp::dokLine);
    // Still three lines: only the element's own vertical gets shorter, while the outer level's
    // line goes on because "c.txt" follows.
    ASSERT_EQ(lastOps.size(), 3u);
    EXPECT_EQ(lastOps[0].Pos2, QPoint(x2, mid)); // the last child's line stops at its text
}

TEST_F(TemplateGridCellLayout, BlockBoxesTheChildLineAndTheNote)
{
    TBlockInfo *block = Block(Script, u"Core"_qs);
    block->AddCondition(std::make_unique<TConditionIsServer>(false));
    block->Note = u"2 files"_qs;
    Copy(*block, u"a"_qs);
    InitTemplateDisplayList(Script, List);
    // Needed for the note cell below, which draws the composed DispNote and not the raw Note.
    UpdateTemplateGridRows(List, Metrics, {}, false);

    const auto ops = LayoutTemplateGridCell(block, Input(tgkCommand, 24, 175, 24, 100, 70), Metrics, {});
    const auto boxes = OfKind(ops, TTemplateDrawOp::dokRoundRect);
    // The name box comes first and the condition box second, so index 1 below is the condition
    // box.
    ASSERT_EQ(boxes.size(), 2u);
    // Condition box: top T = t + 4p + TH = 101 + 16 + 13 = 130, lines from T + p.
    EXPECT_EQ(boxes[1].Rect.top(), 130);
    EXPECT_EQ(boxes[1].Rect.bottom(), 134 + 13 + 4 - 1);
    EXPECT_EQ(boxes[1].Radius, QSize(4, 4));
    const auto lines = OfKind(ops, TTemplateDrawOp::dokLine);
    ASSERT_EQ(lines.size(), 1u);
    // The line to the children starts directly under the condition box, whose last pixel row is
    // 150, and runs to the last row of the cell, 100 + 70 - 1 = 169, where the child's own line
    // takes over.
    EXPECT_EQ(lines[0].Pos, QPoint(28 + 4, 151));
    EXPECT_EQ(lines[0].Pos2, QPoint(28 + 4, 169));

    const auto note = LayoutTemplateGridCell(block, Input(tgkNote, 1000, 300, 24, 100, 70), Metrics, {});
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0].Kind, TTemplateDrawOp::dokNote);
    EXPECT_EQ(note[0].Text, u"\\c3\\.2 files"_qs);
    EXPECT_EQ(note[0].Pos, QPoint(1002, 103));
    // A block has no flags to show, and this column lies beyond its span, so nothing is drawn.
    EXPECT_TRUE(LayoutTemplateGridCell(block, Input(tgkFlags, 900, 64, 24), Metrics, {}).empty());
}

TEST_F(TemplateGridCellLayout, WarningIconOnlyWithImagesAndAValidIndex)
{
    // The empty source fails the settings check, and the row update below turns that into the
    // warning icon.
    TCmdCopyFile *cmd = Copy(Script, QString());
    InitTemplateDisplayList(Script, List);
    UpdateTemplateGridRows(List, Metrics, {}, false);
    ASSERT_EQ(cmd->DispIcon, elikWarning);

    auto in = Input(tgkIcon, 0, 24, 24);
    // The element wants its icon, but without an image list there is nothing to draw it from, so
    // the cell stays empty.
    EXPECT_TRUE(LayoutTemplateGridCell(cmd, in, Metrics, {}).empty());
    in.HasImages = true;
    in.ImageCount = 1;
    in.ImageSize = QSize(16, 16);
    // Valid indexes run from 0 to ImageCount - 1, so with one image the index 1 is already outside
    // and must be skipped.
    in.WarningImageIndex = 1; // past the list
    EXPECT_TRUE(LayoutTemplateGridCell(cmd, in, Metrics, {}).empty());
    in.WarningImageIndex = 0;
    const auto ops = LayoutTemplateGridCell(cmd, in, Metrics, {});
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].Kind, TTemplateDrawOp::dokIcon);
    EXPECT_EQ(ops[0].Pos, QPoint(2 + 2, 101 + 2));
    // The empty template's single body row has no element behind it, so a null element must
    // produce no operations.
    EXPECT_TRUE(LayoutTemplateGridCell(nullptr, in, Metrics, {}).empty());
}

} // namespace
