/*
 * Checks the template text format in both directions: the reader through InitFromString and
 * LoadTemplateFile, the writer through EncodeToString and SaveTemplateFile. The first tests
 * compare small templates and fixture files with exact trees, text or bytes, and a table then
 * lists what the reader takes and refuses. Further tests cover the nesting limit, text encodings
 * and saves that must leave the old target alone. The last part generates templates from fixed
 * seeds, writes them, reads them back, compares the two trees and encodes again. Tests share
 * constants and helpers but no state, since each builds its own TScript and temporary folder.
 */
#include "script/ScriptUtils.h"

#include "FileUtils.h"
#include "TestPaths.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Held without a line break, so tests that need a valid text add one themselves. The reader
// ignores the case of this line but refuses a leading blank or another version number.
const QString kHeader = u"QX Auto Setup Template File #1.00"_qs;
// The line end handed to the writer in these tests. The reader is also tested with lone LF and
// lone CR.
const QString kCrLf = u"\r\n"_qs;

QByteArray ReadBytes(const QString &path)
{
    // Opened without the Text flag, so line ends reach the comparison untranslated. If the open
    // fails, the EXPECT marks the test as failed and the function still returns, with an empty
    // array. Two unreadable files would therefore compare equal, but the test would not pass.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QString Lines(std::initializer_list<QString> lines)
{
    // Every line gets a break, the last one too: Lines({"a", "b"}) gives "a\r\nb\r\n", and an
    // empty string in the list becomes an empty line.
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// The editor's example, both ways.

TEST(TemplateFile, ExampleReadsIntoTheDocumentedTree)
{
    TScript script;
    QString error;
    ASSERT_TRUE(LoadTemplateFile(testsupport::DataFile(u"template/example.stf"_qs), script, error))
        << error.toStdString();
    EXPECT_EQ(script.ID, u"5C0D4A7B9E2F41C3A8B6D0E1F2A3B4E1"_qs);
    EXPECT_EQ(script.Name, u"App"_qs);
    ASSERT_EQ(script.Count(), 1);
    // The cast gives null for an element of another class, and the ASSERT after it ends the test
    // before the pointer is used. The same pattern guards the copy command and its condition.
    auto *block = dynamic_cast<TBlockInfo *>(script.GetItem(0));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Name, u"Core"_qs);
    ASSERT_EQ(block->Count(), 1);
    auto *copy = dynamic_cast<TCmdCopyFile *>(block->GetItem(0));
    ASSERT_TRUE(copy);
    // The reader has to link each element to the container that holds it, here the block and not
    // the script.
    EXPECT_EQ(copy->Parent, block);
    EXPECT_EQ(copy->SourceFullName, u"bin\\app.exe"_qs);
    EXPECT_EQ(copy->TargetPath, u"bin"_qs);
    EXPECT_EQ(copy->UpdateMode, umIfExistsOlder);
    ASSERT_TRUE(copy->HaveCondition());
    auto *platform = dynamic_cast<TConditionOSPlatform *>(copy->Conditions->GetItem(0));
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->Operator(), u"="_qs);
    EXPECT_EQ(platform->OSPlatform(), u"x64"_qs);
    // Reading and checking are separate steps: a text can be read successfully and still fail this
    // check, as the test with the invalid OS version shows.
    EXPECT_TRUE(script.IsValidAndNotEmpty(error)) << error.toStdString();
}

TEST(TemplateFile, ExampleBuiltInMemoryIsWrittenByteForByte)
{
    TScript script;
    script.ID = u"5C0D4A7B9E2F41C3A8B6D0E1F2A3B4E1"_qs;
    script.Name = u"App"_qs;
    // Each element gets its parent's address at construction, before it is added. Moving the
    // unique_ptr into the parent hands over ownership but leaves the object where it is, so the
    // copy command's pointer to this block stays valid after the block itself is moved.
    auto block = std::make_unique<TBlockInfo>(&script);
    block->Name = u"Core"_qs;
    auto copy = std::make_unique<TCmdCopyFile>(block.get());
    copy->SourceFullName = u"bin\\app.exe"_qs;
    copy->TargetPath = u"bin"_qs;
    copy->UpdateMode = umIfExistsOlder;
    copy->AddCondition(std::make_unique<TConditionOSPlatform>(false, u"="_qs, u"x64"_qs));
    // Elements are filled first and moved last, because the local pointer is null after std::move.
    block->Add(std::move(copy));
    script.Add(std::move(block));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.stf"_qs);
    QString error;
    ASSERT_TRUE(SaveTemplateFile(path, script, error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), ReadBytes(testsupport::DataFile(u"template/example.stf"_qs)));
}

