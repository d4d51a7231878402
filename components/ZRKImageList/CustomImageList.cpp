/*
 * Holds a list of pictures of one size as ARGB images and draws them in their normal or a greyed
 * look. Adding and replacing go through StoredImage, which cuts or pads to the list's size and
 * turns any mask into alpha, so the drawing code needs no masks. A new size or colour depth
 * empties the list, as the stored pictures were made for the old one. Edits end in Change, which
 * emits Changed at once or, between BeginUpdate and EndUpdate, once at the end.
 */
#include "CustomImageList.h"

#include "QtColors.h"

#include <QPainter>

// A one-bit mask in which 1 (white) marks a transparent pixel and 0 (black) one to draw; AddMasked
// and GetMask write it that way.
QImage NewImageMask(int Width, int Height, bool Transparent)
{
    QImage mask(Width, Height, QImage::Format_Mono);
    mask.setColorCount(2);
    mask.setColor(0, qRgb(0, 0, 0));
    mask.setColor(1, qRgb(255, 255, 255));
    mask.fill(Transparent ? 1 : 0);
    return mask;
}

namespace {

bool AnyAlpha(const QImage &Image)
{
    if (!Image.hasAlphaChannel())
        return false;
    // Alpha that is zero everywhere counts as no alpha, otherwise such a picture would be stored
    // fully invisible. The pixels are read as 32-bit values, so StoredImage converts first.
    for (int y = 0; y < Image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(Image.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

TCustomImageList::TCustomImageList(QObject *AOwner) : QObject(AOwner) {}

void TCustomImageList::SetSize(int AWidth, int AHeight)
{
    // Sizes below 1 become 1 before the comparison, so setting 0 on a list of width 1 changes
    // nothing.
    AWidth = qMax(1, AWidth);
    AHeight = qMax(1, AHeight);
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    Clear();
}

void TCustomImageList::SetColorDepth(TColorDepth Value)
{
    if (Value == FColorDepth)
        return;
    FColorDepth = Value;
    // The pictures cannot be converted: a lower depth has already reduced their alpha to 0 or 255.
    Clear();
}

void TCustomImageList::SetBkColor(TColor Value)
{
    if (Value == FBkColor)
        return;
    FBkColor = Value;
    Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value)
{
    if (Value == FDrawingStyle)
        return;
    FDrawingStyle = Value;
    Change();
}

QImage TCustomImageList::StoredImage(const QImage &Image, const QImage *Mask) const
{
    QImage src =
        Image.convertToFormat(Image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const bool hasAlpha = AnyAlpha(src);
    const bool maskGiven = Mask != nullptr && !Mask->isNull();
    // A 32-bit list keeps the picture's alpha; below that only a mask exists, taken from the mask given
    // or, without one, from the fully transparent pixels.
    const bool useAlpha = hasAlpha && (FColorDepth == cd32Bit || !maskGiven);
    QImage out(FWidth, FHeight, QImage::Format_ARGB32);
    out.fill(0);
    // A larger picture loses its right and bottom parts, and a smaller one stands at the top left
    // with transparent pixels around it.
    const int w = qMin(FWidth, src.width());
    const int h = qMin(FHeight, src.height());
    // A mask that does not cover the copied area is ignored as a whole.
    const bool maskFits = maskGiven && Mask->width() >= w && Mask->height() >= h;
    for (int y = 0; y < h; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = in[x];
            int alpha = 255;
            if (useAlpha)
                alpha = qAlpha(p);
            else if (maskFits && MaskIsTransparent(*Mask, x, y))
                alpha = 0;
            // Below 32 bits a pixel is either there or not: alpha 40 becomes 255, and only 0 stays
            // transparent.
            if (FColorDepth != cd32Bit)
                alpha = alpha == 0 ? 0 : 255;
            line[x] = alpha == 0 ? 0 : qRgba(qRed(p), qGreen(p), qBlue(p), alpha);
        }
    }
    return out;
}

int TCustomImageList::Add(const QImage &Image, const QImage *Mask)
{
    FImages.push_back(StoredImage(Image, Mask));
    Change();
    // The index of the new picture. Handlers of Changed have already run and may have altered the
    // list.
    return Count() - 1;
}

int TCustomImageList::AddMasked(const QImage &Image, TColor MaskColor)
{
    const QColor key = TColorToQColor(MaskColor);
    // This format has no alpha, so the mask built from the key colour alone decides what is
    // transparent.
    const QImage src = Image.convertToFormat(QImage::Format_RGB32);
    QImage mask = NewImageMask(src.width(), src.height(), false);
    for (int y = 0; y < src.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = line[x];
            if (key.isValid() && qRed(p) == key.red() && qGreen(p) == key.green() && qBlue(p) == key.blue())
                mask.setPixel(x, y, 1);
        }
    }
    return Add(src, &mask);
}

bool TCustomImageList::ReplaceImage(int Index, const QImage &Image, const QImage *Mask)
{
    if (Index < 0 || Index >= Count())
        return false;
    FImages[static_cast<size_t>(Index)] = StoredImage(Image, Mask);
    Change();
    return true;
}

void TCustomImageList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // The pictures behind it move down by one index.
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TCustomImageList::Clear()
{
    // Clearing an empty list sends no Changed.
    if (FImages.empty())
        return;
    FImages.clear();
    Change();
}

QImage TCustomImageList::GetImage(int Index) const
{
    if (Index < 0 || Index >= Count())
        return {};
    return FImages[static_cast<size_t>(Index)];
}

QImage TCustomImageList::GetMask(int Index) const
{
    if (Index < 0 || Index >= Count())
        return {};
    const QImage &img = FImages[static_cast<size_t>(Index)];
    QImage mask = NewImageMask(img.width(), img.height(), false);
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Only fully transparent pixels are marked; one with alpha 1 counts as drawn.
            if (qAlpha(line[x]) == 0)
                mask.setPixel(x, y, 1);
        }
    }
    return mask;
}

QIcon TCustomImageList::GetIcon(int Index) const
{
    if (Index < 0 || Index >= Count())
        return {};
    QImage normal(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
    QImage disabled(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the drawing blends onto what is there.
    normal.fill(Qt::transparent);
    disabled.fill(Qt::transparent);
    {
        QPainter p(&normal);
        // DoDraw is not const, hence the cast. dsTransparent leaves out the background colour.
        const_cast<TCustomImageList *>(this)->DoDraw(Index, p, 0, 0, dsTransparent, true);
    }
    {
        QPainter p(&disabled);
        const_cast<TCustomImageList *>(this)->DoDraw(Index, p, 0, 0, dsTransparent, false);
    }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
    return icon;
}

QImage TCustomImageList::GrayedImage(const QImage &Image)
{
    QImage out = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 256, so the brightness stays within 0 to 255; averaging it
            // with 176 lifts and flattens it. Black becomes 88 and white 215.
            const int g = (((77 * qRed(p) + 151 * qGreen(p) + 28 * qBlue(p)) >> 8) + 176) >> 1;
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return out;
}

void TCustomImageList::Draw(QPainter &Canvas, int X, int Y, int Index, bool Enabled)
{
    DoDraw(Index, Canvas, X, Y, FDrawingStyle, Enabled);
}

void TCustomImageList::Draw(QPainter &Canvas, int X, int Y, int Index, TDrawingStyle Style, bool Enabled)
{
    DoDraw(Index, Canvas, X, Y, Style, Enabled);
}

void TCustomImageList::DoDraw(int Index, QPainter &Canvas, int X, int Y, TDrawingStyle Style, bool Enabled)
{
    if (Index < 0 || Index >= Count())
        return;
    const QImage &img = FImages[static_cast<size_t>(Index)];
    // The background covers the whole cell and must be filled before the picture is drawn over it.
    if (Style != dsTransparent && FBkColor != clNone)
        Canvas.fillRect(X, Y, FWidth, FHeight, TColorToQColor(FBkColor));
    Canvas.drawImage(X, Y, Enabled ? img : GrayedImage(img));
}

void TCustomImageList::BeginUpdate()
{
    ++FUpdateCount;
}

void TCustomImageList::EndUpdate()
{
    // Calls may be nested, and only the outermost one emits, if something changed. The mark is
    // cleared first, so edits made by a handler are tracked afresh. A surplus call does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangePending) {
        FChangePending = false;
        emit Changed();
    }
}

void TCustomImageList::Change()
{
    if (FUpdateCount > 0) {
        FChangePending = true;
        return;
    }
    emit Changed();
}
