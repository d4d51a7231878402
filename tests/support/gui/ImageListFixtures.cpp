/*
 * Supplies image list tests with resources held in memory, a screen depth override and generated
 * pictures. Tests fill the reader with PNGs and bitmaps, and the code under test fetches them by
 * resource type and name. PngPalette writes its file chunk by chunk, which gives it full control
 * over the bit depth, while PngRgba leaves the encoding to Qt.
 */
#include "ImageListFixtures.h"

#include "ZRKImageList.h"

#include <cmath>

#include <QBuffer>
#include <QtEndian>

#include <zlib.h>

namespace testsupport {

void TMemoryResourcesReader::AddIconEntry(const QString &Group, const QString &Entry, const QByteArray &Png)
{
    FGroups[Group][Entry] = Png;
}

void TMemoryResourcesReader::AddBitmap(const QString &Name, const QImage &Image)
{
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "BMP");
    // Dropping the 14-byte file header leaves data that starts at the info header, the form bitmap
    // resources have.
    FBitmaps[Name] = file.mid(14);
}

void TMemoryResourcesReader::AddSingleIcon(const QString &Name, const QByteArray &Data)
{
    FIcons[Name] = Data;
}

// For an icon group, Name is the group alone here, whereas GetData expects "group/entry".
bool TMemoryResourcesReader::Exists(const QString &ResType, const QString &Name) const
{
    if (ResType == QLatin1String(RT_GROUP_ICON))
        return FGroups.contains(Name);
    if (ResType == QLatin1String(RT_BITMAP))
        return FBitmaps.contains(Name);
    if (ResType == QLatin1String(RT_ICON))
        return FIcons.contains(Name);
    return false;
}

QByteArray TMemoryResourcesReader::GetData(const QString &ResType, const QString &Name) const
{
    // The hook runs before the lookup, so it also sees names that are not stored, and an exception
    // from it leaves GetData at once.
    if (OnGetData)
        OnGetData(Name);
    if (ResType == QLatin1String(RT_GROUP_ICON)) {
        // "APP/16x16" splits into group "APP" and entry "16x16". Only the first slash separates,
        // so an entry name may contain more of them. Unknown names give empty data.
        const QString group = Name.section(QLatin1Char('/'), 0, 0);
        const QString entry = Name.section(QLatin1Char('/'), 1);
        return FGroups.value(group).value(entry);
    }
    if (ResType == QLatin1String(RT_BITMAP))
        return FBitmaps.value(Name);
    if (ResType == QLatin1String(RT_ICON))
        return FIcons.value(Name);
    return {};
}

QStringList TMemoryResourcesReader::GetIconGroupEntries(const QString &Name) const
{
    // The map sorts its keys as text, so "128x128" comes before "16x16" whatever the order of
    // adding.
    return FGroups.value(Name).keys();
}

TScreenBitsScope::TScreenBitsScope(int Bits)
{
    SetScreenBitsPerPixelOverride(Bits);
}

TScreenBitsScope::~TScreenBitsScope()
{
    // This sets 0 and not the value from before the constructor, so an inner scope also ends the
    // override of an outer one.
    SetScreenBitsPerPixelOverride(0);
}

QByteArray PngRgba(const QImage &Image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    Image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return out;
}

namespace {

// A PNG chunk is length, type, data and CRC. The length counts the data alone, but the CRC covers
// the type as well, hence the joined buffer.
void AppendChunk(QByteArray &Png, const char *Type, const QByteArray &Data)
{
    char len[4];
    qToBigEndian<quint32>(static_cast<quint32>(Data.size()), len);
    Png.append(len, 4);
    const QByteArray typed = QByteArray(Type, 4) + Data;
    Png.append(typed);
    char crc[4];
    qToBigEndian<quint32>(
        static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), typed.size())),
        crc);
    Png.append(crc, 4);
}

} // namespace

// The palette has a single entry, so every pixel is index 0 and all rows are zero bytes. The alpha
// of Color is not used.
QByteArray PngPalette(int Width, int Height, int BitDepth, QRgb Color)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(Width), ihdr.data());
    qToBigEndian<quint32>(static_cast<quint32>(Height), ihdr.data() + 4);
    ihdr[8] = static_cast<char>(BitDepth);
    ihdr[9] = 3; // palette
    AppendChunk(png, "IHDR", ihdr);
    QByteArray plte;
    plte.append(static_cast<char>(qRed(Color)));
    plte.append(static_cast<char>(qGreen(Color)));
    plte.append(static_cast<char>(qBlue(Color)));
    AppendChunk(png, "PLTE", plte);
    // Rows are rounded up to whole bytes: 5 pixels of 4 bits give 27 / 8 = 3.
    const int rowBytes = (Width * BitDepth + 7) / 8;
    QByteArray raw;
    for (int y = 0; y < Height; ++y) {
        raw.append('\0'); // no filter
        raw.append(QByteArray(rowBytes, '\0'));
    }
    // size goes in as the worst-case capacity and comes back from compress as the bytes really
    // used, to which idat is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    QByteArray idat(static_cast<int>(size), '\0');
    compress(reinterpret_cast<Bytef *>(idat.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
             static_cast<uLong>(raw.size()));
    idat.resize(static_cast<int>(size));
    AppendChunk(png, "IDAT", idat);
    AppendChunk(png, "IEND", {});
    return png;
}

QImage DiscImage(int Size, QRgb Color)
{
    QImage img(Size, Size, QImage::Format_ARGB32);
    img.fill(0);
    // For Size 16 the centre is 7.5 and r is 7: pixels up to distance 6 are opaque, those up to 7
    // get alpha 128, and the rest stay clear.
    const double c = (Size - 1) / 2.0;
    const double r = Size / 2.0 - 1.0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const double d = std::hypot(x - c, y - c);
            if (d <= r - 1.0)
                img.setPixel(x, y, Color | 0xFF000000u);
            else if (d <= r)
                img.setPixel(x, y, qRgba(qRed(Color), qGreen(Color), qBlue(Color), 128));
        }
    }
    return img;
}

} // namespace testsupport
