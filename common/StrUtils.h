#pragma once

#include <QByteArray>
#include <QChar>
#include <QRect>
#include <QString>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <stdexcept>

// Small stateless helpers for texts, numbers and bytes, and the process-wide pseudo-random generator.
// Positions are counted from 0.

int IntMax(int A, int B);
int IntMin(int A, int B);
// ANumber x ANumerator / ADenominator with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero; -1 when ADenominator is 0 or the result does not fit into an int.
int MulDiv(int ANumber, int ANumerator, int ADenominator);

// Same length and the same bytes; two empty arrays are equal.
bool BytesEqual(const QByteArray &A, const QByteArray &B);

// The conversion error that StrToIntPart raises.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// Reads Count characters of S from position Start as an unsigned decimal number. False, with Value
// untouched, when Start or Count is out of range or a character is not "0".."9". Long numbers wrap
// (unsigned 32-bit arithmetic); the tool reads at most four digits.
bool TryStrToIntPart(const QString &S, int Start, int Count, int &Value);
// As TryStrToIntPart; raises EConvertError "'<part>' is not a valid integer value" on bad input.
int StrToIntPart(const QString &S, int Start, int Count);

// Value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char16_t C);

// Blanks and control characters (codes 0 to 32; bytes compared unsigned) removed at both ends, as the
// readers of the tool's text formats take names and values.
bool IsBlankOrControl(QChar C);
QString TrimControl(const QString &S);
QByteArray TrimControlBytes(const QByteArray &S);

// The text between two double-quote characters, as messages name files, folders and values.
QString DoubleQuoted(const QString &S);

// Prefix and suffix tests: the first argument is the prefix or suffix, the second the text tested. An
// empty prefix or suffix gives true, a shorter text false. "IgnoreCase" folds "a".."z" only.
bool HasPrefix(const QString &Prefix, const QString &S);
bool HasPrefixIgnoreCase(const QString &Prefix, const QString &S);
// S is a zero-terminated UTF-16 text; a null S gives false.
bool HasPrefixPChar(const QString &Prefix, const QChar *S);
bool HasPrefixPCharIgnoreCase(const QString &Prefix, const QChar *S);
bool HasSuffix(const QString &Suffix, const QString &S);
bool HasPrefixAnsi(const QByteArray &Prefix, const QByteArray &S);
bool HasPrefixAnsiIgnoreCase(const QByteArray &Prefix, const QByteArray &S);

// EndTick - StartTick in unsigned 32-bit arithmetic, so a wrap of the tick counter between the readings
// still gives the elapsed time.
uint32_t GetTickDiff(uint32_t StartTick, uint32_t EndTick);

// Two lower-case hexadecimal digits per byte; with LineLen above 0 a CR LF after every LineLen digits,
// only when another digit follows.
QString BytesToHex(const QByteArray &Data, int LineLen = 0);

// Count characters at P as hexadecimal digits (either case). A null P or Count below 1 gives true and 0.
// Value is set to 0 first and accumulates (unsigned wrap) until a bad character makes the result false.
bool TryHexToInt(const QChar *P, qsizetype Count, int &Value);
int HexToIntDef(const QChar *P, qsizetype Count, int Default);

// Digit d (0..15) is written as a character chosen at random from Alphabet[d]; two digits per byte, high
// nibble first. Empty Data or any empty alphabet entry gives "".
using THexAlphabet = std::array<QString, 16>;
QString BytesToAlphabetHex(const QByteArray &Data, const THexAlphabet &Alphabet);
// The reverse. False for an odd length (Data kept), for an alphabet character above 255 or standing for
// two digits (Data kept), and for a character not in the alphabet (Data then holds the bytes decoded so
// far, at its full length). An empty S gives an empty Data and true.
bool AlphabetHexToBytes(const QString &S, const THexAlphabet &Alphabet, QByteArray &Data);

// Res[i] = Data[i] xor Key[i mod key length]; an empty key copies Data. Always true.
bool XorAnsiString(const QByteArray &Data, const QByteArray &Key, QByteArray &Res);
bool XorBytes(const QByteArray &Data, const QByteArray &Key, QByteArray &Res);

// "\n" or "\N" -> CR LF, "\t" or "\T" -> tab, "\" + any other character -> that character; a "\" at
// the very end is dropped.
QString ExpandBackslashEscapes(const QString &S);
// Expands the backslash escapes of the format only, then fills its directives with Args, which are
// inserted unchanged. Directives: %s, %d, %u, %x (upper-case digits) with optional "-", width and
// ".precision", and %%; a directive without an argument is kept as written.
QString FormatWithEscapes(const QString &Fmt, const QVariantList &Args = {});

// The rectangle's four coordinates (left, top, right, bottom) reordered so that left <= right and
// top <= bottom.
QRect NormalizedRect(const QRect &R);
// The smallest rectangle holding both normalised rectangles.
QRect UnionOfRects(const QRect &R1, const QRect &R2);

// Process-wide pseudo-random generator, shared by every unit that draws pseudo-random numbers. Seeded
// from the clock by Randomize (done once at start); tests seed it with SetRandomSeed for repeatable runs.
// Safe to call from any thread.
void Randomize();
void SetRandomSeed(uint32_t Seed);
// A number from 0 to Range - 1 (0 when Range is below 1).
int RandomInt(int Range);

// Length MinLen, or MinLen + RandomInt(MaxLen - MinLen + 1) when MaxLen is above MinLen; every character a
// random code from 32 to 95 (blank to "_").
QString RandomString(int MinLen, int MaxLen);

// Checks a folder path for "\\" (after the legal "\\?\UNC\", "\\" and "\\?\" prefixes when Normalize is
// set, which also lets a drive colon pass) and for : * ? " < > |. Every item found adds one message to
// Errors (CR LF between them) and makes the result false.
bool CheckPathChars(const QString &Path, bool Normalize, QString &Errors);
