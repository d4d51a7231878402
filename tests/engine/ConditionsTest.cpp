/*
 * Checks script conditions in every form they take: the encoded text, the validity check, the text
 * shown to people and the expression put into an update script, and after that the list that owns
 * them. Text cases go through Decode into an object and are compared by encoding that object
 * again, so encoder and decoder check each other. Table driven tests keep the expected message
 * next to the input, and an empty message stands for success. Conditions that take a version from
 * a file run against a temporary source folder built by ConditionVersionFromSource. The last tests
 * follow pointers through TConditions to see who owns a condition after each call.
 */
#include "script/Conditions.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// For inputs that may be refused: the message goes back to the caller and nothing is recorded as a
// test failure here.
std::unique_ptr<TCondition> Decode(const QString &Text, QString &Error)
{
    return TCondition::InitFromString(Text, Error);
}

// For inputs that must decode. A refusal is recorded with the text and its message, but the null
// pointer is still returned, so callers assert on the result before they dereference it.
std::unique_ptr<TCondition> Decode(const QString &Text)
{
    QString error;
    auto condition = TCondition::InitFromString(Text, error);
    // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(condition) << Text.toStdString() << ": " << error.toStdString();
    return condition;
}

// One condition of every kind, valid, with values that need escaping where a kind has text values.
std::vector<std::unique_ptr<TCondition>> OneOfEachKind()
{
    // The order has to follow ConditionClasses, since the round trip test compares entry i here
    // with entry i of the registry. A new kind goes in at its registry position.
    std::vector<std::unique_ptr<TCondition>> all;
    all.push_back(std::make_unique<TConditionOSPlatform>(false, "<>", "x64"));
    all.push_back(std::make_unique<TConditionAppVer>(true, ">=", "1.2.3.4"));
    // The file name holds ";" and "#", the field separator and the escape mark of the encoded
    // form. Written unescaped, the name would be cut at "a" when read back.
    all.push_back(std::make_unique<TConditionFileVer>(false, ".\\bin\\a;b#c.dll", "<", "5.6.7.8"));
    // The operand is a file name and not a number, the second form a version condition takes.
    all.push_back(std::make_unique<TConditionProductVer>(true, ".\\bin\\app.exe", "<>", "app.exe"));
    all.push_back(std::make_unique<TConditionFileExists>(true, ".\\bin\\a<b>|c.dll"));
    all.push_back(std::make_unique<TConditionDirExists>(false, ".\\data\\"));
    all.push_back(std::make_unique<TConditionFileDirExists>(true, ".\\x, y"));
    all.push_back(std::make_unique<TConditionOS>(false, ">=", "Windows 10"));
    all.push_back(std::make_unique<TConditionOSVer>(true, "<", "6.1"));
    all.push_back(std::make_unique<TConditionLanguage>(false, "=", "ENG"));
    all.push_back(std::make_unique<TConditionIsServer>(true));
    all.push_back(std::make_unique<TConditionIsNotebook>(false));
    all.push_back(std::make_unique<TConditionIsWorkstation>(true));
    return all;
}

} // namespace

// Encodes each kind, decodes the text and compares the two objects by class, negation, encoded
// text and display text. The encoded text stands in for a field by field comparison, as the base
// class has no common access to the fields of each kind.
TEST(Conditions, EveryKindSurvivesEncodeAndDecode)
{
    const auto all = OneOfEachKind();
    // An assertion, because the loop indexes ConditionClasses by the position in this vector and
    // must not start when the sizes differ.
    ASSERT_EQ(all.size(), std::size(ConditionClasses));
    for (size_t i = 0; i < all.size(); ++i) {
        const TCondition &original = *all[i];
        // The registry holds the kinds in this order.
        EXPECT_EQ(original.GetName(), ConditionClasses[i].Key());
        QString error;
        // Validity is settled first: decoding refuses a condition that is not valid, so a bad
        // sample would otherwise look like an encoding error.
        ASSERT_TRUE(original.IsValid(error)) << error.toStdString();
        const QString text = original.EncodeToString();
        auto decoded = Decode(text);
        ASSERT_TRUE(decoded);
        // On a reference to a polymorphic class typeid gives the class of the object itself, so
        // the comparison shows that the decoder built the same kind and not just some TCondition.
        const TCondition &decodedRef = *decoded;
        EXPECT_EQ(typeid(decodedRef), typeid(original)) << text.toStdString();
        EXPECT_EQ(decoded->Neg(), original.Neg());
        EXPECT_EQ(decoded->EncodeToString(), text);
        EXPECT_EQ(decoded->GetDisplayText(), original.GetDisplayText());
    }
}

