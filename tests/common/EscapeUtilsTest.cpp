/*
 * Checks the text encodings used for stored or transmitted values: a CRC-32 suffix, an escape for
 * separator characters, splitting of semicolon lists, character doubling and timestamp text. Most
 * encoders are tested together with their decoder, by fixed examples and by a round trip. Tables
 * of malformed input set down what each decoder does when the text breaks the rules. Functions
 * that report failure are also checked for leaving the caller's value alone.
 */
#include "EscapeUtils.h"
#include "QtPrinters.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>

namespace {

// ---- CRC-32 and the check suffix

TEST(Crc32, MatchesTheStandardCheckValueAndZlib)
{
    EXPECT_EQ(CalcCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CalcCrc32("", 0), 0u);
    // A negative length or a null pointer counts as no data and gives 0, the same as an empty
    // input.
    EXPECT_EQ(CalcCrc32("abc", -1), 0u);
    EXPECT_EQ(CalcCrc32(nullptr, 5), 0u);
    QRandomGenerator rng(7);
    for (int len : {1, 2, 3, 15, 16, 255, 256, 4097}) {
        QByteArray data(len, Qt::Uninitialized);
        for (auto &b : data)
            b = static_cast<char>(rng.bounded(256));
        // The inner call with Z_NULL returns zlib's starting value, and the outer one runs over
        // the data. zlib serves as an independent reference for random bytes.
        const uLong expected = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()),
                                     static_cast<uInt>(data.size()));
        EXPECT_EQ(CalcCrc32(data.constData(), data.size()), static_cast<uint32_t>(expected)) << len;
    }
}

TEST(CrcSuffix, AddThenCheckGivesTheValueBack)
{
    QByteArray value("123456789");
    ASSERT_TRUE(AddCrcSuffix(value));
    // The suffix is the CRC as eight upper-case hex digits, so 9 characters become 17.
    EXPECT_EQ(value, QByteArray("123456789CBF43926"));
    ASSERT_TRUE(CheckAndRemoveCrcSuffix(value));
    EXPECT_EQ(value, QByteArray("123456789"));

    // The length is given because the first byte is zero and would otherwise end the literal.
    QByteArray bytes("\x00\xff\x10", 3);
    ASSERT_TRUE(AddCrcSuffixBytes(bytes));
    // 3 data bytes and 8 digits; the suffix is hex text in the byte version as well.
    EXPECT_EQ(bytes.size(), 11);
    ASSERT_TRUE(CheckAndRemoveCrcSuffixBytes(bytes));
    EXPECT_EQ(bytes, QByteArray("\x00\xff\x10", 3));
}

