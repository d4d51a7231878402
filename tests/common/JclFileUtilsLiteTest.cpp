/*
 * Checks the version-resource reader from two sides: fixture files on disk opened with Create, and
 * byte blocks assembled in memory by the builder helpers and passed to Attach. A Python script
 * dumps the fixtures too, and the parameterised comparison requires the reader to agree with that
 * dump field by field. The hand-built blocks cover wrong lengths, stray bytes in padding, unusual
 * value types and single-byte text. Both entry points give a null pointer and an error text on
 * refusal, so the tests check the pointer before they read from it. String lookups answer from the
 * selected language table, which SetLanguageIndex changes.
 */
#include "JclFileUtilsLite.h"

#include "TestPaths.h"
#include "VersionBlockBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;
namespace vb = testsupport::versionblock;

namespace {

QString VersionFixture(const QString &Name)
{
    return DataFile(QStringLiteral("version/") + Name);
}

// A failed open is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The result may therefore be null, and callers need their own ASSERT_TRUE before they
// dereference it.
std::unique_ptr<TJclFileVersionInfo> Open(const QString &Name)
{
    QString error;
    auto info = TJclFileVersionInfo::Create(VersionFixture(Name), error);
    EXPECT_TRUE(info) << Name.toStdString() << ": " << error.toStdString();
    return info;
}

// Error is optional: the reader always writes into the local text, which is copied out only if the
// caller passed a pointer. Tests that go on to read the result keep the block in a local variable
// that outlives it.
std::unique_ptr<TJclFileVersionInfo> AttachBlock(const QByteArray &Block, QString *Error = nullptr)
{
    QString error;
    auto info = TJclFileVersionInfo::Attach(Block.constData(), Block.size(), error);
    if (Error)
        *Error = error;
    return info;
}

// A small valid block that the cases below vary. The words 0x00020004 and 0x000A0007 hold two
// 16-bit parts each, giving file version 2.4.10.7. The default key 040904B0 is language 0x0409
// followed by code page 0x04B0, which is 1200 and so matches the Translation pair.
QByteArray SimpleBlock(const QString &TableKey = QStringLiteral("040904B0"))
{
    return vb::Root(vb::FixedInfo(0x00020004, 0x000A0007, 0x00020004, 0),
                    {vb::StringFileInfo({vb::Table(TableKey, {vb::String("FileVersion", "2, 4, 10, 7"),
                                                              vb::String("ProductVersion", "2.4")})}),
                     vb::VarFileInfo({vb::Translation({{0x409, 1200}})})});
}

// What python3-pefile finds in a fixture.
QJsonObject PefileDump(const QString &File)
{
    // The script runs in a separate process and prints JSON. If it fails or prints something else,
    // parsing yields an empty object, which the caller detects by the absent "version" entry.
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {ServersDir() + QStringLiteral("/pefile_version_dump.py"), File});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

// The parameter is a file name inside the version fixture directory.
class VersionFixtureVsPefile : public ::testing::TestWithParam<const char *>
{
};

// Whether a fixture has a version resource is not written down here. The Python dump decides it,
// so a new fixture needs only its name in the list below.
TEST_P(VersionFixtureVsPefile, ReaderAgreesWithPefile)
{
    const QString file = VersionFixture(QString::fromLatin1(GetParam()));
    // Create also fails for a missing file, so this separates an absent fixture from one that
    // holds no version resource.
    ASSERT_TRUE(QFile::exists(file));
    const QJsonObject expected = PefileDump(file);
    ASSERT_TRUE(expected.contains(QLatin1String("version")));

    QString error;
    auto info = TJclFileVersionInfo::Create(file, error);
    // Fatal on purpose: after this line a non-null info means that the dump has version data as
    // well, so the field comparisons have something to compare with.
    ASSERT_EQ(bool(info), expected.value(QLatin1String("version")).toBool()) << error.toStdString();
    // The static query must give the same answer as a full open.
    EXPECT_EQ(TJclFileVersionInfo::FileHasVersionInfo(file), bool(info));
    if (!info) {
        EXPECT_EQ(error, QString::fromLatin1(SVersionNoInfo));
        return;
    }

    const QJsonObject fixed = expected.value(QLatin1String("fixed")).toObject();
    const TVSFixedFileInfo &ours = info->FixedInfo();
    // toInteger yields 64 bits. These fields are unsigned 32-bit numbers, and one above
    // 0x7FFFFFFF, as the signature is, would not fit the int that toInt returns.
    EXPECT_EQ(ours.dwSignature, fixed.value(QLatin1String("Signature")).toInteger());
    EXPECT_EQ(ours.dwFileVersionMS, fixed.value(QLatin1String("FileVersionMS")).toInteger());
    EXPECT_EQ(ours.dwFileVersionLS, fixed.value(QLatin1String("FileVersionLS")).toInteger());
    EXPECT_EQ(ours.dwProductVersionMS, fixed.value(QLatin1String("ProductVersionMS")).toInteger());
    EXPECT_EQ(ours.dwProductVersionLS, fixed.value(QLatin1String("ProductVersionLS")).toInteger());
    EXPECT_EQ(ours.dwFileFlagsMask, fixed.value(QLatin1String("FileFlagsMask")).toInteger());
    EXPECT_EQ(ours.dwFileFlags, fixed.value(QLatin1String("FileFlags")).toInteger());
    EXPECT_EQ(ours.dwFileOS, fixed.value(QLatin1String("FileOS")).toInteger());
    EXPECT_EQ(ours.dwFileType, fixed.value(QLatin1String("FileType")).toInteger());
    EXPECT_EQ(ours.dwFileSubtype, fixed.value(QLatin1String("FileSubtype")).toInteger());

    const QJsonArray tables = expected.value(QLatin1String("tables")).toArray();
    // The loop below uses one index for both sides, so unequal counts have to end the test here.
    ASSERT_EQ(info->LanguageCount(), tables.size());
    for (int t = 0; t < tables.size(); ++t) {
        const QJsonObject table = tables.at(t).toObject();
        EXPECT_EQ(info->LanguageIds(t), table.value(QLatin1String("key")).toString());
        // Items lists the selected table, so the selection has to come before it in each round.
        ASSERT_TRUE(info->SetLanguageIndex(t, error));
        // The dump's name and value pairs are joined as "name=value", the form that Items returns.
        // Comparing whole lists also checks the order of the entries.
        QStringList entries;
        for (const auto &entry : table.value(QLatin1String("entries")).toArray())
            entries << entry.toArray().at(0).toString() + QLatin1Char('=') + entry.toArray().at(1).toString();
        EXPECT_EQ(info->Items(), entries);
    }
    // pefile keeps only the last pair of a Translation value.
    const QJsonArray translations = expected.value(QLatin1String("translations")).toArray();
    // With a count of zero the index below would be -1. Each fixture that has a version resource
    // therefore needs at least one translation pair.
    ASSERT_GT(info->TranslationCount(), 0);
    ASSERT_EQ(translations.size(), 1);
    // The last pair is compared because the dump holds one pair even where the reader finds
    // several, as in twotables.dll.
    const TLangIdRec last = info->Translations(info->TranslationCount() - 1);
    EXPECT_EQ(last.LangId, translations.at(0).toArray().at(0).toInt());
    EXPECT_EQ(last.CodePage, translations.at(0).toArray().at(1).toInt());
}

// The list mixes files that have version data with files that must be refused; the test body takes
// the matching branch for each.
INSTANTIATE_TEST_SUITE_P(Fixtures, VersionFixtureVsPefile,
                         ::testing::Values("pe32.dll", "pe32plus.dll", "twotables.dll", "noversion.dll",
                                           "truncated.dll", "junk.dll", "ne16.exe"),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param);
                             // A dot is not allowed in a GoogleTest test name, so "pe32.dll"
                             // becomes "pe32_dll".
                             name.replace(QLatin1Char('.'), QLatin1Char('_'));
                             return name.toStdString();
                         });

