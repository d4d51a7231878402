/*
 * Pins down the exact results of a set of text, byte, hex, random number, rectangle and path
 * helpers, with most of the weight on edge cases. Where many inputs share one check, each is a row
 * in a table: the instantiation feeds the rows to a parameterised body, and a PrintTo overload
 * names the row when it fails. Output arguments are often filled with a marker value first, so a
 * check can tell a result left alone from one that was cleared or replaced. The random generator
 * is state that outlives a single call, so tests that rely on repeatable values set the seed
 * before drawing from it.
 */
#include "StrUtils.h"
#include "QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

#include <climits>

namespace {

const QString CRLF = QStringLiteral("\r\n");

TEST(StrUtils, IntMaxMinAndBytesEqual)
{
    EXPECT_EQ(IntMax(-3, 2), 2);
    EXPECT_EQ(IntMin(-3, 2), -3);
    EXPECT_EQ(IntMax(INT_MIN, INT_MAX), INT_MAX);
    // A null array and an empty one count as equal.
    EXPECT_TRUE(BytesEqual(QByteArray(), QByteArray("")));
    // The explicit length keeps the byte after the zero. Without it the array would end at the
    // zero, and the unequal pair on the next line would both be just "a".
    EXPECT_TRUE(BytesEqual(QByteArray("a\0b", 3), QByteArray("a\0b", 3)));
    EXPECT_FALSE(BytesEqual(QByteArray("a\0b", 3), QByteArray("a\0c", 3)));
    EXPECT_FALSE(BytesEqual(QByteArray("ab"), QByteArray("abc")));
}

// One row for the integer parser. The value field is compared only when ok is true, so failing
// rows carry a plain 0.
struct IntPartCase
{
    const char *text;
    int start; // from 0
    int count;
    bool ok;
    int value;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. Otherwise a failing row is printed as raw bytes.
void PrintTo(const IntPartCase &c, std::ostream *os)
{
    *os << '"' << c.text << "\" at " << c.start << " count " << c.count;
}

class StrToIntPartCases : public ::testing::TestWithParam<IntPartCase>
{
};

TEST_P(StrToIntPartCases, ReadsPlainDigitsOnly)
{
    const IntPartCase &c = GetParam();
    // No row expects -77, so finding it afterwards proves that a failed parse leaves the output
    // argument untouched.
    int value = -77;
    EXPECT_EQ(TryStrToIntPart(QString::fromLatin1(c.text), c.start, c.count, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -77);
    // The throwing form must accept and refuse exactly the same rows as the Try form.
    if (c.ok)
        EXPECT_EQ(StrToIntPart(QString::fromLatin1(c.text), c.start, c.count), c.value);
    else
        EXPECT_THROW(StrToIntPart(QString::fromLatin1(c.text), c.start, c.count), EConvertError);
}

// The text "2025.09" has indexes 0 to 6, so start 7 is already outside and start 6 with count 2
// would need index 7. Signs and blanks are refused even where a general number parser would take
// them. In the last row 4294967297 is 2^32 + 1, which wraps to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntPartCases,
    ::testing::Values(IntPartCase{"2025.09", 5, 2, true, 9}, IntPartCase{"2025.9x", 5, 2, false, 0},
                      IntPartCase{"2025.09", 0, 4, true, 2025},
                      IntPartCase{"2025.09", 7, 1, false, 0}, // beyond the text
                      IntPartCase{"2025.09", 6, 2, false, 0}, // runs past the end
                      IntPartCase{"2025.09", -1, 2, false, 0}, IntPartCase{"2025.09", 0, 0, false, 0},
                      IntPartCase{"-1", 0, 2, false, 0}, IntPartCase{" 1", 0, 2, false, 0},
                      IntPartCase{"+1", 0, 2, false, 0}, IntPartCase{"0000", 0, 4, true, 0},
                      // more than nine digits wrap in unsigned arithmetic
                      IntPartCase{"4294967297", 0, 10, true, 1}));

TEST(StrToIntPart, ErrorNamesTheCharactersReadWithinTheText)
{
    // Both return statements must yield the same type for the lambda's return type to be deduced.
    // The "no error" text turns a missing exception into a readable mismatch.
    auto message = [](const QString &s, int start, int count) {
        try {
            StrToIntPart(s, start, count);
        } catch (const EConvertError &e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(message(QStringLiteral("2025.9x"), 5, 2), QStringLiteral("'9x' is not a valid integer value"));
    // A count past the end is cut to what the text holds, here the two characters from index 5.
    EXPECT_EQ(message(QStringLiteral("2025.09"), 5, 9), QStringLiteral("'09' is not a valid integer value"));
    // Start -3 with count 4 covers positions -3 to 0, and only position 0 lies in the text, which
    // leaves "a".
    EXPECT_EQ(message(QStringLiteral("ab"), -3, 4), QStringLiteral("'a' is not a valid integer value"));
    EXPECT_EQ(message(QStringLiteral("ab"), 5, 1), QStringLiteral("'' is not a valid integer value"));
}

struct PrefixCase
{
    const char16_t *prefix;
    const char16_t *text;
    bool exact;      // HasPrefix, HasPrefixPChar
    bool ignoreCase; // HasPrefixIgnoreCase, HasPrefixPCharIgnoreCase
};

void PrintTo(const PrefixCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.prefix).toStdString() << " of " << QString::fromUtf16(c.text).toStdString();
}

class PrefixTests : public ::testing::TestWithParam<PrefixCase>
{
};

// An empty text still gives a pointer to a terminator, so an empty prefix matches it. That differs
// from a null pointer, which the next test covers. The pointer belongs to the local string, which
// must outlive the calls.
TEST_P(PrefixTests, StringAndZeroTerminatedFormsAgree)
{
    const PrefixCase &c = GetParam();
    const QString prefix = QString::fromUtf16(c.prefix);
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(HasPrefix(prefix, text), c.exact);
    EXPECT_EQ(HasPrefixPChar(prefix, text.constData()), c.exact);
    EXPECT_EQ(HasPrefixIgnoreCase(prefix, text), c.ignoreCase);
    EXPECT_EQ(HasPrefixPCharIgnoreCase(prefix, text.constData()), c.ignoreCase);
}

// "[" and "{" are 5B and 7B, "@" and "`" are 40 and 60: each pair differs by 20 hex, just like "A"
// and "a". Folding by flipping that bit without a range check would wrongly match them.
INSTANTIATE_TEST_SUITE_P(Cases, PrefixTests,
                         ::testing::Values(PrefixCase{u"", u"", true, true},
                                           PrefixCase{u"", u"abc", true, true},
                                           PrefixCase{u"abc", u"ab", false, false},
                                           PrefixCase{u"abc", u"ABCD", false, true},
                                           PrefixCase{u"ab", u"ab", true, true},
                                           PrefixCase{u"\u00e4", u"\u00c4", false, false}, // ä and Ä
                                           PrefixCase{u"[", u"{", false, false}, // no folding outside a..z
                                           PrefixCase{u"@", u"`", false, false}));

TEST(Prefix, MissingZeroTerminatedTextIsFalse)
{
    EXPECT_FALSE(HasPrefixPChar(QStringLiteral("a"), nullptr));
    // Null text fails even for an empty prefix, although an empty text would match it.
    EXPECT_FALSE(HasPrefixPChar(QString(), nullptr));
    EXPECT_FALSE(HasPrefixPCharIgnoreCase(QStringLiteral("a"), nullptr));
    // The terminator stops the comparison even when the prefix holds a zero character.
    const QString text = QStringLiteral("ab");
    // The length 4 keeps the zero and the "c" in the prefix. Without it the prefix would be just
    // "ab" and would match.
    EXPECT_FALSE(HasPrefixPChar(QString::fromUtf16(u"ab\0c", 4), text.constData()));
    EXPECT_FALSE(HasPrefixPCharIgnoreCase(QString::fromUtf16(u"AB\0c", 4), text.constData()));
}

TEST(Prefix, SuffixAndSingleByteForms)
{
    EXPECT_FALSE(HasSuffix(QStringLiteral(".exe"), QStringLiteral("prog.EXE")));
    EXPECT_TRUE(HasSuffix(QStringLiteral(".exe"), QStringLiteral("prog.exe")));
    EXPECT_TRUE(HasSuffix(QString(), QStringLiteral("x")));
    EXPECT_FALSE(HasSuffix(QStringLiteral("long.exe"), QStringLiteral(".exe")));
    EXPECT_TRUE(HasPrefixAnsi(QByteArray("[IN"), QByteArray("[INFO]")));
    EXPECT_FALSE(HasPrefixAnsi(QByteArray("[in"), QByteArray("[INFO]")));
    EXPECT_TRUE(HasPrefixAnsiIgnoreCase(QByteArray("[in"), QByteArray("[INFO]")));
    EXPECT_TRUE(HasPrefixAnsi(QByteArray(), QByteArray()));
    EXPECT_FALSE(HasPrefixAnsi(QByteArray("ab"), QByteArray("a")));
    // Only a..z fold: windows-1250 "š" (9A) and "Š" (8A) do not match.
    EXPECT_FALSE(HasPrefixAnsiIgnoreCase(QByteArray("\x9a"), QByteArray("\x8a")));
}

TEST(StrUtils, TickDifferenceSurvivesTheWrap)
{
    // Unsigned subtraction gives the distance across the wrap: 16 ticks from FFFFFFF0 up to zero
    // plus 10 more make 26, or 1A hex. The earlier tick is the first argument.
    EXPECT_EQ(GetTickDiff(0xFFFFFFF0u, 10u), 0x1Au);
    EXPECT_EQ(GetTickDiff(100u, 250u), 150u);
    EXPECT_EQ(GetTickDiff(5u, 5u), 0u);
}

TEST(Hex, BytesToHexBreaksLinesOnlyBetweenDigits)
{
    const QByteArray data("\x01\xab\xcd", 3);
    // The second argument counts hex digits per line, not bytes.
    EXPECT_EQ(BytesToHex(data, 4), QStringLiteral("01ab") + CRLF + QStringLiteral("cd"));
    EXPECT_EQ(BytesToHex(data, 0), QStringLiteral("01abcd"));
    EXPECT_EQ(BytesToHex(data, 2),
              QStringLiteral("01") + CRLF + QStringLiteral("ab") + CRLF + QStringLiteral("cd"));
    // A line that is exactly full at the end of the data gets no trailing break.
    EXPECT_EQ(BytesToHex(data, 6), QStringLiteral("01abcd"));
    // An odd width may split a byte across two lines, here "a" and "b" of AB.
    EXPECT_EQ(BytesToHex(data, 3), QStringLiteral("01a") + CRLF + QStringLiteral("bcd"));
    EXPECT_EQ(BytesToHex(QByteArray(), 4), QString());
}

TEST(Hex, TryHexToIntReadsExactlyCountDigits)
{
    const QString text = QStringLiteral("1aF9zz");
    int value = -1;
    EXPECT_TRUE(TryHexToInt(text.constData(), 4, value));
    EXPECT_EQ(value, 0x1AF9);
    // The fifth character is "z", so one bad digit within the count fails the whole read.
    EXPECT_FALSE(TryHexToInt(text.constData(), 5, value));
    // A null pointer reads as zero and succeeds, even with a count above zero.
    EXPECT_TRUE(TryHexToInt(nullptr, 3, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(TryHexToInt(text.constData(), 0, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(HexToIntDef(text.constData(), 2, -1), 0x1A);
    EXPECT_EQ(HexToIntDef(text.constData(), 6, -1), -1);
    const QString big = QStringLiteral("FFFFFFFF");
    // The fallback is 0 here so that -1 can only come from the eight digits themselves.
    EXPECT_EQ(HexToIntDef(big.constData(), 8, 0), -1); // wraps, no undefined behaviour
}

// Deals 64 distinct symbols out in groups of four: digit 0 gets "abcd", digit 1 "efgh" and digit
// 15 "89-_". No symbol may appear twice, or decoding could not tell which digit it means.
THexAlphabet TestAlphabet()
{
    THexAlphabet alphabet;
    const QString symbols =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
    for (int d = 0; d < 16; ++d)
        alphabet[d] = symbols.mid(d * 4, 4);
    return alphabet;
}

TEST(AlphabetHex, RoundTripsAndVariesFromCallToCall)
{
    SetRandomSeed(1);
    const THexAlphabet alphabet = TestAlphabet();
    QByteArray data;
    // All 256 byte values put every hex digit in both the high and the low position.
    for (int b = 0; b < 256; ++b)
        data.append(static_cast<char>(b));
    QSet<QString> seen;
    for (int i = 0; i < 5; ++i) {
        const QString text = BytesToAlphabetHex(data, alphabet);
        ASSERT_EQ(text.size(), data.size() * 2);
        QByteArray back;
        ASSERT_TRUE(AlphabetHexToBytes(text, alphabet, back));
        EXPECT_EQ(back, data);
        seen.insert(text);
    }
    // Each digit has four symbols to choose from, so the five encodings of the same data must not
    // all be equal. One difference is enough.
    EXPECT_GT(seen.size(), 1);
}

TEST(AlphabetHex, EmptyInputsAndEmptyAlphabetEntries)
{
    THexAlphabet alphabet = TestAlphabet();
    EXPECT_EQ(BytesToAlphabetHex(QByteArray(), alphabet), QString());
    QByteArray data("kept");
    // Empty text is valid and clears the output, unlike the refusals in the next test, which keep
    // "kept".
    EXPECT_TRUE(AlphabetHexToBytes(QString(), alphabet, data));
    EXPECT_TRUE(data.isEmpty());
    // "x" is byte 78 hex, so it needs digit 7. With no symbol for that digit the whole result is
    // empty, not a partial text.
    alphabet[7].clear();
    EXPECT_EQ(BytesToAlphabetHex(QByteArray("x"), alphabet), QString());
}

TEST(AlphabetHex, RefusesBadTextAndAmbiguousAlphabets)
{
    const THexAlphabet good = TestAlphabet();
    QByteArray data("kept");
    EXPECT_FALSE(AlphabetHexToBytes(QStringLiteral("abc"), good, data)); // odd length
    EXPECT_EQ(data, QByteArray("kept"));

    THexAlphabet twice = good;
    twice[3] += QLatin1Char('a'); // "a" already stands for digit 0
    // "aaaa" decodes with the good alphabet, so this refusal comes from the alphabet alone. The
    // output must stay as it was.
    EXPECT_FALSE(AlphabetHexToBytes(QStringLiteral("aaaa"), twice, data));
    EXPECT_EQ(data, QByteArray("kept"));
    THexAlphabet repeated = good;
    // A symbol repeated within one entry is refused too, although it would still mean a single
    // digit.
    repeated[0] = QStringLiteral("aa");
    EXPECT_FALSE(AlphabetHexToBytes(QStringLiteral("aaaa"), repeated, data));
    THexAlphabet wide = good;
    // U+0100 is the first character above the Latin-1 range.
    wide[2] += QChar(u'\u0100');
    EXPECT_FALSE(AlphabetHexToBytes(QStringLiteral("aaaa"), wide, data));
    EXPECT_EQ(data, QByteArray("kept"));

    // An unknown character: the bytes decoded so far, at full length.
    EXPECT_FALSE(AlphabetHexToBytes(QStringLiteral("ae!a"), good, data)); // "e" is digit 1
    EXPECT_EQ(data, QByteArray("\x01\x00", 2));
    // The escape takes exactly four hex digits, so the last "a" is a character of its own and the
    // length stays even.
    EXPECT_FALSE(AlphabetHexToBytes(QString::fromUtf16(u"ae\u4e2da"), good, data));
    EXPECT_EQ(data, QByteArray("\x01\x00", 2));
}

TEST(Xor, EmptyKeyCopiesAndTwiceGivesTheDataBack)
{
    const QByteArray data("\x00\x01\xfe secret text", 15);
    QByteArray res;
    EXPECT_TRUE(XorBytes(data, QByteArray(), res));
    EXPECT_EQ(res, data);
    EXPECT_TRUE(XorBytes(data, QByteArray("k3y"), res));
    EXPECT_EQ(res.size(), data.size());
    // The first data byte is zero, so the result shows the key byte itself.
    EXPECT_EQ(res.at(0), 'k');
    EXPECT_EQ(res.at(3), static_cast<char>(' ' ^ 'k')); // the key starts again
    QByteArray back;
    EXPECT_TRUE(XorAnsiString(res, QByteArray("k3y"), back));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(XorAnsiString(QByteArray(), QByteArray("k"), back));
    EXPECT_TRUE(back.isEmpty());
}

TEST(Escapes, ExpandBackslashEscapes)
{
    EXPECT_EQ(ExpandBackslashEscapes(QStringLiteral("a\\nb\\\\c\\")),
              QStringLiteral("a") + CRLF + QStringLiteral("b\\c"));
    // The letters work in either case, and an unknown escape just loses its backslash.
    EXPECT_EQ(ExpandBackslashEscapes(QStringLiteral("\\N\\t\\T\\x")), CRLF + QStringLiteral("\t\tx"));
    EXPECT_EQ(ExpandBackslashEscapes(QString()), QString());
}

TEST(Escapes, FormatWithEscapesFillsArgumentsUnchanged)
{
    // Only the pattern's escapes are expanded. The "\n" inside the file name must survive, or
    // Windows paths would be broken apart.
    EXPECT_EQ(FormatWithEscapes(QStringLiteral("Settings was saved to file\\n\"%s\""),
                                {QStringLiteral("C:\\a\\n.ssf")}),
              QStringLiteral("Settings was saved to file") + CRLF + QStringLiteral("\"C:\\a\\n.ssf\""));
    EXPECT_EQ(FormatWithEscapes(QStringLiteral("%d%% of %s, [%5d] [%-3s] [%.3d] [%x]"),
                                {42, QStringLiteral("x"), -7, QStringLiteral("ab"), 5, 255}),
              QStringLiteral("42% of x, [   -7] [ab ] [005] [FF]"));
    // A specifier with no argument left stays in the text as it is.
    EXPECT_EQ(FormatWithEscapes(QStringLiteral("%s and %s"), {QStringLiteral("one")}),
              QStringLiteral("one and %s"));
    EXPECT_EQ(FormatWithEscapes(QStringLiteral("100%")), QStringLiteral("100%"));
}

TEST(Rects, NormaliseAndUnite)
{
    QRect r;
    // setCoords stores the edges as given, so left may exceed right. Normalising swaps them
    // exactly: 10 and 1 become 1 and 10, with no adjustment by one.
    r.setCoords(10, 20, 1, 2);
    QRect n = NormalizedRect(r);
    EXPECT_EQ(n.left(), 1);
    EXPECT_EQ(n.top(), 2);
    EXPECT_EQ(n.right(), 10);
    EXPECT_EQ(n.bottom(), 20);
    QRect a;
    a.setCoords(5, 5, 0, 0);
    QRect b;
    b.setCoords(3, -4, 8, 1);
    // The inverted rectangle is put in order before the union: a spans 0 to 5 both ways. Taking
    // its raw left edge 5 would give a left of 3 instead of 0.
    const QRect u = UnionOfRects(a, b);
    EXPECT_EQ(u.left(), 0);
    EXPECT_EQ(u.top(), -4);
    EXPECT_EQ(u.right(), 8);
    EXPECT_EQ(u.bottom(), 5);
}

TEST(Random, SeededGeneratorRepeatsAndRandomStringStaysInRange)
{
    SetRandomSeed(1234);
    const QString first = RandomString(15, 45);
    // Strings and numbers draw on the same seeded sequence, so the replay below has to make the
    // same calls in the same order.
    const int nextNumber = RandomInt(1000);
    SetRandomSeed(1234);
    EXPECT_EQ(RandomString(15, 45), first);
    EXPECT_EQ(RandomInt(1000), nextNumber);

    QSet<int> lengths;
    // There are 31 possible lengths, so 400 draws make it very likely that both limits turn up,
    // which shows that they are inclusive.
    for (int i = 0; i < 400; ++i) {
        const QString s = RandomString(15, 45);
        ASSERT_GE(s.size(), 15);
        ASSERT_LE(s.size(), 45);
        lengths.insert(static_cast<int>(s.size()));
        for (const QChar ch : s) {
            ASSERT_GE(ch.unicode(), 32);
            ASSERT_LE(ch.unicode(), 95);
        }
    }
    EXPECT_TRUE(lengths.contains(15));
    EXPECT_TRUE(lengths.contains(45));
    // With the minimum above the maximum, the minimum decides the length.
    EXPECT_EQ(RandomString(7, 3).size(), 7);
    EXPECT_EQ(RandomString(0, 0), QString());
    EXPECT_EQ(RandomInt(0), 0);
    Randomize();
}

struct PathCase
{
    const char *path;
    bool normalize;
    bool ok;
    const char *errors;
};

void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.path << (c.normalize ? " normalized" : "");
}

class CheckPathCharsCases : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(CheckPathCharsCases, ReportsEveryIllegalItem)
{
    const PathCase &c = GetParam();
    // The old text must vanish in every row, also on success, where the expected message is empty.
    QString errors = QStringLiteral("old");
    EXPECT_EQ(CheckPathChars(QString::fromLatin1(c.path), c.normalize, errors), c.ok);
    EXPECT_EQ(errors, QString::fromLatin1(c.errors));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPathCharsCases,
    ::testing::Values(PathCase{"C:\\a\\b", true, true, ""},
                      PathCase{"C:\\a\\b", false, false, "Found illegal character : !"},
                      PathCase{"\\\\?\\UNC\\srv\\share\\x", true, true, ""},
                      PathCase{"\\\\?\\unc\\srv\\share\\x", true, true, ""},
                      PathCase{"\\\\srv\\share\\x", true, true, ""}, PathCase{"\\\\?\\C:\\x", true, true, ""},
                      PathCase{"\\\\srv\\C:", true, false, "Found illegal character : !"},
                      PathCase{"\\\\?\\UNC\\srv\\C:", true, false, "Found illegal character : !"},
                      PathCase{"C:\\a\\\\b", true, false, "Found illegal sequence \\\\ !"},
                      PathCase{"\\\\srv\\share", false, false, "Found illegal sequence \\\\ !"},
                      PathCase{"/home/x/y", true, true, ""},
                      PathCase{"a\\\\b:*?\"<>|", false, false,
                               "Found illegal sequence \\\\ !\r\nFound illegal character : !\r\n"
                               "Found illegal character * !\r\nFound illegal character ? !\r\n"
                               "Found illegal character \" !\r\nFound illegal character < !\r\n"
                               "Found illegal character > !\r\nFound illegal character | !"}));

} // namespace