TEST(TemplateFile, EveryKeyRoundTripsByteForByte)
{
    const QString fixture = testsupport::DataFile(u"template/full.stf"_qs);
    TScript script;
    QString error;
    ASSERT_TRUE(LoadTemplateFile(fixture, script, error)) << error.toStdString();
    EXPECT_EQ(script.Description, u"All keys; escaped #,<>|"_qs);
    // A line break inside a value has to travel as an escape, since a real one would end the
    // property line.
    EXPECT_EQ(script.Note, u"line 1\r\nline 2"_qs);
    EXPECT_EQ(script.Name, u"Full \u017Dlu\u0165ou\u010Dk\u00FD"_qs);
    auto *block = dynamic_cast<TBlockInfo *>(script.GetItem(0));
    // The list is tested along with the cast because an element may have no condition list at all,
    // in which case Conditions is null.
    ASSERT_TRUE(block && block->Conditions);
    EXPECT_EQ(block->Conditions->Binding(), cbdOR);
    EXPECT_EQ(block->Conditions->Count(), 2);
    auto *copy = dynamic_cast<TCmdCopyFile *>(block->GetItem(0));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->ParentBlockAdjustSrcByThis && copy->AutoCreateDirectory);
    EXPECT_EQ(copy->TargetFileName, u"main.exe"_qs);
    EXPECT_EQ(copy->UpdateMode, umIfExistsNewer);
    auto *version = dynamic_cast<TConditionFileVer *>(copy->Conditions->GetItem(0));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Operator(), u">="_qs);
    EXPECT_TRUE(block->GetItem(1)->ElsePrevElement);
    EXPECT_EQ(dynamic_cast<TCmdCopyFile *>(block->GetItem(1))->UpdateMode, umNever);
    EXPECT_TRUE(block->GetItem(2)->Conditions->GetItem(0)->Neg());
    EXPECT_TRUE(dynamic_cast<TCmdCreateDir *>(script.GetItem(1)));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"again.stf"_qs);
    ASSERT_TRUE(SaveTemplateFile(path, script, error));
    // Reading and writing must cancel out exactly, so a change to key order, indentation or
    // escaping in the writer fails here until the fixture is changed to match.
    EXPECT_EQ(ReadBytes(path), ReadBytes(fixture));
}

TEST(TemplateFile, ConditionValuesAreEscapedTwice)
{
    TCmdCreateDir dir(nullptr);
    dir.AddCondition(
        std::make_unique<TConditionFileVer>(false, u".\\bin\\app.exe"_qs, u">="_qs, u"1.2.0.0"_qs));
    // The condition is first encoded as its own list of fields, where ">=" becomes "#3E=". That
    // whole text is then escaped again as one property value: its separators ";" turn into "#3B"
    // and the "#" of "#3E" into "#23", which gives "#233E=". A reader must undo the outer level
    // before it splits the condition into fields.
    EXPECT_EQ(dir.EncodeProperties(QString(), kCrLf),
              u"Cond;FileVersion#3BFileName#3B.\\bin\\app.exe#3BOp#3B#233E=#3BFileVer#3B1.2.0.0#3B;\r\n"_qs);
}

