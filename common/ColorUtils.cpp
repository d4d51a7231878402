/*
 * Reads colours written as "$" with hex digits or as a signed decimal number, and writes them back
 * in the hex form. Both readers leave the caller to deal with bad text: one returns false without
 * touching Color, the other gives the default.
 */
#include "ColorUtils.h"

#include "StrUtils.h"

bool TryStrToColor(const QString &S, TColor &Color)
{
    const QString t = S.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$'))) {
        const QString digits = t.mid(1);
        // Eight hex digits are exactly 32 bits, so the cast below loses nothing.
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        for (QChar c : digits) {
            if (HexDigitValue(c.unicode()) < 0)
                return false;
        }
        v = static_cast<qint64>(digits.toULongLong(&ok, 16));
        if (!ok)
            return false;
        Color = static_cast<TColor>(static_cast<std::uint32_t>(v));
        return true;
    }
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // isDigit also accepts digits of other scripts, hence the ASCII limit.
        if (!(c.isDigit() && c.unicode() < 128) &&
            !(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return false;
    }
    v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    Color = static_cast<TColor>(v);
    return true;
}

TColor StrToColorDef(const QString &S, TColor Default)
{
    TColor c = Default;
    return TryStrToColor(S, c) ? c : Default;
}

QString ColorToStr(TColor Color)
{
    const auto u = static_cast<std::uint32_t>(Color);
    // The top byte is shown when it is not zero: 255 gives $0000FF, -1 gives $FFFFFFFF.
    const int width = (u & 0xFF000000u) != 0 ? 8 : 6;
    return QLatin1Char('$') + QString::number(u, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}
