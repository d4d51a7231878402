/*
 * Represents the desktop, the computer and file system entries as TShellFolder items and answers
 * questions about them with direct POSIX calls. A root name or path becomes an ID in ResolveRoot,
 * CreateRootFolder makes the item, and EnumChildren lists what is below it through ReadFolder and
 * ClassifyEntry. A child holds its relative ID and a plain pointer to its parent, so the parent
 * must outlive it; the full ID is joined on first use and kept. An item's kind is settled when it
 * is made, while Validate, Capabilities and Properties look at the disk at each call.
 */
#include "ShellFolder.h"

#include "FileUtils.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const ErrorSettingPathFmt = "Error setting path: \"%1\"";
const char *const RenameFailedFmt = "Rename to %1 failed";
const char *const MissingLoadColumnDetailsFmt = "%1: Missing call to LoadColumnDetails";

// The position is the value: RootFolderFromName returns the index, which ResolveRoot compares with
// the rf constants, and RootFolderName goes the other way. The order must therefore match
// TRootFolder.
constexpr std::array<const char *, 23> RootFolderNames = {
    "rfDesktop",        "rfMyComputer",       "rfNetwork",
    "rfRecycleBin",     "rfAppData",          "rfCommonDesktopDirectory",
    "rfCommonPrograms", "rfCommonStartMenu",  "rfCommonStartup",
    "rfControlPanel",   "rfDesktopDirectory", "rfFavorites",
    "rfFonts",          "rfInternet",         "rfPersonal",
    "rfPrinters",       "rfPrintHood",        "rfPrograms",
    "rfRecent",         "rfSendTo",           "rfStartMenu",
    "rfStartup",        "rfTemplates",
};

QByteArray NativePath(const TItemID &ID)
{
    return QFile::encodeName(ID);
}

// Expects a mode from stat, or from lstat once links are ruled out; a link's own mode would come
// out as File.
TShellEntryKind KindOfMode(mode_t Mode)
{
    if (S_ISDIR(Mode))
        return TShellEntryKind::Folder;
    if (S_ISFIFO(Mode))
        return TShellEntryKind::Pipe;
    if (S_ISSOCK(Mode))
        return TShellEntryKind::Socket;
    if (S_ISCHR(Mode))
        return TShellEntryKind::CharDevice;
    if (S_ISBLK(Mode))
        return TShellEntryKind::BlockDevice;
    return TShellEntryKind::File;
}

// The kind of a path and whether it is a link, from lstat and, for a link, stat; ASt receives the stat of the
// entry itself or of the link's target.
TShellEntryKind KindOfPath(const QByteArray &APath, bool &AIsLink, struct stat &ASt)
{
    AIsLink = false;
    // ASt is not filled in when this fails, so callers must not read it for Missing.
    if (::lstat(APath.constData(), &ASt) != 0)
        return TShellEntryKind::Missing;
    if (!S_ISLNK(ASt.st_mode))
        return KindOfMode(ASt.st_mode);
    AIsLink = true;
    // A separate buffer, so that for a broken link ASt still holds the data of the link itself.
    struct stat target;
    if (::stat(APath.constData(), &target) != 0)
        return TShellEntryKind::BrokenLink;
    ASt = target;
    return KindOfMode(target.st_mode);
}

bool IsHiddenName(const char *Name)
{
    return Name[0] == '.';
}

bool IsDotOrDotDot(const char *Name)
{
    return Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0));
}

