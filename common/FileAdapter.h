#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

#include <cstdint>

// Maps relative Windows paths (templates, descriptors, payload names) onto a native root folder of this
// machine. Every component is matched ignoring ASCII letter case, as Windows does; when two entries of
// one folder match a component ("App.exe" and "app.exe") the path is ambiguous and that is an error.
// Paths are checked with winpath::CheckRelativePath first, so nothing reaches outside the root. Masks
// follow the Windows rules (see MatchesMask) and listings come in one fixed order, so that everything
// generated from them is reproducible.

// Windows file attribute bits, as the tool's files and archives carry them.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr uint32_t faNormal = 0x80;
inline constexpr uint32_t faReparsePoint = 0x400;

// One entry of a native folder.
struct TAdapterEntry
{
    QString Name;       // the name on disk
    QString NativePath; // root-based native path of the entry
    uint32_t Attr = 0;  // Windows attribute bits (read-only: no owner write permission; hidden: leading ".")
    int64_t Size = 0;   // bytes of a regular file, 0 otherwise
    QDateTime LastWriteUtc;
    bool IsDir = false;     // a folder, or a link to one
    bool IsRegular = false; // a regular file, or a link to one (only such entries can be read)
    bool IsLink = false;    // the entry itself is a symbolic link
    uint64_t Device = 0;    // device and inode of what the entry names (a link's target)
    uint64_t Inode = 0;
};

enum class TLookupResult
{
    Found,
    NotFound,
    Error
};

// Windows mask matching of one name: "*" and "?" are wildcards with the DOS rules of the Windows file
// search ("*.*" and "*" match everything, "*." names without an extension, a trailing ".*" also matches
// no extension, a "?" at a "." or the end of the name may match nothing); "[" and every other character
// are literal; ASCII letter case is ignored. Short (8.3) names do not exist here and never match, and a mask
// longer than a Windows name (255) matches nothing.
bool MatchesMask(const QString &Name, const QString &Mask);
bool HasWildcards(const QString &Mask);

// The fixed listing order: by the ASCII upper-cased name (the order NTFS keeps), ties by the exact name.
bool EntryNameLess(const QString &A, const QString &B);
void SortEntries(QList<TAdapterEntry> &Entries);

// Reads the attributes of a native path without following a final link; false when it does not exist.
bool ReadNativeEntry(const QString &NativePath, TAdapterEntry &Entry);

class TFileAdapter
{
public:
    // With CacheListings, every folder is listed once for the adapter's whole life, so looking up many
    // files of one folder costs one listing instead of one each. Only for a tree that does not change while
    // the adapter is used (checking prepared files); the cache may be used from several threads.
    explicit TFileAdapter(const QString &NativeRoot, bool CacheListings = false);

    const QString &Root() const { return FRoot; }

    // The native path of a relative Windows path ("" or "\" is the root itself). A trailing "\" asks
    // for a folder. NotFound when a component does not exist (ErrorDesc names it), Error when the path
    // is not a safe relative path, a component is ambiguous or a folder cannot be read.
    TLookupResult Resolve(const QString &RelPath, QString &NativePath, QString &ErrorDesc) const;
    // Found only for a regular file (or a link to one); a folder gives NotFound.
    TLookupResult ResolveFile(const QString &RelPath, QString &NativePath, QString &ErrorDesc) const;
    TLookupResult ResolveFolder(const QString &RelPath, QString &NativePath, QString &ErrorDesc) const;

    // The native path a new entry would get: existing components are matched ignoring case, missing
    // ones are appended as written. Fails like Resolve on unsafe or ambiguous paths.
    bool MapForCreate(const QString &RelPath, QString &NativePath, QString &ErrorDesc) const;
    // Creates the folder chain of RelFolder with all missing parents and gives its native path.
    bool ForceFolders(const QString &RelFolder, QString &NativePath, QString &ErrorDesc) const;

    // Lists the entries of the folder named by RelMask's folder part that its last component (a
    // Windows mask) matches, "." and ".." left out, in the fixed order. A missing folder gives an empty
    // list. Fails on an unsafe path, an ambiguous folder, a folder that cannot be read, two listed names
    // that differ only in letter case, or a listed name that cannot exist on Windows.
    bool List(const QString &RelMask, QList<TAdapterEntry> &Entries, QString &ErrorDesc) const;

private:
    // Walks Components from the root; Depth components are matched, the native path of the deepest
    // matched one is in NativePath. Returns Error or NotFound (with the rest unmatched) or Found.
    TLookupResult Walk(const QStringList &Components, QString &NativePath, qsizetype &Depth,
                       QString &ErrorDesc) const;
    TLookupResult FindChild(const QString &Folder, const QString &Name, QString &NativeName,
                            QString &ErrorDesc) const;

    struct TListingCache;
    QString FRoot;
    std::shared_ptr<TListingCache> FCache;
};

// The one native child lookup: Name matched ignoring ASCII case in the native folder Folder.
TLookupResult FindNameInFolder(const QString &Folder, const QString &Name, QString &NativeName,
                               QString &ErrorDesc);

// Reads the names of a native folder, "." and ".." left out. A missing folder (or a file) gives NotFound;
// a folder that cannot be read gives Error with the reason.
TLookupResult ListNativeFolder(const QString &Folder, QStringList &Names, QString &ErrorDesc);

// Joins a native folder and a native name.
QString NativeJoin(const QString &Folder, const QString &Name);