TEST(TemplateFile, PlainCopyCommandWritesOnlyItsSetPaths)
{
    TScript script;
    auto copy = std::make_unique<TCmdCopyFile>(&script);
    copy->SourceFullName = u"a.txt"_qs;
    copy->TargetFileName = u"b.txt"_qs;
    script.Add(std::move(copy));
    // Empty paths, cleared flags and the untouched update mode leave no line behind, so a reader
    // has to fall back on the same defaults. The prefix indents the properties, while the tags of
    // a root element stay at the margin.
    EXPECT_EQ(script.EncodeToString(u"  "_qs, kCrLf),
              Lines({kHeader, QString(), u"[FILE]"_qs, u"  SourceFull;a.txt;"_qs, u"  TargetName;b.txt;"_qs,
                     u"[END]"_qs}));
}

TEST(TemplateFile, BindingWithoutConditionsSurvives)
{
    TScript script;
    auto block = std::make_unique<TBlockInfo>(&script);
    // Creates the list with no condition in it. OR has to be written even then, or reading back
    // would lose the operator's choice; an empty AND list has no such line in the file.
    block->InitConditions(cbdOR);
    script.Add(std::move(block));
    const QString text = script.EncodeToString(QString(), kCrLf);
    EXPECT_EQ(text, Lines({kHeader, QString(), u"[BLOCK]"_qs, u"CondBind;OR;"_qs, u"[END]"_qs}));
    TScript back;
    ASSERT_TRUE(back.InitFromString(text));
    auto *readBlock = back.GetItem(0);
    ASSERT_TRUE(readBlock->Conditions);
    EXPECT_EQ(readBlock->Conditions->Count(), 0);
    EXPECT_EQ(readBlock->Conditions->Binding(), cbdOR);
}

// ---------------------------------------------------------------------------------------------------------
// The reader's rules.

struct ReadCase
{
    // Printed with a failed expectation, as the loop over the table would otherwise not tell which
    // text went wrong.
    const char *what;
    QString text;
    // The result InitFromString must give for the text.
    bool ok;
};

std::vector<ReadCase> ReadCases()
{
    const QString h = kHeader;
    // Most rows break one rule each, so a failure points at that rule. The header needs more than
    // its own line break: one break after it is refused, two are accepted. Blocks and commands
    // still open at the end of the text are closed silently, but a tag inside a command or an END
    // with nothing open is an error. Tags, keys and update modes are matched without regard to
    // case.
    return {
        {"header only", h, false},
        {"header and one line break", h + kCrLf, false},
        {"header and an empty line", h + kCrLf + kCrLf, true},
        {"header in lower case", u"qx auto setup template file #1.00"_qs + kCrLf + kCrLf, true},
        {"header after a blank", u" "_qs + h + kCrLf + kCrLf, false},
        {"other header", u"QX Auto Setup Template File #2.00"_qs + kCrLf + kCrLf, false},
        {"tag in lower case", Lines({h, u"[file]"_qs, u"SourceFull;a;"_qs, u"[end]"_qs}), true},
        {"tag inside a command", Lines({h, u"[FILE]"_qs, u"[FILE]"_qs}), false},
        {"END at the root", Lines({h, u"[END]"_qs}), false},
        {"unknown tag", Lines({h, u"[FOLDER]"_qs, u"[END]"_qs}), false},
        {"tag with blanks inside", Lines({h, u"[ FILE ]"_qs}), false},
        {"open bracket only", Lines({h, u"[x"_qs}), false},
        {"empty brackets", Lines({h, u"[]"_qs}), false},
        {"missing END lines", Lines({h, u"[BLOCK]"_qs, u"  [BLOCK]"_qs, u"    [FILE]"_qs}), true},
        {"comments and blank lines", Lines({h, u"// c"_qs, u"# c"_qs, u"   "_qs, u"\t"_qs}), true},
        {"property without final ;", Lines({h, u"Note;abc"_qs}), false},
        {"one field", Lines({h, u"Note;"_qs}), false},
        {"unknown root key", Lines({h, u"Version;1;"_qs}), false},
        {"root takes no condition", Lines({h, u"Cond;IsServer#3B;"_qs}), false},
        {"root takes no ELSE", Lines({h, u"ElsePE;T;"_qs}), false},
        {"unknown element key", Lines({h, u"[FILE]"_qs, u"Source;a;"_qs}), false},
        {"bad update mode", Lines({h, u"[FILE]"_qs, u"UpdateMode;Sometimes;"_qs}), false},
        {"update mode in any case", Lines({h, u"[FILE]"_qs, u"updatemode;ifexists;"_qs}), true},
        {"bad binding", Lines({h, u"[FILE]"_qs, u"CondBind;XOR;"_qs}), false},
        {"unknown condition class", Lines({h, u"[FILE]"_qs, u"Cond;Foo#3B;"_qs}), false},
        {"malformed condition", Lines({h, u"[FILE]"_qs, u"Cond;FileExists#3BFileName#3Bx;"_qs}), false},
        {"unknown condition key", Lines({h, u"[FILE]"_qs, u"Cond;OSPlatform#3BBits#3B64#3B;"_qs}), false},
        {"block name on a command", Lines({h, u"[CREATEDIR]"_qs, u"Name;x;"_qs}), false},
        {"LF line ends", h + u"\n\n[FILE]\nSourceFull;a;\n[END]\n"_qs, true},
        {"CR line ends", h + u"\r\r[FILE]\rSourceFull;a;\r[END]\r"_qs, true},
    };
}