TEST(Conditions, EncodingMatchesTheTemplateFileForm)
{
    // A negated condition carries "Neg;T;" directly after its name, ahead of its own fields.
    EXPECT_EQ(TConditionFileExists(true, ".\\bin\\a.dll").EncodeToString(),
              QStringLiteral("FileExists;Neg;T;FileName;.\\bin\\a.dll;"));
    // Neg is false here and is left out. In the operator ">=" the ">" becomes "#3E", the escape
    // mark and the hexadecimal character code, while "=" stays as it is, which gives "#3E=".
    EXPECT_EQ(TConditionFileVer(false, ".\\a.exe", ">=", "1.0.0.0").EncodeToString(),
              QStringLiteral("FileVersion;FileName;.\\a.exe;Op;#3E=;FileVer;1.0.0.0;"));
    EXPECT_EQ(TConditionIsServer(false).EncodeToString(), QStringLiteral("IsServer;"));
    // Empty fields are left out.
    EXPECT_EQ(TConditionOS(false, "=", "").EncodeToString(), QStringLiteral("OperatingSystem;Op;=;"));
    // The helper does write a false value as "F", so leaving out a false Neg is decided in
    // EncodeToString and not here.
    EXPECT_EQ(TCondition::EncodeBoolProperty("Neg", false), QStringLiteral("Neg;F;"));
}

struct TDecodeCase
{
    const char *Text;
    const char *Error; // empty: decodes
};

class ConditionDecoding : public ::testing::TestWithParam<TDecodeCase>
{
};

// A condition comes back exactly when the message is empty. A null result without a reason, or a
// result together with a message, fails the second check.
TEST_P(ConditionDecoding, GivesConditionOrMessage)
{
    QString error;
    auto condition = Decode(QString::fromUtf8(GetParam().Text), error);
    EXPECT_EQ(error, QString::fromUtf8(GetParam().Error));
    EXPECT_EQ(bool(condition), error.isEmpty());
}

// The accepted form is the class name followed by pairs of property name and value, each part
// ended by ";". So "FileExists;FileName;.\a.txt" fails for its missing last ";", "IsServer;Neg;"
// for a name without a value, and a single blank after the last ";" counts as an unfinished part.
// Class and property names ignore letter case and surrounding blanks. A property must belong to
// the class: Op is known to AppVersion but not to IsServer. Text that parses is still checked for
// validity, which adds the "Condition not valid : " prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionDecoding,
    ::testing::Values(TDecodeCase{"FileExists;FileName;.\\a.txt;", ""},
                      TDecodeCase{"FileExists;FileName;C:\\Windows\\x.dll;", ""},
                      TDecodeCase{"FileExists;FileName;.\\a.txt", "Invalid format"},
                      TDecodeCase{"FileExists;FileName;;", "Condition not valid : FileName not specified"},
                      TDecodeCase{"FileExists", "Invalid format"}, TDecodeCase{"", "Empty input"},
                      TDecodeCase{"Foo;", "Condition class not found"},
                      TDecodeCase{"OSPlatform;Op;=;Platform;x64;Bits;64;", "Unknown property \"Bits\""},
                      TDecodeCase{"osplatform;op;=;PLATFORM;X64;", ""},
                      TDecodeCase{"  IsServer;  Neg ; t ;", ""},
                      TDecodeCase{"FileExists;FileName;.\\a.txt; ", "Invalid format"},
                      TDecodeCase{"IsServer;Neg;", "Invalid format"},
                      TDecodeCase{"AppVersion;Op;>;AppVer;1.2.3;",
                                  "Condition not valid : Invalid application version \"1.2.3\""},
                      TDecodeCase{"IsServer;Op;=;", "Unknown property \"Op\""}));

