/*
 * Fills an image list from resource names so that the picture at index i belongs to name i. Loaded
 * and SetReloadFromResource both end in DoReload, which empties the list, takes its formats from
 * the screen and hands the names one by one to LoadEntry. LoadEntry tries an icon, then a bitmap,
 * then a plain fill-colour picture, and last applies the hot or disabled look. One work bitmap
 * serves all entries of a reload.
 */
#include "ImageListResource.h"

#include "QtColors.h"
#include "ZRKPackageTypes.h"

#include <QPainter>

TZRKImageListResource::TZRKImageListResource(QObject *AOwner) : TZRKImageList(AOwner) {}

void TZRKImageListResource::SetResourceList(const QStringList &Value)
{
    // Both lists are compared as one text with a line per name, so order and case count. Taking
    // new names does not reload the pictures.
    if (Value.join(QLatin1Char('\n')) != FResourceList.join(QLatin1Char('\n')))
        FResourceList = Value;
}

void TZRKImageListResource::SetReloadFromResource(bool Value)
{
    if (Value)
        DoReload();
}

void TZRKImageListResource::Loaded()
{
    // The flag is set before the reload, so a second call does nothing even when the first reload
    // threw. A direct DoReload does not set it.
    if (FLoadFromResourcesOnCreate && !FListReloadedFromResources) {
        FListReloadedFromResources = true;
        SetReloadFromResource(true);
    }
}

int TZRKImageListResource::AddIconResource(const TZRKResourcesReader &ResReader, const QString &ResourceName,
                                           TPixelFormat PreferedPixelFormat)
{
    CheckInitialized();
    return AddIcon(
        LoadResourceIcon(ResReader, ResourceName, Width(), Height(), IconBitsOf(PreferedPixelFormat)));
}

int TZRKImageListResource::AddScaledBitmap(const QImage &ABmp, TColor ATransparentColor,
                                           TPixelFormat PreferedPixelFormat)
{
    CheckInitialized();
    return AddIcon(BitmapToIcon(ABmp, ATransparentColor, Width(), Height(), IconBitsOf(PreferedPixelFormat)));
}

void TZRKImageListResource::LoadEntry(TZRKResourcesReader &Reader, const QString &Entry, int Index,
                                      QImage &WorkBitmap)
{
    QString name = Entry;
    bool hot = false;
    bool disabled = false;
    // At least three characters are needed so that a name remains between the marks: "!XEDIT!"
    // becomes XEDIT with the hot look, while "!!" stays a plain name.
    if (name.size() >= 3 && name.front() == name.back()) {
        if (name.front() == QLatin1Char('!'))
            hot = true;
        else if (name.front() == QLatin1Char('^'))
            disabled = true;
        if (hot || disabled)
            name = name.mid(1, name.size() - 2);
    }

    // A bitmap takes precedence when the same name also exists as an icon.
    const bool isBitmap = Reader.Exists(QLatin1String(RT_BITMAP), name);
    const bool isIcon = !isBitmap && (Reader.Exists(QLatin1String(RT_GROUP_ICON), name) ||
                                      Reader.Exists(QLatin1String(RT_ICON), name));
    bool added = false;
    if (isIcon)
        added = AddIconResource(Reader, name, PreferedPixelFormat()) >= 0;
    if (!added) {
        // A bitmap, or a missing entry: the work bitmap in the fill colour, with the bitmap on it when there
        // is one, keeps the entry's place even when loading fails.
        WorkBitmap.fill(TColorToQColor(FResourceFillColor));
        try {
            if (isBitmap) {
                const QImage bitmap = LoadResourceBitmap(Reader, name);
                if (!bitmap.isNull()) {
                    // With a 16x16 list, a 24x24 bitmap goes through AddScaledBitmap; a 16x16 one,
                    // or one whose scaling returned -1, is painted on the work bitmap instead.
                    if (bitmap.size() != QSize(Width(), Height()) &&
                        AddScaledBitmap(bitmap, FResourceTransparentColor, PreferedPixelFormat()) >= 0) {
                        added = true;
                    } else {
                        QPainter p(&WorkBitmap);
                        // Source mode replaces the fill colour rather than blending the bitmap
                        // with it.
                        p.setCompositionMode(QPainter::CompositionMode_Source);
                        p.drawImage(QRect(0, 0, Width(), Height()), bitmap);
                    }
                }
            }
        } catch (...) {
            // the fill-colour picture below takes the entry's place
        }
        if (!added)
            AddMasked(WorkBitmap, FResourceTransparentColor);
    }
    // Index must be the place of the picture just added, which holds because DoReload brings the
    // list to i + 1 pictures after each entry.
    if (hot)
        RenderImageHot(Index);
    else if (disabled)
        RenderImageDisabled(Index);
}

void TZRKImageListResource::DoReload()
{
    BeginUpdate();
    try {
        Clear();
        InitializeImageList();
        if (!FResourceList.isEmpty()) {
            TZRKResourcesReader &reader = GetSharedResourcesReader();
            QImage work(Width(), Height(), QImage::Format_RGB32);
            for (int i = 0; i < FResourceList.size(); ++i) {
                try {
                    LoadEntry(reader, FResourceList.at(i), i, work);
                } catch (...) {
                    // one entry never stops the others
                }
                // An entry that failed half-way still holds its index, so later pictures stay where the
                // forms expect them.
                try {
                    // If entry 3 throws before adding, Count is 3 and one filler makes it 4. If it
                    // throws while its look is rendered, Count is already 4 and the plain picture
                    // stays.
                    while (Count() < i + 1) {
                        work.fill(TColorToQColor(FResourceFillColor));
                        AddMasked(work, FResourceTransparentColor);
                    }
                } catch (...) {
                }
            }
            reader.Done();
        }
    } catch (...) {
        // Closes the update before passing the exception on, so BeginUpdate and EndUpdate stay
        // paired.
        EndUpdate();
        throw;
    }
    EndUpdate();
    RefreshDisabledImages();
    RefreshHotImages();
}
