/*
 * Finds icons in named resource groups, decodes them from PNG and brings them, or plain bitmaps,
 * to a requested size and bit depth. LoadResourceIcon ranks a group's entries by the depth in
 * their PNG headers, decodes only the winner and hands it on to ConvertIcon where needed.
 * ConvertIcon and BitmapToIcon turn transparency into real alpha before they share one scaling
 * step, ScaledPixelsToIcon. Colour and mask travel as a pair: an icon decoded or scaled at fewer
 * than 32 bits has alpha 0 everywhere, so only its mask tells what is opaque.
 */
#include "Icons.h"

#include "QtColors.h"
#include "ZRKPackageTypes.h"

#include <QPainter>
#include <QRegularExpression>

#include <climits>
#include <cstdlib>

// Both tables are indexed directly by TPixelFormat, so their order must follow the enum. pfDevice
// and pfCustom have no depth of their own and count as 24 bits.
const int PixelFormatBits[pfCustom + 1] = {24, 1, 4, 8, 15, 16, 24, 32, 24};
// TColorDepth has no 1-bit or 15-bit value, so pf1bit shares cd4Bit and pf15bit shares cd16Bit.
const TColorDepth PixelFormatColorDepth[pfCustom + 1] = {cd24Bit, cd4Bit,  cd4Bit,  cd8Bit, cd16Bit,
                                                         cd16Bit, cd24Bit, cd32Bit, cd24Bit};

bool GdiPlusEnabled = true;

// Reads the rows as QRgb, so Color must be in a 32-bit format. The scan stops at the first pixel
// with alpha.
bool TZRKIcon::HasAlpha() const
{
    if (Color.isNull())
        return false;
    for (int y = 0; y < Color.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(Color.constScanLine(y));
        for (int x = 0; x < Color.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

int IconBitsOf(TPixelFormat Format)
{
    // 15 passes through unchanged: pf15bit gives 15, while pf16bit gives 24 and pf8bit gives 4.
    int bits = PixelFormatBits[Format];
    if (bits == 16)
        bits = 24;
    else if (bits <= 8)
        bits = 4;
    return bits;
}

bool ReadPngHeader(const QByteArray &Data, int &Width, int &Height, int &Bits)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // 29 bytes cover the signature (8), the chunk length and type (4 + 4) and the IHDR data (13),
    // so the fixed offsets read below, up to 25, are in range. The length 8 keeps the literal's
    // closing zero out of the comparison.
    if (Data.size() < 29 || !Data.startsWith(QByteArray(signature, 8)) || Data.mid(12, 4) != "IHDR")
        return false;
    // PNG numbers are big-endian. The cast through uchar stops a byte of 0x80 or more from being
    // sign-extended into the higher bits.
    const auto u32 = [&Data](int at) {
        return (static_cast<quint32>(static_cast<uchar>(Data[at])) << 24) |
               (static_cast<quint32>(static_cast<uchar>(Data[at + 1])) << 16) |
               (static_cast<quint32>(static_cast<uchar>(Data[at + 2])) << 8) |
               static_cast<quint32>(static_cast<uchar>(Data[at + 3]));
    };
    const quint32 w = u32(16);
    const quint32 h = u32(20);
    const int depth = static_cast<uchar>(Data[24]);
    const int colorType = static_cast<uchar>(Data[25]);
    // The upper limit also keeps the casts to int below from overflowing.
    if (w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF)
        return false;
    int channels = 0;
    switch (colorType) {
    case 0: // grey
    case 3: // palette
        channels = 1;
        break;
    case 2: // RGB
        channels = 3;
        break;
    case 4: // grey and alpha
        channels = 2;
        break;
    case 6: // RGBA
        channels = 4;
        break;
    default:
        return false;
    }
    Width = static_cast<int>(w);
    Height = static_cast<int>(h);
    // The depth in the header is per channel: RGBA at 8 gives 32, RGB at 8 gives 24, a palette at
    // 8 gives 8. The three results are written only on success.
    Bits = channels * depth;
    return true;
}

namespace {

QRgb *Line(QImage &Image, int Y)
{
    return reinterpret_cast<QRgb *>(Image.scanLine(Y));
}
const QRgb *Line(const QImage &Image, int Y)
{
    return reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
}

// An icon from one entry of a group: a picture of 32 bits per pixel keeps its alpha; one of fewer bits has
// no alpha channel, only a mask (from its transparent pixels).
TZRKIcon DecodeIconEntry(const QByteArray &Data, int Bits)
{
    QImage img = QImage::fromData(Data, "PNG");
    if (img.isNull())
        return {};
    img = img.convertToFormat(QImage::Format_ARGB32);
    TZRKIcon icon;
    icon.Mask = NewImageMask(img.width(), img.height(), false);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = Line(img, y);
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            // With real alpha only a fully transparent pixel is masked out. With fewer bits the
            // alpha has to become yes or no: 127 is transparent, 128 opaque.
            const bool transparent = Bits >= 32 ? qAlpha(p) == 0 : qAlpha(p) < 128;
            if (transparent) {
                icon.Mask.setPixel(x, y, 1);
                line[x] = 0;
            } else if (Bits < 32) {
                // An opaque pixel gets alpha 0 too, which marks the icon as having no alpha
                // channel. ConvertIcon later restores 255 from the mask.
                line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), 0);
            }
        }
    }
    icon.Color = img;
    return icon;
}

