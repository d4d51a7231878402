#pragma once

#include "ItemIdLists.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;

// Shell folders are the file system here: the desktop is the top of the namespace and holds the computer, the
// computer is the root folder "/", and every other item is a file-system entry named by its absolute path
// (ItemIdLists.h). The views only stat entries; they never open one (a FIFO or a device never blocks them).

// Root folders a view may be given by name instead of a path. The names are the enumerators' own names
// ("rfMyComputer"); only the desktop, the computer, the desktop folder and the personal (documents) folder
// have a counterpart here, the others give the "Error setting path" error.
enum TRootFolder : int
{
    rfDesktop,
    rfMyComputer,
    rfNetwork,
    rfRecycleBin,
    rfAppData,
    rfCommonDesktopDirectory,
    rfCommonPrograms,
    rfCommonStartMenu,
    rfCommonStartup,
    rfControlPanel,
    rfDesktopDirectory,
    rfFavorites,
    rfFonts,
    rfInternet,
    rfPersonal,
    rfPrinters,
    rfPrintHood,
    rfPrograms,
    rfRecent,
    rfSendTo,
    rfStartMenu,
    rfStartup,
    rfTemplates,
};

// A root: the name of a TRootFolder value or a path.
using TRoot = QString;

enum TShellFolderCapability : unsigned
{
    fcCanCopy = 0x01,
    fcCanDelete = 0x02,
    fcCanLink = 0x04,
    fcCanMove = 0x08,
    fcCanRename = 0x10,
    fcDropTarget = 0x20,
    fcHasPropSheet = 0x40,
};
Q_DECLARE_FLAGS(TShellFolderCapabilities, TShellFolderCapability)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShellFolderCapabilities)

enum TShellFolderProperty : unsigned
{
    fpCut = 0x01,
    fpIsLink = 0x02,
    fpReadOnly = 0x04,
    fpShared = 0x08,
    fpFileSystem = 0x10,
    fpFileSystemAncestor = 0x20,
    fpRemovable = 0x40,
    fpValidate = 0x80,
};
Q_DECLARE_FLAGS(TShellFolderProperties, TShellFolderProperty)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShellFolderProperties)

// Which children an enumeration yields: folders, everything else, and hidden entries (names beginning with
// ".") of either kind.
enum TShellObjectType : unsigned
{
    otFolders = 0x01,
    otNonFolders = 0x02,
    otHidden = 0x04,
};
Q_DECLARE_FLAGS(TShellObjectTypes, TShellObjectType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShellObjectTypes)

// What kind of entry an item is, as far as a stat tells without opening it.
enum class TShellEntryKind
{
    Desktop,
    Computer,
    Folder,
    File,
    Pipe,
    Socket,
    CharDevice,
    BlockDevice,
    BrokenLink,
    Missing,
};

// One child found by an enumeration.
struct TShellEntry
{
    QString Name;
    TShellEntryKind Kind = TShellEntryKind::Missing;
    bool IsLink = false;
    // Hard links of a folder as its stat gave them (0 when not asked for): a folder with exactly 2 has no
    // subfolders on file systems that count them.
    qulonglong FolderLinks = 0;
};

class TShellFolder;

// Asked for each item a view is about to show; clearing CanAdd leaves it out.
using TAddFolderEvent = std::function<void(QObject *Sender, TShellFolder &AFolder, bool &CanAdd)>;
// The handler's answer for AFolder; true without a handler.
bool CanAddFolder(const TAddFolderEvent &AOnAddFolder, QObject *ASender, TShellFolder &AFolder);

// The "Error setting path" message of a root or path that names nothing.
QString ErrorSettingPathText(const QString &ARoot);

// One item of the shell namespace with its names, attributes and detail texts.
class TShellFolder
{
public:
    // An item below AParent (the desktop item when AParent is null); ID is relative to AParent, or absolute
    // without a parent. AKind and AIsLink come from the enumeration that found the item.
    TShellFolder(TShellFolder *AParent, const TItemID &ID, TShellEntryKind AKind, bool AIsLink = false);
    TShellFolder(const TShellFolder &) = delete;
    TShellFolder &operator=(const TShellFolder &) = delete;

    const TItemID &RelativeID() const { return FPIDL; }
    const TItemID &AbsoluteID() const;
    // The parent item; the desktop item for an item made without one (and null for the desktop itself).
    TShellFolder *Parent() const { return FParent; }
    // 0 for an item made without a parent, one more per further ancestor.
    int Level() const { return FLevel; }
    TShellEntryKind Kind() const { return FKind; }
    // The entry was found as a symbolic link (to a folder, a file, or nothing).
    bool IsLink() const { return FIsLink; }