// Fixes the exact texts for one file. The Bin methods format the numbers of the fixed info, while
// GetFileVersion returns the string table entry as it was written, commas and blanks included.
TEST(JclFileVersionInfo, ReadsVersionsAndStringsOfPe32)
{
    auto info = Open(QStringLiteral("pe32.dll"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->BinFileVersion(), QStringLiteral("2.4.10.7"));
    EXPECT_EQ(info->BinProductVersion(), QStringLiteral("2.4.0.0"));
    EXPECT_EQ(info->BinProductMajorMinorVersion(), QStringLiteral("2.4"));
    EXPECT_EQ(info->GetFileVersion(), QStringLiteral("2, 4, 10, 7"));
    // The parts are split out of a text such as "2, 4, 10, 7" and come back without the comma or
    // the blank that follows it.
    EXPECT_EQ(info->FileVersionMajor(), QStringLiteral("2"));
    EXPECT_EQ(info->FileVersionMinor(), QStringLiteral("4"));
    EXPECT_EQ(info->FileVersionRelease(), QStringLiteral("10"));
    EXPECT_EQ(info->FileVersionBuild(), QStringLiteral("7"));
    // "2.4": minor and release lack their closing separator.
    EXPECT_EQ(info->ProductVersionMajor(), QStringLiteral("2"));
    EXPECT_EQ(info->ProductVersionMinor(), QString());
    EXPECT_EQ(info->ProductVersionRelease(), QString());
    // The last part needs no closing separator, so the "4" of "2.4" is reported as the build and
    // not as the minor version.
    EXPECT_EQ(info->ProductVersionBuild(), QStringLiteral("4"));
    // Letters outside ASCII must survive the conversion from the UTF-16 text of the resource.
    EXPECT_EQ(info->GetFileDescription(), QStringLiteral("Test library Žluťoučký kůň"));
    EXPECT_EQ(info->GetSpecialBuild(), QStringLiteral("special"));
    EXPECT_EQ(info->GetLegalTradeMarks(), QString());
    // FILEFLAGS 0x23 under mask 0x3F: debug, pre-release, special build.
    EXPECT_EQ(info->FileFlags(), TFileFlags().set(ffDebug).set(ffPreRelease).set(ffSpecialBuild));
    EXPECT_EQ(info->FileType(), 2u);
    EXPECT_TRUE(info->TranslationMatchesLanguages(true));
    EXPECT_EQ(info->LanguageNames(0), QStringLiteral("English (United States)"));
}

// A table is selected by index, and lookups do not fall back to another table when the selected
// one lacks a name.
TEST(JclFileVersionInfo, SecondStringTableAnswersOnlyAfterLanguageIndexChanges)
{
    auto info = Open(QStringLiteral("twotables.dll"));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->LanguageCount(), 2);
    EXPECT_EQ(info->LanguageIds(0), QStringLiteral("040904B0"));
    EXPECT_EQ(info->LanguageIds(1), QStringLiteral("040704B0"));
    EXPECT_EQ(info->GetFileDescription(), QStringLiteral("English description"));
    // This entry exists in the second table, so it reads as empty while the first one is selected.
    EXPECT_EQ(info->GetPrivateBuild(), QString());

    QString error;
    ASSERT_TRUE(info->SetLanguageIndex(1, error));
    EXPECT_EQ(info->GetFileDescription(), QStringLiteral("Deutsche Beschreibung"));
    EXPECT_EQ(info->GetPrivateBuild(), QStringLiteral("nur hier"));

    // With two tables the valid indexes are 0 and 1. Both the index just past the end and a
    // negative one are refused.
    EXPECT_FALSE(info->SetLanguageIndex(2, error));
    EXPECT_EQ(error, QString::fromLatin1(SVersionIllegalLanguageIndex));
    EXPECT_FALSE(info->SetLanguageIndex(-1, error));
    // Neither refused call may move the selection away from the last valid index.
    EXPECT_EQ(info->LanguageIndex(), 1);

    ASSERT_EQ(info->TranslationCount(), 2);
    EXPECT_TRUE(info->TranslationMatchesLanguages(true));
}

