/*
 * Fills an image list from icon resources or from other lists, and repaints its pictures in a
 * disabled, hot or custom look. InitializeImageList has to run first: it empties the list and
 * chooses the pixel formats, and loading resources, copying lists, replacing and rendering throw
 * until it has run. Rendering copies a picture and its mask into work bitmaps, changes them and
 * writes them back through Replace. The linked disabled and hot lists are made the same way, as
 * copies of this list that are then rendered. DoDraw takes disabled pictures from the linked list
 * when there is one.
 */
#include "ImageList.h"

#include "QtColors.h"
#include "ZRKDynLoadLibUtils.h"
#include "ZRKPackageTypes.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

// 0 means that the primary screen is asked.
int GScreenBitsOverride = 0;

const QString NotInitializedText = QStringLiteral(": TZRKImageList has not been Initialized.");
const QString PixelFormatText =
    QStringLiteral(":TZRKImageList Pixel Format must be at least 24bit to support render operations.");
const QString ReplaceFailedText = QStringLiteral("Unable to Replace Image");

QRgb *Line(QImage &Image, int Y)
{
    return reinterpret_cast<QRgb *>(Image.scanLine(Y));
}
const QRgb *Line(const QImage &Image, int Y)
{
    return reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
}

// The picture and mask of a list's image in a work bitmap of the given size and format: a 32-bit one keeps
// the straight pixels, a 24-bit one shows the picture over black.
void FillImageAndMask(const TCustomImageList &List, int Index, TPixelFormat Format, int Width, int Height,
                      QImage &Image, QImage &Mask)
{
    const QImage src = List.GetImage(Index);
    // The mask starts fully transparent, so whatever the source does not cover stays transparent.
    // For an index out of range that is the whole picture.
    Mask = NewImageMask(Width, Height, true);
    if (Format == pf32bit) {
        Image = QImage(Width, Height, QImage::Format_ARGB32);
        Image.fill(0);
    } else {
        Image = QImage(Width, Height, QImage::Format_RGB32);
        Image.fill(qRgb(0, 0, 0));
    }
    if (src.isNull())
        return;
    // The picture is cropped or padded at the right and bottom, never scaled.
    const int w = qMin(Width, src.width());
    const int h = qMin(Height, src.height());
    for (int y = 0; y < h; ++y) {
        const QRgb *in = Line(src, y);
        QRgb *out = Line(Image, y);
        for (int x = 0; x < w; ++x) {
            const QRgb p = in[x];
            const int a = qAlpha(p);
            if (a != 0)
                Mask.setPixel(x, y, 0);
            // The 24-bit format has no alpha to store, so each channel is darkened by it: 200 at
            // alpha 128 becomes 100. The mask still calls such a pixel opaque.
            if (Format == pf32bit)
                out[x] = p;
            else
                out[x] = qRgb(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255);
        }
    }
}

} // namespace

TPixelFormat GetScreenPixelFormat()
{
    int bits = GScreenBitsOverride;
    if (bits == 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Without a screen 32 bits are assumed, which selects pf32bit below.
        bits = screen != nullptr ? screen->depth() : 32;
    }
    // Qt composes alpha on every true-colour screen; X11 reports its 32-bit visuals as 24 bits deep, and
    // taking that for a screen without alpha would cut every icon's soft edge down to a mask.
    if (bits >= 24)
        return pf32bit;
    switch (bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 15:
        return pf15bit;
    case 16:
        return pf16bit;
    // An unusual depth such as 12 becomes pfCustom, which PixelFormatBits counts as 24 bits, so
    // the rendering methods treat it like a true-colour screen.
    default:
        return pfCustom;
    }
}

// Affects later calls of GetScreenPixelFormat only. A list keeps the formats it has until
// InitializeImageList runs again; 0 returns to the real screen.
void SetScreenBitsPerPixelOverride(int Bits)
{
    GScreenBitsOverride = Bits;
}

bool IsComCtl32Version6()
{
    // 0 not asked yet, 1 no alpha composition, 2 alpha composition. Qt's raster engine always composes
    // alpha, so the answer is fixed once asked.
    static int state = 0;
    // The lock covers both the first write of state and the read for the result, so several
    // threads may ask at once.
    const std::lock_guard<std::mutex> guard(DynLoadLibLock());
    if (state == 0)
        state = 2;
    return state == 2;
}

