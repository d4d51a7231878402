#pragma once

#include "ComponentErrors.h"
#include "CustomImageList.h"
#include "Icons.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <stdexcept>

class TZRKResourcesReader;

enum TCustomRenderType
{
    crtAuto,
    crtPixel,
    crtImage,
};

// Called once per pixel with its straight-alpha channels; 24-bit lists hand a scratch alpha that starts at
// 255 and is not kept.
using TRenderPixelEvent = std::function<void(std::uint8_t &Red, std::uint8_t &Green, std::uint8_t &Blue,
                                             std::uint8_t &Transparency)>;
// Called with a picture (black where transparent) and its mask (white where transparent); both are put back.
using TRenderImageEvent = std::function<void(QImage &Image, QImage &Mask)>;

// Raised by the adding and rendering operations of a list that cannot do them.
class EImageListError : public std::runtime_error
{
public:
    explicit EImageListError(const QString &Message) : std::runtime_error(Message.toStdString()) {}
};

// The screen's pixel format from its bits per pixel (1, 4, 8, 15, 16; 24 or more is pf32bit, full colour with
// alpha; anything else pfCustom).
TPixelFormat GetScreenPixelFormat();
// Tests pretend another screen depth; 0 returns to the real one.
void SetScreenBitsPerPixelOverride(int Bits);
// The platform's image lists compose pictures with alpha (asked once per process).
bool IsComCtl32Version6();

// An image list with derived disabled and hot looks and pixel or image rendering of its pictures. Adding
// and rendering need InitializeImageList first, which takes the list's depth from the screen.
class TZRKImageList : public TCustomImageList
{
    Q_OBJECT

public:
    explicit TZRKImageList(QObject *AOwner = nullptr);

    TCustomRenderType CustomRenderType() const { return FCustomRenderType; }
    void SetCustomRenderType(TCustomRenderType Value) { FCustomRenderType = Value; }
    TRenderPixelEvent OnRenderPixelCustom;
    TRenderImageEvent OnRenderImageCustom;

    // Linked lists (not owned): drawn instead of this one for the disabled look, and the hot look a
    // button takes from them. A change of theirs is a change of this list; a list that goes away unlinks.
    TCustomImageList *DisabledImages() const { return FDisabledImages; }
    void SetDisabledImages(TCustomImageList *Value);
    TCustomImageList *HotImages() const { return FHotImages; }
    void SetHotImages(TCustomImageList *Value);

    bool Initialized() const { return FInitialized; }
    TPixelFormat DisplayPixelFormat() const { return FDisplayPixelFormat; }
    TPixelFormat InternalPixelFormat() const { return FInternalPixelFormat; }
    TPixelFormat PreferedPixelFormat() const { return FPreferedPixelFormat; }

    // Clears the list and takes its pixel formats and colour depth from the screen.
    void InitializeImageList();

    // Adds the best icon of a resource icon group at the list's size; the new index or -1.
    int AddIconResource(const QString &ResourceName);
    int AddIconResource(const QString &ResourceName, TPixelFormat PreferedPixelFormat);
    // Clears the list, then adds the icons Prefix + "0", Prefix + "1", ... up to the first that fails.
    void AddNumberedIconResources(const QString &ResourceNamePrefix);
    void AddNumberedIconResources(const QString &ResourceNamePrefix, TPixelFormat PreferedPixelFormat);
    // Adds picture Index of another list, converted to this list's size; -1 when there is none.
    int AddImageFromImageList(const TCustomImageList *ImageList, int Index);
    // Appends every picture of another list (nothing for none).
    void AddImages(const TCustomImageList *ImageList);
    // Replaces one picture; EInvalidOperation "Unable to Replace Image" when there is none at Index.
    void Replace(int Index, const QImage &Image, const QImage &Mask);

    void RenderImageDisabled(int Index);
    void RenderImagesDisabled();
    void RenderImageHot(int Index);
    void RenderImagesHot();
    void RenderImageCustom(int Index);
    void RenderImagesCustom();

    // Picture AIndex, enabled, on ABkColor in an image of the list's size; false (image untouched) for no
    // image or an index out of range.
    bool GetBitmapEx(int AIndex, QImage *AImage, TColor ABkColor);
    // A two-glyph strip: picture AIndex enabled, then disabled, on ABkColor.
    bool SetGlyph(int AIndex, QImage *AGlyph, TColor ABkColor, int &NumGlyphs);

    void CreateAndSetDisabledImages();
    void RefreshDisabledImages();
    void CreateAndSetHotImages();
    void RefreshHotImages();

    // The picture and mask that rendering works on: the internal pixel format, black where transparent.
    void GetImageAndMask(int Index, QImage &Image, QImage &Mask) const;

protected:
    void DoDraw(int Index, QPainter &Canvas, int X, int Y, TDrawingStyle Style, bool Enabled) override;
    void CheckInitialized() const;
    // Adds an icon as the list's replace-icon at -1 would; the new index or -1 for none.
    int AddIcon(const TZRKIcon &Icon);
    void RenderImagePixels(int Index, const TRenderPixelEvent &Proc);
    void RenderImageBitmaps(int Index, const TRenderImageEvent &Proc);

private:
    void DisabledImagesChanged() { Change(); }
    void HotImagesChanged() { Change(); }
    void RefreshLinked(TCustomImageList *List, bool Hot);
    QObject *LinkedListOwner();

    TCustomRenderType FCustomRenderType = crtAuto;
    TPixelFormat FDisplayPixelFormat = pfDevice;
    TPixelFormat FInternalPixelFormat = pf24bit;
    TPixelFormat FPreferedPixelFormat = pf24bit;
    QPointer<TCustomImageList> FDisabledImages;
    QMetaObject::Connection FDisabledImageChangeLink;
    QPointer<TCustomImageList> FHotImages;
    QMetaObject::Connection FHotImageChangeLink;
    bool FInitialized = false;
};

// The pixel formulas of the derived looks, on straight alpha.
void RenderPixelDisabled(std::uint8_t &Red, std::uint8_t &Green, std::uint8_t &Blue,
                         std::uint8_t &Transparency);
void RenderPixelHot(std::uint8_t &Red, std::uint8_t &Green, std::uint8_t &Blue, std::uint8_t &Transparency);
// The embossed disabled look of displays under 24 bits.
void RenderDisabledEmbossed(QImage &Image, QImage &Mask);
