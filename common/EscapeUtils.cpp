/*
 * Encodes and decodes the field escape, the CRC-32 suffix and the timestamp text. The suffix
 * functions share CalcCrc32 and CrcDigits, so writing and checking use the same digits.
 * SplitEscapedList cuts a list at its raw ";" characters first and then decodes each field with
 * UnescapeSpecialCharsBuf, which treats malformed escapes differently from UnescapeSpecialChars.
 * The parsing and checking functions change their argument only on success.
 */
#include "EscapeUtils.h"

#include "StrUtils.h"

#include <QDate>
#include <QTime>

#include <array>
#include <new>

namespace {

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
constexpr qsizetype kCrcSuffixLength = 8;

// Entry n is the CRC register after the eight bits of byte n have been shifted out, worked out at
// compile time. For n = 128, seven shifts bring the set bit down to 1 and the eighth applies the
// polynomial, so entry 128 is EDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Eight upper-case hexadecimal digits, most significant first.
std::array<char, kCrcSuffixLength> CrcDigits(uint32_t crc)
{
    std::array<char, kCrcSuffixLength> digits{};
    // Filled from the end, lowest four bits first, so leading zeros stay: 1A gives "0000001A".
    for (int i = kCrcSuffixLength - 1; i >= 0; --i) {
        digits[i] = kUpperHexDigits[crc & 0xF];
        crc >>= 4;
    }
    return digits;
}

bool IsEscapedChar(char16_t c)
{
    // "#" is in the set so that a literal one can't be taken for an escape. The listed characters
    // are all below 128, so two hexadecimal digits are enough.
    return c < 32 || c == u'#' || c == u',' || c == u';' || c == u'<' || c == u'>' || c == u'|';
}

// Reads Count plain decimal digits at Start; false for anything else (a blank, a sign, a non-ASCII digit).
bool ReadDigits(const QString &S, qsizetype Start, qsizetype Count, int &Value)
{
    // The caller must make sure that Start + Count lies within S. Value is written only once all
    // digits have been read.
    int v = 0;
    for (qsizetype i = Start; i < Start + Count; ++i) {
        const char16_t c = S.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    Value = v;
    return true;
}

} // namespace

uint32_t CalcCrc32(const void *Data, qsizetype Len)
{
    // The same value the loop would give for no bytes, as the start value and the final inversion
    // cancel out.
    if (Data == nullptr || Len <= 0)
        return 0;
    const auto *p = static_cast<const unsigned char *>(Data);
    uint32_t crc = 0xFFFFFFFFu;
    // The low byte of the register, mixed with the next data byte, picks the entry that stands for
    // eight single-bit steps.
    for (qsizetype i = 0; i < Len; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool AddCrcSuffix(QByteArray &S)
{
    if (S.isEmpty())
        return true;
    try {
        // For example, "123456789" has the CRC CBF43926 and becomes "123456789CBF43926".
        const auto digits = CrcDigits(CalcCrc32(S.constData(), S.size()));
        S.append(digits.data(), kCrcSuffixLength);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool CheckAndRemoveCrcSuffix(QByteArray &S)
{
    if (S.isEmpty())
        return true;
    // Exactly eight characters leave an empty value, whose CRC is 0, so "00000000" passes and
    // becomes empty.
    if (S.size() < kCrcSuffixLength)
        return false;
    const qsizetype valueLength = S.size() - kCrcSuffixLength;
    const auto expected = CrcDigits(CalcCrc32(S.constData(), valueLength));
    for (qsizetype i = 0; i < kCrcSuffixLength; ++i) {
        char c = S.at(valueLength + i);
        // The computed digits are upper case, so a lower-case suffix letter is raised before the
        // comparison.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != expected[i])
            return false;
    }
    S.truncate(valueLength);
    return true;
}

bool AddCrcSuffixBytes(QByteArray &Data)
{
    return AddCrcSuffix(Data);
}

bool CheckAndRemoveCrcSuffixBytes(QByteArray &Data)
{
    return CheckAndRemoveCrcSuffix(Data);
}

QString EscapeSpecialChars(const QString &S)
{
    QString result;
    result.reserve(S.size());
    for (const QChar ch : S) {
        const char16_t c = ch.unicode();
        if (IsEscapedChar(c)) {
            result.append(QLatin1Char('#'));
            // ";" is 3B, so "a;b" becomes "a#3Bb".
            result.append(QLatin1Char(kUpperHexDigits[(c >> 4) & 0xF]));
            result.append(QLatin1Char(kUpperHexDigits[c & 0xF]));
        } else {
            result.append(ch);
        }
    }
    return result;
}

// A "#" always gives one character. It starts as a blank; up to two hexadecimal digits follow, and only
// when both are read does the character take their value. The first code unit within those two
// positions that is not a digit is swallowed and ends the escape with the blank; so does the end of text.
QString UnescapeSpecialChars(const QString &S)
{
    QString result;
    result.reserve(S.size());
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = S.at(i++);
        if (ch != QLatin1Char('#')) {
            result.append(ch);
            continue;
        }
        char16_t out = u' ';
        int value = 0;
        // "#x41" gives " 41": the "x" is swallowed, ends the escape with the blank, and "41"
        // follows as plain text. UnescapeSpecialCharsBuf takes "#x4" as one unit and gives " 1".
        for (int digits = 0; digits < 2 && i < n; ++digits) {
            const int d = HexDigitValue(S.at(i++).unicode());
            if (d < 0)
                break;
            value = value * 16 + d;
            if (digits == 1)
                out = static_cast<char16_t>(value);
        }
        result.append(QChar(out));
    }
    return result;
}

// The lenient field decoder: a "#" with two code units after it always consumes all three; a bad digit
// gives a blank. A "#" too close to the end of the field ends decoding.
QString UnescapeSpecialCharsBuf(const QChar *P, qsizetype Count)
{
    QString result;
    if (P == nullptr || Count < 1)
        return result;
    result.reserve(Count);
    qsizetype i = 0;
    while (i < Count) {
        const QChar ch = P[i];
        if (ch != QLatin1Char('#')) {
            result.append(ch);
            ++i;
            continue;
        }
        // "ab#4" gives "ab" here, while UnescapeSpecialChars would give "ab" and a blank.
        if (Count - i < 3)
            break;
        const int hi = HexDigitValue(P[i + 1].unicode());
        const int lo = HexDigitValue(P[i + 2].unicode());
        result.append(hi < 0 || lo < 0 ? QChar(u' ') : QChar(static_cast<char16_t>(hi * 16 + lo)));
        i += 3;
    }
    return result;
}

// With FirstField 1, "x;a#3Bb;tail" skips "x", stores "a;b" in Fields[0] and returns 1; "tail" has
// no ";" after it and is dropped. Decoding after the split keeps an escaped ";" from acting as a
// separator.
int SplitEscapedList(int FirstField, std::span<QString> Fields, const QString &S)
{
    if (Fields.empty())
        return 0;
    int stored = 0;
    int fieldNo = 0;
    qsizetype fieldStart = 0;
    const QChar *text = S.constData();
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (text[i] != QLatin1Char(';'))
            continue;
        if (fieldNo >= FirstField) {
            Fields[stored++] = UnescapeSpecialCharsBuf(text + fieldStart, i - fieldStart);
            // Leaving as soon as the span is full keeps the next store within its bounds.
            if (static_cast<size_t>(stored) == Fields.size())
                break;
        }
        ++fieldNo;
        fieldStart = i + 1;
    }
    return stored;
}

QString DoubleChar(const QString &S, QChar C)
{
    QString result;
    result.reserve(S.size() + 8);
    for (const QChar ch : S) {
        result.append(ch);
        if (ch == C)
            result.append(ch);
    }
    return result;
}

QString FormatTimestamp(const QDateTime &Value)
{
    const QDate d = Value.date();
    const QTime t = Value.time();
    // The parts of an invalid QTime are -1, so zeros are written in their place. An invalid value
    // as a whole gives "0000.00.00/00:00:00:000", which TryParseTimestamp refuses.
    return QString::asprintf("%.4d.%.2d.%.2d/%.2d:%.2d:%.2d:%.3d", d.year(), d.month(), d.day(),
                             t.isValid() ? t.hour() : 0, t.isValid() ? t.minute() : 0,
                             t.isValid() ? t.second() : 0, t.isValid() ? t.msec() : 0);
}

QByteArray FormatTimestampAnsi(const QDateTime &Value)
{
    // Digits and separators only: the Latin-1 form is the same in every single-byte code page.
    return FormatTimestamp(Value).toLatin1();
}

bool TryParseTimestamp(const QString &S, QDateTime &Value)
{
    const qsizetype len = S.size();
    // The three lengths let the fields be read at constant positions without further bounds
    // checks: date in 0 to 9, "/" at 10, time in 11 to 18, milliseconds in 20 to 22.
    if (len != 10 && len != 19 && len != 23)
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (!ReadDigits(S, 0, 4, year) || !ReadDigits(S, 5, 2, month) || !ReadDigits(S, 8, 2, day))
        return false;
    if (len >= 19) {
        if (S.at(10) != QLatin1Char('/'))
            return false;
        if (!ReadDigits(S, 11, 2, hour) || !ReadDigits(S, 14, 2, minute) || !ReadDigits(S, 17, 2, second))
            return false;
    }
    if (len == 23 && !ReadDigits(S, 20, 3, msec))
        return false;
    // Digits alone prove nothing: "2023.02.30" reads well but names no day and fails here. Fields
    // absent from the shorter forms are still 0, which is a valid time.
    if (year < 1 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, msec))
        return false;
    Value = QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
    return true;
}

QDateTime ParseTimestampDef(const QString &S, const QDateTime &Default)
{
    QDateTime value;
    return TryParseTimestamp(S, value) ? value : Default;
}
