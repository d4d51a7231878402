/*
 * Checks the editor's logic without any widget. Trees are built from a short text, changed through
 * TTemplateScriptLogic and turned back into the same notation, so one string comparison shows
 * structure and order. Elements are addressed by their row in the display list, which lists a
 * block followed by its children, so a tree built by hand needs InitDisplayList before rows are
 * used. The Modified and Saved flags run through the tests: they follow changes, loads and saves,
 * and a change decides whether the template gets a new ID. The file tests use a temporary folder
 * and check that failures leave the template and its file alone.
 */
#include "TemplateScriptLogic.h"

#include "FileSizeLimit.h"

#include "TestPaths.h"
#include "script/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Templates written compactly: "a B1[b c] d" is a copy command "a", a block "B1" holding the commands
// "b" and "c", and a command "d". Names starting with an upper-case letter are blocks.
void Parse(const QStringList &Tokens, qsizetype &At, TElements &Into)
{
    // At is shared by all levels of the recursion. For "a B1[b c] d" the inner call consumes "b",
    // "c" and "]", and the outer loop goes on with "d".
    while (At < Tokens.size()) {
        QString token = Tokens[At++];
        // Ends the innermost block. At the root the loop ends when the tokens run out.
        if (token == QStringLiteral("]"))
            return;
        // The trailing bracket makes a token a block, not the case of its first letter: "core["
        // would be one as well.
        if (token.endsWith(u'[')) {
            auto block = std::make_unique<TBlockInfo>(&Into);
            block->Name = token.chopped(1);
            // The children take the address of the block as their parent. It stays valid when the
            // block is added, because moving the unique_ptr does not move the object.
            Parse(Tokens, At, *block);
            Into.Add(std::move(block));
        } else {
            auto command = std::make_unique<TCmdCopyFile>(&Into);
            command->SourceFullName = token;
            Into.Add(std::move(command));
        }
    }
}

void Build(TScript &Script, const QString &Tree)
{
    QString spaced = Tree;
    // A space after "[" keeps the bracket on the block's name, and spaces around "]" make it a
    // token of its own. "B1[b c]" becomes "B1[", "b", "c", "]".
    spaced.replace(u'[', QStringLiteral("[ ")).replace(u']', QStringLiteral(" ] "));
    // The replacements can leave several spaces in a row, as in "B0[]". Skipping empty parts keeps
    // these from becoming commands without a name.
    const QStringList tokens = spaced.split(u' ', Qt::SkipEmptyParts);
    qsizetype at = 0;
    Script.Clear();
    Parse(tokens, at, Script);
}

// Turns a tree back into the notation read by Build, going down into each block. An empty block
// gives "B0[]" and an empty tree gives an empty string.
QString Describe(const TElements &Elements)
{
    QStringList parts;
    for (int i = 0; i < Elements.Count(); ++i) {
        const TElement *e = Elements.GetItem(i);
        // Each comparison of trees thus checks the parent links too; a move that forgets to set
        // the new parent fails here even if the order is right.
        EXPECT_EQ(e->Parent, &Elements) << "parent link of " << i;
        // An element that is neither a block nor a copy command adds nothing to the text, so a
        // create-directory command does not appear in it.
        if (const auto *block = dynamic_cast<const TBlockInfo *>(e))
            parts << block->Name + u'[' + Describe(*block) + u']';
        else if (const auto *command = dynamic_cast<const TCmdCopyFile *>(e))
            parts << command->SourceFullName;
    }
    return parts.join(u' ');
}

// One move: the tree before, the row to move, the tree after and the new row. A NewIndex of -1
// says that the move is not possible and the tree stays the same.
struct TMoveCase
{
    const char *Name;
    const char *Tree;
    const char *Move; // "up", "down", "upInBlock", "downInBlock"
    int Index;
    const char *After;
    int NewIndex;
};

// Lets GoogleTest print a case by its name; without it a failure would show the raw bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const TMoveCase &c)
{
    return os << c.Name;
}

class TemplateMoves : public testing::TestWithParam<TMoveCase>
{
};

TEST_P(TemplateMoves, MoveTheElementByTheRules)
{
    const TMoveCase &c = GetParam();
    TTemplateScriptLogic logic;
    Build(logic.View(), QString::fromLatin1(c.Tree));
    logic.InitDisplayList();
    // The pointer identifies the element across the move, while its row changes. It is null-free
    // only for rows that exist, and it is compared only when a move took place.
    TElement *moved = logic.ItemAt(c.Index);
    const QString move = QString::fromLatin1(c.Move);
    // Neither a row nor the "nothing moved" value -1, so a misspelt move word fails the
    // comparison.
    int newIndex = -2;
    if (move == QStringLiteral("up"))
        newIndex = logic.MoveUp(c.Index);
    else if (move == QStringLiteral("down"))
        newIndex = logic.MoveDown(c.Index);
    else if (move == QStringLiteral("upInBlock"))
        newIndex = logic.MoveUpInBlock(c.Index);
    else if (move == QStringLiteral("downInBlock"))
        newIndex = logic.MoveDownInBlock(c.Index);
    EXPECT_EQ(Describe(logic.View()), QString::fromLatin1(c.After));
    EXPECT_EQ(newIndex, c.NewIndex);
    // A move that does nothing must not mark the template as changed, or the operator would be
    // asked about work that does not exist.
    EXPECT_EQ(logic.Modified, c.NewIndex >= 0);
    if (c.NewIndex >= 0) {
        EXPECT_EQ(logic.ItemAt(newIndex), moved);
        EXPECT_FALSE(logic.Saved);
    }
}

