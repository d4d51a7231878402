/*
 * Collects free functions for text, bytes, rectangles and random numbers: conversions between
 * digits and integers, prefix tests, hex in a plain and a randomised form, XOR, a small format
 * language and a check of path characters. Most stand alone, but FormatWithEscapes expands the
 * backslash escapes first and then hands its directives to FormatDirective, and CheckPathChars
 * builds its messages that way. Random numbers come from one shared engine behind a lock;
 * RandomInt draws from it and SetRandomSeed restarts it.
 */
#include "StrUtils.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <random>

namespace {

const QString kNotValidIntegerFmt = QStringLiteral("'%1' is not a valid integer value");
const QString kIllegalCharacterFmt = QStringLiteral("Found illegal character %s !");
const QString kIllegalSequenceFmt = QStringLiteral("Found illegal sequence %s !");

constexpr char kLowerHexDigits[] = "0123456789abcdef";

char16_t FoldAsciiToUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

char FoldAsciiToUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The engine may be used only while lock is held. It starts from the clock, so a seed is in place
// even if Randomize is never called.
struct SharedRandom
{
    std::mutex lock;
    std::mt19937 engine{static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
};

SharedRandom &Random()
{
    static SharedRandom random;
    return random;
}

// Repeating-key XOR shared by the single-byte and byte-array forms.
QByteArray XorWithKey(const QByteArray &Data, const QByteArray &Key)
{
    QByteArray res = Data;
    if (Key.isEmpty())
        return res;
    const qsizetype keyLen = Key.size();
    // The key repeats: with a 3-byte key, Data[4] meets Key[1]. A second pass with the same key
    // restores the data.
    for (qsizetype i = 0; i < res.size(); ++i)
        res[i] = static_cast<char>(res[i] ^ Key[i % keyLen]);
    return res;
}

// One %[-][width][.precision]type directive of FormatWithEscapes.
QString FormatDirective(QChar type, const QVariant &arg, bool leftAlign, int width, int precision)
{
    QString text;
    switch (type.unicode()) {
    case u's':
        text = arg.toString();
        // For text the precision is a maximum length; -1 means that none was given.
        if (precision >= 0)
            text.truncate(precision);
        break;
    case u'd': {
        const qlonglong v = arg.toLongLong();
        text = QString::number(v < 0 ? -v : v);
        // For numbers the precision is a minimum count of digits, and the sign comes on top: -7
        // with precision 3 gives -007.
        if (precision > text.size())
            text = QString(precision - text.size(), QLatin1Char('0')) + text;
        if (v < 0)
            text.prepend(QLatin1Char('-'));
        break;
    }
    case u'u':
    case u'x': {
        // Hexadecimal is written in upper case, as the tool has always written it.
        const qulonglong v = arg.toULongLong();
        text = QString::number(v, type == QLatin1Char('u') ? 10 : 16).toUpper();
        if (precision > text.size())
            text = QString(precision - text.size(), QLatin1Char('0')) + text;
        break;
    }
    default:
        break;
    }
    // The width is a minimum: longer text is not cut, and the padding is spaces even for a width
    // written as 08.
    if (width > text.size()) {
        const QString pad(width - text.size(), QLatin1Char(' '));
        text = leftAlign ? text + pad : pad + text;
    }
    return text;
}

} // namespace

int IntMax(int A, int B)
{
    return A > B ? A : B;
}

int IntMin(int A, int B)
{
    return A < B ? A : B;
}

int MulDiv(int ANumber, int ANumerator, int ADenominator)
{
    // -1 stands for a zero divisor and also for a result that does not fit an int, so a caller
    // cannot tell either from a true -1.
    if (ADenominator == 0)
        return -1;
    // The 64-bit product cannot overflow. 5 * 1 / 2 gives quotient 2 and remainder 1; twice 1
    // reaches the divisor 2, so the result is 3, and -5 likewise gives -3.
    const qint64 product = qint64(ANumber) * ANumerator;
    qint64 quotient = product / ADenominator;
    const qint64 remainder = product % ADenominator;
    // Halves go away from zero: twice the remainder against the divisor, both as magnitudes.
    if (2 * (remainder < 0 ? -remainder : remainder) >=
        (ADenominator < 0 ? -qint64(ADenominator) : ADenominator))
        quotient += ((product < 0) != (ADenominator < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min())
        return -1;
    return int(quotient);
}

bool BytesEqual(const QByteArray &A, const QByteArray &B)
{
    return A.size() == B.size() && std::equal(A.cbegin(), A.cend(), B.cbegin());
}

EConvertError::EConvertError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

int HexDigitValue(char16_t C)
{
    if (C >= u'0' && C <= u'9')
        return C - u'0';
    if (C >= u'A' && C <= u'F')
        return C - u'A' + 10;
    if (C >= u'a' && C <= u'f')
        return C - u'a' + 10;
    return -1;
}

bool IsBlankOrControl(QChar C)
{
    return C.unicode() <= 32;
}

QString TrimControl(const QString &S)
{
    qsizetype start = 0;
    qsizetype end = S.size();
    while (start < end && IsBlankOrControl(S[start]))
        ++start;
    while (end > start && IsBlankOrControl(S[end - 1]))
        --end;
    return start == 0 && end == S.size() ? S : S.mid(start, end - start);
}

QString DoubleQuoted(const QString &S)
{
    return QLatin1Char('"') + S + QLatin1Char('"');
}

QByteArray TrimControlBytes(const QByteArray &S)
{
    // Compared as unsigned char, since bytes from 0x80 up would be negative in a signed char and
    // be trimmed as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    qsizetype start = 0;
    qsizetype end = S.size();
    while (start < end && blank(S[start]))
        ++start;
    while (end > start && blank(S[end - 1]))
        --end;
    return start == 0 && end == S.size() ? S : S.mid(start, end - start);
}

// Takes decimal digits only, with no sign or blank between them. Value is written only on success.
bool TryStrToIntPart(const QString &S, int Start, int Count, int &Value)
{
    if (Count < 1 || Start < 0 || static_cast<qsizetype>(Start) + Count > S.size())
        return false;
    uint32_t v = 0;
    for (int i = Start; i < Start + Count; ++i) {
        const char16_t c = S.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        // Unsigned arithmetic wraps, so a number that is too long is kept modulo 2^32 and still
        // counts as a success: 4294967297 gives 1.
        v = v * 10u + static_cast<uint32_t>(c - u'0');
    }
    Value = static_cast<int>(v);
    return true;
}

int StrToIntPart(const QString &S, int Start, int Count)
{
    int value = 0;
    if (TryStrToIntPart(S, Start, Count, value))
        return value;
    // The range may lie partly outside S, so it is clamped and the message quotes only characters
    // that exist.
    const qsizetype from = std::max(Start, 0);
    const qsizetype to = std::min<qsizetype>(static_cast<qsizetype>(Start) + Count, S.size());
    throw EConvertError(kNotValidIntegerFmt.arg(from < to ? S.mid(from, to - from) : QString()));
}

// An empty Prefix matches any S, here and in the tests below, though the PChar forms still refuse
// a null S.
bool HasPrefix(const QString &Prefix, const QString &S)
{
    return S.size() >= Prefix.size() && std::equal(Prefix.cbegin(), Prefix.cend(), S.cbegin());
}

bool HasPrefixIgnoreCase(const QString &Prefix, const QString &S)
{
    if (S.size() < Prefix.size())
        return false;
    for (qsizetype i = 0; i < Prefix.size(); ++i) {
        if (FoldAsciiToUpper(Prefix.at(i).unicode()) != FoldAsciiToUpper(S.at(i).unicode()))
            return false;
    }
    return true;
}

bool HasPrefixPChar(const QString &Prefix, const QChar *S)
{
    if (S == nullptr)
        return false;
    // The terminator of a shorter S ends the comparison, so no read goes past it.
    for (qsizetype i = 0; i < Prefix.size(); ++i) {
        if (S[i].isNull() || S[i] != Prefix.at(i))
            return false;
    }
    return true;
}

bool HasPrefixPCharIgnoreCase(const QString &Prefix, const QChar *S)
{
    if (S == nullptr)
        return false;
    for (qsizetype i = 0; i < Prefix.size(); ++i) {
        if (S[i].isNull() || FoldAsciiToUpper(Prefix.at(i).unicode()) != FoldAsciiToUpper(S[i].unicode()))
            return false;
    }
    return true;
}

bool HasSuffix(const QString &Suffix, const QString &S)
{
    return S.size() >= Suffix.size() && std::equal(Suffix.cbegin(), Suffix.cend(), S.cend() - Suffix.size());
}

bool HasPrefixAnsi(const QByteArray &Prefix, const QByteArray &S)
{
    return S.size() >= Prefix.size() && std::equal(Prefix.cbegin(), Prefix.cend(), S.cbegin());
}

bool HasPrefixAnsiIgnoreCase(const QByteArray &Prefix, const QByteArray &S)
{
    if (S.size() < Prefix.size())
        return false;
    for (qsizetype i = 0; i < Prefix.size(); ++i) {
        if (FoldAsciiToUpper(Prefix.at(i)) != FoldAsciiToUpper(S.at(i)))
            return false;
    }
    return true;
}

uint32_t GetTickDiff(uint32_t StartTick, uint32_t EndTick)
{
    // Unsigned subtraction stays right across one wrap of the counter: from 0xFFFFFFF0 to 0x10
    // gives 32.
    return EndTick - StartTick;
}

// LineLen counts hex digits, not bytes, and 0 or less gives a single line. Three bytes with
// LineLen 4 give four digits, a line break and two digits.
QString BytesToHex(const QByteArray &Data, int LineLen)
{
    QString result;
    const qsizetype digits = Data.size() * 2;
    result.reserve(digits + (LineLen > 0 ? digits / LineLen * 2 : 0));
    for (qsizetype i = 0; i < digits; ++i) {
        if (LineLen > 0 && i > 0 && i % LineLen == 0)
            result.append(QLatin1String("\r\n"));
        const auto byte = static_cast<unsigned char>(Data.at(i / 2));
        result.append(QLatin1Char(kLowerHexDigits[i % 2 == 0 ? byte >> 4 : byte & 0xF]));
    }
    return result;
}

bool TryHexToInt(const QChar *P, qsizetype Count, int &Value)
{
    Value = 0;
    // Null or empty input counts as a valid 0, so HexToIntDef returns 0 for it and not the
    // default.
    if (P == nullptr || Count < 1)
        return true;
    uint32_t v = 0;
    for (qsizetype i = 0; i < Count; ++i) {
        const int d = HexDigitValue(P[i].unicode());
        if (d < 0) {
            // The digits before the bad one are still reported: 1AG gives 26 and false.
            Value = static_cast<int>(v);
            return false;
        }
        // Beyond eight digits the high ones are shifted out; FFFFFFFF ends up as -1.
        v = v * 16u + static_cast<uint32_t>(d);
    }
    Value = static_cast<int>(v);
    return true;
}

int HexToIntDef(const QChar *P, qsizetype Count, int Default)
{
    int value = 0;
    return TryHexToInt(P, Count, value) ? value : Default;
}

// Writes each half byte, high half first, as a random symbol from the set for its value, so the
// same data can give different texts. AlphabetHexToBytes reads them all back, provided that no
// symbol is listed twice and none has a code above 255.
QString BytesToAlphabetHex(const QByteArray &Data, const THexAlphabet &Alphabet)
{
    if (Data.isEmpty())
        return QString();
    for (const QString &symbols : Alphabet) {
        if (symbols.isEmpty())
            return QString();
    }
    QString result;
    result.reserve(Data.size() * 2);
    for (const char b : Data) {
        const auto byte = static_cast<unsigned char>(b);
        for (const int digit : {byte >> 4, byte & 0xF}) {
            const QString &symbols = Alphabet[digit];
            result.append(symbols.at(RandomInt(static_cast<int>(symbols.size()))));
        }
    }
    return result;
}

bool AlphabetHexToBytes(const QString &S, const THexAlphabet &Alphabet, QByteArray &Data)
{
    if (S.isEmpty()) {
        Data.clear();
        return true;
    }
    if (S.size() % 2 != 0)
        return false;
    std::array<int, 256> digitOf;
    digitOf.fill(-1);
    for (int d = 0; d < 16; ++d) {
        for (const QChar ch : Alphabet[d]) {
            const char16_t c = ch.unicode();
            // A symbol listed twice, even for the same digit, makes the alphabet invalid, as does
            // one beyond the 256-entry table. Data is still untouched at this point.
            if (c > 255 || digitOf[c] >= 0)
                return false;
            digitOf[c] = d;
        }
    }
    Data = QByteArray(S.size() / 2, '\0');
    for (qsizetype i = 0; i < S.size(); i += 2) {
        const char16_t hi = S.at(i).unicode();
        const char16_t lo = S.at(i + 1).unicode();
        // On failure here Data already has its full length but is filled only up to this pair, so
        // callers must not use it.
        if (hi > 255 || lo > 255 || digitOf[hi] < 0 || digitOf[lo] < 0)
            return false;
        Data[i / 2] = static_cast<char>(digitOf[hi] * 16 + digitOf[lo]);
    }
    return true;
}

bool XorAnsiString(const QByteArray &Data, const QByteArray &Key, QByteArray &Res)
{
    // The result is built apart and then assigned, so Res may be the same object as Data or Key.
    Res = XorWithKey(Data, Key);
    return true;
}

bool XorBytes(const QByteArray &Data, const QByteArray &Key, QByteArray &Res)
{
    Res = XorWithKey(Data, Key);
    return true;
}

QString ExpandBackslashEscapes(const QString &S)
{
    QString result;
    result.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar ch = S.at(i);
        if (ch != QLatin1Char('\\')) {
            result.append(ch);
            continue;
        }
        // A lone backslash at the end of the text is dropped.
        if (++i >= S.size())
            break;
        const QChar next = S.at(i);
        if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            result.append(QLatin1String("\r\n"));
        else if (next == QLatin1Char('t') || next == QLatin1Char('T'))
            result.append(QLatin1Char('\t'));
        else
            result.append(next);
    }
    return result;
}

QString FormatWithEscapes(const QString &Fmt, const QVariantList &Args)
{
    // Escapes are expanded in the format alone, before the arguments go in, so backslashes in an
    // argument come out as they are.
    const QString fmt = ExpandBackslashEscapes(Fmt);
    QString result;
    result.reserve(fmt.size() + 32);
    qsizetype argIndex = 0;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar ch = fmt.at(i);
        if (ch != QLatin1Char('%')) {
            result.append(ch);
            continue;
        }
        qsizetype j = i + 1;
        if (j < fmt.size() && fmt.at(j) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            i = j;
            continue;
        }
        bool leftAlign = false;
        int width = -1;
        int precision = -1;
        if (j < fmt.size() && fmt.at(j) == QLatin1Char('-')) {
            leftAlign = true;
            ++j;
        }
        auto readNumber = [&](int &number) {
            while (j < fmt.size() && fmt.at(j).unicode() >= u'0' && fmt.at(j).unicode() <= u'9') {
                // -1 means not given, so the first digit starts from 0. The cap bounds the padding
                // a format can ask for and keeps the number from overflowing.
                number = (number < 0 ? 0 : number) * 10 + (fmt.at(j).unicode() - u'0');
                if (number > 4096)
                    number = 4096;
                ++j;
            }
        };
        readNumber(width);
        if (j < fmt.size() && fmt.at(j) == QLatin1Char('.')) {
            ++j;
            precision = 0;
            readNumber(precision);
        }
        const QChar type = j < fmt.size() ? fmt.at(j).toLower() : QChar();
        const bool known = type == QLatin1Char('s') || type == QLatin1Char('d') || type == QLatin1Char('u') ||
                           type == QLatin1Char('x');
        if (!known || argIndex >= Args.size()) {
            // Not a directive we fill: keep the text as written.
            result.append(ch);
            // i still points at the percent sign, so the characters after it are scanned again as
            // ordinary format text, and no argument is used up.
            continue;
        }
        result.append(FormatDirective(type, Args.at(argIndex++), leftAlign, width, precision));
        i = j;
    }
    return result;
}