// An empty value gets no suffix, although the CRC of no bytes is 0 and could be written as
// "00000000". The check therefore has to accept both an empty value and a lone "00000000".
TEST(CrcSuffix, EmptyValueStaysEmptyAndPasses)
{
    QByteArray value;
    EXPECT_TRUE(AddCrcSuffix(value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(CheckAndRemoveCrcSuffix(value));
    EXPECT_TRUE(value.isEmpty());
    QByteArray bytes;
    EXPECT_TRUE(AddCrcSuffixBytes(bytes));
    EXPECT_TRUE(bytes.isEmpty());
}

// One input for the check. The last field is the value expected afterwards: without its suffix
// when the check passes, and unchanged when it fails.
struct SuffixCheckCase
{
    const char *value;
    bool passes;
    const char *after;
};

void PrintTo(const SuffixCheckCase &c, std::ostream *os)
{
    *os << c.value;
}

class CrcSuffixCheck : public ::testing::TestWithParam<SuffixCheckCase>
{
};

TEST_P(CrcSuffixCheck, PassesOrLeavesTheValueUnchanged)
{
    const SuffixCheckCase &c = GetParam();
    QByteArray value(c.value);
    EXPECT_EQ(CheckAndRemoveCrcSuffix(value), c.passes);
    EXPECT_EQ(value, QByteArray(c.after));
    QByteArray bytes(c.value);
    EXPECT_EQ(CheckAndRemoveCrcSuffixBytes(bytes), c.passes);
    EXPECT_EQ(bytes, QByteArray(c.after));
}

// The last eight characters are taken as the suffix and the rest as the value. Cut short,
// "123456789CBF4392" is read as "12345678" with suffix "9CBF4392", which does not match. In the
// case with a blank, the blank belongs to the value and changes its CRC. Seven characters are too
// few, and "g" is not a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrcSuffixCheck,
    ::testing::Values(SuffixCheckCase{"00000000", true, ""},                   // CRC of no bytes is 0
                      SuffixCheckCase{"123456789cbf43926", true, "123456789"}, // lower-case suffix
                      SuffixCheckCase{"123456789CbF43926", true, "123456789"}, // mixed case
                      SuffixCheckCase{"123456789CBF43927", false, "123456789CBF43927"}, // one wrong digit
                      SuffixCheckCase{"123456789CBF4392", false, "123456789CBF4392"},   // suffix cut short
                      SuffixCheckCase{"1", false, "1"}, SuffixCheckCase{"0000000", false, "0000000"},
                      SuffixCheckCase{"123456789 CBF43926", false, "123456789 CBF43926"},
                      SuffixCheckCase{"0000000g", false, "0000000g"}));

// ---- field escape

struct EscapeCase
{
    const char16_t *plain;
    const char16_t *escaped;
};

void PrintTo(const EscapeCase &c, std::ostream *os)
{
    // Prints the escaped form, since the plain one may hold control characters that would garble
    // the test output.
    PrintTo(QString::fromUtf16(c.escaped), os);
}

class FieldEscape : public ::testing::TestWithParam<EscapeCase>
{
};

// For well-formed text both decoders must agree; they differ only on the malformed input tested
// further down.
TEST_P(FieldEscape, EscapesAndDecodesBack)
{
    const QString plain = QString::fromUtf16(GetParam().plain);
    const QString escaped = QString::fromUtf16(GetParam().escaped);
    EXPECT_EQ(EscapeSpecialChars(plain), escaped);
    EXPECT_EQ(UnescapeSpecialChars(escaped), plain);
    EXPECT_EQ(UnescapeSpecialCharsBuf(escaped.constData(), escaped.size()), plain);
}

// Control characters below 32, the separators and "#" itself become "#" and two upper-case hex
// digits, so ";" (0x3B) turns into "#3B". "#" must be included, or a plain "#41" would be decoded
// as "A". Blanks, backslashes, "=" and letters beyond ASCII stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, FieldEscape,
                         ::testing::Values(EscapeCase{u"", u""}, EscapeCase{u"a;b", u"a#3Bb"},
                                           EscapeCase{u"\r\n", u"#0D#0A"}, EscapeCase{u"#", u"#23"},
                                           EscapeCase{u",;<>|", u"#2C#3B#3C#3E#7C"},
                                           EscapeCase{u"\x01\x1f ", u"#01#1F "},
                                           EscapeCase{u"é\u00ff\u0100\u20ac", u"é\u00ff\u0100\u20ac"},
                                           EscapeCase{u"C:\\a b\\c=d", u"C:\\a b\\c=d"}));

TEST(FieldEscape, EveryCodeUnitSurvivesARoundTrip)
{
    QString all;
    // Begins at 0, so an embedded null character has to survive as well, and runs past 0xFF, the
    // largest value two hex digits can hold.
    for (int c = 0; c < 0x300; ++c)
        all.append(QChar(static_cast<char16_t>(c)));
    const QString escaped = EscapeSpecialChars(all);
    // No raw control character or separator may remain, because a reader splits the text at
    // separators before it decodes the fields.
    for (const QChar ch : escaped) {
        EXPECT_GE(ch.unicode(), 32);
        EXPECT_FALSE(QStringLiteral(",;<>|").contains(ch));
    }
    EXPECT_EQ(UnescapeSpecialChars(escaped), all);
    EXPECT_EQ(UnescapeSpecialCharsBuf(escaped.constData(), escaped.size()), all);
}

// One malformed or unusual input with the result of each decoder, as the two recover from errors
// differently.
struct DecodeCase
{
    const char16_t *input;
    const char16_t *whole; // UnescapeSpecialChars
    const char16_t *field; // UnescapeSpecialCharsBuf over the whole input
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    PrintTo(QString::fromUtf16(c.input), os);
}

class MalformedEscape : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(MalformedEscape, DecodesByTheRulesOfEachDecoder)
{
    const QString input = QString::fromUtf16(GetParam().input);
    EXPECT_EQ(UnescapeSpecialChars(input), QString::fromUtf16(GetParam().whole));
    EXPECT_EQ(UnescapeSpecialCharsBuf(input.constData(), input.size()), QString::fromUtf16(GetParam().field));
}

// After a bad escape the whole-value decoder writes a blank and goes on behind the first bad
// character, while the field decoder skips all three characters. So "##41" gives " 41" in the
// first, which drops "##", and " 1" in the second, which drops "##4". Lower-case digits are
// accepted by both.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedEscape,
    ::testing::Values(DecodeCase{u"#41", u"A", u"A"}, DecodeCase{u"a#2Cb", u"a,b", u"a,b"},
                      DecodeCase{u"#3b", u";", u";"}, DecodeCase{u"#ff", u"\u00ff", u"\u00ff"},
                      // the whole-value decoder swallows the first bad code unit
                      DecodeCase{u"#G1", u" 1", u" "}, DecodeCase{u"#4GX", u" X", u" X"},
                      // a "#" near the end: a blank, or the end of a field
                      DecodeCase{u"ab#", u"ab ", u"ab"}, DecodeCase{u"ab#4", u"ab ", u"ab"},
                      DecodeCase{u"##41", u" 41", u" 1"}, DecodeCase{u"#\u20ac41", u" 41", u" 1"}));