// A move up or down may change the parent without changing the row: "d" below "B1[b c]" joins the
// block's end and stays at row 4. A moved block takes its subtree along, so "B1" passing "d" goes
// from row 1 to 2. The moves in a block exchange siblings: "a" passing "B1[b c]" skips three rows
// and lands on 3. The names also become parts of the test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, TemplateMoves,
    testing::Values(
        // display rows of "a B1[b c] d": 0 a, 1 B1, 2 b, 3 c, 4 d
        TMoveCase{"UpFirstChildGoesAboveItsBlock", "a B1[b c] d", "up", 2, "a b B1[c] d", 1},
        TMoveCase{"UpBelowABlockJoinsItsEnd", "a B1[b c] d", "up", 4, "a B1[b c d]", 4},
        TMoveCase{"UpBlockPastACommand", "a B1[b c] d", "up", 1, "B1[b c] a d", 0},
        TMoveCase{"UpSiblingsExchange", "a b", "up", 1, "b a", 0},
        TMoveCase{"UpFirstRowDoesNothing", "a B1[b c] d", "up", 0, "a B1[b c] d", -1},
        TMoveCase{"UpPastTheListDoesNothing", "a b", "up", 2, "a b", -1},
        TMoveCase{"UpBelowAnEmptyBlockEntersIt", "B0[] x", "up", 1, "B0[x]", 1},
        TMoveCase{"UpIntoTheInnerBlockOfASibling", "B1[B2[a] b]", "up", 3, "B1[B2[a b]]", 3},
        TMoveCase{"UpIntoTheOuterBlockOfADeepSubtree", "B1[B2[B3[a]]] b", "up", 4, "B1[B2[B3[a]] b]", 4},
        TMoveCase{"DownLastChildGoesBelowItsBlock", "a B1[b c] d", "down", 3, "a B1[b] c d", 3},
        TMoveCase{"DownOntoABlockMakesItsFirstChild", "a B1[b c] d", "down", 0, "B1[a b c] d", 1},
        TMoveCase{"DownBlockSkipsItsSubtree", "a B1[b c] d", "down", 1, "a d B1[b c]", 2},
        TMoveCase{"DownSiblingsExchange", "a B1[b c] d", "down", 2, "a B1[c b] d", 3},
        TMoveCase{"DownLastRowDoesNothing", "a B1[b c] d", "down", 4, "a B1[b c] d", -1},
        TMoveCase{"DownLastBlockDoesNothing", "a B1[b c]", "down", 1, "a B1[b c]", -1},
        TMoveCase{"DownOutOfAnInnerBlockOneLevel", "B1[B2[a]] b", "down", 2, "B1[B2[] a] b", 2},
        TMoveCase{"DownIntoAnEmptyBlock", "x B0[]", "down", 0, "B0[x]", 1},
        TMoveCase{"UpInBlockFirstChildDoesNothing", "a B1[b c] d", "upInBlock", 2, "a B1[b c] d", -1},
        TMoveCase{"UpInBlockExchangesSiblings", "a B1[b c] d", "upInBlock", 3, "a B1[c b] d", 2},
        TMoveCase{"UpInBlockMovesABlockWithItsChildren", "a B1[b c] d", "upInBlock", 1, "B1[b c] a d", 0},
        TMoveCase{"DownInBlockLastChildDoesNothing", "a B1[b c] d", "downInBlock", 3, "a B1[b c] d", -1},
        TMoveCase{"DownInBlockPassesAWholeBlock", "a B1[b c] d", "downInBlock", 0, "B1[b c] a d", 3},
        TMoveCase{"DownInBlockOfTheLastRootElement", "a B1[b c] d", "downInBlock", 4, "a B1[b c] d", -1}),
    [](const testing::TestParamInfo<TMoveCase> &info) { return std::string(info.param.Name); });

// Top and Bottom are both included and may come in either order or lie outside the list. Count is
// the number of elements that go, children of blocks included.
struct TDeleteCase
{
    int Top, Bottom;
    int Count;
    const char *After;
};

// Rows 1 to 2 are "B1" and "b". The block brings "b" and "c" along, which makes 3, and "b" is not
// counted again. Rows -5 to 100 are cut to the whole list, and rows 10 to 12 select nothing.
TEST(TemplateEditor, DeleteCountsEveryElementOnce)
{
    // display rows of "a B1[b c] d": 0 a, 1 B1, 2 b, 3 c, 4 d
    const TDeleteCase cases[] = {
        {0, 0, 1, "B1[b c] d"}, {1, 2, 3, "a d"}, {2, 3, 2, "a B1[] d"},      {3, 1, 3, "a d"},
        {0, 4, 5, ""},          {-5, 100, 5, ""}, {10, 12, 0, "a B1[b c] d"},
    };
    for (const TDeleteCase &c : cases) {
        TTemplateScriptLogic logic;
        Build(logic.View(), QStringLiteral("a B1[b c] d"));
        logic.InitDisplayList();
        // The logic remembers the selection for DeleteSelected, and the returned count is the
        // number that the question shows to the operator.
        EXPECT_EQ(logic.SelectRows(c.Top, c.Bottom), c.Count) << c.Top << ".." << c.Bottom;
        if (c.Count > 0)
            logic.DeleteSelected();
        EXPECT_EQ(Describe(logic.View()), QString::fromLatin1(c.After)) << c.Top << ".." << c.Bottom;
        // After a delete the display list must match the tree again, with one row for each element
        // at any depth.
        EXPECT_EQ(logic.DisplayList().size(), logic.View().TotalChilds());
    }
    EXPECT_EQ(DeleteElementsQuestion(3), QStringLiteral("Are you sure to delete 3 items?"));
}