TEST(TemplateFile, ReaderRules)
{
    for (const ReadCase &c : ReadCases()) {
        TScript script;
        // A value set beforehand shows that a refused text also wipes what the script held before,
        // and not just what was read from that text.
        script.Name = u"previous"_qs;
        EXPECT_EQ(script.InitFromString(c.text), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(script.Count(), 0) << c.what; // nothing half read is left
            EXPECT_TRUE(script.Name.isEmpty()) << c.what;
        }
    }
}

TEST(TemplateFile, ValuesAreUnescapedAndTrimmed)
{
    struct Case
    {
        QString line;
        QString note;
    };
    // Unescaping comes before trimming: "abc#0D#0A" first becomes "abc" with a line break and then
    // loses it. Keys are trimmed and matched in any case, and text after the second separator is
    // ignored. A backslash is an ordinary character, so x\y stays as it is.
    const Case cases[] = {
        {u"Note;a#3Bb;"_qs, u"a;b"_qs},     {u"Note;abc;extra"_qs, u"abc"_qs}, {u"Note; abc ;"_qs, u"abc"_qs},
        {u"Note;abc#0D#0A;"_qs, u"abc"_qs}, {u"  Note  ;x;  "_qs, u"x"_qs},    {u"NOTE;x\\y;"_qs, u"x\\y"_qs},
    };
    for (const Case &c : cases) {
        TScript script;
        ASSERT_TRUE(script.InitFromString(Lines({kHeader, c.line}))) << c.line.toStdString();
        EXPECT_EQ(script.Note, c.note) << c.line.toStdString();
    }
}

TEST(TemplateFile, SavedTemplateWithAnInvalidConditionOpensAgain)
{
    // The editor saves whatever the operator built; the file must open again and the checks must say
    // what is wrong.
    const QString text = Lines({kHeader, QString(), u"[FILE]"_qs, u"SourceFull;a.dll;"_qs,
                                u"Cond;OSVersion#3BOp#3B=#3BOSVer#3B6.1.2.3#3B;"_qs, u"[END]"_qs});
    TScript script;
    // The reader accepts a condition whose value makes no sense as long as its fields are well
    // formed; judging the value is left to IsValidAndNotEmpty.
    ASSERT_TRUE(script.InitFromString(text));
    ASSERT_TRUE(script.GetItem(0)->HaveCondition());
    QString error;
    EXPECT_FALSE(script.IsValidAndNotEmpty(error));
    EXPECT_EQ(error, u"Copy a.dll -> .\\a.dll : Invalid OS version \"6.1.2.3\""_qs);
    // The bad value must come back unchanged, neither corrected nor dropped, so the operator can
    // still see and repair it.
    EXPECT_EQ(script.EncodeToString(QString(), kCrLf), text);
}

