/*
 * Checks the text lookups behind script conditions: version numbers, operating system names,
 * language codes and names, and the collapsing of blanks. Version parsing and the language lookups
 * return success and hand back their result through reference arguments. The operating system
 * lookup instead returns a table row, with 0 meaning no match.
 */
#include "script/ConditionTables.h"

#include <gtest/gtest.h>

struct TVersionCase
{
    const char *Text;
    bool Ok;
    // Count and Parts are compared only when Ok is true, so rows for refused text just carry
    // placeholders.
    int Count;
    std::array<quint32, 4> Parts;
};

class VersionNumbers : public ::testing::TestWithParam<TVersionCase>
{
};

TEST_P(VersionNumbers, ParseAsTheScriptReaderDoes)
{
    int count = -1;
    // Left uninitialised, so a successful parse must write all four parts: "10.0" has to give 10,
    // 0, 0, 0 with a count of 2.
    std::array<quint32, 4> parts;
    const TVersionCase &c = GetParam();
    EXPECT_EQ(ParseVersionNumbers(QString::fromLatin1(c.Text), count, parts), c.Ok) << c.Text;
    if (c.Ok) {
        EXPECT_EQ(count, c.Count);
        EXPECT_EQ(parts, c.Parts);
    }
}

// The first number has an upper limit: 99989 passes and 99990 does not. Spaces around a number are
// accepted, while a tab, a trailing dot or a fifth part makes the whole text fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionNumbers,
    ::testing::Values(TVersionCase{"1.2.3.4", true, 4, {1, 2, 3, 4}},
                      TVersionCase{" 1 . 2 .3.4 ", true, 4, {1, 2, 3, 4}},
                      TVersionCase{"10000.0.0.1", true, 4, {10000, 0, 0, 1}},
                      TVersionCase{"99989.1", true, 2, {99989, 1, 0, 0}},
                      TVersionCase{"99990.1", false, 0, {}}, TVersionCase{"123456", false, 0, {}},
                      TVersionCase{"10.0", true, 2, {10, 0, 0, 0}},
                      TVersionCase{"1.2.3", true, 3, {1, 2, 3, 0}}, TVersionCase{"1.2.3.4.5", false, 0, {}},
                      TVersionCase{"1.2.3.", false, 0, {}}, TVersionCase{"1,2,3,4", false, 0, {}},
                      TVersionCase{"", false, 0, {}}, TVersionCase{" ", false, 0, {}},
                      TVersionCase{"1.\t2", false, 0, {}}, TVersionCase{"v1", false, 0, {}}));

// Validity needs all four parts, so "1.2.3" fails here although ParseVersionNumbers accepts it
// with a count of 3. The canonical form drops blanks and leading zeros but keeps the number of
// parts, so "6 .1" becomes "6.1" and is not padded. Text that does not parse gives an empty
// string.
TEST(ConditionTables, VersionStringsAndCanonicalForm)
{
    EXPECT_TRUE(IsValidVersionString(QStringLiteral(" 1 . 2 .3.4 ")));
    EXPECT_FALSE(IsValidVersionString(QStringLiteral("1.2.3")));
    EXPECT_EQ(CanonicalVersionString(QStringLiteral(" 01 . 2 .3.4 ")), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(CanonicalVersionString(QStringLiteral("6 .1")), QStringLiteral("6.1"));
    EXPECT_EQ(CanonicalVersionString(QStringLiteral("6..1")), QString());
}

TEST(ConditionTables, OperatingSystemsAreFoundByAnySpelling)
{
    // Case, spaces, underscores and brackets do not affect a match, but a hyphen or a no-break
    // space does. In the last entry the escape takes exactly four hex digits, so the "10" after it
    // is plain text.
    const struct
    {
        const char *Text;
        int Row;
    } cases[] = {
        {"Windows NT 3.1", 6},
        {"win nt 3.1", 6},
        {"Win_NT31", 6},
        {"WindowsNT 3.51", 8},
        {"Windows 10", 23},
        {"WIN10", 23},
        {"(Windows) [7]", 17},
        {"Windows Seven", 17},
        {"Windows XP x64", 13},
        {"Win2008", 16},
        {"Windows Server 2022", 27},
        {"Windows NT 4.0", 0},
        {"windows-10", 0},
        {"Unknown", 0},
        {"", 0},
        {"Windows\u00A010", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindOperatingSystem(QString::fromUtf8(c.Text)), c.Row) << c.Text;
    // Every display name finds its own row, so the dialog's choices always validate.
    for (int row = 1; row < OSCount; ++row)
        EXPECT_EQ(FindOperatingSystem(QLatin1String(OSDisplayNames[row])), row) << OSDisplayNames[row];
}

// FindLanguageCode takes codes in either case but refuses names and surrounding blanks.
// FindLanguage accepts both, so " EN" fails in the first and gives index 0 in the second.
TEST(ConditionTables, LanguagesByCodeOrName)
{
    int index = -1;
    for (const char *code : {"eng", "ENG", "sky", "Cz", "slo", "HUN"})
        EXPECT_TRUE(FindLanguageCode(QLatin1String(code), index)) << code;
    EXPECT_TRUE(FindLanguageCode(QStringLiteral("cze"), index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(FindLanguageCode(QStringLiteral("English"), index));
    EXPECT_FALSE(FindLanguageCode(QStringLiteral(" EN"), index));

    EXPECT_TRUE(FindLanguage(QStringLiteral(" EN"), index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(FindLanguage(QStringLiteral("hungarian "), index));
    EXPECT_EQ(index, 5);
    EXPECT_FALSE(FindLanguage(QStringLiteral("French"), index));
}

// A run of spaces, tabs and line breaks becomes one space, and runs at either end vanish. A
// no-break space is kept as it is.
TEST(ConditionTables, NormalizeSpacesCollapsesBlanksAndControls)
{
    EXPECT_EQ(NormalizeSpaces(QStringLiteral("  a \t\r\n b  c ")), QStringLiteral("a b c"));
    EXPECT_EQ(NormalizeSpaces(QStringLiteral("\t\n")), QString());
    EXPECT_EQ(NormalizeSpaces(QStringLiteral("a\u00A0b")), QStringLiteral("a\u00A0b"));
}