TEST(TemplateEditor, NewElementsGoWhereTheCurrentRowSays)
{
    TTemplateScriptLogic logic;
    EXPECT_EQ(logic.DisplayList().size(), 0);
    // Nothing current: the end of the root.
    auto point = logic.InsertionPoint(-1);
    EXPECT_EQ(point.Parent, &logic.View());
    // The new element is created with the parent that the insertion point names, so its parent
    // link is right when it is inserted.
    auto first = std::make_unique<TCmdCopyFile>(point.Parent);
    first->SourceFullName = QStringLiteral("a");
    // Returns the display row of the new element. No call of InitDisplayList is needed here,
    // because the insertion brings the list up to date.
    EXPECT_EQ(logic.InsertElement(point, std::move(first)), 0);
    EXPECT_TRUE(logic.Modified);

    // The steps build on each other: each starts from the tree that the one before left. With "c"
    // current at row 2, "d" goes right after it to row 3, ahead of "b".
    const struct
    {
        int Current;
        const char *Name;
        bool Block;
        const char *After;
        int Index;
    } steps[] = {
        {-1, "B1", true, "a B1[]", 1},         // end of the root
        {1, "b", false, "a B1[b]", 2},         // a block: its first child
        {1, "c", false, "a B1[c b]", 2},       // again its first child
        {2, "d", false, "a B1[c d b]", 3},     // a command: right after it
        {0, "e", false, "a e B1[c d b]", 1},   // a root command: right after it
        {99, "f", false, "a e B1[c d b] f", 6} // past the list: nothing current
    };
    for (const auto &s : steps) {
        // Asked for anew at each step, because the insertion before it has shifted rows and
        // places.
        point = logic.InsertionPoint(s.Current);
        std::unique_ptr<TElement> element;
        if (s.Block) {
            auto block = std::make_unique<TBlockInfo>(point.Parent);
            block->Name = QString::fromLatin1(s.Name);
            element = std::move(block);
        } else {
            auto command = std::make_unique<TCmdCopyFile>(point.Parent);
            command->SourceFullName = QString::fromLatin1(s.Name);
            element = std::move(command);
        }
        EXPECT_EQ(logic.InsertElement(point, std::move(element)), s.Index) << s.Name;
        EXPECT_EQ(Describe(logic.View()), QString::fromLatin1(s.After));
    }
}

// Builds a template of copy commands given as "source>target path>target name" in blocks.
TCmdCopyFile *AddCopy(TElements &Into, const char *Source, const char *TargetPath = "",
                      const char *TargetName = "")
{
    // The tree owns the command. The caller gets a plain pointer for changing or checking it,
    // valid as long as the command stays in the tree.
    auto command = std::make_unique<TCmdCopyFile>(&Into);
    command->SourceFullName = QString::fromLatin1(Source);
    command->TargetPath = QString::fromLatin1(TargetPath);
    command->TargetFileName = QString::fromLatin1(TargetName);
    // Must be read before the move, after which the unique_ptr is empty.
    TCmdCopyFile *raw = command.get();
    Into.Add(std::move(command));
    return raw;
}

TBlockInfo *AddBlock(TElements &Into, const char *Name)
{
    // As in AddCopy, the tree takes ownership, and the returned pointer serves to fill the block
    // with children or conditions.
    auto block = std::make_unique<TBlockInfo>(&Into);
    block->Name = QString::fromLatin1(Name);
    TBlockInfo *raw = block.get();
    Into.Add(std::move(block));
    return raw;
}

// A copy command's target path, target name and source, the kind of condition to add, and the
// condition expected on the parent block in its stored text.
struct TParentConditionCase
{
    const char *TargetPath;
    const char *TargetName;
    const char *Source;
    TParentBlockCondition Kind;
    const char *Condition;
};

TEST(TemplateEditor, ParentBlockConditionsNameTheTargetInDottedForm)
{
    // The name joins the target path with the target name, or with the file name of the source
    // when that is empty, and is written from ".\". So "\bin" with "app.exe" gives
    // ".\bin\app.exe", and an empty path with ".\x\app.exe" gives ".\app.exe". An upgrade asks
    // that the target's version is lower than the source's, a downgrade that it is higher.
    const TParentConditionCase cases[] = {
        {"bin", "", "x\\app.exe", pbcFileExists, "FileExists;FileName;.\\bin\\app.exe;"},
        {"bin\\", "", "x\\app.exe", pbcFileNotExists, "FileExists;Neg;T;FileName;.\\bin\\app.exe;"},
        {"\\bin", "", "app.exe", pbcFileExists, "FileExists;FileName;.\\bin\\app.exe;"},
        {".\\bin", "new.exe", "app.exe", pbcFileExists, "FileExists;FileName;.\\bin\\new.exe;"},
        {"", "", ".\\x\\app.exe", pbcFileExists, "FileExists;FileName;.\\app.exe;"},
        {"bin", "", "x\\app.exe", pbcFileUpgrades,
         "FileVersion;FileName;.\\bin\\app.exe;Op;<;FileVer;x\\app.exe;"},
        {"bin", "", "x\\app.exe", pbcFileDowngrades,
         "FileVersion;FileName;.\\bin\\app.exe;Op;>;FileVer;x\\app.exe;"},
    };
    for (const auto &c : cases) {
        TTemplateScriptLogic logic;
        TBlockInfo *block = AddBlock(logic.View(), "B");
        // The block starts with a condition and an OR binding, so that the test can see both kept.
        // A new list with the default binding would be noticed.
        block->InitConditions(cbdOR);
        block->AddCondition(std::make_unique<TConditionIsServer>(false));
        AddCopy(*block, c.Source, c.TargetPath, c.TargetName);
        logic.InitDisplayList();
        // Row 1 is the copy command, but the condition is added to its parent at row 0.
        ASSERT_TRUE(logic.AddParentBlockCondition(1, c.Kind));
        ASSERT_EQ(block->Conditions->Count(), 2);
        EXPECT_EQ(block->Conditions->Binding(), cbdOR);
        TCondition *added = block->Conditions->GetItem(1);
        // The operator goes through the field escape; compare the decoded condition instead.
        QString error;
        const auto expected = TCondition::InitFromStringEx(QString::fromLatin1(c.Condition), error, false);
        ASSERT_TRUE(expected) << error.toStdString();
        // Both sides are encoded by the same code, so the escaping of the operator cannot make
        // equal conditions look different.
        EXPECT_EQ(added->EncodeToString(), expected->EncodeToString()) << c.TargetPath << " " << c.Source;
        EXPECT_TRUE(logic.Modified);
    }
}