void RenderPixelDisabled(std::uint8_t &Red, std::uint8_t &Green, std::uint8_t &Blue,
                         std::uint8_t &Transparency)
{
    Q_UNUSED(Transparency);
    // The weights add up to 256, so the shift by 8 gives a brightness of 0 to 255. Adding 176 and
    // halving squeezes it into a pale range: black becomes 88 and white 215. Alpha is left alone,
    // so soft edges keep their shape.
    const auto g = static_cast<std::uint8_t>((((77 * Red + 151 * Green + 28 * Blue) >> 8) + 176) >> 1);
    Red = g;
    Green = g;
    Blue = g;
}

void RenderPixelHot(std::uint8_t &Red, std::uint8_t &Green, std::uint8_t &Blue, std::uint8_t &Transparency)
{
    // Stops at 0 instead of wrapping around: 100 less 15 is 85, 10 less 15 is 0.
    const auto lower = [](std::uint8_t &v, int by) { v = static_cast<std::uint8_t>(v > by ? v - by : 0); };
    // Transparency is the alpha value, so 255 means opaque. Opaque pixels get darker; partly
    // transparent ones keep their colour and lose alpha instead, which leaves 0 for values up to
    // 30.
    if (Transparency == 255) {
        lower(Red, 15);
        lower(Green, 15);
        lower(Blue, 15);
    } else {
        lower(Transparency, 30);
    }
}

// Reduces the picture to the outline of its dark pixels, then paints that twice over the button
// face colour: in highlight, shifted by one pixel, and in shadow at its own place. Both parameters
// are replaced by the result.
void RenderDisabledEmbossed(QImage &Image, QImage &Mask)
{
    const int w = Image.width();
    const int h = Image.height();
    // The shape: opaque pixels that are dark enough to show.
    QImage shape = NewImageMask(w, h, true);
    const QImage src = Image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = Line(src, y);
        for (int x = 0; x < w; ++x) {
            // The bounds are tested first, so the mask may be smaller than the image; pixels
            // beyond it count as opaque.
            if (x < Mask.width() && y < Mask.height() && MaskIsTransparent(Mask, x, y))
                continue;
            const QRgb p = line[x];
            const int lum = (77 * qRed(p) + 151 * qGreen(p) + 28 * qBlue(p)) >> 8;
            // Pure red has brightness 76 and becomes part of the shape, pure green has 150 and
            // does not. Opaque pixels that are too light end up in the face colour.
            if (lum < 128)
                shape.setPixel(x, y, 0);
        }
    }
    const QPalette pal = QGuiApplication::palette();
    const QRgb face = TColorToQColor(clBtnFace, pal).rgb();
    const QRgb highlight = TColorToQColor(clBtnHighlight, pal).rgb();
    const QRgb shadow = TColorToQColor(clBtnShadow, pal).rgb();
    QImage out(w, h, Image.format() == QImage::Format_ARGB32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    out.fill(face);
    for (int y = 0; y < h; ++y) {
        QRgb *line = Line(out, y);
        for (int x = 0; x < w; ++x) {
            if (x >= 1 && y >= 1 && !MaskIsTransparent(shape, x - 1, y - 1))
                line[x] = highlight;
        }
    }
    // A separate pass after the highlight, so that the shadow wins where the two overlap.
    for (int y = 0; y < h; ++y) {
        QRgb *line = Line(out, y);
        for (int x = 0; x < w; ++x) {
            if (!MaskIsTransparent(shape, x, y))
                line[x] = shadow;
        }
    }
    Image = out;
    // The highlight is drawn one pixel down and right of the shape, so those pixels become opaque too.
    const QImage copy = Mask;
    // Reads from the copy, because the loop writes to Mask. Reading Mask itself would carry one
    // opaque pixel on down its whole diagonal.
    for (int y = 1; y < Mask.height(); ++y) {
        for (int x = 1; x < Mask.width(); ++x) {
            if (!MaskIsTransparent(copy, x - 1, y - 1))
                Mask.setPixel(x, y, 0);
        }
    }
}

TZRKImageList::TZRKImageList(QObject *AOwner) : TCustomImageList(AOwner) {}

// The old list's signal is disconnected before the pointer changes, so that it can no longer
// notify this list. A null value just unlinks, and linking a list to itself is ignored. Ownership
// of Value is not changed here.
void TZRKImageList::SetDisabledImages(TCustomImageList *Value)
{
    if (Value == FDisabledImages || Value == this)
        return;
    if (FDisabledImages)
        disconnect(FDisabledImageChangeLink);
    FDisabledImages = Value;
    if (Value != nullptr)
        FDisabledImageChangeLink =
            connect(Value, &TCustomImageList::Changed, this, &TZRKImageList::DisabledImagesChanged);
}

