/*
 * The logic behind the copy, create-folder and block dialogs is driven here without any window, by
 * setting its fields as a user would and reading back the element. Data goes from an element into
 * a dialog object through an InitFrom method, is edited there, passes CheckSettings and returns
 * through an ApplyTo method. The condition list takes the same path, as a working copy addressed
 * by grid row. Two text helpers turn the conditions of an element and of a dialog into strings, so
 * that one comparison covers order, content and, for an element, the binding.
 */
#include "ElementDlgLogic.h"

#include <gtest/gtest.h>

namespace {

// Returns ownership to the caller, which hands the condition on to an element or a dialog. The
// name is taken as Latin-1, so test names stay within that set.
std::unique_ptr<TCondition> FileExists(const char *name, bool neg = false)
{
    return std::make_unique<TConditionFileExists>(neg, QString::fromLatin1(name));
}

// The element's conditions as one text: binding and every condition's encoding.
QString ConditionsText(const TElement &e)
{
    // An element may have no condition list at all, which is kept apart from a list that is there
    // but empty: the latter gives just "AND:" or "OR:".
    if (!e.Conditions)
        return QStringLiteral("none");
    QString text = e.Conditions->Binding() == cbdOR ? QStringLiteral("OR:") : QStringLiteral("AND:");
    for (int i = 0; i < e.Conditions->Count(); ++i)
        text += u' ' + e.Conditions->GetItem(i)->EncodeToString();
    return text;
}

// Starts at row 1, where the first condition is, and relies on ConditionAtRow giving null past the
// last one to end the loop.
QString DialogConditions(const TElementDlgLogic &dlg)
{
    QStringList names;
    for (int row = 1; const TCondition *c = dlg.ConditionAtRow(row); ++row)
        names << c->GetDisplayText();
    return names.join(QStringLiteral(" | "));
}

// A binding joins conditions, so a single one loads as "nothing selected" even from an element
// that says OR. Applying it then writes AND, which makes the stored binding change from OR to AND
// in this round trip.
TEST(ElementDlg, OneConditionNeedsNoBindingAndIsWrittenWithAnd)
{
    TCmdCreateDir cmd(nullptr);
    cmd.TargetPath = QStringLiteral("bin");
    cmd.InitConditions(cbdOR);
    cmd.AddCondition(FileExists("a"));
    TCmdCreateDirDlgLogic dlg;
    dlg.InitFromCmdCreateDir(cmd);
    EXPECT_EQ(dlg.cbCondBinding, -1);
    QString error;
    ASSERT_TRUE(dlg.ApplyToCmdCreateDir(cmd, error)) << error.toStdString();
    EXPECT_EQ(ConditionsText(cmd), QStringLiteral("AND: FileExists;FileName;a;"));
}

TEST(ElementDlg, TwoConditionsNeedABinding)
{
    TBlockInfo block(nullptr);
    block.Name = QStringLiteral("Core");
    block.InitConditions(cbdOR);
    block.AddCondition(FileExists("a"));
    block.AddCondition(FileExists("b"));
    TBlockInfoDlgLogic dlg;
    dlg.InitFromBlockInfo(block);
    EXPECT_EQ(dlg.cbCondBinding, BindingItemOr);
    // Takes the selection away again while two conditions are in the list, the state in which a
    // choice is required.
    dlg.cbCondBinding = -1;
    QString error;
    EXPECT_FALSE(dlg.CheckSettings(error));
    EXPECT_EQ(error, QString::fromLatin1(SElemDlgBindingNotSelected));
    // A refused apply must leave the element as it was, which the comparison after it shows: the
    // binding is still OR and both conditions are there.
    EXPECT_FALSE(dlg.ApplyToBlockInfo(block, error));
    EXPECT_EQ(ConditionsText(block), QStringLiteral("OR: FileExists;FileName;a; FileExists;FileName;b;"));
    dlg.cbCondBinding = BindingItemAnd;
    ASSERT_TRUE(dlg.ApplyToBlockInfo(block, error));
    EXPECT_EQ(ConditionsText(block), QStringLiteral("AND: FileExists;FileName;a; FileExists;FileName;b;"));
}

// The word in a row joins its condition to the one above. With three conditions in rows 1 to 3,
// rows 2 and 3 have a word, while row 1, row 0 and the row past the end stay empty.
TEST(ElementDlg, BindingWordsFollowTheListBeforeOK)
{
    TCmdCreateDirDlgLogic dlg;
    dlg.AddCondition(FileExists("a"));
    dlg.AddCondition(FileExists("b"));
    dlg.AddCondition(FileExists("c"));
    // Captures the dialog by reference, so each call reads the binding as it is at that moment.
    const auto words = [&dlg] {
        QStringList w;
        for (int row = 0; row <= 4; ++row)
            w << dlg.BindingWordAtRow(row);
        return w;
    };
    EXPECT_EQ(words(), QStringList({"", "", "", "", ""}));
    dlg.cbCondBinding = BindingItemAnd;
    EXPECT_EQ(words(), QStringList({"", "", "and", "and", ""}));
    dlg.cbCondBinding = BindingItemOr;
    EXPECT_EQ(words(), QStringList({"", "", "or", "or", ""}));
}

// The source names a folder on purpose: adjusting by a bare file name fails with a different
// message. The wildcard itself is accepted, also together with automatic folder creation, until
// chbSubstByThis is set.
TEST(ElementDlg, WildcardSourceIsRefusedOnlyForAdjustingSiblingPaths)
{
    TCmdCopyFileDlgLogic dlg;
    dlg.cbUpdateMode = 0;
    dlg.edSourceFullName = QStringLiteral("bin\\*.dll");
    dlg.chbAutoCreateDir = true;
    QString error;
    EXPECT_TRUE(dlg.CheckSettings(error)) << error.toStdString();
    dlg.chbSubstByThis = true;
    EXPECT_FALSE(dlg.CheckSettings(error));
    EXPECT_EQ(error, QString::fromLatin1(SElemDlgAdjustByWildcard));
    // Pins the wording itself, since the comparison with the constant would still pass if the
    // constant's text were changed.
    EXPECT_EQ(error,
              QStringLiteral("Sibling elements relative paths can be adjusted only by file with specific "
                             "name, not by name which contains wildcard chars \"*, \"?\""));
    // The question mark counts as a wildcard just as the asterisk does.
    dlg.edSourceFullName = QStringLiteral("bin\\a?.dll");
    EXPECT_FALSE(dlg.CheckSettings(error));
}

// The checks of the three dialogs in their order, ending with what the element's own rules say.
struct TCheckCase
{
    // Becomes the last part of the test's name in Google Test, so it must be unique among the
    // cases and made of letters and digits.
    const char *Name;
    // Builds its own dialog, runs CheckSettings on it and passes the reason out through the
    // argument. The cases therefore share no state and may run in any order.
    std::function<bool(QString &)> Check;
    // Compared as a whole with the reason given, so a case fails if another check answers first.
    const char *Message;
};

// Google Test prints a parameter with this operator when a case fails; without it the struct would
// be shown as raw bytes.
std::ostream &operator<<(std::ostream &os, const TCheckCase &c)
{
    return os << c.Name;
}

class ElementDlgChecks : public testing::TestWithParam<TCheckCase>
{
};

TEST_P(ElementDlgChecks, GiveTheFirstFailingReason)
{
    QString error;
    EXPECT_FALSE(GetParam().Check(error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().Message));
}

// A copy dialog that passes its own checks with this source.
void Prepare(TCmdCopyFileDlgLogic &dlg, const char *source)
{
    dlg.cbUpdateMode = 0;
    dlg.edSourceFullName = QString::fromLatin1(source);
}

INSTANTIATE_TEST_SUITE_P(
    AllThree, ElementDlgChecks,
    testing::Values(TCheckCase{"CopyWithoutUpdateMode",
                               [](QString &e) {
                                   TCmdCopyFileDlgLogic dlg;
                                   Prepare(dlg, "a.exe");
                                   dlg.cbUpdateMode = -1;
                                   return dlg.CheckSettings(e);
                               },
                               SElemDlgUpdateModeNotSelected},
                    TCheckCase{"CopyUpdateModeBeforeBinding",
                               [](QString &e) {
                                   TCmdCopyFileDlgLogic dlg;
                                   Prepare(dlg, "a.exe");
                                   // Two things are wrong here, the missing mode and the missing
                                   // binding, and the mode is the one reported.
                                   dlg.cbUpdateMode = -1;
                                   dlg.AddCondition(FileExists("a"));
                                   dlg.AddCondition(FileExists("b"));
                                   return dlg.CheckSettings(e);
                               },
                               SElemDlgUpdateModeNotSelected},
                    TCheckCase{"CopyWithoutBinding",
                               [](QString &e) {
                                   TCmdCopyFileDlgLogic dlg;
                                   Prepare(dlg, "a.exe");
                                   dlg.AddCondition(FileExists("a"));
                                   dlg.AddCondition(FileExists("b"));
                                   return dlg.CheckSettings(e);
                               },
                               SElemDlgBindingNotSelected},
                    TCheckCase{"CopyBlankSource",
                               [](QString &e) {
                                   TCmdCopyFileDlgLogic dlg;
                                   // Spaces alone count as no source.
                                   Prepare(dlg, "   ");
                                   return dlg.CheckSettings(e);
                               },
                               SElemSourceNotSpecified},
                    TCheckCase{"CopySourceOutsideTheFolder",
                               [](QString &e) {
                                   TCmdCopyFileDlgLogic dlg;
                                   // The path leaves its starting folder with the first step.
                                   Prepare(dlg, "..\\secret.txt");
                                   return dlg.CheckSettings(e);
                               },
                               SElemSourceDotDotStart},
                    TCheckCase{"CopyTargetNameWithPath",
                               [](QString &e) {
                                   TCmdCopyFileDlgLogic dlg;
                                   Prepare(dlg, "a.exe");
                                   // The target name is for a file name alone; a folder in it is
                                   // refused by its backslash.
                                   dlg.edTargetFileName = QStringLiteral("bin\\b.exe");
                                   return dlg.CheckSettings(e);
                               },
                               SElemTargetNameBackslash},
                    TCheckCase{"CopyAdjustingByNameWithoutFolder",
                               [](QString &e) {
                                   TCmdCopyFileDlgLogic dlg;
                                   Prepare(dlg, "a.exe");
                                   // There is no folder part in "a.exe" from which an adjustment
                                   // of other paths could be derived.
                                   dlg.chbSubstByThis = true;
                                   return dlg.CheckSettings(e);
                               },
                               SElemAdjustWithoutPath},
                    TCheckCase{"CopyWithAnInvalidStoredCondition",
                               [](QString &e) {
                                   TCmdCopyFile stored(nullptr);
                                   stored.SourceFullName = QStringLiteral("a.exe");
                                   // The invalid version is put straight into the stored element,
                                   // which accepts it without complaint. It comes to light when
                                   // the dialog loaded from that element is checked.
                                   stored.AddCondition(std::make_unique<TConditionAppVer>(
                                       false, QStringLiteral(">"), QStringLiteral("1.2")));
                                   TCmdCopyFileDlgLogic dlg;
                                   dlg.InitFromCmdCopyFile(stored);
                                   return dlg.CheckSettings(e);
                               },
                               "Invalid application version \"1.2\""},
                    TCheckCase{"CreateDirWithoutBinding",
                               [](QString &e) {
                                   TCmdCreateDirDlgLogic dlg;
                                   dlg.AddCondition(FileExists("a"));
                                   dlg.AddCondition(FileExists("b"));
                                   return dlg.CheckSettings(e);
                               },
                               SElemDlgBindingNotSelected},
                    TCheckCase{"CreateDirOutsideTheFolder",
                               [](QString &e) {
                                   TCmdCreateDirDlgLogic dlg;
                                   // The path goes down one level and up two, so it ends one level
                                   // above its start even though it begins harmlessly with the
                                   // current folder.
                                   dlg.edTargetPath = QStringLiteral(".\\a\\..\\..\\b");
                                   return dlg.CheckSettings(e);
                               },
                               SElemTargetDotDotInside},
                    TCheckCase{"BlockWithBlankName",
                               [](QString &e) {
                                   TBlockInfoDlgLogic dlg;
                                   // A tab is treated as blank in the same way as spaces.
                                   dlg.edName = QStringLiteral(" \t ");
                                   return dlg.CheckSettings(e);
                               },
                               SElemDlgNameNotSpecified},
                    TCheckCase{"BlockNameBeforeBinding",
                               [](QString &e) {
                                   // The name is left unset and two conditions lack a binding. The
                                   // name is reported, so the dialog's own field is checked before
                                   // its condition list, as with the copy dialog's update mode.
                                   TBlockInfoDlgLogic dlg;
                                   dlg.AddCondition(FileExists("a"));
                                   dlg.AddCondition(FileExists("b"));
                                   return dlg.CheckSettings(e);
                               },
                               SElemDlgNameNotSpecified},
                    TCheckCase{"BlockWithoutBinding",
                               [](QString &e) {
                                   TBlockInfoDlgLogic dlg;
                                   dlg.edName = QStringLiteral("Core");
                                   dlg.AddCondition(FileExists("a"));
                                   dlg.AddCondition(FileExists("b"));
                                   return dlg.CheckSettings(e);
                               },
                               SElemDlgBindingNotSelected}),
    [](const testing::TestParamInfo<TCheckCase> &info) { return std::string(info.param.Name); });

// Outer white space is dropped when the fields are applied, and white space alone becomes an empty
// text. That is an error for a block's name but not for its description.
TEST(ElementDlg, BlankDescriptionIsAllowedAndTextsAreStoredTrimmed)
{
    TBlockInfo block(nullptr);
    TBlockInfoDlgLogic dlg;
    dlg.InitFromBlockInfo(block);
    dlg.edName = QStringLiteral("  Core  ");
    dlg.edDescription = QStringLiteral("   ");
    // Trimming removes the line breaks around the note as well as the spaces, but the break
    // between its two lines has to survive.
    dlg.MemoNote = QStringLiteral("\r\n  first line\r\nsecond line  \r\n\r\n");
    QString error;
    ASSERT_TRUE(dlg.ApplyToBlockInfo(block, error)) << error.toStdString();
    EXPECT_EQ(block.Name, QStringLiteral("Core"));
    EXPECT_TRUE(block.Description.isEmpty());
    EXPECT_EQ(block.Note, QStringLiteral("first line\r\nsecond line"));

    TCmdCopyFile copy(nullptr);
    TCmdCopyFileDlgLogic copyDlg;
    copyDlg.InitFromCmdCopyFile(copy);
    // A list position is the numeric value of the mode, so the enum and the item list must keep
    // the same order.
    EXPECT_EQ(copyDlg.cbUpdateMode, int(umAlways));
    copyDlg.edSourceFullName = QStringLiteral(" bin\\a.exe ");
    // Only the blanks go: the leading ".\\" is stored as typed and not normalised away.
    copyDlg.edTargetPath = QStringLiteral(" .\\bin ");
    copyDlg.edTargetFileName = QStringLiteral(" b.exe\t");
    ASSERT_TRUE(copyDlg.ApplyToCmdCopyFile(copy, error)) << error.toStdString();
    EXPECT_EQ(copy.SourceFullName, QStringLiteral("bin\\a.exe"));
    EXPECT_EQ(copy.TargetPath, QStringLiteral(".\\bin"));
    EXPECT_EQ(copy.TargetFileName, QStringLiteral("b.exe"));

    TCmdCreateDir dir(nullptr);
    TCmdCreateDirDlgLogic dirDlg;
    dirDlg.edTargetPath = QStringLiteral("  .\\logs  ");
    ASSERT_TRUE(dirDlg.ApplyToCmdCreateDir(dir, error));
    EXPECT_EQ(dir.TargetPath, QStringLiteral(".\\logs"));
}

// Every property set below differs from what a bare command is likely to need, and the element's
// whole encoding is compared before and after, so a field lost on the way in or out shows as a
// difference.
TEST(ElementDlg, CopyCommandThroughTheDialogUnchanged)
{
    TBlockInfo block(nullptr);
    TCmdCopyFile cmd(&block);
    cmd.SourceFullName = QStringLiteral("bin\\app.exe");
    cmd.TargetPath = QStringLiteral("bin");
    cmd.TargetFileName = QStringLiteral("app2.exe");
    cmd.UpdateMode = umIfExistsNewer;
    cmd.ParentBlockAdjustSrcByThis = true;
    cmd.AutoCreateDirectory = true;
    cmd.ElsePrevElement = true;
    cmd.Note = QStringLiteral("note");
    cmd.InitConditions(cbdOR);
    // Two conditions are needed for OR to come back, as a single one would be written with AND.
    // One of them is negated so that this flag makes the trip too.
    cmd.AddCondition(FileExists("a", true));
    cmd.AddCondition(std::make_unique<TConditionIsServer>(false));
    const QString before = cmd.EncodeProperties(QString(), QStringLiteral("\n"));
    TCmdCopyFileDlgLogic dlg;
    dlg.InitFromCmdCopyFile(cmd);
    EXPECT_EQ(dlg.cbUpdateMode, int(umIfExistsNewer));
    EXPECT_TRUE(dlg.chbElsePrevElement);
    EXPECT_EQ(dlg.cbCondBinding, BindingItemOr);
    QString error;
    ASSERT_TRUE(dlg.ApplyToCmdCopyFile(cmd, error)) << error.toStdString();
    EXPECT_EQ(cmd.EncodeProperties(QString(), QStringLiteral("\n")), before);
}

TEST(ElementDlg, UpdateModeItemsGiveTheirModes)
{
    ASSERT_EQ(TCmdCopyFileDlgLogic::UpdateModeItems().size(), 6);
    // Runs through the whole list, so a mode inserted in the enum but not at the same place among
    // the items breaks the comparison.
    for (int item = 0; item < 6; ++item) {
        TCmdCopyFile cmd(nullptr);
        TCmdCopyFileDlgLogic dlg;
        Prepare(dlg, "a.exe");
        dlg.cbUpdateMode = item;
        QString error;
        ASSERT_TRUE(dlg.ApplyToCmdCopyFile(cmd, error));
        EXPECT_EQ(cmd.UpdateMode, TFileUpdateMode(item));
    }
}

// The dialog edits its own list. From "a b" the steps give "a b c", then "z b c", then "z c" once
// row 2 is deleted, and "c z" after the move, while the element still has "a b" with AND.
TEST(ElementDlg, WorkOnConditionsLeavesTheElementAloneUntilApplied)
{
    TCmdCreateDir cmd(nullptr);
    cmd.InitConditions(cbdAND);
    cmd.AddCondition(FileExists("a"));
    cmd.AddCondition(FileExists("b"));
    const QString before = ConditionsText(cmd);
    TCmdCreateDirDlgLogic dlg;
    dlg.InitFromCmdCreateDir(cmd);
    dlg.AddCondition(FileExists("c"));
    dlg.ReplaceCondition(1, FileExists("z"));
    dlg.DeleteConditionRows(2, 2);
    dlg.MoveConditionUp(2);
    dlg.cbCondBinding = BindingItemOr;
    // Cancel: nothing applied.
    EXPECT_EQ(ConditionsText(cmd), before);
    EXPECT_EQ(DialogConditions(dlg), QStringLiteral("Target file \"c\" EXISTS | Target file \"z\" EXISTS"));
}

TEST(ElementDlg, AddCopyAppendsAtTheEnd)
{
    TCmdCreateDirDlgLogic dlg;
    dlg.AddCondition(FileExists("a"));
    dlg.AddCondition(FileExists("b"));
    dlg.AddCondition(FileExists("c"));
    // The dialog keeps the condition at row 1, so a clone is passed: the same object cannot have
    // two owners.
    const int row = dlg.AddCondition(dlg.ConditionAtRow(1)->Clone());
    EXPECT_EQ(row, 4);
    // Four conditions take rows 1 to 4, and row 0 makes the fifth.
    EXPECT_EQ(dlg.ConditionGridRowCount(), 5);
    EXPECT_EQ(DialogConditions(dlg), QStringLiteral("Target file \"a\" EXISTS | Target file \"b\" EXISTS | "
                                                    "Target file \"c\" EXISTS | Target file \"a\" EXISTS"));
    // A null condition is refused with -1 in place of a row.
    EXPECT_EQ(dlg.AddCondition(nullptr), -1);
}

// Rows of the condition grid: condition k in row k + 1.
struct TRowsCase
{
    // Both ends belong to the selection, and they may come in reverse order or reach beyond the
    // conditions.
    int Top, Bottom;
    int Count;
    // The names that remain, in order, joined by single spaces.
    const char *Left;
};

// The selection 3..1 means the same as 1..3. Rows without a condition are not counted: 0..1 takes
// just "a", 3..9 just "c", and 4..6 nothing.
TEST(ElementDlg, DeleteCountsTheConditionsOfTheSelectedRows)
{
    const TRowsCase cases[] = {
        {1, 1, 1, "b c"}, {2, 3, 2, "a"},   {3, 1, 3, ""},      {0, 0, 0, "a b c"},
        {0, 1, 1, "b c"}, {3, 9, 1, "a b"}, {4, 6, 0, "a b c"},
    };
    for (const TRowsCase &c : cases) {
        TCmdCreateDirDlgLogic dlg;
        for (const char *name : {"a", "b", "c"})
            dlg.AddCondition(FileExists(name));
        // The count is asked for before the deletion, which must then report the same number.
        EXPECT_EQ(dlg.ConditionCountInRows(c.Top, c.Bottom), c.Count) << c.Top << ".." << c.Bottom;
        EXPECT_EQ(dlg.DeleteConditionRows(c.Top, c.Bottom), c.Count);
        QStringList left;
        for (int row = 1; const TCondition *cond = dlg.ConditionAtRow(row); ++row)
            left << static_cast<const TConditionFileExists *>(cond)->FileName();
        EXPECT_EQ(left.join(u' '), QString::fromLatin1(c.Left)) << c.Top << ".." << c.Bottom;
    }
    TCmdCreateDirDlgLogic empty;
    EXPECT_EQ(empty.ConditionCountInRows(1, 1), 0);
    // An empty list still shows one row below row 0, so the grid has two rows with no condition as
    // well as with one.
    EXPECT_EQ(empty.ConditionGridRowCount(), 2);
}

// The moves run one after another on the same list. "up 3" turns "a b c" into "a c b" and "down 1"
// turns that into "c a b"; the others return -1 and change nothing.
TEST(ElementDlg, MovesStopAtTheEnds)
{
    TCmdCreateDirDlgLogic dlg;
    for (const char *name : {"a", "b", "c"})
        dlg.AddCondition(FileExists(name));
    const struct
    {
        bool Up;
        int Row;
        int NewRow;
    } moves[] = {{true, 1, -1}, {true, 0, -1}, {true, 3, 2}, {false, 3, -1}, {false, 4, -1}, {false, 1, 2}};
    for (const auto &m : moves)
        EXPECT_EQ(m.Up ? dlg.MoveConditionUp(m.Row) : dlg.MoveConditionDown(m.Row), m.NewRow)
            << (m.Up ? "up " : "down ") << m.Row;
    EXPECT_EQ(
        DialogConditions(dlg),
        QStringLiteral("Target file \"c\" EXISTS | Target file \"a\" EXISTS | Target file \"b\" EXISTS"));
}

TEST(ElementDlg, QuestionTexts)
{
    // The number is put into the question as given.
    EXPECT_EQ(DeleteConditionsQuestion(3), QStringLiteral("Are you sure to delete 3 conditions?"));
}

} // namespace