// The table above shows only that such texts decode; here the stored values are read back.
TEST(Conditions, DecodedValuesLoseSurroundingBlanksAndKeepTheirCase)
{
    auto condition = Decode(QStringLiteral(" FileExists ; FileName ;  .\\A.txt  ;"));
    ASSERT_TRUE(condition);
    // The cast is unchecked and relies on the class name in the text having selected
    // TConditionFileExists. Blanks around the value are gone, while the capital A is kept.
    EXPECT_EQ(static_cast<TConditionFileExists &>(*condition).FileName(), QStringLiteral(".\\A.txt"));

    auto platform = Decode(QStringLiteral("osplatform;op;=;PLATFORM;X64;"));
    ASSERT_TRUE(platform);
    // Only names are matched without regard to case. The value stays "X64" as written, and the
    // validity check accepts it in that form.
    EXPECT_EQ(static_cast<TConditionOSPlatform &>(*platform).OSPlatform(), QStringLiteral("X64"));

    auto server = Decode(QStringLiteral("  IsServer;  Neg ; t ;"));
    ASSERT_TRUE(server);
    // A lower case "t" between blanks reads as true, although the encoder writes "T".
    EXPECT_TRUE(server->Neg());
}

// With false as the last argument InitFromStringEx returns the object although it is not valid, so
// that stored text with a bad value can still be shown or edited. InitFromString gives null for
// such text.
TEST(Conditions, InvalidConditionIsKeptOnRequest)
{
    QString error;
    auto condition =
        TCondition::InitFromStringEx(QStringLiteral("OSVersion;Op;>;OSVer;6.1.7600.0;"), error, false);
    ASSERT_TRUE(condition);
    // The message is set even though a condition came back, so a caller of this form has to look
    // at the message and not only at the pointer.
    EXPECT_EQ(error, QStringLiteral("Condition not valid : Invalid OS version \"6.1.7600.0\""));
    EXPECT_EQ(condition->EncodeToString(), QStringLiteral("OSVersion;Op;#3E;OSVer;6.1.7600.0;"));
}

// Holds the condition by shared_ptr because GoogleTest copies parameter values, which a unique_ptr
// member would not allow.
struct TValidityCase
{
    std::shared_ptr<TCondition> Condition;
    const char *Error; // empty: valid
};

// GoogleTest finds this by argument type and prints the encoded condition in place of the raw
// bytes of the struct. It dereferences Condition, so each table row needs one.
void PrintTo(const TValidityCase &Case, std::ostream *Out)
{
    *Out << Case.Condition->EncodeToString().toStdString();
}

class ConditionValidity : public ::testing::TestWithParam<TValidityCase>
{
};

TEST_P(ConditionValidity, GivesTheFirstReason)
{
    // The old text has to be gone after a successful check: were IsValid to leave the message
    // alone on success, "preset" would still be there and the comparison with the empty text would
    // fail.
    QString error = QStringLiteral("preset");
    const bool valid = GetParam().Condition->IsValid(error);
    EXPECT_EQ(error, QString::fromUtf8(GetParam().Error));
    EXPECT_EQ(valid, error.isEmpty());
}

template <class T, class... A>
std::shared_ptr<TCondition> C(A... Args)
{
    return std::make_shared<T>(QString::fromUtf8(Args)...);
}

// Builds a condition with its negation flag first. The pack expansion wraps each remaining
// argument in QString::fromUtf8, so these must be C strings in the order of the constructor's text
// parameters.
template <class T, class... A>
std::shared_ptr<TCondition> CN(bool Neg, A... Args)
{
    return std::make_shared<T>(Neg, QString::fromUtf8(Args)...);
}

