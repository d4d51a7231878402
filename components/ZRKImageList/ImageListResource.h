#pragma once

#include "ImageList.h"

#include <QStringList>

// An image list that fills itself from the program's resources at its current size, one resource name per
// picture. A name between two "!" gives the hot look of that resource, one between two "^" the disabled
// look. A name that cannot be loaded keeps its place with a picture of ResourceFillColor (transparent by
// default), so the indexes the forms use never shift. Every change of size must be followed by DoReload.
class TZRKImageListResource : public TZRKImageList
{
    Q_OBJECT

public:
    explicit TZRKImageListResource(QObject *AOwner = nullptr);

    QStringList ResourceList() const { return FResourceList; }
    // Takes the names only when they differ from the current ones.
    void SetResourceList(const QStringList &Value);
    TColor ResourceTransparentColor() const { return FResourceTransparentColor; }
    void SetResourceTransparentColor(TColor Value) { FResourceTransparentColor = Value; }
    TColor ResourceFillColor() const { return FResourceFillColor; }
    void SetResourceFillColor(TColor Value) { FResourceFillColor = Value; }
    bool LoadFromResourcesOnCreate() const { return FLoadFromResourcesOnCreate; }
    void SetLoadFromResourcesOnCreate(bool Value) { FLoadFromResourcesOnCreate = Value; }
    // Always reads false; writing true reloads the list.
    bool ReloadFromResource() const { return false; }
    void SetReloadFromResource(bool Value);

    // Called by the form once the list's properties are set: loads the list once when
    // LoadFromResourcesOnCreate is set.
    void Loaded();

    using TZRKImageList::AddIconResource;
    // As the shared-reader variant, through the given reader.
    int AddIconResource(const TZRKResourcesReader &ResReader, const QString &ResourceName,
                        TPixelFormat PreferedPixelFormat);
    // A bitmap of another size turned into an icon of the list's size; -1 when it cannot be.
    int AddScaledBitmap(const QImage &ABmp, TColor ATransparentColor, TPixelFormat PreferedPixelFormat);
    // Rebuilds the whole list (and its linked disabled and hot lists) from the resources; one change
    // notification.
    void DoReload();

private:
    void LoadEntry(TZRKResourcesReader &Reader, const QString &Entry, int Index, QImage &WorkBitmap);

    bool FListReloadedFromResources = false;
    bool FLoadFromResourcesOnCreate = true;
    QStringList FResourceList;
    TColor FResourceTransparentColor = clFuchsia;
    TColor FResourceFillColor = clFuchsia;
};