QRect NormalizedRect(const QRect &R)
{
    QRect r;
    r.setCoords(std::min(R.left(), R.right()), std::min(R.top(), R.bottom()), std::max(R.left(), R.right()),
                std::max(R.top(), R.bottom()));
    return r;
}

// An empty rectangle is not left out: its corners, once sorted, can widen the result like those of
// any other.
QRect UnionOfRects(const QRect &R1, const QRect &R2)
{
    const QRect a = NormalizedRect(R1);
    const QRect b = NormalizedRect(R2);
    QRect r;
    r.setCoords(std::min(a.left(), b.left()), std::min(a.top(), b.top()), std::max(a.right(), b.right()),
                std::max(a.bottom(), b.bottom()));
    return r;
}

void Randomize()
{
    const auto seed = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch() ^
                                            std::chrono::steady_clock::now().time_since_epoch().count());
    SetRandomSeed(seed);
}

void SetRandomSeed(uint32_t Seed)
{
    SharedRandom &random = Random();
    const std::lock_guard guard(random.lock);
    random.engine.seed(Seed);
}

int RandomInt(int Range)
{
    if (Range < 1)
        return 0;
    SharedRandom &random = Random();
    const std::lock_guard guard(random.lock);
    // Drawn by hand rather than with a distribution, so a seed gives the same numbers with every
    // standard library.
    const uint64_t draw = (static_cast<uint64_t>(random.engine()) << 32) | random.engine();
    return static_cast<int>(draw % static_cast<uint64_t>(Range));
}