// Operators depend on the kind: platform and language refuse ">" and "<", which the version kinds
// take. An application version needs four parts, with blanks around them ignored. A file version
// operand may also be a file name: against target app.exe, " Setup.EXE " passes for its extension
// and "other\APP.ocx" for its base name app, both ignoring case, while "1.2.3" is neither a full
// version nor such a name. An OS version may be as short as "10", but four parts are refused.
// Language codes are not trimmed, so " EN" is unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionValidity,
    ::testing::Values(
        TValidityCase{CN<TConditionOSPlatform>(false, "=", "X32"), ""},
        TValidityCase{CN<TConditionOSPlatform>(false, ">", "x64"), "Invalid Operator \">\""},
        TValidityCase{CN<TConditionOSPlatform>(false, "=", "x86"), "Invalid OSPlatform \"x86\""},
        TValidityCase{CN<TConditionAppVer>(false, "==", "1.2.3.4"), "Invalid Operator \"==\""},
        TValidityCase{CN<TConditionAppVer>(false, "<=", " 1 . 2 .3.4 "), ""},
        TValidityCase{CN<TConditionAppVer>(false, "<=", "1.2.3.4.5"),
                      "Invalid application version \"1.2.3.4.5\""},
        TValidityCase{CN<TConditionAppVer>(false, "<=", "1,2,3,4"),
                      "Invalid application version \"1,2,3,4\""},
        TValidityCase{CN<TConditionFileVer>(false, "", ">", "1.2.3.4"), "FileName not specified"},
        TValidityCase{CN<TConditionFileVer>(false, ".\\a.exe", "", "1.2.3.4"), "Invalid Operator \"\""},
        TValidityCase{CN<TConditionFileVer>(false, ".\\bin\\app.exe", ">", " Setup.EXE "), ""},
        TValidityCase{CN<TConditionFileVer>(false, ".\\bin\\app.exe", ">", "other\\APP.ocx"), ""},
        TValidityCase{CN<TConditionFileVer>(false, ".\\bin\\app.exe", ">", "10000.0.0.1"), ""},
        TValidityCase{CN<TConditionFileVer>(false, ".\\bin\\app.exe", ">", "1.2.3"),
                      "File Version not specified or invalid, must be in format N.N.N.N, or file name with "
                      "extension .exe or .dll, or same file name (app) must be specified"},
        TValidityCase{
            CN<TConditionProductVer>(false, ".\\lib.dll", ">", ""),
            "Product Version not specified or invalid, must be in format N.N.N.N, or file name with "
            "extension .exe or .dll, or same file name (lib) must be specified"},
        // Target-system names only travel to the client: a drive or any other form passes; the version
        // source file is opened here and stays inside the source folder.
        TValidityCase{CN<TConditionFileVer>(false, "..\\app.exe", ">", "1.2.3.4"), ""},
        TValidityCase{CN<TConditionFileVer>(false, "C:\\Windows\\app.exe", ">", "app.exe"), ""},
        TValidityCase{CN<TConditionProductVer>(false, "C:\\Windows\\x.dll", "=", "1.0.0.0"), ""},
        TValidityCase{CN<TConditionFileVer>(false, ".\\app.exe", ">", "..\\..\\etc\\app.exe"),
                      "FileVer can't contain . or .. folder"},
        TValidityCase{CN<TConditionProductVer>(false, ".\\app.exe", ">", "C:\\app.exe"),
                      "ProductVer can't start with drive"},
        TValidityCase{CN<TConditionFileExists>(false, ""), "FileName not specified"},
        TValidityCase{CN<TConditionFileExists>(false, "\\\\server\\share\\a.dll"), ""},
        TValidityCase{CN<TConditionFileExists>(false, "C:\\Windows\\x.dll"), ""},
        TValidityCase{CN<TConditionFileExists>(true, "C:\\Windows\\x\r\n.dll"),
                      "FileName contains a control character"},
        TValidityCase{CN<TConditionFileExists>(false, ".\\a\nb.dll"),
                      "FileName contains a control character"},
        TValidityCase{CN<TConditionFileExists>(false, "\\bin\\a.dll"), ""},
        TValidityCase{CN<TConditionDirExists>(true, ""), "Directory Name not specified"},
        TValidityCase{CN<TConditionDirExists>(true, ".\\a\\..\\b\\"), ""},
        TValidityCase{CN<TConditionDirExists>(false, "D:\\Data"), ""},
        TValidityCase{CN<TConditionFileDirExists>(false, "C:\\ProgramData\\x"), ""},
        TValidityCase{CN<TConditionFileDirExists>(false, "C:\\x\ty"),
                      "FileDirName contains a control character"},
        TValidityCase{CN<TConditionFileDirExists>(true, ""), "File or Directory Name not specified"},
        TValidityCase{CN<TConditionOS>(false, "<>", "Windows NT 3.1"), ""},
        TValidityCase{CN<TConditionOS>(false, "<>", "Win_NT31"), ""},
        TValidityCase{CN<TConditionOS>(false, "=", "Windows NT 4.0"),
                      "Invalid Operating System \"Windows NT 4.0\""},
        TValidityCase{CN<TConditionOS>(false, "=", "windows-10"), "Invalid Operating System \"windows-10\""},
        TValidityCase{CN<TConditionOS>(false, "=", "Unknown"), "Invalid Operating System \"Unknown\""},
        TValidityCase{CN<TConditionOS>(false, "=", "Windows\t10"), "OS contains a control character"},
        TValidityCase{CN<TConditionOSVer>(false, ">=", "6.1"), ""},
        TValidityCase{CN<TConditionOSVer>(false, ">=", "10"), ""},
        TValidityCase{CN<TConditionOSVer>(false, ">=", "6.1.7600.0"), "Invalid OS version \"6.1.7600.0\""},
        TValidityCase{CN<TConditionLanguage>(false, "=", "Cz"), ""},
        TValidityCase{CN<TConditionLanguage>(false, "<", "Cz"), "Invalid Operator \"<\""},
        TValidityCase{CN<TConditionLanguage>(false, "=", "English"), "Unknown Language \"English\""},
        TValidityCase{CN<TConditionLanguage>(false, "=", " EN"), "Unknown Language \" EN\""},
        TValidityCase{std::make_shared<TConditionIsNotebook>(true), ""}));

