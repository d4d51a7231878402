#pragma once

#include "ColorUtils.h"

#include <QColor>
#include <QPalette>

// The tool's $00BBGGRR colours on screen. System colours take their value from the palette given (the
// application's palette by default); clNone and clDefault give an invalid QColor.
QColor TColorToQColor(TColor Color);
QColor TColorToQColor(TColor Color, const QPalette &Palette);
// The $00BBGGRR value of an opaque colour.
TColor QColorToTColor(const QColor &Color);