// A missing file has an error of its own that names the path. A file that exists but yields no
// version data gets the general "no info" text, whatever the reason.
TEST(JclFileVersionInfo, MissingFileAndFileWithoutResourceAreRefused)
{
    QString error;
    const QString missing = VersionFixture(QStringLiteral("does-not-exist.dll"));
    EXPECT_FALSE(TJclFileVersionInfo::Create(missing, error));
    EXPECT_EQ(error, QString::fromLatin1(SVersionFileNotExists).arg(missing));

    // The refusals are stated outright here, independent of what the Python dump says about the
    // same files.
    for (const char *name : {"noversion.dll", "ne16.exe", "junk.dll", "truncated.dll"}) {
        EXPECT_FALSE(TJclFileVersionInfo::Create(VersionFixture(QString::fromLatin1(name)), error)) << name;
        EXPECT_EQ(error, QString::fromLatin1(SVersionNoInfo)) << name;
    }
}

// The return value tells whether the field exists, and the text comes back separately, so an empty
// field can be told from an absent one.
TEST(JclFileVersionInfo, CustomFieldLookup)
{
    auto info = Open(QStringLiteral("pe32.dll"));
    ASSERT_TRUE(info);
    QString value, error;
    EXPECT_TRUE(info->GetCustomFieldValue(QStringLiteral("internalname"), value, error));
    EXPECT_EQ(value, QStringLiteral("pe32"));
    // A field that is present but has no text counts as found.
    EXPECT_TRUE(info->GetCustomFieldValue(QStringLiteral("Empty"), value, error));
    EXPECT_EQ(value, QString());
    // An empty name is rejected with its own message before it can be reported as a field that was
    // not found.
    EXPECT_FALSE(info->GetCustomFieldValue(QString(), value, error));
    EXPECT_EQ(error, QString::fromLatin1(SVersionNoValueSupplied));
    EXPECT_FALSE(info->GetCustomFieldValue(QStringLiteral("Nope"), value, error));
    EXPECT_EQ(error, QStringLiteral("The value Nope was not found."));
}

