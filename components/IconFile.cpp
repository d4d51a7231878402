/*
 * Turns the bytes of an icon file into a single ARGB32 picture. ReadIconFile checks the header,
 * walks the directory to choose one entry, then passes that entry's bytes either to Qt's PNG
 * loader or to ReadBitmapImage, depending on how they begin. Failures go through Fail, which sets
 * the reason, and AImage is assigned only once an image has been decoded, so on failure the
 * caller's picture stays as it was.
 */
#include "IconFile.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int kDirSize = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeaderSize = 40;
// Larger than any icon a form shows; keeps a damaged header from asking for gigabytes.
constexpr int kMaxSide = 1024;

const char *const SNoIcon = "The data is not an icon file";
const char *const SDamagedIcon = "The icon file is damaged";
const char *const SUnsupportedIcon = "The icon image format is not supported";

struct TEntry
{
    // Width, Height and BitCount come from the directory and serve only to rank the entries; the
    // decoded picture takes its dimensions from the image's own data.
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    quint32 Size = 0;
    quint32 Offset = 0;
};

// Like U32 and I32, works at any alignment and on any host byte order, but checks no bounds: the
// caller must know the bytes are there.
quint16 U16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 U32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}
qint32 I32(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}

bool Fail(QString &ErrorDesc, const char *text)
{
    ErrorDesc = QString::fromLatin1(text);
    return false;
}

// The bitmap form of an icon image: an info header, a palette for 8 bits or fewer, the colour rows and the
// mask rows, both bottom-up and padded to 32 bits.
bool ReadBitmapImage(const char *data, qsizetype size, QImage &image, QString &ErrorDesc)
{
    if (size < kInfoHeaderSize)
        return Fail(ErrorDesc, SDamagedIcon);
    const quint32 headerSize = U32(data);
    const qint32 width = I32(data + 4);
    // The stored height counts colour rows and mask rows together, so a 32-pixel-high icon has 64
    // here and an odd value is rejected.
    const qint32 doubleHeight = I32(data + 8);
    const int bitCount = U16(data + 14);
    const quint32 compression = U32(data + 16);
    const quint32 colorsUsed = U32(data + 32);
    if (headerSize < kInfoHeaderSize || qsizetype(headerSize) > size)
        return Fail(ErrorDesc, SDamagedIcon);
    if (width <= 0 || width > kMaxSide || doubleHeight <= 0 || doubleHeight > 2 * kMaxSide ||
        doubleHeight % 2)
        return Fail(ErrorDesc, SDamagedIcon);
    if (compression != 0 ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
        return Fail(ErrorDesc, SUnsupportedIcon);
    const int height = doubleHeight / 2;
    // A colour count of zero, or one above what the depth can address, means a full palette: 16
    // entries of 4 bytes for 4-bit images.
    const qsizetype paletteCount =
        bitCount <= 8 ? (colorsUsed > 0 && colorsUsed <= (1u << bitCount) ? colorsUsed : (1u << bitCount))
                      : 0;
    // Rounds each row up to whole 32-bit words: 17 pixels at 4 bits are 68 bits, so 12 bytes, and
    // the mask row takes 4.
    const qsizetype colorStride = ((qsizetype(width) * bitCount + 31) / 32) * 4;
    const qsizetype maskStride = ((qsizetype(width) + 31) / 32) * 4;
    const qsizetype paletteStart = headerSize;
    const qsizetype colorStart = paletteStart + paletteCount * 4;
    const qsizetype maskStart = colorStart + colorStride * height;
    const qsizetype end = maskStart + maskStride * height;
    // The mask rows must be present even for 32-bit images, since the loop below reads them for
    // every pixel.
    if (end > size)
        return Fail(ErrorDesc, SDamagedIcon);

    image = QImage(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return Fail(ErrorDesc, SDamagedIcon);
    for (int y = 0; y < height; ++y) {
        const int fileRow = height - 1 - y;
        const auto *row = reinterpret_cast<const uchar *>(data + colorStart + colorStride * fileRow);
        const auto *mask = reinterpret_cast<const uchar *>(data + maskStart + maskStride * fileRow);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A set mask bit means transparent, and the highest bit is the leftmost pixel: x = 10
            // tests 0x20 in byte 1.
            const bool maskOpaque = !(mask[x / 8] & (0x80 >> (x % 8)));
            QRgb pixel = 0;
            if (bitCount == 32) {
                const uchar *p = row + x * 4;
                int alpha = p[3];
                // A nonzero alpha is kept whatever the mask says.
                if (alpha == 0 && maskOpaque)
                    alpha = 255;
                pixel = qRgba(p[2], p[1], p[0], alpha);
            } else if (bitCount == 24) {
                const uchar *p = row + x * 3;
                pixel = qRgba(p[2], p[1], p[0], maskOpaque ? 255 : 0);
            } else {
                const int perByte = 8 / bitCount;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 gives shift 0, the
                // low half of byte 1.
                const int shift = (perByte - 1 - x % perByte) * bitCount;
                const int index = (row[x / perByte] >> shift) & ((1 << bitCount) - 1);
                // A palette may be shorter than the depth allows: with 10 colours at 4 bits, index
                // 12 would read past it into the pixel rows.
                if (index >= paletteCount)
                    return Fail(ErrorDesc, SDamagedIcon);
                const uchar *p = reinterpret_cast<const uchar *>(data + paletteStart + index * 4);
                pixel = qRgba(p[2], p[1], p[0], maskOpaque ? 255 : 0);
            }
            out[x] = pixel;
        }
    }
    return true;
}

} // namespace