TEST(TemplateFile, NestingDepthIsBounded)
{
    // Leaves the blocks open, which the reader allows, so the number of tags equals the depth
    // reached.
    auto nested = [](int depth) {
        QString text = kHeader + kCrLf + kCrLf;
        for (int i = 0; i < depth; ++i)
            text += u"[BLOCK]\r\n"_qs;
        return text;
    };
    TScript script;
    EXPECT_TRUE(script.InitFromString(nested(1000)));
    EXPECT_FALSE(script.InitFromString(nested(1001)));
    // The same script held 1000 levels from the successful read just before, so this also shows
    // that a refused text removes the earlier tree.
    EXPECT_EQ(script.Count(), 0);
}

// What the reader refuses is never saved: a file that is written opens again.
TEST(TemplateFile, WriterRefusesWhatTheReaderWouldRefuse)
{
    // Builds a single chain of blocks, each inside the one before. Clear keeps a second call from
    // adding to the first chain, and the raw pointer is taken before the move because block is
    // null afterwards.
    auto nest = [](TScript &script, int depth) {
        script.Clear();
        TElements *current = &script;
        for (int i = 0; i < depth; ++i) {
            auto block = std::make_unique<TBlockInfo>(current);
            TElements *next = block.get();
            current->Add(std::move(block));
            current = next;
        }
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(u"deep.stf"_qs);
    TScript script;
    QString error;
    nest(script, 1000);
    // The script itself does not count as a level, so a chain of 1000 blocks has depth 1000 and
    // sits exactly on the limit.
    EXPECT_EQ(TemplateNestingDepth(script), 1000);
    ASSERT_TRUE(SaveTemplateFile(file, script, error)) << error.toStdString();
    TScript again;
    ASSERT_TRUE(LoadTemplateFile(file, again, error)) << error.toStdString();
    EXPECT_EQ(TemplateNestingDepth(again), 1000);

    // The bytes are copied before the refused save, since afterwards there would be nothing to
    // compare the file with.
    const QByteArray saved = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    nest(script, 1001);
    EXPECT_FALSE(SaveTemplateFile(file, script, error));
    // The full message is compared, so the limit in its wording has to change together with the
    // limit itself.
    EXPECT_EQ(error, u"Can't write template file \""_qs + file +
                         u"\" : Blocks are nested more than 1000 levels deep"_qs);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), saved); // the old file stays
}

TEST(TemplateFile, LoaderTakesTheEncodingFromTheByteOrderMark)
{
    QTemporaryDir dir;
    const QString ansi = dir.filePath(u"ansi.stf"_qs);
    // Without a byte order mark the bytes are taken as windows-1250, where 8A and 9A stand for
    // U+0160 and U+0161. Read as Latin-1 they would become control characters instead.
    ASSERT_TRUE(SaveAnsiStringToFile(ansi, kHeader.toLatin1() + "\r\nName;\x8A\x9A;\r\n")); // windows-1250
    TScript script;
    QString error;
    ASSERT_TRUE(LoadTemplateFile(ansi, script, error));
    EXPECT_EQ(script.Name, u"\u0160\u0161"_qs);

    const QString utf16 = dir.filePath(u"utf16.stf"_qs);
    const QString text = kHeader + u"\r\nName;\u0160;\r\n"_qs;
    // FF FE marks UTF-16 with the low byte first.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        // Each unit is split by hand, low byte first: U+0160 becomes 60 01. The bytes are appended
        // singly because the high byte of a plain letter is zero, which would end a C string.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    ASSERT_TRUE(SaveAnsiStringToFile(utf16, bytes));
    ASSERT_TRUE(LoadTemplateFile(utf16, script, error));
    // The script still held the name from the first file, so a second load has to replace it and
    // not add to it.
    EXPECT_EQ(script.Name, u"\u0160"_qs);

    EXPECT_FALSE(LoadTemplateFile(dir.filePath(u"missing.stf"_qs), script, error));
    EXPECT_TRUE(error.contains(u"missing.stf"_qs));
    const QString bad = dir.filePath(u"bad.stf"_qs);
    ASSERT_TRUE(SaveAnsiStringToFile(bad, "not a template\r\n\r\n"));
    EXPECT_FALSE(LoadTemplateFile(bad, script, error));
    EXPECT_EQ(error, QString::fromLatin1(STemplateInvalid) + u'"' + bad + u'"');
}

