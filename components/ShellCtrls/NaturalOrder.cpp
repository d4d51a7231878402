#include "NaturalOrder.h"

#include <string_view>

namespace {

bool IsDigit(QChar C)
{
    return C.unicode() >= '0' && C.unicode() <= '9';
}

// The end of the run of digits that starts at Pos.
qsizetype DigitRunEnd(QStringView S, qsizetype Pos)
{
    while (Pos < S.size() && IsDigit(S[Pos]))
        ++Pos;
    return Pos;
}

qsizetype SkipZeros(QStringView S, qsizetype Pos, qsizetype End)
{
    while (Pos < End - 1 && S[Pos] == QLatin1Char('0'))
        ++Pos;
    return Pos;
}

// Case folding of one UTF-16 unit, without the table lookup for ASCII.
char16_t Folded(QChar C)
{
    const char16_t u = C.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    return C.toCaseFolded().unicode();
}

int Sign(qsizetype V)
{
    return V < 0 ? -1 : (V > 0 ? 1 : 0);
}

} // namespace

int NaturalCompareText(QStringView A, QStringView B)
{
    qsizetype i = 0;
    qsizetype j = 0;
    int zerosTie = 0;
    while (i < A.size() && j < B.size()) {
        if (IsDigit(A[i]) && IsDigit(B[j])) {
            const qsizetype endA = DigitRunEnd(A, i);
            const qsizetype endB = DigitRunEnd(B, j);
            const qsizetype startA = SkipZeros(A, i, endA);
            const qsizetype startB = SkipZeros(B, j, endB);
            // A longer run of significant digits is the larger number; equal lengths compare digit by digit.
            const qsizetype lenA = endA - startA;
            const qsizetype lenB = endB - startB;
            if (lenA != lenB)
                return Sign(lenA - lenB);
            for (qsizetype k = 0; k < lenA; ++k) {
                if (A[startA + k] != B[startB + k])
                    return A[startA + k].unicode() < B[startB + k].unicode() ? -1 : 1;
            }
            if (zerosTie == 0)
                zerosTie = Sign((startA - i) - (startB - j));
            i = endA;
            j = endB;
            continue;
        }
        const char16_t ca = Folded(A[i]);
        const char16_t cb = Folded(B[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < A.size() || j < B.size())
        return i < A.size() ? 1 : -1;
    if (zerosTie != 0)
        return zerosTie;
    return A.compare(B, Qt::CaseSensitive) < 0 ? -1 : (A == B ? 0 : 1);
}

QString NaturalSortKey(QStringView AName)
{
    QString key;
    key.reserve(AName.size() + 4);
    for (qsizetype i = 0; i < AName.size();) {
        if (!IsDigit(AName[i])) {
            key.append(QChar(Folded(AName[i])));
            ++i;
            continue;
        }
        const qsizetype end = DigitRunEnd(AName, i);
        const qsizetype start = SkipZeros(AName, i, end);
        // Any digit compares against any other character as the marker does: none lies between '0' and '9'.
        key.append(QLatin1Char('0'));
        key.append(QChar(char16_t(std::min<qsizetype>(end - start, 0xFFFF))));
        key.append(AName.mid(start, end - start));
        i = end;
    }
    return key;
}

int CompareSortKeys(const QString &A, const QString &B)
{
    const std::u16string_view a(reinterpret_cast<const char16_t *>(A.constData()), size_t(A.size()));
    const std::u16string_view b(reinterpret_cast<const char16_t *>(B.constData()), size_t(B.size()));
    return a.compare(b);
}

TSortKeyPrefix::TSortKeyPrefix(const QString &AKey)
{
    // A shorter key is padded with zeros, which sort first as a shorter string does; a tie falls back to the
    // whole keys.
    for (int i = 0; i < Units; ++i) {
        const char16_t unit = i < AKey.size() ? AKey.at(i).unicode() : 0;
        Bytes[2 * i] = static_cast<unsigned char>(unit >> 8);
        Bytes[2 * i + 1] = static_cast<unsigned char>(unit & 0xFF);
    }
}
