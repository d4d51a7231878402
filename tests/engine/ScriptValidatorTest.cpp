#include "update/ScriptValidator.h"

#include "DescriptorSamples.h"
#include "QtPrinters.h"
#include "script/ScriptFormat.h"
#include "update/Descriptor.h"
#include "update/ScriptListing.h"
#include "update/SrcFiles.h"

#include <gtest/gtest.h>

namespace {

struct TConditionCase
{
    const char16_t *text;
    const char16_t *error; // empty: valid
};

void PrintTo(const TConditionCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.text).toStdString();
}

class ConditionSyntax : public ::testing::TestWithParam<TConditionCase>
{
};

TEST_P(ConditionSyntax, IsCheckedWithoutEvaluation)
{
    const TConditionCase &c = GetParam();
    bool value = true;
    QString error;
    const QString expected = QString::fromUtf16(c.error);
    EXPECT_EQ(ValidateCondition(QString::fromUtf16(c.text), value, error), expected.isEmpty());
    EXPECT_FALSE(value);
    EXPECT_EQ(error, expected.isEmpty() ? QStringLiteral("Unknown Error") : expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionSyntax,
    ::testing::Values(
        TConditionCase{u"Platform != x64", u""}, TConditionCase{u"PLATFORM = 32bit", u""},
        TConditionCase{u"Platform = x65", u"Unknown platform \"Platform = x65\""},
        TConditionCase{u"Platform < x64", u"Invalid operator \"Platform < x64\""},
        TConditionCase{u"Platform", u"Invalid operator \"Platform\""},
        TConditionCase{u"Platform =", u"Invalid condition \"Platform =\""},
        TConditionCase{u"Not ISSERVER", u""}, TConditionCase{u"NOT ISNOTEBOOK", u""},
        TConditionCase{u"Not", u"Invalid condition \"Not\""}, TConditionCase{u"", u"Input not assigned"},
        TConditionCase{u"= 5", u"Unknown condition \"= 5\""}, TConditionCase{u"OSVersion >= 10", u""},
        TConditionCase{u"OSVERSION < 6.1", u""},
        TConditionCase{u"OSVersion >= 10.0.1.2.3", u"Invalid version format \"OSVersion >= 10.0.1.2.3\""},
        TConditionCase{u"OSVERSION < 6.1 x", u"Invalid version format \"OSVERSION < 6.1 x\""},
        TConditionCase{u"APPVERSION >= 1.2.3.4", u""},
        TConditionCase{u"APPVERSION >= 1.2.3", u"Invalid version format \"APPVERSION >= 1.2.3\""},
        TConditionCase{u"FILEVERSION \".\\bin\\app.exe\" < 2.0.0.5", u""},
        TConditionCase{u"PRODUCTVERSION .\\a.exe = 1.0.0.0", u""},
        TConditionCase{u"FILEVERSION \"\" < 2.0.0.5", u"Invalid file name \"FILEVERSION \"\" < 2.0.0.5\""},
        TConditionCase{u"NOT FILEEXISTS \".\\bin\\app.exe\"", u""},
        TConditionCase{u"not fileexists .\\bin\\app.exe", u""},
        TConditionCase{u"FILEEXISTS \"a \"\"quoted\"\" name\"", u""},
        TConditionCase{u"FILEEXISTS .\\my app.exe", u"Not processed input \"app.exe\""},
        TConditionCase{u"FILEEXISTS \"open", u"Invalid file name \"FILEEXISTS \"open\""},
        TConditionCase{u"DIREXISTS a*b", u"Not processed input \"*b\""},
        TConditionCase{u"FILEDIREXISTS x", u""}, TConditionCase{u"OPERATINGSYSTEM >= \"Windows 7\"", u""},
        TConditionCase{u"OPERATINGSYSTEM >= Win7", u""},
        TConditionCase{u"OperatingSystem = \"Windows 99 (SE)\"", u"Unknown operating system \"Windows99SE\""},
        TConditionCase{u"OperatingSystem = Unknown", u"Unknown operating system \"Unknown\""},
        TConditionCase{u"LANGUAGE = eng", u""}, TConditionCase{u"LANGUAGE != SKY", u""},
        TConditionCase{u"LANGUAGE = sk", u""},
        TConditionCase{u"LANGUAGE = English", u"Unknown language \"English\""},
        TConditionCase{u"LANGUAGE > EN", u"Invalid operator \"LANGUAGE > EN\""},
        TConditionCase{u"ISSERVER = 1", u"Not processed input \"= 1\""},
        TConditionCase{u"PLATFORM = x64 = x64", u"Not processed input \"= x64\""},
        TConditionCase{u"PLATFORM = \"x64\"", u""}));

TEST(ConditionSyntax, UnknownKeywordKeepsThePresetError)
{
    bool value = true;
    QString error;
    EXPECT_FALSE(ValidateCondition("REGISTRYKEY = 1", value, error));
    EXPECT_EQ(error, "Unknown Error");
}

struct TPathCase
{
    const char16_t *path;
    bool ok;
    const char16_t *result; // normalised path or the reason
};

TEST(ScriptPaths, NormalizeRelativePath)
{
    const TPathCase cases[] = {
        {u"app.exe", true, u"\\app.exe"},
        {u".\\bin\\app.exe", true, u"\\bin\\app.exe"},
        {u"", false, u"is empty"},
        {u"bin\\app.exe", false, u": \"bin\\app.exe\" : Path is not relative"},
        {u"C:app.exe", false, u": \"C:app.exe\" : Path is not relative"},
        {u".\\bin\\..\\..\\x", false, u": \".\\bin\\..\\..\\x\" : path contain \"..\""},
        {u"../x", false, u": \"../x\" : path contain \"..\""},
    };
    for (const TPathCase &c : cases) {
        QString path = QString::fromUtf16(c.path);
        QString error;
        EXPECT_EQ(NormalizeRelativePath(path, error), c.ok) << QString::fromUtf16(c.path).toStdString();
        EXPECT_EQ(c.ok ? path : error, QString::fromUtf16(c.result));
    }
}

struct TCommandCase
{
    const char *command;
    std::vector<std::pair<const char *, const char *>> params;
    const char *error; // empty: valid
};

TEST(ScriptCommands, ValidateCommandChecksParametersInOrder)
{
    const std::vector<std::pair<const char *, const char *>> copy = {
        {"SrcArch", "bin\\a.zip"}, {"SrcSize", "10"}, {"SrcHash", "h1"},
        {"Dst", ".\\bin\\a.exe"},  {"DstSize", "20"}, {"DstHash", "h2"}};
    auto without = [&copy](const char *key) {
        auto list = copy;
        std::erase_if(list, [key](const auto &p) { return QByteArray(p.first) == key; });
        return list;
    };
    auto with = [&copy](const char *key, const char *value) {
        auto list = copy;
        list.push_back({key, value});
        return list;
    };
    const TCommandCase cases[] = {
        {"CREATEDIR", {{"Name", ".\\bin"}}, ""},
        {"deletedir", {{"name", "bin"}}, ""},
        {"DELETE", {}, "\"Name\" not specified"},
        {"DELETE", {{"Name", "bin\\a"}}, "\"Name\" : \"bin\\a\" : Path is not relative"},
        {"MOVE", {{"Src", "a"}}, "\"Dst\" not specified"},
        {"MOVE", {{"Dst", "a"}}, "\"Src\" not specified"},
        {"COPY", copy, ""},
        {"COPY", without("SrcArch"), "\"SrcArch\" or \"SrcFile\" not specified"},
        {"COPY", with("SrcFile", "BIN\\A.zip"), ""}, // the same file twice, ASCII case ignored
        {"COPY", with("SrcFile", "x"), "\"SrcArch\" and \"SrcFile\" name different files"},
        {"COPY", with("SrcSize", "0"), "\"SrcSize\" invalid (0)"},
        {"COPY", with("DstSize", "-3"), "\"DstSize\" invalid (-3)"},
        {"COPY", without("DstHash"), "\"DstHash\" not specified"},
        {"COPY", with("Dst", "a\\b"), "\"Dst\" : \"a\\b\" : Path is not relative"},
        {"RUN", {}, "Unknown command \"RUN\""},
    };
    for (const TCommandCase &c : cases) {
        TVariableList params;
        for (const auto &[key, value] : c.params)
            params.SetValue(QString::fromLatin1(key), QString::fromLatin1(value));
        TSrcFilesList files;
        QString error;
        const bool ok = ValidateCommand(QString::fromLatin1(c.command), params, &files, error);
        EXPECT_EQ(ok, QByteArray(c.error).isEmpty()) << c.command << " " << c.error;
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_EQ(files.Count(), ok && QByteArray(c.command) == "COPY" ? 1 : 0);
    }
}

struct TPayloadNameCase
{
    const char *name;
    const char *reason; // empty: accepted
};

void PrintTo(const TPayloadNameCase &c, std::ostream *os)
{
    *os << c.name;
}

// The checker, the payload check and the descriptor writer follow one payload-name rule; the checker
// applies it to every payload name of a block, also to the one it does not take.
class CopyPayloadName : public ::testing::TestWithParam<TPayloadNameCase>
{
protected:
    static TVariableList Copy(const char *archive, const char *plain)
    {
        TVariableList params;
        const std::pair<const char *, const char *> base[] = {
            {"SrcSize", "10"}, {"SrcHash", "h1"}, {"Dst", ".\\a.exe"}, {"DstSize", "20"}, {"DstHash", "h2"}};
        for (const auto &[key, value] : base)
            params.SetValue(QString::fromLatin1(key), QString::fromLatin1(value));
        if (archive)
            params.SetValue(QStringLiteral("SrcArch"), QString::fromLatin1(archive));
        if (plain)
            params.SetValue(QStringLiteral("SrcFile"), QString::fromLatin1(plain));
        return params;
    }
};

TEST_P(CopyPayloadName, OneRuleForEveryName)
{
    const TPayloadNameCase &c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    const QString reason = QString::fromLatin1(c.reason);
    const bool accepted = reason.isEmpty();
    QString error;

    TSrcFilesList files;
    EXPECT_EQ(ValidateCommand(QStringLiteral("COPY"), Copy(c.name, nullptr), &files, error), accepted);
    EXPECT_EQ(error, accepted ? QString()
                              : QStringLiteral("\"SrcArch\" : \"") + name + QStringLiteral("\" : ") + reason);
    // The same name as the untaken SrcFile of a block whose SrcArch is fine.
    if (!accepted) {
        EXPECT_FALSE(ValidateCommand(QStringLiteral("COPY"), Copy("a.zip", c.name), &files, error));
        EXPECT_EQ(error, QStringLiteral("\"SrcFile\" : \"") + name + QStringLiteral("\" : ") + reason);
    }
    EXPECT_EQ(scriptformat::CheckPayloadPath(name, error), accepted);
    EXPECT_EQ(error, reason);
    TSrcFileInfo info(name, QStringLiteral("h"), 3);
    if (!accepted) {
        EXPECT_FALSE(info.VerifyFile(QStringLiteral("/nonexistent-update-folder"), error));
        EXPECT_EQ(error, name + QStringLiteral(" : ") + reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyPayloadName,
    ::testing::Values(TPayloadNameCase{"bin\\app.exe.zip", ""}, TPayloadNameCase{"readme_1.txt", ""},
                      TPayloadNameCase{"a.b\\c d.zip", ""},
                      TPayloadNameCase{"..\\..\\x.zip", "File name can't contain . or .. folder"},
                      TPayloadNameCase{".\\x", "File name can't contain . or .. folder"},
                      TPayloadNameCase{"a\\.\\b", "File name can't contain . or .. folder"},
                      TPayloadNameCase{"...\\x", "File name can't contain . or .. folder"},
                      TPayloadNameCase{".. \\x", "File name can't contain . or .. folder"},
                      TPayloadNameCase{"a\\\\b", "File name can't contain an empty folder name"},
                      TPayloadNameCase{"a\\", "File name can't contain an empty folder name"},
                      TPayloadNameCase{"C:\\x.zip", "File name can't start with drive"},
                      TPayloadNameCase{"ab:c", "File name can't contain :"},
                      TPayloadNameCase{"a\\b:s", "File name can't contain :"},
                      TPayloadNameCase{"\\\\server\\x.zip", "File name can't be a network (UNC) path"},
                      TPayloadNameCase{"\\x.zip", "File name can't start with \\ or /"},
                      TPayloadNameCase{"/x.zip", "File name can't start with \\ or /"},
                      TPayloadNameCase{"a/b", "File name can't contain / * ? \" < > |"},
                      TPayloadNameCase{"a?b", "File name can't contain / * ? \" < > |"},
                      TPayloadNameCase{"a\x01b", "File name can't contain control characters"},
                      TPayloadNameCase{"a\x7f", "File name can't contain control characters"}),
    [](const auto &info) { return std::to_string(info.index); });

// Script checker over whole descriptors ------------------------------------------------------------

// Records every run printed into the listing.
class TRecordingSink : public TScriptListingSink
{
public:
    void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) override
    {
        Runs.push_back({AText, AFontAttr});
    }
    // The font of the first run whose text (without its line end) equals the text given.
    const TRichEditFontAttr *FontOf(const QString &text) const
    {
        for (const auto &run : Runs) {
            QString t = run.first;
            if (t.endsWith(QStringLiteral("\r\n")))
                t.chop(2);
            if (t == text)
                return &run.second;
        }
        return nullptr;
    }
    QString Text() const
    {
        QString all;
        for (const auto &run : Runs)
            all += run.first;
        return all;
    }
    std::vector<std::pair<QString, TRichEditFontAttr>> Runs;
};

QByteArray Descriptor(const char *body)
{
    return QByteArray("QX update descriptor ver #1.00\r\n") + body;
}

struct TScriptCase
{
    const char *name;
    const char *body;
    const char *error; // empty: valid
};

void PrintTo(const TScriptCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScriptCheck : public ::testing::TestWithParam<TScriptCase>
{
};

TEST_P(ScriptCheck, GivesTheFirstError)
{
    const TScriptCase &c = GetParam();
    TUpdateDescriptor d;
    QString error;
    // The reader stops at some of these itself; the checker still runs over the lines read so far.
    d.RefreshInfo(Descriptor(c.body), nullptr, nullptr, error);
    TRecordingSink sink;
    const bool ok = d.ProcessScript(&sink, error);
    EXPECT_EQ(ok, QByteArray(c.error).isEmpty());
    EXPECT_EQ(error, QString::fromLatin1(c.error));
    EXPECT_EQ(d.ErrorProcess, QString::fromLatin1(c.error));
    // Without a listing: the same answer.
    QString quietError;
    EXPECT_EQ(d.ProcessScript(nullptr, quietError), ok);
    EXPECT_EQ(quietError, error);
    if (!ok) {
        const TRichEditFontAttr *font = sink.FontOf(QStringLiteral("ERROR : ") + error);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Color, scriptlisting::kRed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptCheck,
    ::testing::Values(
        TScriptCase{
            "Nested",
            "IF ISSERVER\r\n  IF NOT ISNOTEBOOK\r\n  ENDIF\r\nELSEIF PLATFORM = x64\r\nELSE\r\nENDIF\r\n",
            ""},
        TScriptCase{"AndThenOr", "IF ISSERVER\r\nAND ISNOTEBOOK\r\n// c\r\nOR ISWORKSTATION\r\nENDIF\r\n",
                    "Line 4 : Error - can't mix AND and OR operators in one IF"},
        TScriptCase{"OrThenAndInElseIf",
                    "IF ISSERVER\r\nELSEIF ISNOTEBOOK\r\nOR ISSERVER\r\nAND ISSERVER\r\nENDIF\r\n",
                    "Line 4 : Error - can't mix AND and OR operators in one ELSEIF"},
        TScriptCase{"TwoElse", "IF ISSERVER\r\nELSE\r\nELSE\r\nENDIF\r\n",
                    "Line 3 : Error - too much \"ELSE\""},
        TScriptCase{"ElseIfAfterElse", "IF ISSERVER\r\nELSE\r\nELSEIF ISSERVER\r\nENDIF\r\n",
                    "Line 3 : Error - found \"ELSE\" before \"ELSEIF\""},
        TScriptCase{"StrayEndIf", "\r\nENDIF\r\n", "Line 2 : Error - too much \"ENDIF\""},
        TScriptCase{"StrayElse", "ELSE\r\n", "Line 1 : Error - missing \"IF\" before \"ELSE\""},
        TScriptCase{"StrayElseIf", "ELSEIF ISSERVER\r\n",
                    "Line 1 : Error - missing \"IF\" before \"ELSEIF\""},
        TScriptCase{"BadCondition", "IF Platform = x65\r\nENDIF\r\n",
                    "Line 1 : Error - Unknown platform \"Platform = x65\""},
        TScriptCase{"BadAndCondition", "IF ISSERVER\r\n  AND LANGUAGE = English\r\nENDIF\r\n",
                    "Line 2 : Error - Unknown language \"English\""},
        TScriptCase{"OpenIfs", "IF ISSERVER\r\nIF ISSERVER\r\n",
                    "Wrong IF .. ENDIF structure - missing 2x \"ENDIF\""},
        TScriptCase{
            "ZeroSize",
            "[COPY]\r\nSrcFile=a\r\nSrcSize=0\r\nSrcHash=h\r\nDst=a\r\nDstSize=0\r\nDstHash=h\r\n[END]\r\n",
            "Line 1 : Error - \"SrcSize\" invalid (0)"},
        TScriptCase{"OpenCopy", "\r\n[COPY]\r\nSrcFile=a\r\n",
                    "Missing [END] for command [COPY] begining at line 2"},
        TScriptCase{"BracketInsideBlock", "[COPY]\r\n[CREATEDIR]\r\n[END]\r\n",
                    "Missing [END] for command [COPY] begining at line 1"},
        TScriptCase{"InfoInsideIf", "IF ISSERVER\r\n[INFO]\r\nName=x\r\n[END]\r\nENDIF\r\n",
                    "Line 2 : Error - Unknown command \"INFO\""},
        TScriptCase{"StrayLine", "just words\r\nAND ISSERVER\r\n", ""},
        TScriptCase{"UnwantedEndLine3", "\r\n// x\r\n[END]\r\n", "Line 3 : Error - Unwanted [END]"},
        TScriptCase{"UnknownCommandLine", "[CREATEDIR]\r\nName=a\r\nbogus\r\n[END]\r\n",
                    "Line 3 : Error - unknown command \"bogus\""},
        TScriptCase{"OpenDescription", "[DESCRIPTION]\r\ntext\r\n",
                    "Missing [END] for command [DESCRIPTION] begining at line 1"},
        TScriptCase{"SecondInfoIsACommand", "[INFO]\r\n[END]\r\n[INFO]\r\n[END]\r\n",
                    "Line 3 : Error - Unknown command \"INFO\""},
        TScriptCase{"EmptyBlockNameIsNotChecked", "[]\r\nx=1\r\n[END]\r\n", ""},
        TScriptCase{"CopyGivesSrcArchTwice",
                    "\r\n[COPY]\r\nSrcArch=a.zip\r\nSrcSize=1\r\nSrcHash=h\r\nDst=a\r\nDstSize=1\r\n"
                    "DstHash=h\r\nsrcarch=..\\..\\evil.zip\r\nSrcArch=a.zip\r\n[END]\r\n",
                    "Line 2 : Error - \"srcarch\" is given twice"},
        TScriptCase{"CopyGivesDstTwice",
                    "[COPY]\r\nSrcFile=a\r\nSrcSize=1\r\nSrcHash=h\r\nDst=C:\\x\r\nDst=a\r\nDstSize=1\r\n"
                    "DstHash=h\r\n[END]\r\n",
                    "Line 1 : Error - \"Dst\" is given twice"},
        TScriptCase{"CopyNamesTwoPayloads",
                    "[COPY]\r\nSrcFile=a\r\nSrcArch=b.zip\r\nSrcSize=1\r\nSrcHash=h\r\nDst=a\r\nDstSize=1\r\n"
                    "DstHash=h\r\n[END]\r\n",
                    "Line 1 : Error - \"SrcArch\" and \"SrcFile\" name different files"},
        TScriptCase{"DeleteGivesNameTwice", "[DELETE]\r\nName=a\r\nName=b\r\n[END]\r\n",
                    "Line 1 : Error - \"Name\" is given twice"},
        TScriptCase{"RepeatsInInfoAreNoCommand", "[INFO]\r\nName=a\r\nName=b\r\n[END]\r\n", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScriptCheck, AcceptsTheSampleAndCollectsItsPayloads)
{
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(testsupport::SampleDescriptor(), nullptr, nullptr, error));
    ASSERT_TRUE(d.ProcessScript(nullptr, error)) << error.toStdString();
    ASSERT_EQ(d.FilesList.Count(), 2);
    EXPECT_EQ(d.FilesList.GetItem(0)->FileName, "bin\\app.exe.zip");
    EXPECT_EQ(d.FilesList.GetItem(0)->Size, 1234);
    EXPECT_EQ(d.FilesList.GetItem(1)->FileName, "readme.txt");
    EXPECT_EQ(d.FilesList.GetItem(1)->Size, 10);
}

TEST(ScriptListing, ColoursLinesByKindAndDepth)
{
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(testsupport::SampleDescriptor(), nullptr, nullptr, error));
    TRecordingSink sink;
    ASSERT_TRUE(d.ProcessScript(&sink, error));
    using namespace scriptlisting;
    struct TExpect
    {
        const char *line;
        int style;
        quint32 color;
    };
    const TExpect expected[] = {
        {"[INFO]", TRichEditFontAttr::fsBold, kBlack},
        {"Name=Update 7 \xc4\x8d", 0, kBlue},
        {"First line", TRichEditFontAttr::fsItalic, kCommentGreen},
        {"[.END]", TRichEditFontAttr::fsItalic, kCommentGreen},
        {"// generated", TRichEditFontAttr::fsItalic, kCommentGreen},
        {"IF PLATFORM = x64", TRichEditFontAttr::fsBold, kDepthColors[0]},
        {"  IF NOT FILEEXISTS \".\\bin\\app.exe\"", TRichEditFontAttr::fsBold, kDepthColors[1]},
        {"  OR FILEVERSION \".\\bin\\app.exe\" < 2.0.0.5", TRichEditFontAttr::fsBold, kDepthColors[1]},
        {"    SrcArch=bin\\app.exe.zip", 0, kBlue},
        {"    SrcSize=1234", 0, kGrey},
        {"  ENDIF", TRichEditFontAttr::fsBold, kDepthColors[1]},
        {"ELSEIF OPERATINGSYSTEM >= \"Windows 7\"", TRichEditFontAttr::fsBold, kDepthColors[0]},
        {"  AND LANGUAGE = ENG", TRichEditFontAttr::fsBold, kDepthColors[0]},
        {"  [COPY]", TRichEditFontAttr::fsBold, kBlack},
        {"ENDIF", TRichEditFontAttr::fsBold, kDepthColors[0]},
        {"", 0, kBlack},
    };
    for (const TExpect &e : expected) {
        const TRichEditFontAttr *font = sink.FontOf(QString::fromUtf8(e.line));
        ASSERT_NE(font, nullptr) << e.line;
        EXPECT_EQ(font->Style, e.style) << e.line;
        EXPECT_EQ(font->Color, e.color) << e.line;
        EXPECT_EQ(font->Name, "Courier New");
        EXPECT_EQ(font->Size, 9);
    }
}

TEST(ScriptListing, GreysOutEverythingAfterTheError)
{
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(Descriptor("ENDIF\r\nIF ISSERVER\r\n// note\r\n\r\nENDIF\r\n"), nullptr,
                              nullptr, error));
    TRecordingSink sink;
    ASSERT_FALSE(d.ProcessScript(&sink, error));
    using namespace scriptlisting;
    ASSERT_EQ(sink.Runs.size(), 6u);
    EXPECT_EQ(sink.Runs[0].first, "ENDIF\r\n");
    EXPECT_EQ(sink.Runs[0].second.Color, kBlack); // no open IF
    EXPECT_EQ(sink.Runs[1].first, "ERROR : Line 1 : Error - too much \"ENDIF\"\r\n");
    EXPECT_EQ(sink.Runs[2].second, AfterErrorFont());
    EXPECT_EQ(sink.Runs[3].second, CommentFont());
    EXPECT_EQ(sink.Runs[4].second, EmptyLineFont());
    EXPECT_EQ(sink.Runs[5].second, AfterErrorFont());
}

TEST(ScriptListing, StrayTopLevelLinesAreNotPrinted)
{
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(Descriptor("stray words\r\n"), nullptr, nullptr, error));
    TRecordingSink sink;
    ASSERT_TRUE(d.ProcessScript(&sink, error));
    EXPECT_TRUE(sink.Runs.empty());
}

} // namespace