// Pairs the two texts made from one condition: the sentence for people and the expression for the
// update script.
struct TTextCase
{
    std::shared_ptr<TCondition> Condition;
    const char *Display;
    const char *Expression;
};

void PrintTo(const TTextCase &Case, std::ostream *Out)
{
    *Out << Case.Condition->EncodeToString().toStdString();
}

class ConditionTexts : public ::testing::TestWithParam<TTextCase>
{
};

// Neither text needs a source folder here, because each version operand in the table is a number.
// A null first argument and an empty TSrcDirInfo are therefore enough for sgerOK.
TEST_P(ConditionTexts, DisplayAndExpression)
{
    const TCondition &condition = *GetParam().Condition;
    EXPECT_EQ(condition.GetDisplayText(), QString::fromUtf8(GetParam().Display));
    QString expression, error;
    EXPECT_EQ(condition.GetUpdateScriptExpression(nullptr, TSrcDirInfo(), expression, error), sgerOK)
        << error.toStdString();
    EXPECT_EQ(expression, QString::fromUtf8(GetParam().Expression));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionTexts,
    ::testing::Values(
        TTextCase{CN<TConditionOSPlatform>(true, "=", "x64"), "NOT OS Platform = x64", "NOT PLATFORM = x64"},
        // Version operands are written in the canonical form the script checker reads.
        TTextCase{CN<TConditionAppVer>(false, ">=", " 1 . 2 .3.04 "), "Application version >=  1 . 2 .3.04 ",
                  "APPVERSION >= 1.2.3.4"},
        TTextCase{CN<TConditionFileVer>(true, ".\\bin\\a\"b.dll", "<", "1.2.3.4"),
                  "NOT Target file \".\\bin\\a\"b.dll\" version < 1.2.3.4",
                  "NOT FILEVERSION \".\\bin\\a\"\"b.dll\" < 1.2.3.4"},
        TTextCase{CN<TConditionProductVer>(false, ".\\app.exe", "=", "2.0.0.0 "),
                  "Target product \".\\app.exe\" version = 2.0.0.0 ",
                  "PRODUCTVERSION \".\\app.exe\" = 2.0.0.0"},
        TTextCase{CN<TConditionFileExists>(true, ".\\a.txt"), "Target file \".\\a.txt\" NOT exists",
                  "NOT FILEEXISTS \".\\a.txt\""},
        TTextCase{CN<TConditionFileExists>(false, ".\\a.txt"), "Target file \".\\a.txt\" EXISTS",
                  "FILEEXISTS \".\\a.txt\""},
        TTextCase{CN<TConditionDirExists>(false, ".\\d\\"), "Target directory \".\\d\\\" EXISTS",
                  "DIREXISTS \".\\d\\\""},
        TTextCase{CN<TConditionFileDirExists>(true, ".\\x"), "Target file or directory \".\\x\" NOT exists",
                  "NOT FILEDIREXISTS \".\\x\""},
        TTextCase{CN<TConditionOS>(true, ">=", "Windows 10"), "NOT Operating System >= Windows 10",
                  "NOT OPERATINGSYSTEM >= \"Windows 10\""},
        TTextCase{CN<TConditionOS>(false, "<", " Windows   Server 2012 R2 "),
                  "Operating System <  Windows   Server 2012 R2 ",
                  "OPERATINGSYSTEM < \"Windows Server 2012 R2\""},
        TTextCase{CN<TConditionOSVer>(false, "<>", " 6 . 1"), "OS version <>  6 . 1", "OSVERSION <> 6.1"},
        TTextCase{CN<TConditionLanguage>(true, "<>", "sky"), "NOT Inst. Language <> sky",
                  "NOT LANGUAGE <> sky"},
        TTextCase{std::make_shared<TConditionIsServer>(true), "Computer is NOT server", "NOT ISSERVER"},
        TTextCase{std::make_shared<TConditionIsServer>(false), "Computer is server", "ISSERVER"},
        TTextCase{std::make_shared<TConditionIsNotebook>(true), "Computer is NOT notebook", "NOT ISNOTEBOOK"},
        TTextCase{std::make_shared<TConditionIsWorkstation>(false), "Computer is workstation",
                  "ISWORKSTATION"}));

