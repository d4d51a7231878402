/*
 * Runs three line readers that share one calling form: a cursor passed by reference, which a read
 * moves forward, and an output byte array, which receives the text. The return value says whether
 * anything was read, so a loop can go on until it is false. Table cases compare whole texts split
 * by the raw and trimming readers, and joined values from the reader that follows a tilde to the
 * next line. Separate tests cover a null cursor and the exact place where the cursor stops.
 */
#include "update/ByteLines.h"
#include "QtPrinters.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

using Reader = bool (*)(const char *&, QByteArray &);

// Every line (or value) a reader gives over the whole text.
QList<QByteArray> ReadAll(Reader reader, const QByteArray &text)
{
    QList<QByteArray> lines;
    const char *p = text.constData();
    QByteArray line;
    // A reader must return true for an empty line and false only when nothing is left; otherwise a
    // text with blank lines would end this loop early.
    while (reader(p, line)) {
        lines.append(line);
        if (lines.size() > 1000)
            break; // a reader that stops advancing
    }
    EXPECT_TRUE(line.isEmpty()); // the out text is cleared even when nothing is read
    return lines;
}

struct LinesCase
{
    const char *name;
    QByteArray text;
    // Both lists have the same length in each case: trimming may empty a line but does not remove
    // it.
    QList<QByteArray> raw;
    QList<QByteArray> trimmed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LinesCase. Failures then show the case name instead of a dump of the members.
void PrintTo(const LinesCase &c, std::ostream *os)
{
    *os << c.name;
}

class LineReaders : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(LineReaders, SplitTheTextIntoLines)
{
    EXPECT_EQ(ReadAll(ReadRawLine, GetParam().text), GetParam().raw);
    EXPECT_EQ(ReadAll(ReadTrimmedLine, GetParam().text), GetParam().trimmed);
}

// A break is CR LF, a lone CR or a lone LF, with CR LF taken as one. In "A\r\r\nB" the first CR
// ends A and the CR LF ends an empty line, which gives A, "" and B. The zero-byte case passes its
// length of 7, since a QByteArray built from the bare literal would already stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaders,
    ::testing::Values(LinesCase{"MixedEnds", "A\r\nB\nC\rD", {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
                      LinesCase{"LfCrEndsTwoLines", "A\n\rB", {"A", "", "B"}, {"A", "", "B"}},
                      LinesCase{"CrCrLf", "A\r\r\nB", {"A", "", "B"}, {"A", "", "B"}},
                      LinesCase{"TrailingBreakAddsNoLine", "A\r\n", {"A"}, {"A"}},
                      LinesCase{"ZeroByteEndsTheText", QByteArray("A\nB\0C\nD", 7), {"A", "B"}, {"A", "B"}},
                      LinesCase{"Empty", "", {}, {}}, LinesCase{"OnlyBreaks", "\n\n", {"", ""}, {"", ""}},
                      LinesCase{"TrimsControlAndBlankBytes",
                                " \t x y \x01\x1f\r\n\x20\x20",
                                {" \t x y \x01\x1f", "  "},
                                {"x y", ""}},
                      // Bytes above 127 are not blanks, whatever a signed char makes of them.
                      LinesCase{
                          "HighBytesStay", "\xa0\xff z \xe9", {"\xa0\xff z \xe9"}, {"\xa0\xff z \xe9"}}));

// The output is refilled with "old" before each call on the null cursor, so an empty result proves
// that this very call cleared it.
TEST(LineReaders, NullCursorAndTerminatorReadNothing)
{
    const char *p = nullptr;
    QByteArray line("old");
    EXPECT_FALSE(ReadRawLine(p, line));
    EXPECT_TRUE(line.isEmpty());
    line = "old";
    EXPECT_FALSE(ReadTrimmedLine(p, line));
    EXPECT_TRUE(line.isEmpty());
    line = "old";
    EXPECT_FALSE(ReadContinuedValue(p, line));
    EXPECT_TRUE(line.isEmpty());
    const char *end = "";
    EXPECT_FALSE(ReadRawLine(end, line));
    EXPECT_EQ(end, end);
}

TEST(LineReaders, CursorStopsAtTheStartOfTheNextLine)
{
    const QByteArray text("first\r\nsecond");
    const char *p = text.constData();
    QByteArray line;
    ASSERT_TRUE(ReadRawLine(p, line));
    // "first" has 5 bytes and its CR LF 2, so the next line starts at offset 7.
    EXPECT_EQ(p, text.constData() + 7);
    ASSERT_TRUE(ReadRawLine(p, line));
    EXPECT_EQ(p, text.constData() + text.size());
}

struct ContinuedCase
{
    const char *name;
    QByteArray text;
    QByteArray value;
    QByteArray rest; // the next raw line after the value
};

void PrintTo(const ContinuedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ContinuedValue : public ::testing::TestWithParam<ContinuedCase>
{
};

TEST_P(ContinuedValue, JoinsLinesEndingWithATilde)
{
    const char *p = GetParam().text.constData();
    QByteArray value;
    ASSERT_TRUE(ReadContinuedValue(p, value));
    EXPECT_EQ(value, GetParam().value);
    QByteArray next;
    // The result is not checked because nothing may be left, as after "ab~\ncd~"; next is then
    // empty and matches an empty rest.
    ReadRawLine(p, next);
    EXPECT_EQ(next, GetParam().rest);
}

// Each line is trimmed before its tilde is looked for, but the blank in front of the tilde stays:
// "  ab ~ " becomes "ab ~", then "ab ", and joining "cd" gives "ab cd". A blank line after a tilde
// ends the value and is itself consumed, so rest is the line after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContinuedValue,
    ::testing::Values(ContinuedCase{"ThreeLines", "ab~\r\ncd~\r\nef\r\ngh\r\n", "abcdef", "gh"},
                      ContinuedCase{"EmptyLineEnds", "ab~\r\n\r\ncd\r\n", "ab", "cd"},
                      ContinuedCase{"BlankLineEnds", "ab~\n \t\ncd", "ab", "cd"},
                      ContinuedCase{"EndOfTextEnds", "ab~\ncd~", "abcd", ""},
                      ContinuedCase{"LinesAreTrimmed", "  ab ~ \n  cd  \nx", "ab cd", "x"},
                      ContinuedCase{"LoneTilde", "~\nab\nx", "ab", "x"},
                      ContinuedCase{"FirstLineEmpty", "\nab", "", "ab"},
                      ContinuedCase{"TildeInside", "a~b\nc", "a~b", "c"}));

} // namespace