    // The item can be listed: the desktop, the computer and real folders (links to folders included); zip
    // archives and every other file cannot.
    bool HasShellFolder() const;
    bool IsFolder() const { return HasShellFolder(); }

    TShellFolderCapabilities Capabilities() const;
    TShellFolderProperties Properties() const;
    // The folder may hold subfolders. Filesystems that count a folder's hard links tell exactly when it has
    // none; elsewhere every folder claims some until it is expanded.
    bool SubFolders() const;
    // The item still exists (and a folder is still a folder).
    bool Validate() const;

    // The full path; the display name for the desktop, which has none.
    QString PathName() const;
    // The name shown: the entry's name, "Computer" for "/", "Desktop" for the desktop.
    QString DisplayName() const;

    // Renames the entry within its folder. False without fcCanRename; false with "Rename to <name> failed" in
    // ErrorDesc when the name is not a plain entry name, the name is taken or the file system refuses.
    bool Rename(const QString &NewName, QString &ErrorDesc);

    // Reads the detail texts of columns 1 to ColumnCount (size, type, modified) once; a later call with no
    // more columns keeps them. Only the items of a file-system root have details; an entry that is gone gives
    // empty texts, once, instead of an error on every repaint.
    void LoadColumnDetails(const TShellFolder &RootFolder, int ColumnCount);
    bool DetailsLoaded() const { return FDetailsLoaded; }
    // The text of column Index (1-based); empty for a column without text. Raises std::logic_error with
    // "<name>: Missing call to LoadColumnDetails" before the details were loaded.
    QString GetDetails(int Index) const;
    // Replaces the text of column Index, or inserts it at that place.
    void SetDetails(int Index, const QString &Value);

    // The children, unsorted, with the given kinds; false (and none) when the item cannot be listed. Folders
    // are stat'ed for their link count only when AStatFolders is set (the tree needs it, the list does not).
    bool EnumChildren(TShellObjectTypes ATypes, bool AStatFolders, std::vector<TShellEntry> &AEntries) const;
    // The item has at least one child of the given kinds (reads no further than the first).
    bool HasChildren(TShellObjectTypes ATypes) const;

private:
    TItemID FPIDL;
    // Made on first need: a listing of many thousands of entries needs the full paths of the rows shown only.
    mutable TItemID FFullPIDL;
    mutable bool FHaveFullPIDL = false;
    TShellFolder *FParent;
    int FLevel;
    TShellEntryKind FKind;
    bool FIsLink;
    bool FDetailsLoaded = false;
    QStringList FDetails;
};

// The desktop item: no parent, ID "".
TShellFolder &DesktopShellFolder();

// An item for an absolute ID, its kind read from the file system, parent the desktop.
std::unique_ptr<TShellFolder> CreateFolderFromPidl(const TItemID &ID);
// The item of the child AName of AParent, its kind read from the file system.
std::unique_ptr<TShellFolder> CreateChildFolder(TShellFolder &AParent, const QString &AName);
// An item made again from the IDs and kind of AOld, below AParent (the desktop when null).
std::unique_ptr<TShellFolder> CloneFolder(const TShellFolder &AOld, TShellFolder *AParent);

// The TRootFolder ordinal of a name (case-insensitive), -1 when there is none.
int RootFolderFromName(const QString &Name);
// The name of a root folder ("rfMyComputer").
QString RootFolderName(TRootFolder ARoot);
// Two root texts name the same root: names compare ignoring case, paths exactly.
bool SameRoot(const TRoot &A, const TRoot &B);

// The ID of an absolute path that exists (the entry itself; links are not followed); false otherwise.
bool ParseDisplayName(const QString &APath, TItemID &ID);
// The ID a root names: a root folder name with a counterpart here, or a path that exists.
bool ResolveRoot(const TRoot &ARoot, TItemID &ID);

// Makes the item of Root. On failure Root is set back to OldRoot, AFolder stays as it was and ErrorDesc holds
// "Error setting path: "<Root>"".
bool CreateRootFolder(std::unique_ptr<TShellFolder> &AFolder, const TRoot &OldRoot, TRoot &Root,
                      QString &ErrorDesc);

// The detail texts the views show.
QString ShellSizeText(qint64 Bytes);
QString ShellModifiedText(qint64 SecsSinceEpoch);
QString ShellTypeText(TShellEntryKind Kind, const QString &Name);