TEST(Conditions, InvalidConditionGivesNoExpression)
{
    // The starting text shows that a failed call empties the expression, so no caller can go on
    // with the one from an earlier condition.
    QString expression = QStringLiteral("old"), error;
    // Two parts are too few for an application version. The call checks validity by itself, and
    // its message is the plain one of IsValid without the prefix that decoding adds.
    EXPECT_EQ(TConditionAppVer(false, ">", "1.2").GetUpdateScriptExpression(nullptr, {}, expression, error),
              sgerError);
    EXPECT_EQ(error, QStringLiteral("Invalid application version \"1.2\""));
    EXPECT_TRUE(expression.isEmpty());
}

// Gives each test a temporary source folder with Bin/App.exe, which has version information, and
// Bin/plain.exe, which has none. Src points to that folder, and Eval runs a condition against it.
class ConditionVersionFromSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("Bin")));
        // A DLL sample is stored under an .exe name. The version comes from the content of the
        // file, and the name only has to match the operands used in the tests.
        ASSERT_TRUE(QFile::copy(testsupport::DataFile(QStringLiteral("version/pe32.dll")),
                                Dir.filePath(QStringLiteral("Bin/App.exe"))));
        QFile text(Dir.filePath(QStringLiteral("Bin/plain.exe")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        // Begins with the two letters of an executable but has nothing usable behind them, so the
        // file is found and opened and only the version is missing.
        text.write("MZ not really");
        Src.Name = Dir.path();
    }

    // Both outputs are emptied first, so a test that evaluates several conditions in a row reads
    // only what the last call wrote.
    TConditionGetExpressionResult Eval(const TCondition &Condition)
    {
        Expression.clear();
        Error.clear();
        return Condition.GetUpdateScriptExpression(nullptr, Src, Expression, Error);
    }

    // The folder is deleted together with this member, so it must live as long as Src, which holds
    // only the path as text.
    QTemporaryDir Dir;
    TSrcDirInfo Src;
    QString Expression, Error;
};

TEST_F(ConditionVersionFromSource, PresentFileGivesItsBinaryVersion)
{
    // Names are matched ignoring letter case, as on Windows.
    ASSERT_EQ(Eval(TConditionFileVer(false, ".\\bin\\app.exe", "<", ".\\bin\\app.exe")), sgerOK)
        << Error.toStdString();
    EXPECT_EQ(Expression, QStringLiteral("FILEVERSION \".\\bin\\app.exe\" < 2.4.10.7"));
    ASSERT_EQ(Eval(TConditionProductVer(true, ".\\bin\\app.exe", ">=", "\\BIN\\APP.EXE")), sgerOK);
    EXPECT_EQ(Expression, QStringLiteral("NOT PRODUCTVERSION \".\\bin\\app.exe\" >= 2.4.0.0"));
}

// The lookup drops ".\", then exchanges the prefix ignoring case: "program\bin\App.exe" becomes
// "Bin\App.exe". No Program folder exists here, so the file can be found only through the rewrite.
TEST_F(ConditionVersionFromSource, RewrittenPrefixIsLookedUp)
{
    Src.SubstRelativePathWhat = QStringLiteral("Program\\Bin\\");
    Src.SubstRelativePathWith = QStringLiteral("Bin\\");
    ASSERT_EQ(Eval(TConditionFileVer(false, ".\\app.exe", ">", ".\\program\\bin\\App.exe")), sgerOK)
        << Error.toStdString();
    EXPECT_EQ(Expression, QStringLiteral("FILEVERSION \".\\app.exe\" > 2.4.10.7"));
}