// The system's own scaling, used without high-quality resampling.
TZRKIcon SystemScaledIcon(const TZRKIcon &Icon, int Width, int Height)
{
    if (Icon.IsNull() || Icon.Size() == QSize(Width, Height))
        return Icon;
    TZRKIcon out;
    // Colour and mask are scaled by the same method, so that each mask pixel still belongs to its
    // colour pixel.
    out.Color = Icon.Color.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    out.Mask = Icon.Mask.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return out;
}

// The sixteen colours of a 4-bit display.
const QRgb Vga16[16] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

QRgb NearestVga(QRgb P)
{
    int best = 0;
    int bestDist = INT_MAX;
    for (int i = 0; i < 16; ++i) {
        const int dr = qRed(P) - qRed(Vga16[i]);
        const int dg = qGreen(P) - qGreen(Vga16[i]);
        const int db = qBlue(P) - qBlue(Vga16[i]);
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the earlier colour win a tie: (64, 0, 0) is 4096 away from
        // both black and (128, 0, 0), and becomes black.
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return Vga16[best];
}

// Reduces an opaque colour picture to what a display of that many bits shows (alpha becomes 0: such an
// icon has only its mask).
void ReduceColorBits(QImage &Color, int Bits)
{
    if (Bits >= 24) {
        // nothing to reduce
    } else if (Bits >= 15) {
        Color = Color.convertToFormat(QImage::Format_RGB555).convertToFormat(QImage::Format_ARGB32);
    } else if (Bits >= 8) {
        Color = Color.convertToFormat(QImage::Format_RGB32)
                    .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
                    .convertToFormat(QImage::Format_ARGB32);
    } else {
        for (int y = 0; y < Color.height(); ++y) {
            QRgb *line = Line(Color, y);
            for (int x = 0; x < Color.width(); ++x)
                line[x] = NearestVga(line[x]);
        }
    }
    // Runs at every depth, 24 bits included. The caller's mask must be built from other pixels,
    // since no transparency can be read from Color after this.
    for (int y = 0; y < Color.height(); ++y) {
        QRgb *line = Line(Color, y);
        for (int x = 0; x < Color.width(); ++x)
            line[x] &= 0x00FFFFFFu;
    }
}

// Scales straight-alpha pixels to Width x Height (through premultiplied alpha, so that transparent pixels
// leave no dark fringe) and builds an icon from them.
TZRKIcon ScaledPixelsToIcon(const QImage &Pixels, int Width, int Height, int Bits)
{
    const QImage scaled = Pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    TZRKIcon icon;
    icon.Mask = NewImageMask(Width, Height, false);
    // Without partial alpha a soft edge has to be mixed with some background beforehand: black at
    // alpha 128 over this grey becomes about 116. The painter ends with the block, before the
    // pixels are accessed directly.
    if (Bits < 32) {
        icon.Color = QImage(Width, Height, QImage::Format_ARGB32);
        icon.Color.fill(qRgb(232, 232, 232));
        QPainter p(&icon.Color);
        p.drawImage(0, 0, scaled);
    } else {
        // The two images share their data only until the first writable scan line below, which
        // gives icon.Color its own copy. The loop therefore still reads unchanged pixels from
        // scaled.
        icon.Color = scaled;
    }
    for (int y = 0; y < Height; ++y) {
        const QRgb *in = Line(scaled, y);
        QRgb *out = Line(icon.Color, y);
        for (int x = 0; x < Width; ++x) {
            // Only alpha 0 counts as transparent, at every depth. A faint edge pixel stays opaque
            // in the mask.
            if (qAlpha(in[x]) == 0) {
                icon.Mask.setPixel(x, y, 1);
                out[x] = 0;
            }
        }
    }
    if (Bits < 32)
        ReduceColorBits(icon.Color, Bits);
    return icon;
}

// The size is the one stated in the entry's name. It is not compared with the size in the PNG
// header.
struct TGroupEntry
{
    QString Name;
    int Width = 0;
    int Height = 0;
};

QList<TGroupEntry> ReadIconGroup(const TZRKResourcesReader &Reader, const QString &Name)
{
    // The pattern has no end anchor, so a suffix after the size is allowed: "32x32-8" gives 32 and
    // 32. Entries named otherwise are skipped.
    static const QRegularExpression sizeName(QStringLiteral("^(\\d{1,4})x(\\d{1,4})"));
    QList<TGroupEntry> entries;
    for (const QString &entry : Reader.GetIconGroupEntries(Name)) {
        const QRegularExpressionMatch m = sizeName.match(entry);
        if (!m.hasMatch())
            continue;
        entries.append({entry, m.captured(1).toInt(), m.captured(2).toInt()});
    }
    return entries;
}

} // namespace