// One row of the acceptance table: a complete block and whether Attach must take it.
struct TBlockCase
{
    // Serves as the test name too, so it has to be unique within the table and made of letters and
    // digits.
    const char *Name;
    QByteArray Block;
    bool Valid;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// TBlockCase. Failure output then shows the short name and not the bytes of the block.
void PrintTo(const TBlockCase &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

class VersionBlock : public ::testing::TestWithParam<TBlockCase>
{
};

// A refusal must carry the same general error whichever check turned the block down.
TEST_P(VersionBlock, IsAcceptedOrRefused)
{
    QString error;
    auto info = AttachBlock(GetParam().Block, &error);
    EXPECT_EQ(bool(info), GetParam().Valid);
    if (!info) {
        EXPECT_EQ(error, QString::fromLatin1(SVersionNoInfo));
    }
}

namespace {

// The block is taken by value, so the shared constant passed in keeps its bytes while the copy is
// changed.
QByteArray WithByte(QByteArray Block, int Pos, char Value)
{
    Block[Pos] = Value;
    return Block;
}

// Overwrites the length field at the start of a block, low byte first: 0x0104 is stored as 04 01.
// The block must have at least two bytes.
QByteArray WithLength(QByteArray Block, quint16 Length)
{
    Block[0] = char(Length & 0xFF);
    Block[1] = char(Length >> 8);
    return Block;
}

// The fixed part shared by the blocks below. It is 52 bytes long, the value length given to the
// root nodes built by hand, and encodes file version 1.2.3.4.
const QByteArray Fixed = vb::FixedInfo(0x00010002, 0x00030004, 0x00010002, 0);

} // namespace

// A table key needs eight hex digits, with or without 0x, so "040904B" is refused. Zero bytes
// after the last child are padding, but one non-zero byte among them spoils the block.
// UnknownChildEndsWalk puts a table with the short key "0409" behind an unknown node: the block is
// accepted because the walk stops before reaching that key. TranslationLongerThanItsNode claims 40
// bytes where 4 exist, and StringOfUnknownType uses type 2, while the accepted strings here use 0
// or 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionBlock,
    ::testing::Values(
        TBlockCase{"Plain", SimpleBlock(), true},
        TBlockCase{"TableKeyWithHexPrefix", SimpleBlock(QStringLiteral("0x040904B0")), true},
        TBlockCase{"TableKeyOfSevenDigits", SimpleBlock(QStringLiteral("040904B")), false},
        TBlockCase{"ZeroPaddingAfterLastChild", vb::AppendToRoot(SimpleBlock(), QByteArray(12, '\0')), true},
        TBlockCase{"StrayByteInPadding",
                   vb::AppendToRoot(SimpleBlock(),
                                    QByteArray(8, '\0') + QByteArray(1, '\x01') + QByteArray(3, '\0')),
                   false},
        TBlockCase{"ShortZeroTail", vb::AppendToRoot(SimpleBlock(), QByteArray(2, '\0')), true},
        TBlockCase{"ShortNonZeroTail", vb::AppendToRoot(SimpleBlock(), QByteArray("\0\x01", 2)), false},
        TBlockCase{"RootLongerThanBlock", WithLength(SimpleBlock(), quint16(SimpleBlock().size() + 4)),
                   false},
        TBlockCase{"WrongRootKey", vb::Node(QStringLiteral("VS_VERSION_INFX"), 0, Fixed, 52), false},
        TBlockCase{"RootKeyInOtherCase", vb::Node(QStringLiteral("vs_version_info"), 0, Fixed, 52), true},
        TBlockCase{"FixedInfoOfWrongSize", vb::Node(QStringLiteral("VS_VERSION_INFO"), 0, Fixed.left(48), 48),
                   false},
        TBlockCase{"WrongSignature", vb::Root(WithByte(Fixed, 0, 0x00), {}), false},
        TBlockCase{"RootOnly", vb::Root(Fixed, {}), true},
        TBlockCase{"UnknownChildEndsWalk",
                   vb::Root(Fixed, {vb::Node(QStringLiteral("Other"), 1, {}, 0),
                                    vb::StringFileInfo({vb::Table(QStringLiteral("0409"), {})})}),
                   true},
        TBlockCase{
            "StringOfUnknownType",
            vb::Root(Fixed, {vb::StringFileInfo({vb::Table(QStringLiteral("040904B0"),
                                                           {vb::Node(QStringLiteral("K"), 2, "ab", 2)})})}),
            false},
        TBlockCase{
            "TranslationLongerThanItsNode",
            vb::Root(Fixed, {vb::VarFileInfo({vb::Node(QStringLiteral("Translation"), 0, "abcd", 40)})}),
            false},
        // Padding ends the block: whatever follows it, also outside the node that holds it, must be zero.
        TBlockCase{
            "PaddingInTableFollowedByZeros",
            vb::Root(Fixed, {vb::StringFileInfo({vb::Table(QStringLiteral("040904B0"),
                                                           {vb::String("A", "1"), QByteArray(4, '\0')})})}),
            true},
        TBlockCase{
            "PaddingInTableFollowedByAnotherTable",
            vb::Root(Fixed,
                     {vb::StringFileInfo({vb::Table(QStringLiteral("040904B0"),
                                                    {vb::String("A", "1"), QByteArray(4, '\0')}),
                                          vb::Table(QStringLiteral("040704B0"), {vb::String("B", "2")})})}),
            false},
        TBlockCase{"PaddingInStringInfoFollowedByVarInfo",
                   vb::Root(Fixed, {vb::StringFileInfo({vb::Table(QStringLiteral("040904B0"),
                                                                  {vb::String("A", "1")}),
                                                        QByteArray(4, '\0')}),
                                    vb::VarFileInfo({vb::Translation({{0x409, 1200}})})}),
                   false},
        TBlockCase{"Empty", QByteArray(), false}, TBlockCase{"Tiny", QByteArray("\x04\x00", 2), false}),
    [](const auto &info) { return std::string(info.param.Name); });

// A string node of type 0 holds binary data. Two or four bytes become a hex number read low byte
// first, so 34 12 gives $1234. Any longer value here, such as the ten bytes of "Wide" with its
// terminator, is read as UTF-16 text.
TEST(JclFileVersionInfo, BinaryStringValuesAreHexNumbers)
{
    const QByteArray block = vb::Root(
        Fixed, {vb::StringFileInfo({vb::Table(
                   QStringLiteral("040904B0"),
                   {vb::Node(QStringLiteral("Two"), 0, QByteArray("\x34\x12", 2), 2),
                    vb::Node(QStringLiteral("Four"), 0, QByteArray("\x0d\x0c\x0b\x0a", 4), 4),
                    vb::Node(QStringLiteral("Long"), 0, QByteArray("W\0i\0d\0e\0\0\0", 10), 10)})})});
    auto info = AttachBlock(block);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Items(), QStringList({QStringLiteral("Two=$1234"), QStringLiteral("Four=$0A0B0C0D"),
                                          QStringLiteral("Long=Wide")}));
}