TEST_F(ConditionVersionFromSource, MissingFileCannotBeEvaluated)
{
    // The file exists only in Bin, and subfolders are not searched. A missing file gives
    // sgerCantEval and not sgerError, so callers can tell a source folder that lacks the file from
    // a faulty condition.
    EXPECT_EQ(Eval(TConditionFileVer(false, ".\\app.exe", ">", "app.exe")), sgerCantEval);
    EXPECT_EQ(Error, QStringLiteral("File \"") + Src.Name +
                         QStringLiteral("\\app.exe\" not found (should contain "
                                        "file version)"));
    EXPECT_TRUE(Expression.isEmpty());
    EXPECT_EQ(Eval(TConditionProductVer(false, ".\\app.exe", ">", "app.exe")), sgerCantEval);
    EXPECT_TRUE(Error.endsWith(QStringLiteral("(should contain product version)")));
}

TEST_F(ConditionVersionFromSource, FileWithoutVersionIsAnError)
{
    // Here the file is present, so the result is sgerError: the operand can never give a version
    // as long as the file stays as it is.
    EXPECT_EQ(Eval(TConditionFileVer(false, ".\\plain.exe", ">", "Bin\\plain.exe")), sgerError);
    EXPECT_EQ(Error, QStringLiteral("File \"") + Src.Name +
                         QStringLiteral("\\Bin\\plain.exe\" has no version information"));
}

TEST_F(ConditionVersionFromSource, SourceFolderIsRequired)
{
    // An empty folder name is refused before any file is looked for, with a message of its own.
    Src.Name.clear();
    EXPECT_EQ(Eval(TConditionFileVer(false, ".\\app.exe", ">", "app.exe")), sgerError);
    EXPECT_EQ(Error, QStringLiteral("Source directory not specified"));
}

TEST(ConditionList, CopyTakesBindingAndEveryCondition)
{
    TConditions source;
    source.SetBinding(cbdOR);
    source.Add(std::make_unique<TConditionFileExists>(true, ".\\a.dll"));
    // Four parts are too many for an OS version, so this condition fails IsValid on purpose.
    source.Add(std::make_unique<TConditionOSVer>(false, ">", "1.2.3.4"));
    // A null pointer is refused with -1 and takes no place in the list, which is why the copy
    // below has two entries.
    EXPECT_EQ(source.Add(nullptr), -1);

    TConditions copy;
    // This entry must be gone after Copy, which replaces the content of the list and does not
    // append to it.
    copy.Add(std::make_unique<TConditionIsServer>());
    copy.Copy(&source);
    EXPECT_EQ(copy.Binding(), cbdOR);
    ASSERT_EQ(copy.Count(), 2);
    // Different pointers with equal text: each list owns its own objects, so changing or deleting
    // one leaves the other alone.
    EXPECT_NE(copy[0], source[0]);
    EXPECT_EQ(copy[0]->EncodeToString(), source[0]->EncodeToString());
    // A condition that is not valid is copied as well, so that editing an element does not lose it.
    EXPECT_EQ(copy[1]->EncodeToString(), source[1]->EncodeToString());

    // Copying a list onto itself must keep its entries. Emptying the target before reading the
    // source would lose them all.
    copy.Copy(&copy);
    EXPECT_EQ(copy.Count(), 2);
    // A null source counts as an empty list: the entries go and the binding returns to cbdAND.
    copy.Copy(nullptr);
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Binding(), cbdAND);
}

TEST(ConditionList, DeleteAndSetItemHandBackOwnership)
{
    TConditions list;
    list.Add(std::make_unique<TConditionIsServer>());
    list.Add(std::make_unique<TConditionIsNotebook>());
    list.Insert(0, std::make_unique<TConditionIsWorkstation>());
    // Inserting null does nothing, so the count stays at three.
    list.Insert(0, nullptr);
    ASSERT_EQ(list.Count(), 3);
    // The order before is workstation, server, notebook, and after the exchange notebook, server,
    // workstation. Delete(1) then hands out the server condition, and SetItem puts it at the front
    // in place of notebook, which comes back to the caller as the new owner.
    list.Exchange(0, 2);
    EXPECT_EQ(list[0]->GetName(), QStringLiteral("IsNotebook"));
    auto removed = list.Delete(1);
    EXPECT_EQ(removed->GetName(), QStringLiteral("IsServer"));
    auto old = list.SetItem(0, std::move(removed));
    EXPECT_EQ(old->GetName(), QStringLiteral("IsNotebook"));
    EXPECT_EQ(list[0]->GetName(), QStringLiteral("IsServer"));
    list.SetBinding(cbdOR);
    // Clear resets the binding as well as the entries, so a reused list starts as AND.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Binding(), cbdAND);
}
