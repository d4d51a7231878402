#pragma once

#include "ColorUtils.h"
#include "CustomImageList.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class TZRKResourcesReader;

enum TPixelFormat
{
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom,
};

// Bits per pixel and image-list colour depth of each pixel format.
extern const int PixelFormatBits[pfCustom + 1];
extern const TColorDepth PixelFormatColorDepth[pfCustom + 1];

// High-quality resampling of icons and bitmaps. On by default; off it stands for a build in which the
// system scales pictures itself (cheaper and blurrier), which tests switch to.
extern bool GdiPlusEnabled;

// An icon: its colour part (straight-alpha ARGB; an icon without an alpha channel has alpha 0 everywhere)
// and its mask part (white where transparent, see NewImageMask). A null colour part is "no icon".
struct TZRKIcon
{
    QImage Color;
    QImage Mask;

    bool IsNull() const { return Color.isNull(); }
    QSize Size() const { return Color.size(); }
    // Some pixel has a non-zero alpha: the icon carries an alpha channel.
    bool HasAlpha() const;
};

// The bits handed to the icon routines for a preferred pixel format: its PixelFormatBits, with 16 turned
// into 24 and 8 or less into 4.
int IconBitsOf(TPixelFormat Format);

// Width, height and bits per pixel from a PNG's header; false when it is not a PNG.
bool ReadPngHeader(const QByteArray &Data, int &Width, int &Height, int &Bits);

// The best icon of the group Name for Width x Height at Bits bits per pixel: the entries of that size (or,
// when none of them loads, those of the nearest width) are tried; the one with the most bits not above
// Bits wins, else the one with the fewest. Scaled to the size asked for. Null when there is no group or no
// entry loads.
TZRKIcon LoadResourceIcon(const TZRKResourcesReader &Reader, const QString &Name, int Width, int Height,
                          int Bits);
// The icon at Width x Height and Bits (below 32: composed on light grey, with a mask but no alpha). Returns
// the icon itself when it is null, GdiPlusEnabled is off, or it already has that size and Bits is not 32.
TZRKIcon ConvertIcon(const TZRKIcon &Icon, int Width, int Height, int Bits);
// A bitmap turned into an icon of Width x Height, pixels of TransparentColor transparent. Null when the
// bitmap is null, already has that size, or GdiPlusEnabled is off.
TZRKIcon BitmapToIcon(const QImage &Bitmap, TColor TransparentColor, int Width, int Height, int Bits);
// A bitmap resource (a device-independent bitmap without its file header); null on failure.
QImage LoadResourceBitmap(const TZRKResourcesReader &Reader, const QString &Name);