// Follows the same linking rules as SetDisabledImages, with a connection of its own.
void TZRKImageList::SetHotImages(TCustomImageList *Value)
{
    if (Value == FHotImages || Value == this)
        return;
    if (FHotImages)
        disconnect(FHotImageChangeLink);
    FHotImages = Value;
    if (Value != nullptr)
        FHotImageChangeLink =
            connect(Value, &TCustomImageList::Changed, this, &TZRKImageList::HotImagesChanged);
}

void TZRKImageList::InitializeImageList()
{
    // SetColorDepth clears the list only for a new depth, so this call is needed when the list is
    // initialized again at the same depth.
    Clear();
    FDisplayPixelFormat = GetScreenPixelFormat();
    // The internal format is only ever pf32bit or pf24bit, whatever the screen. On a 16-bit screen
    // the display and preferred formats are pf16bit and the pictures are held as pf24bit; on a
    // true-colour screen all three are pf32bit.
    FInternalPixelFormat = FDisplayPixelFormat == pf32bit && IsComCtl32Version6() ? pf32bit : pf24bit;
    FPreferedPixelFormat =
        FDisplayPixelFormat == pf32bit && FInternalPixelFormat == pf24bit ? pf24bit : FDisplayPixelFormat;
    SetColorDepth(PixelFormatColorDepth[FInternalPixelFormat]);
    FInitialized = true;
}

void TZRKImageList::CheckInitialized() const
{
    if (!FInitialized)
        throw EImageListError(objectName() + NotInitializedText);
}

