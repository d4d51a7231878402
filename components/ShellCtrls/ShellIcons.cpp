/*
 * Takes its icons from the widget style once, in the constructor, and then answers each lookup
 * with a reference to one of them, chosen by the item's kind and link flag. The style pointer is
 * not kept, so a change of style shows only in a newly made object, and a returned reference lives
 * no longer than the object it came from.
 */
#include "ShellIcons.h"

#include "ShellFolder.h"

#include <QStyle>

namespace {

// A folder icon whose selected form is the open folder.
QIcon FolderIcon(const QStyle *AStyle, QStyle::StandardPixmap AClosed)
{
    const QIcon closed = AStyle->standardIcon(AClosed);
    const QIcon open = AStyle->standardIcon(QStyle::SP_DirOpenIcon);
    QIcon icon;
    for (const QSize &size : closed.availableSizes())
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
    for (const QSize &size : open.availableSizes())
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    // Null when neither icon reported a size; the style's closed icon then serves unchanged.
    return icon.isNull() ? closed : icon;
}

} // namespace

TShellIcons::TShellIcons(const QStyle *AStyle)
{
    FDesktop = AStyle->standardIcon(QStyle::SP_DesktopIcon);
    FComputer = AStyle->standardIcon(QStyle::SP_ComputerIcon);
    FFolder = FolderIcon(AStyle, QStyle::SP_DirIcon);
    FFolderLink = AStyle->standardIcon(QStyle::SP_DirLinkIcon);
    FFile = AStyle->standardIcon(QStyle::SP_FileIcon);
    FFileLink = AStyle->standardIcon(QStyle::SP_FileLinkIcon);
}

const QIcon &TShellIcons::Icon(const TShellFolder &AFolder) const
{
    switch (AFolder.Kind()) {
    case TShellEntryKind::Desktop:
        return FDesktop;
    case TShellEntryKind::Computer:
        return FComputer;
    case TShellEntryKind::Folder:
        return AFolder.IsLink() ? FFolderLink : FFolder;
    case TShellEntryKind::BrokenLink:
        return FFileLink;
    // Files, pipes, sockets, devices and missing entries share these two icons.
    default:
        return AFolder.IsLink() ? FFileLink : FFile;
    }
}