TEST(TemplateEditor, ParentBlockConditionNeedsACopyCommandInABlock)
{
    TTemplateScriptLogic logic;
    AddCopy(logic.View(), "app.exe");
    TBlockInfo *block = AddBlock(logic.View(), "B");
    // The rows are 0 "app.exe" at the root and 1 "B". Row 5 lies past the end and must be refused
    // as well.
    logic.InitDisplayList();
    EXPECT_FALSE(logic.AddParentBlockCondition(0, pbcFileExists)); // at the root
    EXPECT_FALSE(logic.AddParentBlockCondition(1, pbcFileExists)); // a block
    EXPECT_FALSE(logic.AddParentBlockCondition(5, pbcFileExists));
    // A refused call must not leave an empty condition list behind or mark the template as
    // changed.
    EXPECT_FALSE(block->HaveCondition());
    EXPECT_FALSE(logic.Modified);
}

// A name counts as unique across the whole template, not within its block, and letter case and
// folder are ignored. The display list is never built here, since the operation walks the tree
// itself.
TEST(TemplateEditor, PathsByThisEndUpOnUniqueNamesInSubfolders)
{
    TTemplateScriptLogic logic;
    TBlockInfo *b1 = AddBlock(logic.View(), "B1");
    TBlockInfo *b2 = AddBlock(logic.View(), "B2");
    // "same.dll" here and "SAME.dll" in the other block are the same name, so neither may have the
    // flag.
    TCmdCopyFile *twiceA = AddCopy(*b1, "x\\same.dll");
    TCmdCopyFile *twiceB = AddCopy(*b2, ".\\y\\SAME.dll");
    TCmdCopyFile *unique = AddCopy(*b2, ".\\bin\\app.exe");
    // A leading "\" does not hide the subfolder: "lib" still counts as one. The file after it,
    // ".\readme.txt", has none.
    TCmdCopyFile *rootedUnique = AddCopy(*b1, "\\lib\\core.dll");
    TCmdCopyFile *noFolder = AddCopy(*b1, ".\\readme.txt");
    // A mask names no single file, so the flag is left as it is.
    TCmdCopyFile *wildcard = AddCopy(*b2, "bin\\*.dll");
    TCmdCopyFile *thrice = AddCopy(*b1, "a\\t.dat");
    AddCopy(*b1, "b\\t.dat");
    AddCopy(*b2, "c\\t.dat");
    // The flags set beforehand show that the operation also clears them where they do not belong,
    // and not merely adds them.
    twiceA->ParentBlockAdjustSrcByThis = true;
    noFolder->ParentBlockAdjustSrcByThis = true;
    wildcard->ParentBlockAdjustSrcByThis = true;
    logic.SetPathsByThisForAllUnique();
    EXPECT_FALSE(twiceA->ParentBlockAdjustSrcByThis);
    EXPECT_FALSE(twiceB->ParentBlockAdjustSrcByThis);
    EXPECT_TRUE(unique->ParentBlockAdjustSrcByThis);
    EXPECT_TRUE(rootedUnique->ParentBlockAdjustSrcByThis);
    EXPECT_FALSE(noFolder->ParentBlockAdjustSrcByThis);
    EXPECT_TRUE(wildcard->ParentBlockAdjustSrcByThis); // untouched
    EXPECT_FALSE(thrice->ParentBlockAdjustSrcByThis);
    EXPECT_TRUE(logic.Modified);

    // Unlike the call above, this one clears the flag on the wildcard command too.
    logic.RemoveAllPathsByThis();
    for (const TCmdCopyFile *c : {twiceA, unique, rootedUnique, wildcard})
        EXPECT_FALSE(c->ParentBlockAdjustSrcByThis);
}

TEST(TemplateEditor, BulkSettingsTouchOnlyTheCopyCommandsOfTheRows)
{
    TTemplateScriptLogic logic;
    TCmdCopyFile *a = AddCopy(logic.View(), "a");
    TBlockInfo *block = AddBlock(logic.View(), "B");
    TCmdCopyFile *b = AddCopy(*block, "b");
    TCmdCopyFile *c = AddCopy(logic.View(), "c");
    logic.InitDisplayList();
    // The rows are 0 "a", 1 "B", 2 "b", 3 "c". The range is given backwards and must work as 0 to
    // 2; the block in it is passed over.
    EXPECT_TRUE(logic.SetUpdateModeToRows(2, 0, umIfExistsOlder));
    // Row 1 is the block and row 2 its child, so "b" is the one command that changes.
    EXPECT_TRUE(logic.SetAutoCreateDirToRows(1, 2, true));
    EXPECT_EQ(a->UpdateMode, umIfExistsOlder);
    EXPECT_EQ(b->UpdateMode, umIfExistsOlder);
    EXPECT_EQ(c->UpdateMode, umAlways);
    EXPECT_FALSE(a->AutoCreateDirectory);
    EXPECT_TRUE(b->AutoCreateDirectory);
    EXPECT_FALSE(c->AutoCreateDirectory);
    EXPECT_TRUE(logic.Modified);
    // The result says whether the range held a copy command. A block's children do not count
    // unless their own rows are in the range, so row 1 alone gives false.
    EXPECT_FALSE(logic.SetUpdateModeToRows(1, 1, umNever)); // a block alone
}

