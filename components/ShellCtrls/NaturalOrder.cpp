#include "NaturalOrder.h"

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
        const char16_t ca = A[i].toCaseFolded().unicode();
        const char16_t cb = B[j].toCaseFolded().unicode();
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
