#include "script/ScriptFormat.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace scriptformat;

namespace {

struct LineCase
{
    const char16_t *Line;
    TScriptLineKind Kind;
    const char16_t *Rest;
};

// Keeps the generated test names short and stable.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << "kind " << int(c.Kind);
}

class ScriptLineKind : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ScriptLineKind, IsJudgedByItsTrimmedForm)
{
    const LineCase &c = GetParam();
    QString rest;
    EXPECT_EQ(ClassifyScriptLine(TrimLine(QString::fromUtf16(c.Line)), &rest), c.Kind)
        << QString::fromUtf16(c.Line).toStdString();
    EXPECT_EQ(rest, QString::fromUtf16(c.Rest));
}

INSTANTIATE_TEST_SUITE_P(
    ScriptFormat, ScriptLineKind,
    ::testing::Values(LineCase{u"", TScriptLineKind::slkEmpty, u""},
                      LineCase{u" \t\x01 ", TScriptLineKind::slkEmpty, u""},
                      LineCase{u"  // note", TScriptLineKind::slkComment, u""},
                      LineCase{u"# x", TScriptLineKind::slkComment, u""},
                      LineCase{u"*", TScriptLineKind::slkComment, u""},
                      LineCase{u"  IF PLATFORM = x64", TScriptLineKind::slkIf, u"PLATFORM = x64"},
                      LineCase{u"if not fileexists .\\bin\\app.exe", TScriptLineKind::slkIf,
                               u"not fileexists .\\bin\\app.exe"},
                      LineCase{u"ElseIf LANGUAGE = ENG", TScriptLineKind::slkElseIf, u"LANGUAGE = ENG"},
                      LineCase{u"\tELSE\t", TScriptLineKind::slkElse, u""},
                      LineCase{u"endif", TScriptLineKind::slkEndIf, u""},
                      LineCase{u"AND ISSERVER", TScriptLineKind::slkAnd, u"ISSERVER"},
                      LineCase{u"or  ISNOTEBOOK", TScriptLineKind::slkOr, u"ISNOTEBOOK"},
                      LineCase{u"[ COPY ]", TScriptLineKind::slkBracket, u"COPY"},
                      LineCase{u"[]", TScriptLineKind::slkBracket, u""},
                      // A keyword needs its blank; a bare "IF" or "IFX" is no IF line.
                      LineCase{u"IF", TScriptLineKind::slkOther, u""},
                      LineCase{u"IFEXISTS x", TScriptLineKind::slkOther, u""},
                      LineCase{u"ELSE IF x", TScriptLineKind::slkOther, u""},
                      LineCase{u"[COPY", TScriptLineKind::slkOther, u""},
                      // Only ASCII letters fold: a dotless i is not an "I".
                      LineCase{u"\u0131F ISSERVER", TScriptLineKind::slkOther, u""}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return "Line" + std::to_string(info.index); });

TEST(ScriptFormat, KeywordsFoldOnlyAsciiLetters)
{
    EXPECT_TRUE(SameKeyword(u"ElseIf", u"ELSEIF"));
    EXPECT_FALSE(SameKeyword(u"\u017FOS", u"SOS")); // long s folds to "s" under Unicode rules, not here
    EXPECT_FALSE(SameKeyword(u"\u00e4", u"\u00c4"));
    EXPECT_TRUE(StartsWithKeyword(u"if x", u"IF "));
    EXPECT_FALSE(StartsWithKeyword(u"I", u"IF "));
}

TEST(ScriptFormat, ParameterLinesSplitAtTheFirstEqualSign)
{
    QString key, value;
    ASSERT_TRUE(SplitParameterLine(u"SrcHash = ab==", key, value));
    EXPECT_EQ(key, u"SrcHash");
    EXPECT_EQ(value, u"ab==");
    ASSERT_TRUE(SplitParameterLine(u"Name=", key, value));
    EXPECT_EQ(key, u"Name");
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(SplitParameterLine(u"=value", key, value));
    EXPECT_FALSE(SplitParameterLine(u" =value", key, value)); // the key must hold a character
    EXPECT_FALSE(SplitParameterLine(u"no equal sign", key, value));
}

