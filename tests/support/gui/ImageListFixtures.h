#pragma once

#include "ZRKPackageTypes.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QStringList>

#include <functional>

namespace testsupport {

// Resources served from memory, so that tests choose every icon group entry and bitmap.
class TMemoryResourcesReader : public TZRKResourcesReader
{
public:
    // An icon group entry: "<W>x<H>..." names its size, the data is a PNG.
    void AddIconEntry(const QString &Group, const QString &Entry, const QByteArray &Png);
    // A bitmap resource from an image (stored without its 14-byte file header).
    void AddBitmap(const QString &Name, const QImage &Image);
    void AddSingleIcon(const QString &Name, const QByteArray &Data);

    bool Exists(const QString &ResType, const QString &Name) const override;
    QByteArray GetData(const QString &ResType, const QString &Name) const override;
    QStringList GetIconGroupEntries(const QString &Name) const override;

    // Called on every GetData; may throw to stand for a resource that breaks while it is read.
    std::function<void(const QString &Name)> OnGetData;
    int InitCount = 0;
    int DoneCount = 0;
    void Init() override { ++InitCount; }
    void Done() override { ++DoneCount; }

private:
    QMap<QString, QMap<QString, QByteArray>> FGroups;
    QMap<QString, QByteArray> FBitmaps;
    QMap<QString, QByteArray> FIcons;
};

// Makes the reader the shared one for the lifetime of the object.
class TSharedReaderScope
{
public:
    explicit TSharedReaderScope(TZRKResourcesReader &Reader) { SetSharedResourcesReader(&Reader); }
    ~TSharedReaderScope() { SetSharedResourcesReader(nullptr); }
    TSharedReaderScope(const TSharedReaderScope &) = delete;
    TSharedReaderScope &operator=(const TSharedReaderScope &) = delete;
};

// Pretends a screen depth for the lifetime of the object.
class TScreenBitsScope
{
public:
    explicit TScreenBitsScope(int Bits);
    ~TScreenBitsScope();
    TScreenBitsScope(const TScreenBitsScope &) = delete;
    TScreenBitsScope &operator=(const TScreenBitsScope &) = delete;
};

// A PNG of straight RGBA pixels (colour type 6, 32 bits per pixel).
QByteArray PngRgba(const QImage &Image);
// A palette PNG of 4 or 8 bits per pixel, opaque, every pixel in the one colour given.
QByteArray PngPalette(int Width, int Height, int BitDepth, QRgb Color);
// A square picture: an opaque disc of Color on transparent ground, partly transparent at its rim.
QImage DiscImage(int Size, QRgb Color);

} // namespace testsupport