// The same tree with single-byte keys and texts. The reader has to recognise this layout from the
// block itself, because Attach receives no hint about it.
TEST(JclFileVersionInfo, NarrowLayoutIsRead)
{
    const QByteArray block = vb::NarrowNode(
        "VS_VERSION_INFO", Fixed,
        {vb::NarrowNode("StringFileInfo", {},
                        {vb::NarrowNode("040904E4", {},
                                        {vb::NarrowNode("FileVersion", QByteArray("1.2.3.4\0", 8)),
                                         vb::NarrowNode("CompanyName", QByteArray("\x8a koda\0", 7))})}),
         vb::NarrowNode("VarFileInfo", {},
                        {vb::NarrowNode("Translation", QByteArray("\x09\x04\xe4\x04", 4))})});
    auto info = AttachBlock(block);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetFileVersion(), QStringLiteral("1.2.3.4"));
    // Byte 0x8A is Š in code page 1252, whereas Latin-1 would make it a control character.
    EXPECT_EQ(info->GetCompanyName(), QStringLiteral("Š koda"));
    EXPECT_EQ(info->BinFileVersion(), QStringLiteral("1.2.3.4"));
    ASSERT_EQ(info->TranslationCount(), 1);
    // The four bytes 09 04 E4 04 are two little-endian words: language 0x0409 and code page
    // 0x04E4, which is 1252.
    EXPECT_EQ(info->Translations(0), (TLangIdRec{0x409, 0x4E4}));
}

// The value claims a length of 200 but the node holds six bytes, the UTF-16 text "1.2" without a
// terminator. Unlike an overlong Translation, this is not refused. The literal is split before the
// 2 because "\02" would be read as one octal escape.
TEST(JclFileVersionInfo, TextValueLongerThanItsNodeIsCutAtTheNode)
{
    // Some resource compilers count text values in bytes; the node's own end bounds the value.
    const QByteArray block = vb::Root(
        Fixed,
        {vb::StringFileInfo({vb::Table(QStringLiteral("040904B0"), {vb::Node(QStringLiteral("FileVersion"), 1,
                                                                             QByteArray("1\0.\0"
                                                                                        "2\0",
                                                                                        6),
                                                                             200)})})});
    auto info = AttachBlock(block);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetFileVersion(), QStringLiteral("1.2"));
}

// The text has to equal the version the build defines, and the pattern also requires that
// definition to consist of four numeric parts.
TEST(GetAppFileVersion, IsTheProjectVersion)
{
    EXPECT_EQ(GetAppFileVersion(), QStringLiteral(ZAD_VERSION_TEXT));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(GetAppFileVersion())
                    .hasMatch());
}