TZRKIcon LoadResourceIcon(const TZRKResourcesReader &Reader, const QString &Name, int Width, int Height,
                          int Bits)
{
    const QList<TGroupEntry> entries = ReadIconGroup(Reader, Name);
    if (entries.isEmpty())
        return {};

    struct TCandidate
    {
        QByteArray Data;
        int Bits = 0;
        bool Set = false;
    };
    // best is the deepest entry not above Bits, lowest the shallowest of all, used when every
    // entry is too deep. Asked for 24 with entries of 4, 8 and 32, best is 8; with only a 32-bit
    // entry best stays unset and lowest supplies it.
    TCandidate best;
    TCandidate lowest;
    bool anyLoaded = false;
    // Smallest width difference in the group. Asked for 20 with entries of 16, 24 and 32 it is 4,
    // so both 16 and 24 qualify in the second pass.
    int nearest = INT_MAX;
    for (const TGroupEntry &e : entries)
        nearest = qMin(nearest, std::abs(e.Width - Width));

    // Looks at one entry; true when it ends the scan (exact width and exactly the bits asked for).
    const auto consider = [&](const TGroupEntry &e) {
        const QByteArray data =
            Reader.GetData(QLatin1String(RT_GROUP_ICON), Name + QLatin1Char('/') + e.Name);
        int w = 0;
        int h = 0;
        int bits = 0;
        // An entry that is empty or has no valid PNG header leaves anyLoaded alone, so the
        // fallback pass can still run.
        if (data.isEmpty() || !ReadPngHeader(data, w, h, bits))
            return false;
        anyLoaded = true;
        // The strict comparison keeps the earlier of two entries with equal bits.
        if (bits <= Bits && (!best.Set || bits > best.Bits))
            best = {data, bits, true};
        if (!lowest.Set || bits < lowest.Bits)
            lowest = {data, bits, true};
        return e.Width == Width && bits == Bits;
    };

    bool done = false;
    for (const TGroupEntry &e : entries) {
        if (e.Width == Width && e.Height == Height && consider(e)) {
            done = true;
            break;
        }
    }
    // Runs only when no entry of the exact size had a readable header. Heights are ignored here;
    // the scaling at the end corrects them.
    if (!done && !anyLoaded) {
        for (const TGroupEntry &e : entries) {
            if (std::abs(e.Width - Width) == nearest && consider(e))
                break;
        }
    }
    const TCandidate &chosen = best.Set ? best : lowest;
    if (!chosen.Set)
        return {};
    // The header was readable, but the picture itself may still fail to decode. The result is then
    // null, and no second candidate is tried.
    const TZRKIcon icon = DecodeIconEntry(chosen.Data, chosen.Bits);
    if (icon.IsNull())
        return {};
    if (!GdiPlusEnabled)
        return SystemScaledIcon(icon, Width, Height);
    // At the right size the entry is returned as it is, even when it is deeper than Bits. A
    // request for 32 goes on to ConvertIcon, so that a mask-only icon gains real alpha.
    if (icon.Size() == QSize(Width, Height) && Bits != 32)
        return icon;
    return ConvertIcon(icon, Width, Height, Bits);
}