// Adds a temporary folder, raw reading and writing of files, and a filled template to the tests
// that load and save.
class TemplateEditorFiles : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString &Name) const { return FDir.filePath(Name); }
    static QByteArray Read(const QString &FileName)
    {
        QFile file(FileName);
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. A file
        // that cannot be opened gives empty bytes along with the failure.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << FileName.toStdString();
        return file.readAll();
    }
    static void Write(const QString &FileName, const QByteArray &Data)
    {
        QFile file(FileName);
        // Replaces the whole file. A fatal failure here leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Data);
    }
    // A valid template of one block with a condition, two commands and a note.
    static void Fill(TTemplateScriptLogic &Logic)
    {
        Logic.View().Name = QStringLiteral("Product");
        TBlockInfo *block = AddBlock(Logic.View(), "Core");
        block->InitConditions(cbdOR);
        block->AddCondition(
            std::make_unique<TConditionOSPlatform>(false, QStringLiteral("="), QStringLiteral("x64")));
        // The file name holds a ";", which also separates the fields of a line, so saving and
        // loading must escape it to get the name back whole.
        block->AddCondition(std::make_unique<TConditionFileExists>(true, QStringLiteral(".\\a;b\\c.txt")));
        // A line break inside a value must survive as well, although the format itself is made of
        // lines.
        AddCopy(*block, "bin\\app.exe", "bin")->Note = QStringLiteral("first\r\nsecond");
        auto dir = std::make_unique<TCmdCreateDir>(&Logic.View());
        dir->TargetPath = QStringLiteral("logs");
        Logic.View().Add(std::move(dir));
        // The tree was filled past the logic's own editing methods, so it must be told of the
        // change and the list rebuilt. The result has three rows: "Core", its copy command and the
        // create-directory command.
        Logic.ScriptChanged();
        Logic.InitDisplayList();
    }

    QTemporaryDir FDir;
};

TEST_F(TemplateEditorFiles, SavedTemplateReadsBackTheSame)
{
    TTemplateScriptLogic logic;
    Fill(logic);
    QString error;
    ASSERT_TRUE(logic.SaveToFile(Path(QStringLiteral("t.stf")), error)) << error.toStdString();
    EXPECT_FALSE(logic.Modified);
    EXPECT_TRUE(logic.Saved);
    // The template had no ID before, so the save must have made one.
    EXPECT_EQ(logic.View().ID.size(), 32);

    const QByteArray bytes = Read(Path(QStringLiteral("t.stf")));
    // The file begins with the UTF-8 byte order mark, followed directly by the header line.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFQX Auto Setup Template File #1.00\r\n"));
    // In the file, lines inside a block are indented by four spaces for the nested command, unlike
    // in the text from GetScriptString.
    EXPECT_TRUE(bytes.contains("\r\n    SourceFull;bin\\app.exe;\r\n"));
    // Blank lines are "\r\n\r\n", so two adjacent line feeds would mean that a carriage return was
    // lost.
    EXPECT_FALSE(bytes.contains("\n\n"));

    TScript back;
    ASSERT_TRUE(LoadTemplateFile(Path(QStringLiteral("t.stf")), back, error)) << error.toStdString();
    // Encoding the loaded template without indentation allows a direct comparison with the script
    // string and so covers all the properties that are encoded.
    EXPECT_EQ(back.EncodeToString(QString(), QStringLiteral("\r\n")), logic.GetScriptString());

    TTemplateScriptLogic other;
    ASSERT_TRUE(other.LoadFromFile(Path(QStringLiteral("t.stf")), error)) << error.toStdString();
    EXPECT_EQ(other.GetScriptString(), logic.GetScriptString());
    // Loading leaves the template equal to its file: not modified, and saved.
    EXPECT_FALSE(other.Modified);
    EXPECT_TRUE(other.Saved);
    EXPECT_EQ(other.DisplayList().size(), 3);
}

TEST_F(TemplateEditorFiles, IdIsRenewedOnlyAfterAChange)
{
    TTemplateScriptLogic logic;
    Fill(logic);
    QString error;
    const QString file = Path(QStringLiteral("t.stf"));
    ASSERT_TRUE(logic.SaveToFile(file, error));
    const QString first = logic.View().ID;

    TTemplateScriptLogic loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file, error));
    EXPECT_EQ(loaded.View().ID, first);
    // Nothing changed since the load, so the file is written again with the ID it had.
    ASSERT_TRUE(loaded.SaveToFile(file, error));
    EXPECT_EQ(loaded.View().ID, first) << "an unchanged template keeps its ID";
    ASSERT_TRUE(loaded.SaveToFile(file, error));
    EXPECT_EQ(loaded.View().ID, first);

    // "Core" at row 0 passes the command after it. This is a real change, so the next save must
    // renew the ID.
    loaded.MoveDown(0);
    ASSERT_TRUE(loaded.Modified);
    ASSERT_TRUE(loaded.SaveToFile(file, error));
    EXPECT_NE(loaded.View().ID, first);
    EXPECT_EQ(loaded.View().ID.size(), 32);

    // A template without ID gets one even when unchanged.
    TTemplateScriptLogic fresh;
    // The text has no ID line, which is the one case where an unmodified template still gets a new
    // ID.
    fresh.InitScriptFromString(QStringLiteral("QX Auto Setup Template File #1.00\r\n\r\n[CREATEDIR]\r\n"
                                              "TargetPath;a;\r\n[END]\r\n"));
    EXPECT_FALSE(fresh.Modified);
    EXPECT_TRUE(fresh.View().ID.isEmpty());
    ASSERT_TRUE(fresh.SaveToFile(file, error));
    EXPECT_EQ(fresh.View().ID.size(), 32);
}

