#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program's resources live in Qt's resource system, one folder per resource type:
//   :/GROUP_ICON/<NAME>/<W>x<H>[anything].png   an icon group: one PNG per size and colour depth
//   :/ICON/<NAME>                               a single icon
//   :/BITMAP/<NAME>                             a device-independent bitmap without its file header
//   :/RCDATA/<NAME>                             raw data (the logo PNG "aboutpng")
// Names are the ones the forms use ("XEDIT", "WAITANIM0", ...).
inline constexpr const char *RT_GROUP_ICON = "GROUP_ICON";
inline constexpr const char *RT_ICON = "ICON";
inline constexpr const char *RT_BITMAP = "BITMAP";
inline constexpr const char *RT_RCDATA = "RCDATA";

// A thin reader of the program's resources. Every series of reads is bracketed by Init and Done. Tests
// derive from it to serve resources from memory.
class TZRKResourcesReader
{
public:
    virtual ~TZRKResourcesReader() = default;

    virtual void Init() {}
    virtual void Done() {}
    // The resource exists (for RT_GROUP_ICON: the group has a folder).
    virtual bool Exists(const QString &ResType, const QString &Name) const;
    // The resource's bytes; a null array when it does not exist or cannot be read. An icon group's images are
    // read as RT_GROUP_ICON with the name "<NAME>/<entry>".
    virtual QByteArray GetData(const QString &ResType, const QString &Name) const;
    // The entry names of an icon group, in the group's order (sorted by name); empty when there is no group.
    virtual QStringList GetIconGroupEntries(const QString &Name) const;

protected:
    // The resource path of a resource.
    static QString ResourcePath(const QString &ResType, const QString &Name);
};

// The process-wide reader, created on first request; Init is called on it at every request.
TZRKResourcesReader &GetSharedResourcesReader();
// Replaces the shared reader (not owned) for tests; nullptr restores the program's own.
void SetSharedResourcesReader(TZRKResourcesReader *Reader);

// Makes sure the program's compiled-in resources are registered (the library is linked statically).
void InitZRKResources();