bool IsIconFileData(const QByteArray &AData)
{
    return AData.size() >= kDirSize && U16(AData.constData()) == 0 && U16(AData.constData() + 2) == 1 &&
           U16(AData.constData() + 4) > 0;
}

bool ReadIconFile(const QByteArray &AData, QImage &AImage, QString &ErrorDesc)
{
    if (!IsIconFileData(AData))
        return Fail(ErrorDesc, SNoIcon);
    const char *data = AData.constData();
    const qsizetype size = AData.size();
    const int count = U16(data + 4);
    // The whole directory must fit before the loop reads any entry.
    if (kDirSize + qsizetype(count) * kEntrySize > size)
        return Fail(ErrorDesc, SDamagedIcon);
    TEntry best;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const char *e = data + kDirSize + i * kEntrySize;
        TEntry entry;
        // One byte cannot hold 256, so zero stands for it.
        entry.Width = uchar(e[0]) ? uchar(e[0]) : 256;
        entry.Height = uchar(e[1]) ? uchar(e[1]) : 256;
        entry.BitCount = U16(e + 6);
        entry.Size = U32(e + 8);
        entry.Offset = U32(e + 12);
        // The sum is made in 64 bits so that two large 32-bit values cannot wrap. A bad entry is
        // skipped, leaving the others usable.
        if (qint64(entry.Offset) + entry.Size > size || entry.Size == 0)
            continue;
        const qint64 area = qint64(entry.Width) * entry.Height;
        const qint64 bestArea = qint64(best.Width) * best.Height;
        // On equal area and depth the earlier entry stays.
        if (!found || area > bestArea || (area == bestArea && entry.BitCount > best.BitCount)) {
            best = entry;
            found = true;
        }
    }
    if (!found)
        return Fail(ErrorDesc, SDamagedIcon);

    const char *image = data + best.Offset;
    static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    if (best.Size >= 8 && std::memcmp(image, kPngSignature, 8) == 0) {
        QImage png;
        if (!png.loadFromData(reinterpret_cast<const uchar *>(image), int(best.Size), "png") ||
            png.width() > kMaxSide || png.height() > kMaxSide)
            return Fail(ErrorDesc, SDamagedIcon);
        AImage = png.convertToFormat(QImage::Format_ARGB32);
        return true;
    }
    // Decoded into a local because ReadBitmapImage can fail with its image partly filled.
    QImage result;
    if (!ReadBitmapImage(image, best.Size, result, ErrorDesc))
        return false;
    AImage = result;
    return true;
}