TEST_F(TemplateEditorFiles, FailedSaveKeepsTheOldFileTheIdAndTheState)
{
    TTemplateScriptLogic logic;
    Fill(logic);
    QString error;
    const QString file = Path(QStringLiteral("t.stf"));
    ASSERT_TRUE(logic.SaveToFile(file, error));
    const QByteArray old = Read(file);
    const QString id = logic.View().ID;

    // Makes the template modified, so the save that follows would renew the ID. Only then does the
    // check of the ID afterwards prove anything.
    logic.MoveDown(0);
    {
        // The disk fills up while the new text is written.
        const testsupport::TFileSizeLimit limit(64);
        // The limit lives in this inner scope, so it no longer applies when the file is read and
        // loaded below.
        EXPECT_FALSE(logic.SaveToFile(file, error));
    }
    // The system's reason follows the file's name.
    EXPECT_EQ(error,
              QString::fromLatin1(STemplateCantWrite) + u'"' + file + QStringLiteral("\" : File too large"));
    // The old content is complete, so the failed attempt did not cut the file short or write part
    // of the new text to it.
    EXPECT_EQ(Read(file), old);
    // The ID made for the failed save must not stay, or the template in memory would carry an ID
    // that no file has.
    EXPECT_EQ(logic.View().ID, id);
    EXPECT_TRUE(logic.Modified);
    EXPECT_FALSE(logic.Saved);

    // A name that is a folder fails the same way, with nothing written.
    TTemplateScriptLogic unchanged;
    ASSERT_TRUE(unchanged.LoadFromFile(file, error));
    // This template is unmodified and saved, so the checks below show that a failure does not
    // disturb that state either.
    EXPECT_FALSE(unchanged.SaveToFile(FDir.path(), error));
    EXPECT_FALSE(unchanged.Modified);
    EXPECT_TRUE(unchanged.Saved);
    EXPECT_EQ(unchanged.View().ID, id);
}

TEST_F(TemplateEditorFiles, DamagedFileLeavesTheTemplateAndItsFile)
{
    TTemplateScriptLogic logic;
    Fill(logic);
    QString error, caption;
    // Choosing a file also makes it the current one. The caption receives the bare file name
    // without its folder.
    ASSERT_TRUE(logic.SaveAsChosenFile(Path(QStringLiteral("good.stf")), caption, error));
    EXPECT_EQ(caption, QStringLiteral("good.stf"));
    // With an unsaved change in place, the failed open can be seen to keep both the change and the
    // Modified flag.
    logic.MoveDown(0);
    const QString text = logic.GetScriptString();

    // The header is valid and the fault lies further down, so the loader gets into the body before
    // it fails. Nothing read up to there may reach the template being edited.
    Write(Path(QStringLiteral("bad.stf")), "QX Auto Setup Template File #1.00\r\n[FILE]\r\nNoSuchKey;x;\r\n");
    EXPECT_FALSE(logic.OpenChosenFile(Path(QStringLiteral("bad.stf")), caption, error));
    EXPECT_EQ(error,
              u'"' + Path(QStringLiteral("bad.stf")) + u'"' + QString::fromLatin1(STemplateNotValidFile));
    EXPECT_EQ(logic.GetScriptString(), text);
    EXPECT_EQ(logic.CurrFileName, Path(QStringLiteral("good.stf")));
    EXPECT_TRUE(logic.Modified);
    EXPECT_EQ(logic.DisplayList().size(), 3);

    // A missing file has its own message, different from that for a file which cannot be read as a
    // template.
    EXPECT_FALSE(logic.OpenChosenFile(Path(QStringLiteral("missing.stf")), caption, error));
    EXPECT_EQ(error, QString::fromLatin1(STemplateFileNotFound));
    EXPECT_EQ(logic.GetScriptString(), text);
}

