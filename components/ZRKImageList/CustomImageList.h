#pragma once

#include "ColorUtils.h"

#include <QIcon>
#include <QImage>
#include <QObject>

#include <vector>

class QPainter;

// Colour depth of an image list's pictures.
enum TColorDepth
{
    cdDeviceDependent,
    cd4Bit,
    cd8Bit,
    cd16Bit,
    cd24Bit,
    cd32Bit,
};

// How a picture is drawn: dsNormal on the list's background colour when it has one, dsTransparent over
// what is there.
enum TDrawingStyle
{
    dsFocus,
    dsSelected,
    dsNormal,
    dsTransparent,
};

// A monochrome mask of an image: pixel index 1 (white) is transparent, 0 (black) opaque.
QImage NewImageMask(int Width, int Height, bool Transparent);
inline bool MaskIsTransparent(const QImage &Mask, int X, int Y)
{
    return Mask.pixelIndex(X, Y) == 1;
}

// A list of pictures of one size, the way tool bars, menus and views take their icons. Every picture is
// kept as straight-alpha ARGB at the list's size; a list of less than 32-bit colour keeps only opaque and
// transparent pixels. Changes are announced by Changed(), once per BeginUpdate/EndUpdate bracket.
class TCustomImageList : public QObject
{
    Q_OBJECT

public:
    explicit TCustomImageList(QObject *AOwner = nullptr);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // A new size clears the list.
    void SetWidth(int Value) { SetSize(Value, FHeight); }
    void SetHeight(int Value) { SetSize(FWidth, Value); }
    void SetSize(int AWidth, int AHeight);
    // A new depth clears the list.
    TColorDepth ColorDepth() const { return FColorDepth; }
    void SetColorDepth(TColorDepth Value);
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value);
    TColor BlendColor() const { return FBlendColor; }
    void SetBlendColor(TColor Value) { FBlendColor = Value; }
    TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TDrawingStyle Value);

    int Count() const { return static_cast<int>(FImages.size()); }

    // Appends a picture (its top-left list-size part; a smaller one is padded with transparent pixels).
    // Its alpha is kept in a 32-bit list when it has any; otherwise the mask (white transparent), or none
    // (all opaque), gives it. Returns the new index.
    int Add(const QImage &Image, const QImage *Mask = nullptr);
    // Appends a picture whose pixels of the given colour are transparent and the others opaque.
    int AddMasked(const QImage &Image, TColor MaskColor);
    // Replaces picture Index, as Add would add it; false for an index out of range.
    bool ReplaceImage(int Index, const QImage &Image, const QImage *Mask = nullptr);
    void Delete(int Index);
    void Clear();

    // Picture Index as straight-alpha ARGB of the list's size; a null image for an index out of range.
    QImage GetImage(int Index) const;
    // Its mask: white where it is fully transparent.
    QImage GetMask(int Index) const;
    // Picture Index as an icon for menus and views (its disabled look included).
    QIcon GetIcon(int Index) const;

    void Draw(QPainter &Canvas, int X, int Y, int Index, bool Enabled = true);
    void Draw(QPainter &Canvas, int X, int Y, int Index, TDrawingStyle Style, bool Enabled);

    void BeginUpdate();
    void EndUpdate();
    // Announces a change (at the end of the update bracket when one is open).
    void Change();

signals:
    void Changed();

protected:
    // Draws picture Index at its natural size. The disabled look is the picture in grey.
    virtual void DoDraw(int Index, QPainter &Canvas, int X, int Y, TDrawingStyle Style, bool Enabled);
    // The picture as it will be stored: list size, straight alpha, depth rules applied.
    QImage StoredImage(const QImage &Image, const QImage *Mask) const;
    // The disabled look of a picture (grey, alpha kept).
    static QImage GrayedImage(const QImage &Image);

private:
    std::vector<QImage> FImages;
    int FWidth = 16;
    int FHeight = 16;
    TColorDepth FColorDepth = cd24Bit;
    TColor FBkColor = clNone;
    TColor FBlendColor = clNone;
    TDrawingStyle FDrawingStyle = dsNormal;
    int FUpdateCount = 0;
    bool FChangePending = false;
};