TEST(FieldEscape, FieldDecoderReadsExactlyCountCodeUnits)
{
    const QString text = QStringLiteral("a#3Bbcd#41");
    // The first five code units are "a#3Bb"; the text behind them must not be read.
    EXPECT_EQ(UnescapeSpecialCharsBuf(text.constData(), 5), QStringLiteral("a;b"));
    // The count ends right after "#", so the escape is incomplete and ends the field, even though
    // its digits follow in memory.
    EXPECT_EQ(UnescapeSpecialCharsBuf(text.constData(), 2), QStringLiteral("a"));
    EXPECT_EQ(UnescapeSpecialCharsBuf(text.constData(), 0), QString());
    EXPECT_EQ(UnescapeSpecialCharsBuf(text.constData(), -3), QString());
    EXPECT_EQ(UnescapeSpecialCharsBuf(nullptr, 4), QString());
}

TEST(SplitEscapedList, SkipsLeadingFieldsAndIgnoresTheUnterminatedRest)
{
    std::array<QString, 2> fields;
    // The first argument is the number of fields to skip and the result is the number of elements
    // filled. The text is split at raw semicolons before decoding, so the escaped one in "a#3Bb"
    // stays inside its field.
    EXPECT_EQ(SplitEscapedList(1, fields, QStringLiteral("skip;a#3Bb;c;rest")), 2);
    EXPECT_EQ(fields[0], QStringLiteral("a;b"));
    EXPECT_EQ(fields[1], QStringLiteral("c"));
}