// The kind of a folder entry from its type in the listing; only links and entries of unknown type are
// stat'ed (ASt and AHaveStat tell what was learned). False for an entry gone since the folder was read.
bool ClassifyEntry(int AFolderFd, const dirent &AEntry, TShellEntry &AResult, struct stat &ASt,
                   bool &AHaveStat)
{
    AHaveStat = false;
    switch (AEntry.d_type) {
    case DT_DIR:
        AResult.Kind = TShellEntryKind::Folder;
        return true;
    case DT_REG:
        AResult.Kind = TShellEntryKind::File;
        return true;
    case DT_FIFO:
        AResult.Kind = TShellEntryKind::Pipe;
        return true;
    case DT_SOCK:
        AResult.Kind = TShellEntryKind::Socket;
        return true;
    case DT_CHR:
        AResult.Kind = TShellEntryKind::CharDevice;
        return true;
    case DT_BLK:
        AResult.Kind = TShellEntryKind::BlockDevice;
        return true;
    case DT_LNK:
        // The listing says nothing about the target, so links go on to the stat below the switch.
        break;
    default:
        // Some file systems report no type at all. AT_NO_AUTOMOUNT keeps a mere listing from
        // mounting anything.
        if (::fstatat(AFolderFd, AEntry.d_name, &ASt, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
            return false;
        if (!S_ISLNK(ASt.st_mode)) {
            AResult.Kind = KindOfMode(ASt.st_mode);
            AHaveStat = true;
            return true;
        }
        break;
    }
    AResult.IsLink = true;
    // This stat follows the link, so a link to a folder gets the kind Folder with IsLink set.
    if (::fstatat(AFolderFd, AEntry.d_name, &ASt, AT_NO_AUTOMOUNT) == 0) {
        AResult.Kind = KindOfMode(ASt.st_mode);
        AHaveStat = true;
    } else {
        // Still a valid entry: the function returns true and the broken link is listed among the
        // non-folders.
        AResult.Kind = TShellEntryKind::BrokenLink;
    }
    return true;
}

// Reads the entries of a folder without opening any of them. Each accepted entry goes to AVisit, which
// answers whether to go on. False when the folder cannot be read.
template <class TVisit>
bool ReadFolder(const TItemID &AFolder, TShellObjectTypes ATypes, bool AStatFolders, TVisit &&AVisit)
{
    // O_DIRECTORY refuses anything but a folder before it is opened, so a FIFO given here never blocks.
    const int fd = ::open(NativePath(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // From here the DIR owns the descriptor. It stays usable for the fstatat calls until closedir,
    // and closing it separately would close it twice.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent *e = ::readdir(dir)) {
        if (IsDotOrDotDot(e->d_name))
            continue;
        if (IsHiddenName(e->d_name) && !(ATypes & otHidden))
            continue;
        TShellEntry entry;
        struct stat st;
        bool haveStat = false;
        if (!ClassifyEntry(fd, *e, entry, st, haveStat))
            continue;
        // Judged by the target for links, so a link to a folder passes as a folder. Pipes,
        // sockets, devices and broken links all count as non-folders.
        const bool folder = entry.Kind == TShellEntryKind::Folder;
        if (folder ? !(ATypes & otFolders) : !(ATypes & otNonFolders))
            continue;
        if (folder && AStatFolders) {
            // ClassifyEntry has already stat'ed links and entries of unknown type; only plain
            // DT_DIR entries cost an extra call here.
            if (!haveStat && ::fstatat(fd, e->d_name, &st, AT_NO_AUTOMOUNT) == 0)
                haveStat = true;
            if (haveStat)
                entry.FolderLinks = st.st_nlink;
        }
        entry.Name = QFile::decodeName(e->d_name);
        if (!AVisit(std::move(entry)))
            break;
    }
    ::closedir(dir);
    return true;
}

bool CanWriteFolder(const QByteArray &APath)
{
    // Adding, renaming or removing an entry takes both write and search permission on the folder.
    return ::access(APath.constData(), W_OK | X_OK) == 0;
}

// Accepts a single path component only. A name such as a/b would turn a rename into a move to
// another folder; control characters (below 0x20, and 0x7f) are refused as well.
bool IsPlainEntryName(const QString &AName)
{
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return false;
    for (const QChar c : AName) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool ExistingFolder(const QString &APath)
{
    struct stat st;
    return !APath.isEmpty() && ::stat(NativePath(APath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString ErrorSettingPathText(const QString &ARoot)
{
    return QString::fromLatin1(ErrorSettingPathFmt).arg(ARoot);
}

// Without a handler everything is added; a handler vetoes by clearing the flag.
bool CanAddFolder(const TAddFolderEvent &AOnAddFolder, QObject *ASender, TShellFolder &AFolder)
{
    bool canAdd = true;
    if (AOnAddFolder)
        AOnAddFolder(ASender, AFolder, canAdd);
    return canAdd;
}

// Without AParent the ID is taken as absolute and the level is 0, even though FParent then points
// to the shared desktop. With a parent the ID is relative and the level one deeper.
TShellFolder::TShellFolder(TShellFolder *AParent, const TItemID &ID, TShellEntryKind AKind, bool AIsLink)
    : FPIDL(ID), FParent(AParent), FLevel(AParent ? AParent->FLevel + 1 : 0), FKind(AKind), FIsLink(AIsLink)
{
    if (!AParent) {
        FFullPIDL = ID;
        FHaveFullPIDL = true;
    }
    // The desktop is left out because it would ask for DesktopShellFolder while that very object
    // is still being constructed.
    if (!FParent && AKind != TShellEntryKind::Desktop)
        FParent = &DesktopShellFolder();
}

const TItemID &TShellFolder::AbsoluteID() const
{
    if (!FHaveFullPIDL) {
        // Recurses up the parents, each of which keeps its own result, so siblings share the work.
        FFullPIDL = JoinPidls(FParent->AbsoluteID(), FPIDL);
        FHaveFullPIDL = true;
    }
    return FFullPIDL;
}

bool TShellFolder::HasShellFolder() const
{
    return FKind == TShellEntryKind::Desktop || FKind == TShellEntryKind::Computer ||
           FKind == TShellEntryKind::Folder;
}

TShellFolderCapabilities TShellFolder::Capabilities() const
{
    TShellFolderCapabilities result;
    // The desktop and the computer offer nothing, and neither does an entry that is gone or is no
    // longer a folder.
    if (FKind == TShellEntryKind::Desktop || FKind == TShellEntryKind::Computer || !Validate())
        return result;
    const QByteArray path = NativePath(AbsoluteID());
    result |= fcCanLink;
    if (::access(path.constData(), R_OK) == 0)
        result |= fcCanCopy;
    // Deleting, moving and renaming change the containing folder, so its permissions decide and
    // not those of the entry.
    if (CanWriteFolder(NativePath(StripLastPidlItem(AbsoluteID()))))
        result |= fcCanDelete | fcCanMove | fcCanRename;
    if (IsFolder() && CanWriteFolder(path))
        result |= fcDropTarget;
    return result;
}

TShellFolderProperties TShellFolder::Properties() const
{
    TShellFolderProperties result;
    if (HasShellFolder())
        result |= fpFileSystemAncestor;
    if (FKind == TShellEntryKind::Desktop)
        return result | fpValidate;
    result |= fpFileSystem;
    bool isLink = false;
    struct stat st;
    // Returns before st is read, since it holds nothing for a missing entry.
    if (KindOfPath(NativePath(AbsoluteID()), isLink, st) == TShellEntryKind::Missing)
        return result;
    if (isLink)
        result |= fpIsLink;
    // Set when nobody has a write bit, whoever asks: 0444 is read-only, 0644 is not. For a link
    // the target's mode counts.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        result |= fpReadOnly;
    if (Validate())
        result |= fpValidate;
    return result;
}

bool TShellFolder::SubFolders() const
{
    if (FKind == TShellEntryKind::Desktop || FKind == TShellEntryKind::Computer)
        return true;
    if (FKind != TShellEntryKind::Folder)
        return false;
    struct stat st;
    if (::stat(NativePath(AbsoluteID()).constData(), &st) != 0)
        return false;
    // On classic Unix file systems a folder has two links, its name and its own ".", plus one ".."
    // for each subfolder, so 5 links mean 3 subfolders. Others report 1 for any folder, which is
    // why everything except 2 counts as possibly having some.
    return st.st_nlink != 2;
}

bool TShellFolder::Validate() const
{
    if (FKind == TShellEntryKind::Desktop || FKind == TShellEntryKind::Computer)
        return true;
    bool isLink = false;
    struct stat st;
    const TShellEntryKind now = KindOfPath(NativePath(AbsoluteID()), isLink, st);
    if (now == TShellEntryKind::Missing)
        return false;
    // A folder must still be a folder, directly or through a link; for other kinds it is enough
    // that something exists at the path.
    return FKind != TShellEntryKind::Folder || now == TShellEntryKind::Folder;
}

QString TShellFolder::PathName() const
{
    return FKind == TShellEntryKind::Desktop ? DisplayName() : AbsoluteID();
}

QString TShellFolder::DisplayName() const
{
    if (FKind == TShellEntryKind::Desktop)
        return QStringLiteral("Desktop");
    // A child's relative ID is its name.
    if (!FPIDL.contains(QLatin1Char('/')))
        return FPIDL;
    // Items made without a parent carry a full path as their ID, so the name has to be cut out of
    // it.
    if (AbsoluteID() == ComputerID)
        return QStringLiteral("Computer");
    return CloneLastPidlItem(AbsoluteID());
}

bool TShellFolder::Rename(const QString &NewName, QString &ErrorDesc)
{
    // A missing permission leaves ErrorDesc untouched; the two failures below fill it in.
    if (!(Capabilities() & fcCanRename))
        return false;
    const QString failed = QString::fromLatin1(RenameFailedFmt).arg(NewName);
    if (!IsPlainEntryName(NewName)) {
        ErrorDesc = failed;
        return false;
    }
    const TItemID newID = JoinPidls(StripLastPidlItem(AbsoluteID()), NewName);
    // The shell never replaces an entry by renaming another onto it.
    if (RenameNoReplace(QFile::decodeName(NativePath(AbsoluteID())), QFile::decodeName(NativePath(newID))) !=
        0) {
        ErrorDesc = failed;
        return false;
    }
    // The ID keeps its form: /home/u/a becomes /home/u/b for an item with an absolute ID, while a
    // child's a becomes just b.
    FPIDL = FPIDL.startsWith(QLatin1Char('/')) ? newID : NewName;
    FFullPIDL = newID;
    FHaveFullPIDL = true;
    // A new extension can change the type text, so the details are dropped and GetDetails throws
    // until LoadColumnDetails has run again.
    FDetailsLoaded = false;
    FDetails.clear();
    return true;
}

void TShellFolder::LoadColumnDetails(const TShellFolder &RootFolder, int ColumnCount)
{
    // Texts are kept until more columns are asked for than were loaded.
    if (FDetailsLoaded && FDetails.size() >= ColumnCount)
        return;
    FDetails.clear();
    // Set before the early return below, so that GetDetails gives empty texts for the desktop
    // instead of throwing.
    FDetailsLoaded = true;
    if (RootFolder.FKind == TShellEntryKind::Desktop || FKind == TShellEntryKind::Desktop)
        return;
    bool isLink = false;
    struct stat st;
    const TShellEntryKind kind = KindOfPath(NativePath(AbsoluteID()), isLink, st);
    // Columns count from 1 and column n is stored at n - 1. Each pass appends a text, even an
    // empty one, or later columns would move up.
    for (int column = 1; column <= ColumnCount; ++column) {
        QString text;
        if (kind != TShellEntryKind::Missing) {
            switch (column) {
            case 1:
                if (kind == TShellEntryKind::File || kind == TShellEntryKind::BrokenLink)
                    text = ShellSizeText(st.st_size);
                break;
            case 2:
                // On disk the computer is an ordinary folder, so only its ID tells that it needs
                // the other type text.
                text = ShellTypeText(AbsoluteID() == ComputerID ? TShellEntryKind::Computer : kind,
                                     DisplayName());
                break;
            case 3:
                text = ShellModifiedText(st.st_mtim.tv_sec);
                break;
            default:
                break;
            }
        }
        FDetails.append(text);
    }
}

QString TShellFolder::GetDetails(int Index) const
{
    // Asking before LoadColumnDetails is a programming error and throws, whereas an index out of
    // range just gives an empty text.
    if (!FDetailsLoaded)
        throw std::logic_error(
            QString::fromLatin1(MissingLoadColumnDetailsFmt).arg(DisplayName()).toStdString());
    return Index >= 1 && Index <= FDetails.size() ? FDetails.at(Index - 1) : QString();
}

void TShellFolder::SetDetails(int Index, const QString &Value)
{
    if (Index < 1)
        return;
    if (Index <= FDetails.size())
        FDetails[Index - 1] = Value;
    else
        FDetails.insert(FDetails.size(), Value);
}

bool TShellFolder::EnumChildren(TShellObjectTypes ATypes, bool AStatFolders,
                                std::vector<TShellEntry> &AEntries) const
{
    // Emptied first, so the caller is left with no old entries on failure either.
    AEntries.clear();
    if (FKind == TShellEntryKind::Desktop) {
        // The computer is the desktop's only child, and it counts as a folder.
        if (ATypes & otFolders)
            AEntries.push_back(TShellEntry{ComputerID.toString(), TShellEntryKind::Computer, false, 0});
        return true;
    }
    if (!HasShellFolder())
        return false;
    return ReadFolder(AbsoluteID(), ATypes, AStatFolders, [&AEntries](TShellEntry &&AEntry) {
        AEntries.push_back(std::move(AEntry));
        return true;
    });
}

bool TShellFolder::HasChildren(TShellObjectTypes ATypes) const
{
    if (FKind == TShellEntryKind::Desktop)
        return bool(ATypes & otFolders);
    bool found = false;
    if (HasShellFolder())
        ReadFolder(AbsoluteID(), ATypes, false, [&found](TShellEntry &&) {
            found = true;
            // One accepted entry settles the answer, so reading stops there. A folder that cannot
            // be read counts as having no children.
            return false;
        });
    return found;
}

TShellFolder &DesktopShellFolder()
{
    // Created on first use and alive until the program ends, so items may keep a pointer to it.
    static TShellFolder desktop(nullptr, TItemID(), TShellEntryKind::Desktop);
    return desktop;
}

// The empty ID stands for the desktop. A path that does not exist still gives an item, of kind
// Missing, so the caller has to check.
std::unique_ptr<TShellFolder> CreateFolderFromPidl(const TItemID &ID)
{
    if (ID.isEmpty())
        return std::make_unique<TShellFolder>(nullptr, ID, TShellEntryKind::Desktop);
    if (ID == ComputerID)
        return std::make_unique<TShellFolder>(nullptr, ID, TShellEntryKind::Computer);
    bool isLink = false;
    struct stat st;
    const TShellEntryKind kind = KindOfPath(NativePath(ID), isLink, st);
    return std::make_unique<TShellFolder>(nullptr, ID, kind, isLink);
}

std::unique_ptr<TShellFolder> CreateChildFolder(TShellFolder &AParent, const QString &AName)
{
    const TItemID id = JoinPidls(AParent.AbsoluteID(), AName);
    if (id == ComputerID)
        return std::make_unique<TShellFolder>(&AParent, AName, TShellEntryKind::Computer);
    bool isLink = false;
    struct stat st;
    const TShellEntryKind kind = KindOfPath(NativePath(id), isLink, st);
    return std::make_unique<TShellFolder>(&AParent, AName, kind, isLink);
}

std::unique_ptr<TShellFolder> CloneFolder(const TShellFolder &AOld, TShellFolder *AParent)
{
    // A copy without a parent has nothing to join a relative ID to, so it takes the absolute one.
    return std::make_unique<TShellFolder>(AParent, AParent ? AOld.RelativeID() : AOld.AbsoluteID(),
                                          AOld.Kind(), AOld.IsLink());
}

int RootFolderFromName(const QString &Name)
{
    for (size_t i = 0; i < RootFolderNames.size(); ++i) {
        if (Name.compare(QLatin1String(RootFolderNames[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString RootFolderName(TRootFolder ARoot)
{
    const auto index = size_t(ARoot);
    return index < RootFolderNames.size() ? QString::fromLatin1(RootFolderNames[index]) : QString();
}

bool SameRoot(const TRoot &A, const TRoot &B)
{
    const int rootA = RootFolderFromName(A);
    // As soon as one side is a root name the indexes are compared, so rfdesktop equals rfDesktop,
    // and a path, being -1, never equals a name. Two paths compare exactly, case included.
    if (rootA >= 0 || RootFolderFromName(B) >= 0)
        return rootA == RootFolderFromName(B);
    return A == B;
}

bool ParseDisplayName(const QString &APath, TItemID &ID)
{
    TItemID parsed;
    struct stat st;
    // lstat lets a broken link pass as an existing path. ID is written only on success.
    if (!TryPathToID(APath, parsed) || ::lstat(NativePath(parsed).constData(), &st) != 0)
        return false;
    ID = parsed;
    return true;
}

bool ResolveRoot(const TRoot &ARoot, TItemID &ID)
{
    QString folder;
    switch (RootFolderFromName(ARoot)) {
    case rfDesktop:
        ID = TItemID();
        return true;
    case rfMyComputer:
        ID = ComputerID.toString();
        return true;
    case rfDesktopDirectory:
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case rfPersonal:
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    // Not a root name, so it is taken as a path.
    case -1:
        return ParseDisplayName(ARoot, ID);
    // A known name without a folder here fails; it is not tried as a path.
    default:
        return false;
    }
    // The location may be empty or not created yet; ExistingFolder refuses both.
    return ExistingFolder(folder) && TryPathToID(folder, ID);
}

bool CreateRootFolder(std::unique_ptr<TShellFolder> &AFolder, const TRoot &OldRoot, TRoot &Root,
                      QString &ErrorDesc)
{
    TItemID id;
    if (Root.isEmpty() || !ResolveRoot(Root, id)) {
        // The text needs the root that failed, so it is built before Root is put back. AFolder
        // keeps its previous item.
        ErrorDesc = ErrorSettingPathText(Root);
        Root = OldRoot;
        return false;
    }
    AFolder = CreateFolderFromPidl(id);
    return true;
}

QString ShellSizeText(qint64 Bytes)
{
    // Sizes are given in whole kilobytes, rounded up, as the desktop's file views do.
    const qint64 kb = Bytes <= 0 ? 0 : (Bytes + 1023) / 1024;
    return QLocale().toString(kb) + QStringLiteral(" KB");
}

QString ShellModifiedText(qint64 SecsSinceEpoch)
{
    // Shown in local time, but in a fixed format whatever the locale.
    return QDateTime::fromSecsSinceEpoch(SecsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ShellTypeText(TShellEntryKind Kind, const QString &Name)
{
    switch (Kind) {
    case TShellEntryKind::Desktop:
    case TShellEntryKind::Computer:
        return QStringLiteral("System Folder");
    case TShellEntryKind::Folder:
        return QStringLiteral("File folder");
    case TShellEntryKind::Pipe:
        return QStringLiteral("Pipe");
    case TShellEntryKind::Socket:
        return QStringLiteral("Socket");
    case TShellEntryKind::CharDevice:
        return QStringLiteral("Character device");
    case TShellEntryKind::BlockDevice:
        return QStringLiteral("Block device");
    case TShellEntryKind::BrokenLink:
        return QStringLiteral("Broken link");
    case TShellEntryKind::Missing:
        return QString();
    case TShellEntryKind::File:
        break;
    }
    // A leading dot marks a hidden file, not an extension.
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    // So .profile and a name ending in a dot are plain files, while notes.tar.gz gives "GZ File".
    if (dot <= 0 || dot == Name.size() - 1)
        return QStringLiteral("File");
    return Name.mid(dot + 1).toUpper() + QStringLiteral(" File");
}