TEST(ScriptFormat, ConditionKeywordsAndOperators)
{
    ASSERT_EQ(ConditionKeywords().size(), 13u);
    const TScriptConditionSyntax *s = FindConditionKeyword(u"fileVersion");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Kind, TScriptConditionKind::sckFileVersion);
    EXPECT_EQ(s->Operands, TScriptOperands::sopPathOperatorValue);
    EXPECT_TRUE(FindConditionKeyword(u"LANGUAGE")->EqualityOnly);
    EXPECT_FALSE(FindConditionKeyword(u"OSVERSION")->EqualityOnly);
    EXPECT_EQ(FindConditionKeyword(u"NOT"), nullptr);
    EXPECT_EQ(ConditionSyntax(TScriptConditionKind::sckIsWorkstation).Keyword,
              QLatin1String("ISWORKSTATION"));

    for (const char16_t *op : {u"=", u"==", u"<", u"<=", u"<>", u">", u">=", u"!="})
        EXPECT_TRUE(IsScriptOperator(op));
    EXPECT_FALSE(IsScriptOperator(u"=<"));
    EXPECT_EQ(CanonicalOperator(u"=="), u"=");
    EXPECT_EQ(CanonicalOperator(u"!="), u"<>");
    EXPECT_EQ(CanonicalOperator(u">="), u">=");
    EXPECT_TRUE(CanonicalOperator(u"=>").isEmpty());
    EXPECT_TRUE(IsEqualityOperator(u"!="));
    EXPECT_FALSE(IsEqualityOperator(u"<"));

    EXPECT_EQ(PlatformBits(u"X64"), 64);
    EXPECT_EQ(PlatformBits(u"64Bit"), 64);
    EXPECT_EQ(PlatformBits(u"x86"), 32);
    EXPECT_EQ(PlatformBits(u"x65"), 0);
}

TEST(ScriptFormat, QuotedOperandsDoubleInnerQuotes)
{
    EXPECT_EQ(QuoteOperand(u".\\bin\\app.exe"), u"\".\\bin\\app.exe\"");
    EXPECT_EQ(QuoteOperand(u"a\"b"), u"\"a\"\"b\"");
    EXPECT_TRUE(IsUnquotedPathChar(u'a'));
    EXPECT_FALSE(IsUnquotedPathChar(u'*'));
    EXPECT_FALSE(IsUnquotedPathChar(u' '));
    EXPECT_TRUE(IsUnquotedValueChar(u'*'));
}

TEST(ScriptFormat, DottedFoldersHaveNoTrailingBackslash)
{
    EXPECT_EQ(DottedFolder(u""), u".\\");
    EXPECT_EQ(DottedFolder(u"\\"), u".\\");
    EXPECT_EQ(DottedFolder(u"logs"), u".\\logs");
    EXPECT_EQ(DottedFolder(u"logs\\"), u".\\logs");
    EXPECT_EQ(DottedFolder(u"\\bin\\lang\\"), u".\\bin\\lang");
    EXPECT_EQ(DottedFolder(u".\\bin\\"), u".\\bin");
    EXPECT_EQ(ParentDottedFolder(u".\\bin\\lang"), u".\\bin");
    EXPECT_EQ(ParentDottedFolder(u".\\bin"), u".");
    EXPECT_EQ(ParentDottedFolder(u"."), u"");
}