TEST_F(TemplateEditorFiles, ExtensionsDecideInAnyLetterCase)
{
    TTemplateScriptLogic logic;
    Fill(logic);
    QString error, caption;
    ASSERT_TRUE(logic.SaveAsChosenFile(Path(QStringLiteral("Upper.STF")), caption, error))
        << error.toStdString();
    EXPECT_EQ(logic.CurrFileName, Path(QStringLiteral("Upper.STF")));
    EXPECT_EQ(caption, QStringLiteral("Upper.STF"));

    // Refused by the extension before anything is written, so no file appears and the current name
    // stays.
    EXPECT_FALSE(logic.SaveAsChosenFile(Path(QStringLiteral("t.txt")), caption, error));
    EXPECT_EQ(error, QString::fromLatin1(STemplateUnsupportedFormat));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("t.txt"))));
    EXPECT_EQ(logic.CurrFileName, Path(QStringLiteral("Upper.STF")));

    // The content has the right header, so the refusal can come only from the extension.
    Write(Path(QStringLiteral("x.txt")), "QX Auto Setup Template File #1.00\r\n");
    EXPECT_FALSE(logic.OpenChosenFile(Path(QStringLiteral("x.txt")), caption, error));
    EXPECT_EQ(error, QString::fromLatin1(STemplateUnsupportedFormat));
    // Import takes a narrower choice than open: a template is refused here, although
    // OpenChosenFile accepts it below.
    EXPECT_FALSE(logic.ImportChosenFile(Path(QStringLiteral("Upper.STF")), caption, error));
    EXPECT_EQ(error, QString::fromLatin1(STemplateUnsupportedFormat));

    TTemplateScriptLogic other;
    ASSERT_TRUE(other.OpenChosenFile(Path(QStringLiteral("Upper.STF")), caption, error));
    EXPECT_EQ(other.CurrFileName, Path(QStringLiteral("Upper.STF")));
    EXPECT_EQ(TemplateFileKind(QStringLiteral("/a.b/Setup.ISS")), tfkISS);
    // Only the extension of the file itself counts; the ".stf" in the folder's name is ignored.
    EXPECT_EQ(TemplateFileKind(QStringLiteral("/a.stf/x")), tfkOther);
}

TEST_F(TemplateEditorFiles, ImportOfAnInnoSetupScriptKeepsTheCurrentFile)
{
    const QString iss = Path(QStringLiteral("Setup.iss"));
    Write(iss, "[Components]\r\n"
               "Name: core; Description: Core files\r\n"
               "[Files]\r\n"
               "Source: \"bin\\app.exe\"; DestDir: \"{app}\\bin\"; Components: core; Flags: ignoreversion\r\n"
               "Source: \"readme.txt\"; DestDir: \"{app}\"; Components: core; Flags: onlyifdoesntexist\r\n");
    TTemplateScriptLogic logic;
    // Just a name, with no file behind it yet. It has to survive the import, because a later save
    // goes there.
    logic.CurrFileName = Path(QStringLiteral("current.stf"));
    QString error, caption;
    // The same call opens templates and imports scripts, and the extension chooses between them.
    ASSERT_TRUE(logic.OpenChosenFile(iss, caption, error)) << error.toStdString();
    EXPECT_EQ(caption, QStringLiteral("imported from Setup.iss"));
    EXPECT_EQ(logic.ImportFileName, iss);
    EXPECT_EQ(logic.CurrFileName, Path(QStringLiteral("current.stf")));
    // What was imported exists in no template file yet, so it counts as changed and unsaved.
    EXPECT_TRUE(logic.Modified);
    EXPECT_FALSE(logic.Saved);
    EXPECT_EQ(logic.View().Description,
              QStringLiteral("Created from \"") + QFileInfo(iss).absoluteFilePath() + u'"');
    // The component becomes a block, and both files that name it become its commands, in the order
    // of the script.
    EXPECT_EQ(Describe(logic.View()), QStringLiteral("core[bin\\app.exe readme.txt]"));
    ASSERT_EQ(logic.DisplayList().size(), 3);
    const auto *readme = dynamic_cast<const TCmdCopyFile *>(logic.ItemAt(2));
    ASSERT_TRUE(readme);
    // The flag "onlyifdoesntexist" on the second file is carried over as the update mode.
    EXPECT_EQ(readme->UpdateMode, umIfNotExists);

    // What was imported saves to the file that was current before.
    ASSERT_TRUE(logic.PrepareForOK(error)) << error.toStdString();
    ASSERT_TRUE(logic.SaveToFile(logic.CurrFileName, error));
    TScript back;
    ASSERT_TRUE(LoadTemplateFile(Path(QStringLiteral("current.stf")), back, error));
    EXPECT_EQ(Describe(back), QStringLiteral("core[bin\\app.exe readme.txt]"));

    // The extension is right this time, so the check gets as far as the file itself and finds it
    // missing.
    EXPECT_FALSE(logic.ImportChosenFile(Path(QStringLiteral("missing.iss")), caption, error));
    EXPECT_EQ(error, QString::fromLatin1(STemplateFileNotFound));
}

TEST_F(TemplateEditorFiles, AnImportThatGivesNoElementSaysWhyAndKeepsTheTemplate)
{
    const QString iss = Path(QStringLiteral("Setup.iss"));
    // The file entry names a component, but the script has no [Components] section, so there is no
    // block to create and nothing to import.
    Write(iss, "[Setup]\r\nAppName=Demo\r\n[Files]\r\nSource: \"bin\\app.exe\"; Components: core\r\n");
    TTemplateScriptLogic logic;
    Fill(logic);
    // Filling left the template changed. The flags are set by hand to the state after a save, so
    // that an import which touches them before failing is noticed.
    logic.Modified = false;
    logic.Saved = true;
    logic.CurrFileName = Path(QStringLiteral("current.stf"));
    const QString before = Describe(logic.View());
    QString error, caption;
    EXPECT_FALSE(logic.OpenChosenFile(iss, caption, error));
    EXPECT_EQ(error, QStringLiteral("No template element was imported from \"") + iss +
                         QStringLiteral("\": the script has no [Components] section"));
    EXPECT_EQ(Describe(logic.View()), before);
    EXPECT_FALSE(logic.Modified);
    EXPECT_TRUE(logic.Saved);
    EXPECT_TRUE(logic.ImportFileName.isEmpty());
    // The caption was empty before the call, and a failed import must not write to it, or the
    // window would name a script that was never taken over.
    EXPECT_TRUE(caption.isEmpty());
}

