#include "script/DescriptorText.h"

#include "CodePage.h"
#include "script/Generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Sets a code page for one test and puts the default back afterwards, also when the test fails.
class CodePageScope
{
public:
    explicit CodePageScope(const QByteArray &name) : FOk(codepage::SetAnsiCodePage(name)) {}
    ~CodePageScope() { codepage::SetAnsiCodePage("WINDOWS-1250"); }
    bool Ok() const { return FOk; }

private:
    bool FOk;
};

struct TextCase
{
    const char *Name;
    const char *CodePage;
    std::vector<const char *> Pieces; // UTF-8
    bool Ansi;                        // kept as single-byte text to the end
};

std::ostream &operator<<(std::ostream &os, const TextCase &c)
{
    return os << c.Name;
}

class DescriptorTextCases : public ::testing::TestWithParam<TextCase>
{
};

// Whatever is appended, the text gives back exactly the UTF-16 text appended, and its single-byte form
// is what converting that whole text gives: the same bytes, or the same refusal.
TEST_P(DescriptorTextCases, GivesBackTheTextAndItsCodePageForm)
{
    const TextCase &c = GetParam();
    CodePageScope codePage(c.CodePage);
    ASSERT_TRUE(codePage.Ok());
    TDescriptorText text;
    TDescriptorText counted(TDescriptorText::dtmCount);
    QString expected;
    for (const char *piece : c.Pieces) {
        const QString s = QString::fromUtf8(piece);
        text.Append(s);
        counted.Append(s);
        expected += s;
        ASSERT_EQ(text.Size(), expected.size());
        ASSERT_EQ(counted.Size(), expected.size());
    }
    EXPECT_EQ(text.IsAnsi(), c.Ansi);
    EXPECT_EQ(text.ToText(), expected);

    QByteArray direct;
    const bool convertible = codepage::TryToAnsi(expected, direct);
    QByteArray bytes("untouched");
    EXPECT_EQ(text.TakeAnsi(bytes), convertible);
    if (convertible) {
        EXPECT_EQ(bytes, direct);
        EXPECT_TRUE(text.IsEmpty());
    } else {
        EXPECT_EQ(bytes, QByteArray("untouched"));
        EXPECT_EQ(text.TakeText(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescriptorTextCases,
    ::testing::Values(
        TextCase{"Ascii", "WINDOWS-1250", {"[COPY]\r\n", "SrcFile=bin\\app.exe\r\n", "", "[END]\r\n"}, true},
        TextCase{"CentralEuropean", "WINDOWS-1250", {"Dst=.\\doc\\", "příručka ő ű ß", ".txt\r\n"}, true},
        TextCase{"NoSingleByteForm", "WINDOWS-1250", {"Dst=.\\", "\xe4\xb8\xad", ".txt\r\n", "more"}, false},
        TextCase{"OutsideTheBasicPlane", "WINDOWS-1250", {"a", "\xf0\x9f\x98\x80", "b"}, false},
        TextCase{"OtherCodePage", "CP1252", {"caf\xc3\xa9 ", "\xc5\xa1"}, true},
        TextCase{"OtherCodePageRefuses", "CP1252", {"caf\xc3\xa9 ", "\xc5\x91"}, false},
        // A code page that writes ASCII letters as other bytes still gets its own bytes.
        TextCase{"Ebcdic", "IBM037", {"ABC abc\r\n", "123"}, true}));

// A zero byte would end the text for every reader: the text stays UTF-16, and its single-byte form is
// still the one a conversion of the whole text gives.
TEST(DescriptorText, ZeroCharacterKeepsTheTextExact)
{
    TDescriptorText text;
    const QString withZero = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    text.Append(withZero);
    EXPECT_FALSE(text.IsAnsi());
    EXPECT_EQ(text.ToText(), withZero);
    QByteArray bytes;
    ASSERT_TRUE(text.TakeAnsi(bytes));
    EXPECT_EQ(bytes, QByteArray("a\0b", 3));
}

// The generator cuts its text back and puts the head in front; both work in either form, also across
// the switch from bytes to UTF-16.
TEST(DescriptorText, TruncateAndPrependInBothForms)
{
    for (const bool wide : {false, true}) {
        TDescriptorText text;
        QString expected;
        const auto append = [&](const QString &s) {
            text.Append(s);
            expected += s;
        };
        append(QStringLiteral("IF PLATFORM = x64\r\n"));
        const qsizetype mark = text.Size();
        append(QString::fromUtf8("  // žluťoučký kůň\r\n"));
        text.Truncate(mark);
        expected.truncate(mark);
        EXPECT_EQ(text.ToText(), expected);
        if (wide)
            append(QString::fromUtf8("  // \xe4\xb8\xad\r\n"));
        append(QStringLiteral("ENDIF\r\n"));
        text.Reserve(text.Size() + 100);
        const QString head = QString::fromUtf8("QX update descriptor ver #1.00\r\nName=Aktualizácia\r\n");
        text.Prepend(head);
        expected.prepend(head);
        EXPECT_EQ(text.IsAnsi(), !wide);
        EXPECT_EQ(text.Size(), expected.size());
        EXPECT_EQ(text.ToText(), expected);
        text.Truncate(text.Size() + 5);
        EXPECT_EQ(text.ToText(), expected);
    }
    // A head without a single-byte form turns the whole text to UTF-16.
    TDescriptorText text;
    text.Append(QStringLiteral("body\r\n"));
    text.Prepend(QString::fromUtf8("Name=\xe4\xb8\xad\r\n"));
    EXPECT_FALSE(text.IsAnsi());
    EXPECT_EQ(text.TakeText(), QString::fromUtf8("Name=\xe4\xb8\xad\r\nbody\r\n"));
    EXPECT_TRUE(text.IsEmpty());
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// The text of a descriptor without its two lines that differ from run to run.
QString WithoutRunLines(QString text)
{
    static const QRegularExpression runLines(QStringLiteral("^(UpdateID|TimeStamp)=.*\r\n"),
                                             QRegularExpression::MultilineOption);
    return text.remove(runLines);
}

// The descriptor in the form it is saved in is exactly the code-page form of the descriptor text, with
// names that the code page writes and with one it cannot.
TEST(DescriptorText, GeneratedDescriptorIsTheCodePageFormOfItsText)
{
    QTemporaryDir src;
    ASSERT_TRUE(src.isValid());
    WriteFile(src.filePath(QString::fromUtf8("doc/příručka.txt")), QByteArray(700, 'a'));
    WriteFile(src.filePath(QStringLiteral("doc/readme.txt")), QByteArray(20, 'b'));
    TScript script;
    script.Name = QString::fromUtf8("Aktualizácia");
    script.Description = QString::fromUtf8("Nové súbory\r\n[END]");
    auto copy = std::make_unique<TCmdCopyFile>(&script);
    copy->SourceFullName = QStringLiteral("doc\\*.*");
    copy->TargetPath = QStringLiteral("doc");
    copy->AutoCreateDirectory = true;
    script.Add(std::move(copy));
    TSrcDirInfo srcDir;
    InitSrcDirInfo(srcDir, src.path());

    for (const bool writable : {true, false}) {
        if (!writable)
            WriteFile(src.filePath(QString::fromUtf8("doc/\xe4\xb8\xad.txt")), QByteArray(30, 'c'));
        QTemporaryDir out1, out2;
        ASSERT_TRUE(out1.isValid() && out2.isValid());
        TDescriptorText text;
        QString error, wide;
        TElement *errorIn = nullptr;
        ASSERT_EQ(CreateUpdateScript(script, QStringLiteral("t.stf"), srcDir, out1.path(), QString(), text,
                                     error, errorIn),
                  sprOK)
            << error.toStdString();
        ASSERT_EQ(CreateUpdateScript(script, QStringLiteral("t.stf"), srcDir, out2.path(), QString(), wide,
                                     error, errorIn, 1),
                  sprOK)
            << error.toStdString();
        EXPECT_EQ(text.IsAnsi(), writable);
        const QString fromBytes = text.ToText();
        EXPECT_EQ(WithoutRunLines(fromBytes), WithoutRunLines(wide));
        EXPECT_TRUE(fromBytes.contains(QString::fromUtf8("Dst=.\\doc\\příručka.txt\r\n")));
        QByteArray bytes, direct;
        EXPECT_EQ(text.TakeAnsi(bytes), writable);
        EXPECT_EQ(codepage::TryToAnsi(fromBytes, direct), writable);
        if (writable) {
            EXPECT_EQ(bytes, direct);
        }
    }
}

} // namespace