TEST(ScriptFormat, PayloadPathsStayInsideTheUpdateFolder)
{
    EXPECT_EQ(PayloadPath(u"bin\\", u"app.exe.zip"), u"bin\\app.exe.zip");
    EXPECT_EQ(PayloadPath(u"bin\\lang", u"en.txt"), u"bin\\lang\\en.txt");
    EXPECT_EQ(PayloadPath(u"", u"a.txt"), u"a.txt");
    EXPECT_EQ(PayloadPath(u".\\x\\", u"a.txt"), u"x\\a.txt");

    QString error;
    EXPECT_TRUE(CheckPayloadPath(u"bin\\lang\\en.txt", error)) << error.toStdString();
    EXPECT_TRUE(CheckPayloadPath(u"readme_1.txt", error));
    for (const char16_t *bad :
         {u"", u"\\a.txt", u"/a.txt", u"C:\\a.txt", u"\\\\srv\\share\\a", u"..\\a.txt", u"a\\..\\b",
          u"a\\.\\b", u"a\\\\b", u"a\\", u"a/b", u"a\tb", u"a?b", u"a|b"}) {
        EXPECT_FALSE(CheckPayloadPath(bad, error)) << QString::fromUtf16(bad).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ScriptFormat, DescriptorHeadHasInfoAndEscapedDescription)
{
    TDescriptorInfo info;
    info.UpdateID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    info.Name = QStringLiteral("Demo");
    info.TemplateID = QStringLiteral("T1");
    info.TemplateFile = QStringLiteral("C:\\t\\demo.stf");
    info.SourceFolder = QStringLiteral("C:\\src");
    info.TimeStamp = QStringLiteral("2026.12.17/19:40:00:000");
    const QString head = WriteDescriptorHead(
        info, {QStringLiteral("a b"), QString(), QStringLiteral("[end]"), QStringLiteral("[END] x")});
    EXPECT_EQ(head, QStringLiteral("QX update descriptor ver #1.00\r\n"
                                   "[INFO]\r\n"
                                   "UpdateID=0123456789ABCDEF0123456789ABCDEF\r\n"
                                   "Name=Demo\r\n"
                                   "TemplateID=T1\r\n"
                                   "TemplateFile=C:\\t\\demo.stf\r\n"
                                   "SourceFolder=C:\\src\r\n"
                                   "TimeStamp=2026.12.17/19:40:00:000\r\n"
                                   "[END]\r\n"
                                   "\r\n"
                                   "[DESCRIPTION]\r\n"
                                   "a b\r\n"
                                   "\r\n"
                                   "[.END]\r\n"
                                   "[END] x\r\n"
                                   "[END]\r\n"
                                   "\r\n"));
    // Without description lines there is no [DESCRIPTION] block.
    EXPECT_FALSE(WriteDescriptorHead(info, {}).contains(QStringLiteral("[DESCRIPTION]")));
}

TEST(ScriptFormat, CommandBlocksKeepTheirParameterOrder)
{
    TCopyBlock copy;
    copy.IsArchive = true;
    copy.Source = QStringLiteral("bin\\app.exe.zip");
    copy.SrcSize = 123;
    copy.SrcHash = QStringLiteral("h1");
    copy.Dst = QStringLiteral(".\\bin\\app.exe");
    copy.DstSize = 100000;
    copy.DstHash = QStringLiteral("h2");
    EXPECT_EQ(WriteCopyBlock(u"    ", copy), QStringLiteral("    [COPY]\r\n"
                                                            "    SrcArch=bin\\app.exe.zip\r\n"
                                                            "    SrcSize=123\r\n"
                                                            "    SrcHash=h1\r\n"
                                                            "    Dst=.\\bin\\app.exe\r\n"
                                                            "    DstSize=100000\r\n"
                                                            "    DstHash=h2\r\n"
                                                            "    [END]\r\n"));
    copy.IsArchive = false;
    EXPECT_TRUE(
        WriteCopyBlock(u"", copy).startsWith(QStringLiteral("[COPY]\r\nSrcFile=bin\\app.exe.zip\r\n")));
    EXPECT_EQ(WriteCreateDirBlock(u"  ", u".\\logs"),
              QStringLiteral("  [CREATEDIR]\r\n  Name=.\\logs\r\n  [END]\r\n"));
    EXPECT_EQ(WriteComment(u"  ", u"Note: x"), QStringLiteral("  // Note: x\r\n"));
}

} // namespace