TEST(TemplateEditor, OKNeedsAValidTemplateWithACommandAndRenewsTheIdAfterAChange)
{
    TTemplateScriptLogic logic;
    QString error;
    // An empty template has no command and is refused. The block added next does not help, because
    // a block without children holds no command either.
    EXPECT_FALSE(logic.PrepareForOK(error));
    EXPECT_EQ(error, QString::fromLatin1(SElemNoCommands));
    AddBlock(logic.View(), "Empty");
    logic.InitDisplayList();
    EXPECT_FALSE(logic.PrepareForOK(error));

    // A source that starts with ".." is refused, and the message begins with the description of
    // the element so that the operator can find it.
    TCmdCopyFile *bad = AddCopy(logic.View(), "..\\x");
    EXPECT_FALSE(logic.PrepareForOK(error));
    EXPECT_TRUE(error.startsWith(bad->GetTextDescription() + QStringLiteral(" : "))) << error.toStdString();

    // The element is corrected through its pointer, past the logic, so the ID and the flags are
    // then set by hand to the state of a saved template.
    bad->SourceFullName = QStringLiteral("x");
    logic.View().ID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    logic.Modified = false;
    logic.Saved = true;
    ASSERT_TRUE(logic.PrepareForOK(error));
    // An unchanged template passes OK with its ID and its saved state intact.
    EXPECT_EQ(logic.View().ID, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_TRUE(logic.Saved);

    // Reports an edit, which is all that the next call needs to treat the template as changed and
    // give it a new ID.
    logic.ElementEdited();
    ASSERT_TRUE(logic.PrepareForOK(error));
    EXPECT_NE(logic.View().ID, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_FALSE(logic.Saved) << "a changed template must be saved before OK";
}

TEST(TemplateEditor, ScriptStringRoundTripsWithoutIndentation)
{
    // Written just as the encoder gives it, with "\r\n" and no indentation, because the result is
    // compared character for character.
    const QString text = QStringLiteral("QX Auto Setup Template File #1.00\r\nID;AB;\r\nName;P;\r\n\r\n"
                                        "[BLOCK]\r\nName;B;\r\n[FILE]\r\nSourceFull;a.exe;\r\n[END]\r\n"
                                        "[END]\r\n");
    TTemplateScriptLogic logic;
    // Set beforehand to show that reading a script resets the flag.
    logic.Modified = true;
    logic.InitScriptFromString(text);
    EXPECT_FALSE(logic.Modified);
    // A text alone belongs to no file, so it is unmodified but still not saved.
    EXPECT_FALSE(logic.Saved);
    EXPECT_EQ(logic.GetScriptString(), text);
    EXPECT_EQ(logic.DisplayList().size(), 2);
}

// Each assignment below adds a better known file, and the later ones win: for Load, the current
// file comes before the last import, that before the initial file, and the given folder is the
// last resort.
TEST(TemplateEditor, DialogsStartFromTheFilesKnown)
{
    const QString exe = QStringLiteral("/opt/tool");
    TTemplateScriptLogic logic;
    // With no file known, all three dialogs start in the folder passed in and offer no file name.
    auto start = logic.LoadDialogStart(exe);
    EXPECT_EQ(start.InitialDir, exe);
    EXPECT_TRUE(start.FileName.isEmpty());
    EXPECT_EQ(logic.SaveAsDialogStart(exe).InitialDir, exe);
    EXPECT_EQ(logic.ImportDialogStart(exe).InitialDir, exe);

    logic.InitialDlgFileName = QStringLiteral("/data/main/t.stf");
    start = logic.LoadDialogStart(exe);
    EXPECT_EQ(start.FileName, QStringLiteral("/data/main/t.stf"));
    EXPECT_EQ(start.InitialDir, QStringLiteral("/data/main"));
    // Save As does not look at the initial file, so it still starts in the folder passed in.
    EXPECT_EQ(logic.SaveAsDialogStart(exe).InitialDir, exe);

    logic.ImportFileName = QStringLiteral("/data/iss/setup.iss");
    start = logic.LoadDialogStart(exe);
    // The folder of the last import is used, but its script is not offered by name, because it is
    // not a template. The import dialog does offer it.
    EXPECT_TRUE(start.FileName.isEmpty());
    EXPECT_EQ(start.InitialDir, QStringLiteral("/data/iss"));
    EXPECT_EQ(logic.SaveAsDialogStart(exe).InitialDir, QStringLiteral("/data/iss"));
    EXPECT_EQ(logic.ImportDialogStart(exe).FileName, QStringLiteral("/data/iss/setup.iss"));
    EXPECT_EQ(logic.ImportDialogStart(exe).InitialDir, QStringLiteral("/data/iss"));

    logic.CurrFileName = QStringLiteral("/data/cur/x.stf");
    start = logic.LoadDialogStart(exe);
    EXPECT_EQ(start.FileName, QStringLiteral("/data/cur/x.stf"));
    EXPECT_EQ(start.InitialDir, QStringLiteral("/data/cur"));
    // The current file takes over both the name and the folder, although an import and an initial
    // file are known as well.
    EXPECT_EQ(logic.SaveAsDialogStart(exe).FileName, QStringLiteral("/data/cur/x.stf"));
    EXPECT_EQ(logic.SaveAsDialogStart(exe).InitialDir, QStringLiteral("/data/cur"));
}

TEST(TemplateEditor, Captions)
{
    // Without a name the caption is the bare title, with no dash left hanging.
    EXPECT_EQ(TemplateDlgCaption(QString()), QStringLiteral("Template Script"));
    EXPECT_EQ(TemplateDlgCaption(QStringLiteral("a.stf")), QStringLiteral("Template Script - a.stf"));
}

} // namespace