QString RandomString(int MinLen, int MaxLen)
{
    // Both bounds are included: 4 and 6 give 4 + RandomInt(3), so 4 to 6. When MinLen is not below
    // MaxLen, the length is MinLen.
    const int length = MinLen >= MaxLen ? MinLen : MinLen + RandomInt(MaxLen - MinLen + 1);
    QString result;
    if (length <= 0)
        return result;
    result.reserve(length);
    // Codes 32 to 95: the blank, punctuation, digits and capital letters, but no small letters.
    for (int i = 0; i < length; ++i)
        result.append(QChar(static_cast<char16_t>(32 + RandomInt(64))));
    return result;
}

bool CheckPathChars(const QString &Path, bool Normalize, QString &Errors)
{
    Errors.clear();
    bool result = true;
    QString path = Path;
    if (Normalize) {
        bool cutDriveColon = true;
        // Dropping 7 characters from \\?\UNC\server leaves \server, whose single backslash passes
        // the check for doubled ones. A server name follows, not a drive, so no colon is cut.
        if (path.size() > 7 && HasPrefixIgnoreCase(QStringLiteral("\\\\?\\UNC\\"), path)) {
            path.remove(0, 7);
            cutDriveColon = false;
        } else if (HasPrefix(QStringLiteral("\\\\"), path)) {
            // One backslash goes, so the leading pair is not reported. \\?\C:\x becomes \?\C:\x
            // and then, three characters shorter, C:\x, while \\server\x stays at \server\x and
            // keeps any colon.
            path.remove(0, 1);
            if (HasPrefix(QStringLiteral("\\?\\"), path))
                path.remove(0, 3);
            else
                cutDriveColon = false;
        }
        // C:\a becomes C\a, while a colon further on is still reported.
        if (cutDriveColon && path.size() >= 2 && path.at(1) == QLatin1Char(':'))
            path.remove(1, 1);
    }
    static const QString items[] = {QStringLiteral("\\\\"), QStringLiteral(":"),  QStringLiteral("*"),
                                    QStringLiteral("?"),    QStringLiteral("\""), QStringLiteral("<"),
                                    QStringLiteral(">"),    QStringLiteral("|")};
    // Gives one message for each kind of item, however often it occurs, in the order of the list.
    for (const QString &item : items) {
        if (!path.contains(item))
            continue;
        result = false;
        if (!Errors.isEmpty())
            Errors.append(QLatin1String("\r\n"));
        Errors.append(
            FormatWithEscapes(item.size() > 1 ? kIllegalSequenceFmt : kIllegalCharacterFmt, {item}));
    }
    return result;
}
