/*
 * Checks the conversion between QString and a single-byte code page in both directions. The code
 * page is shared state: the tests count on WINDOWS-1250 being active, so the one that switches to
 * CP1252 sets it back before it ends. The strict conversion reports failure, while the lenient one
 * substitutes a question mark.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, DefaultIsWindows1250AndCoversCentralEuropeanLetters)
{
    EXPECT_EQ(codepage::AnsiCodePage(), QByteArray("WINDOWS-1250"));
    // Slovak, Czech, Polish, German and Hungarian letters all have a single-byte form.
    const QString text = QString::fromUtf8("ľščťžýáíé ř ą ę ł ń ś ź ż ä ö ü ß ő ű");
    QByteArray bytes;
    ASSERT_TRUE(codepage::TryToAnsi(text, bytes));
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(codepage::FromAnsi(bytes), text);
    // Known positions of windows-1250.
    EXPECT_EQ(codepage::ToAnsi(QString::fromUtf8("š")), QByteArray("\x9a"));
    EXPECT_EQ(codepage::ToAnsi(QString::fromUtf8("ő")), QByteArray("\xf5"));
    EXPECT_EQ(codepage::FromAnsi(QByteArray("\x80")), QString::fromUtf8("€"));
}

TEST(CodePage, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    // Starts at 1 because FromAnsi stops at a zero byte, which would cut the array short.
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    QByteArray back;
    ASSERT_TRUE(codepage::TryToAnsi(codepage::FromAnsi(all), back));
    EXPECT_EQ(back, all);
}

TEST(CodePage, CharactersWithoutASingleByteFormFail)
{
    QByteArray out("kept");
    EXPECT_FALSE(codepage::TryToAnsi(QString::fromUtf8("a\u4e2db"), out));
    // A failed conversion leaves the caller's buffer as it was.
    EXPECT_EQ(out, QByteArray("kept"));
    EXPECT_EQ(codepage::ToAnsi(QString::fromUtf8("a\u4e2db")), QByteArray("a?b"));
    EXPECT_FALSE(codepage::TryToAnsi(QString::fromUtf8("\U0001F600"), out));
}

TEST(CodePage, ReadingStopsAtAZeroByte)
{
    // The explicit length of 7 keeps the embedded zero and "def" in the array.
    EXPECT_EQ(codepage::FromAnsi(QByteArray("abc\0def", 7)), QStringLiteral("abc"));
}

TEST(CodePage, UnknownOrMultiByteCodePagesAreRefused)
{
    EXPECT_FALSE(codepage::SetAnsiCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_FALSE(codepage::SetAnsiCodePage("UTF-8"));
    EXPECT_EQ(codepage::AnsiCodePage(), QByteArray("WINDOWS-1250"));
    ASSERT_TRUE(codepage::SetAnsiCodePage("CP1252"));
    EXPECT_EQ(codepage::ToAnsi(QString::fromUtf8("é")), QByteArray("\xe9"));
    ASSERT_TRUE(codepage::SetAnsiCodePage("WINDOWS-1250"));
}

} // namespace
