#pragma once

#include <QString>

#include <cstdint>

// Colours as the tool's files and settings write them: one integer $00BBGGRR (blue in the high byte, red in
// the low one). A value with the high byte $FF names a system colour (its low byte is the system colour
// index); clNone and clDefault are markers, not colours.
using TColor = std::int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours by their index.
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;

constexpr TColor RGBToColor(int R, int G, int B)
{
    return static_cast<TColor>((static_cast<std::uint32_t>(B & 0xFF) << 16) |
                               (static_cast<std::uint32_t>(G & 0xFF) << 8) |
                               static_cast<std::uint32_t>(R & 0xFF));
}
constexpr int GetRValue(TColor C)
{
    return static_cast<int>(static_cast<std::uint32_t>(C) & 0xFF);
}
constexpr int GetGValue(TColor C)
{
    return static_cast<int>((static_cast<std::uint32_t>(C) >> 8) & 0xFF);
}
constexpr int GetBValue(TColor C)
{
    return static_cast<int>((static_cast<std::uint32_t>(C) >> 16) & 0xFF);
}
constexpr bool IsSystemColor(TColor C)
{
    return (static_cast<std::uint32_t>(C) & 0xFF000000u) == 0xFF000000u;
}
// The colour as 0xRRGGBB, the order of the rest of the world (red in the high byte); only the colour bytes
// count, so a system colour or marker gives no meaningful value.
constexpr std::uint32_t ColorToRgb(TColor C)
{
    return (static_cast<std::uint32_t>(GetRValue(C)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(C)) << 8) | static_cast<std::uint32_t>(GetBValue(C));
}

// Reads a colour written as a 32-bit integer: decimal (optionally negative) or hexadecimal after a "$"
// ("$0000FF" is red). Blanks around it are ignored. False, with Color untouched, for anything else.
bool TryStrToColor(const QString &S, TColor &Color);
// The colour, or Default when the text is not one.
TColor StrToColorDef(const QString &S, TColor Default);
// "$BBGGRR" with six upper-case hexadecimal digits (eight for system colours and markers).
QString ColorToStr(TColor Color);
