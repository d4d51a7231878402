/*
 * Converts colours between TColor and QColor. Plain colours are copied by component, while system
 * colours are looked up in a palette by their low byte, so their result follows the palette passed
 * in.
 */
#include "QtColors.h"

#include <QGuiApplication>

QColor TColorToQColor(TColor Color)
{
    return TColorToQColor(Color, QGuiApplication::palette());
}

QColor TColorToQColor(TColor Color, const QPalette &Palette)
{
    // Callers have to test isValid() where these two values can occur.
    if (Color == clNone || Color == clDefault)
        return {};
    if (!IsSystemColor(Color))
        return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
    switch (static_cast<std::uint32_t>(Color) & 0xFF) {
    case 5:
        return Palette.color(QPalette::Base);
    case 8:
        return Palette.color(QPalette::Text);
    case 13:
        return Palette.color(QPalette::Highlight);
    case 14:
        return Palette.color(QPalette::HighlightedText);
    case 16:
        return Palette.color(QPalette::Dark);
    case 17:
        return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return Palette.color(QPalette::ButtonText);
    case 20:
        return Palette.color(QPalette::Light);
    // Numbers without a case of their own share the button colour.
    case 15:
    default:
        return Palette.color(QPalette::Button);
    }
}

// Alpha is dropped, and an invalid QColor hands over 0, 0, 0, so clNone and clDefault do not
// survive a round trip.
TColor QColorToTColor(const QColor &Color)
{
    return RGBToColor(Color.red(), Color.green(), Color.blue());
}