TEST(SplitEscapedList, UnfilledElementsKeepTheirContents)
{
    QStringList fields{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    // "name" and the empty field end in a semicolon and are stored. "tail" has none, so it is not
    // counted and the third element keeps "z".
    EXPECT_EQ(SplitEscapedList(0, fields, QStringLiteral("name;;tail")), 2);
    EXPECT_EQ(fields, (QStringList{QStringLiteral("name"), QString(), QStringLiteral("z")}));
    // Skipping five fields runs past the two present, so nothing is written and the earlier
    // contents remain.
    EXPECT_EQ(SplitEscapedList(5, fields, QStringLiteral("a;b;")), 0);
    EXPECT_EQ(fields[0], QStringLiteral("name"));
    std::span<QString> none;
    EXPECT_EQ(SplitEscapedList(0, none, QStringLiteral("a;b;")), 0);
}

TEST(SplitEscapedList, StopsWhenEveryElementIsFilled)
{
    std::array<QString, 1> fields;
    // Two fields are available but there is room for one; the result counts stored elements, not
    // fields found.
    EXPECT_EQ(SplitEscapedList(0, fields, QStringLiteral("first;second;")), 1);
    EXPECT_EQ(fields[0], QStringLiteral("first"));
}

TEST(DoubleChar, DoublesEveryOccurrence)
{
    EXPECT_EQ(DoubleChar(QStringLiteral("a\\b"), QLatin1Char('\\')), QStringLiteral("a\\\\b"));
    // Each original character is doubled once, so two backslashes become four and the added ones
    // are not doubled again.
    EXPECT_EQ(DoubleChar(QStringLiteral("\\\\"), QLatin1Char('\\')), QStringLiteral("\\\\\\\\"));
    EXPECT_EQ(DoubleChar(QStringLiteral("abc"), QLatin1Char('x')), QStringLiteral("abc"));
    EXPECT_EQ(DoubleChar(QString(), QLatin1Char('x')), QString());
}

// ---- timestamp text

QDateTime Stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // UTC keeps the expected values independent of the time zone and daylight-saving rules of the
    // machine that runs the tests.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(Timestamp, FormatsZeroPaddedFields)
{
    EXPECT_EQ(FormatTimestamp(Stamp(2025, 9, 2, 14, 5, 9, 7)), QStringLiteral("2025.09.02/14:05:09:007"));
    EXPECT_EQ(FormatTimestampAnsi(Stamp(2025, 9, 2, 14, 5, 9, 7)), QByteArray("2025.09.02/14:05:09:007"));
    // The year is padded to four digits; the parser relies on fixed positions and would refuse a
    // shorter one.
    EXPECT_EQ(FormatTimestamp(Stamp(7, 1, 1)), QStringLiteral("0007.01.01/00:00:00:000"));
    // A local date-time is written with its own wall-clock fields.
    const QDateTime local(QDate(2024, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    EXPECT_EQ(FormatTimestamp(local), QStringLiteral("2024.12.31/23:59:59:999"));
}

// One text for the parser. The expected value is used only when ok is true, so refused cases leave
// it empty.
struct ParseCase
{
    const char *text;
    bool ok;
    QDateTime expected;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class TimestampParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(TimestampParse, AcceptsOnlyTheThreeLengthsAndRealDates)
{
    const ParseCase &c = GetParam();
    // Serves both as the old content that a failed parse must keep and as the default that
    // ParseTimestampDef must return.
    const QDateTime untouched = Stamp(1999, 1, 1);
    QDateTime value = untouched;
    EXPECT_EQ(TryParseTimestamp(QString::fromLatin1(c.text), value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.expected : untouched) << c.text;
    EXPECT_EQ(ParseTimestampDef(QString::fromLatin1(c.text), untouched), c.ok ? c.expected : untouched);
}

// The accepted lengths are 10 (date), 19 (with seconds) and 23 (with milliseconds). Dashes may
// stand in for dots and colons, but a blank in place of the slash is refused although the length
// is 19. Digits are checked one by one, so " 025" and "+025" do not pass as years. Ranges follow
// the calendar: February 29 exists in 2024 but not in 2023, and there is no year 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimestampParse,
    ::testing::Values(ParseCase{"2025.09.02", true, Stamp(2025, 9, 2)},
                      ParseCase{"2025.09.02/14:05:09", true, Stamp(2025, 9, 2, 14, 5, 9)},
                      ParseCase{"2025.09.02/14:05:09:007", true, Stamp(2025, 9, 2, 14, 5, 9, 7)},
                      ParseCase{"2025-09-02/14-05-09", true, Stamp(2025, 9, 2, 14, 5, 9)},
                      ParseCase{"2024.02.29/23:59:59:999", true, Stamp(2024, 2, 29, 23, 59, 59, 999)},
                      ParseCase{"0001.01.01", true, Stamp(1, 1, 1)},
                      // a daylight-saving gap in many zones stays as written
                      ParseCase{"2025.03.30/02:30:00", true, Stamp(2025, 3, 30, 2, 30)},
                      ParseCase{"2025.09.02 14:05:09", false, {}}, ParseCase{"2025.13.02", false, {}},
                      ParseCase{"2025.02.30", false, {}}, ParseCase{"2023.02.29", false, {}},
                      ParseCase{"2025.09.02/24:00:00", false, {}},
                      ParseCase{"2025.09.02/23:60:00", false, {}},
                      ParseCase{"2025.09.02/23:00:60", false, {}}, ParseCase{"0000.01.01", false, {}},
                      ParseCase{"2025.00.01", false, {}}, ParseCase{"2025.01.00", false, {}},
                      ParseCase{"2025.9.2", false, {}}, ParseCase{"2025.09.021", false, {}},
                      ParseCase{"2025.09.02/14:05", false, {}},
                      ParseCase{"2025.09.02/14:05:09:07", false, {}},
                      ParseCase{"2025.09.02/14:05:09:0070", false, {}}, ParseCase{"", false, {}},
                      ParseCase{" 025.09.02", false, {}}, ParseCase{"+025.09.02", false, {}},
                      ParseCase{"2025.09.0x", false, {}}, ParseCase{"2025.09.02/14:05:-9", false, {}}));

// The text has the right length of ten, so it can only be refused by its last character. A
// Unicode-aware test such as QChar::isDigit would let that character through.
TEST(Timestamp, NonAsciiDigitsAreRefused)
{
    QDateTime value;
    // Arabic-Indic digit one in the day field.
    EXPECT_FALSE(TryParseTimestamp(QString::fromUtf16(u"2025.09.0\u0661"), value));
}

TEST(Timestamp, FormattingThenParsingGivesTheValueBack)
{
    QRandomGenerator rng(11);
    for (int i = 0; i < 200; ++i) {
        const QDate date = QDate(1, 1, 1).addDays(rng.bounded(3652058)); // 0001-01-01 .. 9999-12-31
        // The bound is exclusive and a day has 86400000 milliseconds, so the latest time drawn is
        // 23:59:59.999.
        const QTime time = QTime::fromMSecsSinceStartOfDay(rng.bounded(86400000));
        const QDateTime original(date, time, Qt::UTC);
        QDateTime parsed;
        ASSERT_TRUE(TryParseTimestamp(FormatTimestamp(original), parsed))
            << FormatTimestamp(original).toStdString();
        // Exact equality is possible because the text keeps milliseconds, the finest unit
        // QDateTime stores.
        EXPECT_EQ(parsed, original);
    }
}

} // namespace