int TZRKImageList::AddIcon(const TZRKIcon &Icon)
{
    // The -1 passes through AddIconResource and is what ends the loop in AddNumberedIconResources.
    if (Icon.IsNull())
        return -1;
    QImage color = Icon.Color;
    QImage mask = Icon.Mask;
    if (color.size() != QSize(Width(), Height())) {
        color = color.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(Width(), Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
        mask = mask.scaled(Width(), Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // The mask has to go along: an icon of fewer than 32 bits has alpha 0 everywhere, and Add then
    // takes its opacity from the mask.
    return Add(color, &mask);
}

int TZRKImageList::AddIconResource(const QString &ResourceName)
{
    return AddIconResource(ResourceName, FPreferedPixelFormat);
}

int TZRKImageList::AddIconResource(const QString &ResourceName, TPixelFormat PreferedPixelFormat)
{
    CheckInitialized();
    TZRKResourcesReader &reader = GetSharedResourcesReader();
    const TZRKIcon icon =
        LoadResourceIcon(reader, ResourceName, Width(), Height(), IconBitsOf(PreferedPixelFormat));
    // The icon already holds its own decoded pixels, so the shared reader can be released before
    // the icon is added.
    reader.Done();
    return AddIcon(icon);
}

void TZRKImageList::AddNumberedIconResources(const QString &ResourceNamePrefix)
{
    AddNumberedIconResources(ResourceNamePrefix, FPreferedPixelFormat);
}

void TZRKImageList::AddNumberedIconResources(const QString &ResourceNamePrefix,
                                             TPixelFormat PreferedPixelFormat)
{
    // Checked before BeginUpdate, so that a list that is not initialized throws without leaving an
    // update bracket open.
    CheckInitialized();
    BeginUpdate();
    Clear();
    // Numbering starts at 0 and must have no gaps: the first name that yields no icon ends the
    // loop. With the prefix "Tool" and no Tool3, a Tool4 is never looked at.
    for (int i = 0;; ++i) {
        if (AddIconResource(ResourceNamePrefix + QString::number(i), PreferedPixelFormat) < 0)
            break;
    }
    EndUpdate();
}

int TZRKImageList::AddImageFromImageList(const TCustomImageList *ImageList, int Index)
{
    CheckInitialized();
    if (ImageList == nullptr)
        return -1;
    const QImage image = ImageList->GetImage(Index);
    // An index out of range arrives here as a null image.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return -1;
    TZRKIcon icon{image, ImageList->GetMask(Index)};
    // A picture of another size is scaled, unlike in AddImages, which crops or pads. The bits come
    // straight from the table and not through IconBitsOf, so pf16bit means 16 here and not 24.
    // When ConvertIcon returns the icon unscaled, AddIcon does the scaling.
    if (image.size() != QSize(Width(), Height()))
        icon = ConvertIcon(icon, Width(), Height(), PixelFormatBits[FPreferedPixelFormat]);
    return AddIcon(icon);
}

void TZRKImageList::GetImageAndMask(int Index, QImage &Image, QImage &Mask) const
{
    FillImageAndMask(*this, Index, FInternalPixelFormat, Width(), Height(), Image, Mask);
}

void TZRKImageList::AddImages(const TCustomImageList *ImageList)
{
    CheckInitialized();
    if (ImageList == nullptr)
        return;
    BeginUpdate();
    for (int i = 0; i < ImageList->Count(); ++i) {
        QImage image;
        QImage mask;
        // The copy is made in this list's internal format and size, whatever the depth of the
        // source list.
        FillImageAndMask(*ImageList, i, FInternalPixelFormat, Width(), Height(), image, mask);
        Add(image, &mask);
    }
    EndUpdate();
}

void TZRKImageList::Replace(int Index, const QImage &Image, const QImage &Mask)
{
    CheckInitialized();
    // ReplaceImage reports an index out of range by returning false, which becomes an exception
    // here. The rendering methods therefore throw for a bad index too, but only after the callback
    // has run on a blank picture.
    if (!ReplaceImage(Index, Image, &Mask))
        throw EInvalidOperation(ReplaceFailedText);
}

// Calls Proc for each pixel, transparent ones included, and stores the picture only when all are
// done. The mask goes back as it was read, whatever Proc does to the alpha.
void TZRKImageList::RenderImagePixels(int Index, const TRenderPixelEvent &Proc)
{
    CheckInitialized();
    if (FInternalPixelFormat != pf32bit && FInternalPixelFormat != pf24bit)
        throw EImageListError(objectName() + PixelFormatText);
    QImage image;
    QImage mask;
    GetImageAndMask(Index, image, mask);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = Line(image, y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            auto r = static_cast<std::uint8_t>(qRed(p));
            auto g = static_cast<std::uint8_t>(qGreen(p));
            auto b = static_cast<std::uint8_t>(qBlue(p));
            // A 24-bit picture passes 255, and the alpha that Proc returns is dropped.
            // RenderPixelHot therefore always darkens the colour there and never fades.
            std::uint8_t a = FInternalPixelFormat == pf32bit ? static_cast<std::uint8_t>(qAlpha(p)) : 255;
            Proc(r, g, b, a);
            line[x] = FInternalPixelFormat == pf32bit ? qRgba(r, g, b, a) : qRgb(r, g, b);
        }
    }
    Replace(Index, image, mask);
}

void TZRKImageList::RenderImageBitmaps(int Index, const TRenderImageEvent &Proc)
{
    CheckInitialized();
    QImage image;
    QImage mask;
    GetImageAndMask(Index, image, mask);
    // Proc works on copies and may assign new images to both, as RenderDisabledEmbossed does for
    // the picture. Nothing reaches the list before Replace.
    Proc(image, mask);
    Replace(Index, image, mask);
}

void TZRKImageList::RenderImageDisabled(int Index)
{
    CheckInitialized();
    // The display format decides, not the internal one, which is never below 24 bits. A 16-bit
    // screen gets the embossed look, a true-colour screen the pale grey one.
    if (PixelFormatBits[FDisplayPixelFormat] < 24)
        RenderImageBitmaps(Index, RenderDisabledEmbossed);
    else
        RenderImagePixels(Index, RenderPixelDisabled);
}

void TZRKImageList::RenderImagesDisabled()
{
    CheckInitialized();
    BeginUpdate();
    // Rendering replaces pictures in place, so count and order stay the same during the loop.
    for (int i = 0; i < Count(); ++i)
        RenderImageDisabled(i);
    EndUpdate();
}

void TZRKImageList::RenderImageHot(int Index)
{
    CheckInitialized();
    // On a screen of fewer than 24 bits the picture stays as it is, without an error.
    if (PixelFormatBits[FDisplayPixelFormat] > 23)
        RenderImagePixels(Index, RenderPixelHot);
}

void TZRKImageList::RenderImagesHot()
{
    CheckInitialized();
    BeginUpdate();
    for (int i = 0; i < Count(); ++i)
        RenderImageHot(i);
    EndUpdate();
}

void TZRKImageList::RenderImageCustom(int Index)
{
    CheckInitialized();
    // crtPixel and crtAuto are singled out; any other type uses the whole-image callback. If the
    // chosen callback is not set, the picture stays unchanged, and the other callback is not tried
    // instead.
    bool pixelMode = FCustomRenderType == crtPixel;
    if (FCustomRenderType == crtAuto)
        pixelMode = PixelFormatBits[FDisplayPixelFormat] > 23;
    if (pixelMode) {
        if (OnRenderPixelCustom)
            RenderImagePixels(Index, OnRenderPixelCustom);
    } else if (OnRenderImageCustom) {
        RenderImageBitmaps(Index, OnRenderImageCustom);
    }
}

void TZRKImageList::RenderImagesCustom()
{
    CheckInitialized();
    BeginUpdate();
    for (int i = 0; i < Count(); ++i)
        RenderImageCustom(i);
    EndUpdate();
}

bool TZRKImageList::GetBitmapEx(int AIndex, QImage *AImage, TColor ABkColor)
{
    // On failure AImage is left untouched.
    if (AImage == nullptr || AIndex < 0 || AIndex >= Count())
        return false;
    *AImage = QImage(Width(), Height(), QImage::Format_RGB32);
    AImage->fill(TColorToQColor(ABkColor));
    QPainter p(AImage);
    Draw(p, 0, 0, AIndex, true);
    return true;
}

bool TZRKImageList::SetGlyph(int AIndex, QImage *AGlyph, TColor ABkColor, int &NumGlyphs)
{
    // Set before the checks, so the caller gets 2 even when the result is false.
    NumGlyphs = 2;
    if (AGlyph == nullptr || AIndex < 0 || AIndex >= Count())
        return false;
    *AGlyph = QImage(Width() * 2, Height(),
                     FInternalPixelFormat == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    AGlyph->fill(TColorToQColor(ABkColor));
    QPainter p(AGlyph);
    // The enabled look goes into the left half and the disabled one into the right: a 16 x 16 list
    // gives a 32 x 16 glyph, with the second picture starting at x = 16.
    Draw(p, 0, 0, AIndex, true);
    Draw(p, Width(), 0, AIndex, false);
    return true;
}

QObject *TZRKImageList::LinkedListOwner()
{
    // The form that owns this list owns the lists made for it; a list without an owner keeps them itself.
    return parent() != nullptr ? parent() : this;
}

// The new list must be linked before the refresh, which works on FDisabledImages. An existing link
// is kept and not refreshed. A list named "Tools" gets one named "ToolsDis".
void TZRKImageList::CreateAndSetDisabledImages()
{
    if (FDisabledImages)
        return;
    auto *list = new TZRKImageList(LinkedListOwner());
    list->setObjectName(objectName() + QStringLiteral("Dis"));
    SetDisabledImages(list);
    RefreshDisabledImages();
}

void TZRKImageList::CreateAndSetHotImages()
{
    if (FHotImages)
        return;
    auto *list = new TZRKImageList(LinkedListOwner());
    list->setObjectName(objectName() + QStringLiteral("Hot"));
    SetHotImages(list);
    RefreshHotImages();
}

// Rebuilds a linked list from this one: same size, same pictures in the same order, then rendered
// in the hot or disabled look. What the linked list held before is lost.
void TZRKImageList::RefreshLinked(TCustomImageList *List, bool Hot)
{
    // Only a list of this class can be rebuilt; another kind is linked for drawing only.
    auto *target = qobject_cast<TZRKImageList *>(List);
    // The cast also gives null for a null List, so a refresh without a linked list does nothing.
    if (target == nullptr)
        return;
    target->BeginUpdate();
    // The order matters: a new size clears the list, so it is set before the pictures are added,
    // and AddImages throws unless InitializeImageList has run on the target. The outer bracket
    // joins all these steps into one announcement.
    target->SetSize(Width(), Height());
    target->InitializeImageList();
    target->AddImages(this);
    if (Hot)
        target->RenderImagesHot();
    else
        target->RenderImagesDisabled();
    target->EndUpdate();
}

void TZRKImageList::RefreshDisabledImages()
{
    RefreshLinked(FDisabledImages, false);
}

void TZRKImageList::RefreshHotImages()
{
    RefreshLinked(FHotImages, true);
}

void TZRKImageList::DoDraw(int Index, QPainter &Canvas, int X, int Y, TDrawingStyle Style, bool Enabled)
{
    // The same Index is used in the linked list, so both lists must keep their pictures in the
    // same order.
    if (!Enabled && FDisabledImages) {
        const QImage image = FDisabledImages->GetImage(Index);
        // An index the linked list does not have draws nothing; there is no return to the
        // inherited grey look.
        if (image.isNull())
            return;
        // The background is this list's own, not that of the linked list. It is painted first
        // because the picture may have transparent pixels.
        if (Style != dsTransparent && BkColor() != clNone)
            Canvas.fillRect(X, Y, image.width(), image.height(), TColorToQColor(BkColor()));
        Canvas.drawImage(X, Y, image);
        return;
    }
    // Handles enabled pictures, and disabled ones when no list is linked. The hot list plays no
    // part in drawing here.
    TCustomImageList::DoDraw(Index, Canvas, X, Y, Style, Enabled);
}