TEST(TemplateFile, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    TScript script;
    script.Name = u"n"_qs;
    QString error;
    // Saving does not create missing folders; it fails and reports why.
    EXPECT_FALSE(SaveTemplateFile(dir.filePath(u"no/such/dir/t.stf"_qs), script, error));
    EXPECT_FALSE(error.isEmpty());
    // The target is a folder: nothing may be written over it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"taken.stf"_qs));
    EXPECT_FALSE(SaveTemplateFile(dir.filePath(u"taken.stf"_qs), script, error));
    EXPECT_TRUE(QFileInfo(dir.filePath(u"taken.stf"_qs)).isDir());
}

// ---------------------------------------------------------------------------------------------------------
// Random valid templates, written and read back, are equal.

class RandomTemplates
{
public:
    // A seed gives the same template again with the same build. The numbers from mt19937 are fixed
    // by the standard, but how the distributions turn them into a range is left to the library, so
    // another one may build a different template from the same seed.
    explicit RandomTemplates(uint32_t seed) : rng(seed) {}

    std::unique_ptr<TScript> Make()
    {
        auto script = std::make_unique<TScript>();
        // Half of the scripts keep an empty ID, so a missing ID has to survive the round trip as
        // well.
        if (Chance(2))
            script->SetNewID();
        script->Name = Value();
        script->Description = Value();
        script->Note = Value(true);
        // The elements store the address of the script as their parent. It lives on the heap, so
        // returning the unique_ptr does not invalidate those addresses.
        FillContainer(*script, 0);
        return script;
    }

private:
    // True once in oneIn draws on average: Chance(3) draws 0, 1 or 2 and is true for 0. The
    // argument must be at least 1, as must that of Pick, or the range would be empty.
    bool Chance(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(rng) == 0; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Values never start or end with a blank or control character: the reader trims them.
    QString Value(bool multiLine = false)
    {
        // Mixes in the characters the format itself uses, such as # ; [ and ], and letters outside
        // ASCII, so that escaping is exercised in most values.
        static const QString pool = u"abcXYZ019 _.-\\#,;<>|\u017E\u0160\u00E9\u4E2D[]%&\"'"_qs;
        // One value in three is empty, which covers properties that the writer leaves out.
        if (Chance(3))
            return {};
        QString s;
        const int len = 1 + Pick(12);
        for (int i = 0; i < len; ++i) {
            s += pool[Pick(pool.size())];
            if (multiLine && Chance(8))
                s += u"\r\n"_qs;
            // Gives a code from 1 to 31, so never a null character. This can be a lone CR or LF,
            // even in values not asked to be multi-line.
            if (Chance(20))
                s += QChar(1 + Pick(31));
        }
        // The outer letters keep the reader's trimming away from the random part: a single drawn
        // blank becomes "v e", which comes back whole.
        s = u"v"_qs + s + u"e"_qs;
        return s;
    }

    QString PathValue()
    {
        static const QStringList parts = {u"bin"_qs, u"Lang"_qs, u"a b"_qs,
                                          u"x#1"_qs, u"d;e"_qs,  u"\u017Elt\u00E9"_qs};
        QString path;
        // Gives no, one or two folders, each closed by a backslash as in "bin\Lang\", so callers
        // can append a file name directly.
        const int n = Pick(3);
        for (int i = 0; i < n; ++i)
            path += parts[Pick(parts.size())] + u'\\';
        return path;
    }

    std::unique_ptr<TCondition> Condition()
    {
        const bool neg = Chance(2);
        switch (Pick(8)) {
        case 0:
            return std::make_unique<TConditionOSPlatform>(neg, Chance(2) ? u"="_qs : u"<>"_qs,
                                                          Chance(2) ? u"x64"_qs : u"x32"_qs);
        case 1:
            // The semicolon in the file name has to be escaped inside the condition and again in
            // the property line.
            return std::make_unique<TConditionFileExists>(neg, u".\\"_qs + PathValue() + u"f;1.dll"_qs);
        case 2:
            return std::make_unique<TConditionFileVer>(neg, u".\\bin\\app.exe"_qs, u">="_qs, u"1.2.3.4"_qs);
        case 3:
            return std::make_unique<TConditionLanguage>(neg, u"<>"_qs, u"sky"_qs);
        case 4:
            return std::make_unique<TConditionOSVer>(neg, u"<"_qs, u"6.1"_qs);
        case 5:
            return std::make_unique<TConditionDirExists>(neg, u".\\"_qs + PathValue() + u"d"_qs);
        case 6:
            return std::make_unique<TConditionIsWorkstation>(neg);
        // Takes the one draw left, 7. A new case needs a larger number in Pick, or it takes its
        // share from this one.
        default:
            return std::make_unique<TConditionOS>(neg, u"="_qs, u"Windows 10"_qs);
        }
    }

    void Common(TElement &e)
    {
        e.Note = Value(true);
        // May also fall on the first element of a container, so the flag has to be carried there
        // too.
        e.ElsePrevElement = Chance(4);
        if (Chance(2)) {
            e.InitConditions(Chance(2) ? cbdAND : cbdOR);
            const int n = Pick(4);
            for (int i = 0; i < n; ++i)
                e.AddCondition(Condition());
            // Without this the original would have a list and the copy read back none, and the
            // comparison would fail although nothing was lost. An empty OR list stays, because its
            // binding is written.
            if (n == 0 && e.Conditions->Binding() == cbdAND)
                e.ClearConditions(); // the file has no way to say "an empty AND list"
        }
    }

    void FillContainer(TElements &container, int depth)
    {
        const int n = Pick(depth == 0 ? 6 : 4);
        for (int i = 0; i < n; ++i) {
            // Blocks are drawn only at depths 0 to 3, so nesting stops at four blocks and the
            // recursion always ends. At depth 4 only the two commands remain.
            const int kind = depth < 4 ? Pick(3) : Pick(2);
            if (kind == 0) {
                auto cmd = std::make_unique<TCmdCopyFile>(&container);
                cmd->SourceFullName = PathValue() + (Chance(2) ? u"*.dll"_qs : u"app#1;x.exe"_qs);
                cmd->TargetPath = PathValue();
                cmd->TargetFileName = Chance(2) ? QString() : u"n,1.exe"_qs;
                // Draws 0 to 5 and counts on these being the values of the enum, so the number
                // must follow when modes are added or removed.
                cmd->UpdateMode = static_cast<TFileUpdateMode>(Pick(6));
                cmd->ParentBlockAdjustSrcByThis = Chance(3);
                cmd->AutoCreateDirectory = Chance(2);
                Common(*cmd);
                container.Add(std::move(cmd));
            } else if (kind == 1) {
                auto cmd = std::make_unique<TCmdCreateDir>(&container);
                cmd->TargetPath = PathValue();
                Common(*cmd);
                container.Add(std::move(cmd));
            } else {
                auto block = std::make_unique<TBlockInfo>(&container);
                block->Name = Value();
                block->Description = Value(true);
                Common(*block);
                // The block is filled while the local pointer still owns it. Its children keep a
                // valid parent, since the move on the next line does not relocate the block.
                FillContainer(*block, depth + 1);
                container.Add(std::move(block));
            }
        }
    }

    // Every random choice uses this one engine, so adding, removing or reordering draws changes
    // the templates that all seeds produce.
    std::mt19937 rng;
};

void ExpectSameConditions(const TElement &a, const TElement &b)
{
    // Compares whether a list exists, not the addresses. Once both sides agree, testing one of
    // them for null is enough.
    ASSERT_EQ(bool(a.Conditions), bool(b.Conditions));
    if (!a.Conditions)
        return;
    EXPECT_EQ(a.Conditions->Binding(), b.Conditions->Binding());
    ASSERT_EQ(a.Conditions->Count(), b.Conditions->Count());
    for (int i = 0; i < a.Conditions->Count(); ++i) {
        EXPECT_EQ(a.Conditions->GetItem(i)->GetName(), b.Conditions->GetItem(i)->GetName());
        EXPECT_EQ(a.Conditions->GetItem(i)->Neg(), b.Conditions->GetItem(i)->Neg());
        // Compares values through the display text, which works for every condition class without
        // a cast.
        EXPECT_EQ(a.Conditions->GetItem(i)->GetDisplayText(), b.Conditions->GetItem(i)->GetDisplayText());
    }
}

void ExpectSameTree(const TElements &a, const TElements &b)
{
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        const TElement *x = a.GetItem(i);
        const TElement *y = b.GetItem(i);
        // Must come before the casts: the branches below look at the class of x alone and then use
        // the cast of y without a null check. A failed ASSERT leaves only this function, so the
        // caller has to look for failures itself.
        ASSERT_EQ(x->TagName(), y->TagName());
        // Compared with the address of b, because a wrong parent link would not show in the
        // values.
        EXPECT_EQ(y->Parent, &b);
        EXPECT_EQ(x->Note, y->Note);
        EXPECT_EQ(x->ElsePrevElement, y->ElsePrevElement);
        ExpectSameConditions(*x, *y);
        if (auto *cx = dynamic_cast<const TCmdCopyFile *>(x)) {
            auto *cy = dynamic_cast<const TCmdCopyFile *>(y);
            EXPECT_EQ(cx->SourceFullName, cy->SourceFullName);
            EXPECT_EQ(cx->TargetPath, cy->TargetPath);
            EXPECT_EQ(cx->TargetFileName, cy->TargetFileName);
            EXPECT_EQ(cx->UpdateMode, cy->UpdateMode);
            EXPECT_EQ(cx->ParentBlockAdjustSrcByThis, cy->ParentBlockAdjustSrcByThis);
            EXPECT_EQ(cx->AutoCreateDirectory, cy->AutoCreateDirectory);
        } else if (auto *dx = dynamic_cast<const TCmdCreateDir *>(x)) {
            EXPECT_EQ(dx->TargetPath, dynamic_cast<const TCmdCreateDir *>(y)->TargetPath);
        } else {
            // Whatever is neither a copy nor a create-folder command is taken for a block here. A
            // new command in the generator needs its own branch, or these pointers would be null.
            auto *bx = dynamic_cast<const TBlockInfo *>(x);
            auto *by = dynamic_cast<const TBlockInfo *>(y);
            EXPECT_EQ(bx->Name, by->Name);
            EXPECT_EQ(bx->Description, by->Description);
            ExpectSameTree(*bx, *by);
        }
    }
}

TEST(TemplateFile, RandomValidTemplatesSurviveARoundTrip)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        RandomTemplates gen(seed);
        std::unique_ptr<TScript> original = gen.Make();
        // Indentation is only for people, so the flat and the indented text have to read back to
        // the same tree.
        for (const QString &prefix : {u"  "_qs, QString()}) {
            const QString text = original->EncodeToString(prefix, kCrLf);
            TScript back;
            ASSERT_TRUE(back.InitFromString(text)) << "seed " << seed << "\n" << text.toStdString();
            EXPECT_EQ(back.ID, original->ID);
            EXPECT_EQ(back.Name, original->Name);
            EXPECT_EQ(back.Description, original->Description);
            EXPECT_EQ(back.Note, original->Note);
            ExpectSameTree(*original, back);
            // A second encoding catches differences in what is written that the tree comparison
            // does not look at.
            EXPECT_EQ(back.EncodeToString(prefix, kCrLf), text) << "seed " << seed;
            // The ASSERTs in the helpers return to this loop and do not end the test, so it stops
            // here after the first bad template and does not repeat the failure for the remaining
            // seeds.
            if (HasFailure())
                return;
        }
    }
}

} // namespace