TZRKIcon ConvertIcon(const TZRKIcon &Icon, int Width, int Height, int Bits)
{
    // On these exits the result may not have the requested size, so callers that need it must
    // check.
    if (Icon.IsNull() || !GdiPlusEnabled || Icon.Mask.isNull() || Width <= 0 || Height <= 0)
        return Icon;
    if (Icon.Size() == QSize(Width, Height) && Bits != 32)
        return Icon;
    // Icons without an alpha channel become opaque where their mask says so.
    QImage pixels = Icon.Color.convertToFormat(QImage::Format_ARGB32);
    // Only opaque pixels with alpha 0 are filled in: 0x00FF0000 becomes 0xFFFF0000, while partial
    // alpha stays. The size test keeps the mask lookups within its bounds.
    if (Icon.Mask.size() == pixels.size()) {
        for (int y = 0; y < pixels.height(); ++y) {
            QRgb *line = Line(pixels, y);
            for (int x = 0; x < pixels.width(); ++x) {
                if (!MaskIsTransparent(Icon.Mask, x, y) && qAlpha(line[x]) == 0)
                    line[x] |= 0xFF000000u;
            }
        }
    }
    // Reached only for Bits of 32, as the other depths returned above.
    if (pixels.size() == QSize(Width, Height))
        return {pixels, Icon.Mask};
    return ScaledPixelsToIcon(pixels, Width, Height, Bits);
}

TZRKIcon BitmapToIcon(const QImage &Bitmap, TColor TransparentColor, int Width, int Height, int Bits)
{
    // A null result also stands for "nothing to scale", so it does not always mean failure.
    if (Bitmap.isNull() || Bitmap.size() == QSize(Width, Height) || !GdiPlusEnabled || Width <= 0 ||
        Height <= 0)
        return {};
    const QColor key = TColorToQColor(TransparentColor);
    QImage pixels = Bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        QRgb *line = Line(pixels, y);
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb p = line[x];
            // The match is exact per channel and ignores the bitmap's own alpha. With an invalid
            // key colour every pixel becomes opaque.
            if (key.isValid() && qRed(p) == key.red() && qGreen(p) == key.green() && qBlue(p) == key.blue())
                line[x] = 0;
            else
                line[x] = p | 0xFF000000u;
        }
    }
    return ScaledPixelsToIcon(pixels, Width, Height, Bits);
}

QImage LoadResourceBitmap(const TZRKResourcesReader &Reader, const QString &Name)
{
    const QByteArray dib = Reader.GetData(QLatin1String(RT_BITMAP), Name);
    if (dib.isEmpty())
        return {};
    // A bitmap resource is a bitmap file without its 14-byte file header.
    QByteArray file(14, '\0');
    // Only the signature is filled in; the other header fields stay zero.
    file[0] = 'B';
    file[1] = 'M';
    file += dib;
    return QImage::fromData(file, "BMP");
}
