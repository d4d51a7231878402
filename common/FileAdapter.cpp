/*
 * Maps Windows-style relative paths onto a native folder tree, matching names without regard to
 * letter case. Resolve, MapForCreate, ForceFolders and List check the path first and then let Walk
 * descend from FRoot one component at a time; ResolveFile and ResolveFolder narrow down what
 * Resolve found. Walk asks FindChild, which reads the folder afresh or uses the listing cache.
 * NotFound and Error are kept apart throughout: a missing name can be an acceptable answer, while
 * an ambiguous name or an unreadable folder stops the operation.
 */
#include "FileAdapter.h"

#include "FileUtils.h"
#include "WinPath.h"

#include <QFile>
#include <QHash>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const char *const kMsgAmbiguous =
    "More than one entry matches \"%1\" in \"%2\" (names differ only in letter case)";
const char *const kMsgCantReadFolder = "Can't read folder \"%1\": %2";
const char *const kMsgNotFound = "Path not found: \"%1\"";
const char *const kMsgNotAFolder = "\"%1\" is not a folder";
const char *const kMsgCantCreateFolder = "Can't create folder \"%1\": %2";
// The text for %2 has to continue the sentence after "can't".
const char *const kMsgUnsafePath = "Path \"%1\" can't %2";
const char *const kMsgCaseTwins = "Names \"%1\" and \"%2\" in \"%3\" differ only in letter case";
const char *const kMsgNotWindowsName = "Name \"%1\" in \"%2\" is not allowed on Windows";

struct DirCloser
{
    void operator()(DIR *D) const { closedir(D); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Reads the names of a native folder, "." and ".." left out. ENOENT/ENOTDIR give NotFound.
} // namespace

TLookupResult ListNativeFolder(const QString &Folder, QStringList &Names, QString &ErrorDesc)
{
    Names.clear();
    DirPtr dir(opendir(QFile::encodeName(Folder).constData()));
    if (!dir) {
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return TLookupResult::NotFound;
        ErrorDesc = QString::fromLatin1(kMsgCantReadFolder).arg(Folder, SystemErrorText(error));
        return TLookupResult::Error;
    }
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared here and again after each append, since decoding and storing a name may set it.
    errno = 0;
    while (dirent *entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        Names.append(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    if (errno != 0) {
        // Names keeps what was read so far, so callers must go by the result and not by the list.
        ErrorDesc = QString::fromLatin1(kMsgCantReadFolder).arg(Folder, SystemErrorText(errno));
        return TLookupResult::Error;
    }
    return TLookupResult::Found;
}

namespace {

// Counted in UTF-16 code units, as QString does.
constexpr qsizetype kMaxNameLength = 255;

// Mask tokens after the Windows file search's rewrite of a mask.
enum class Tok : uint8_t
{
    Lit,
    Star,
    DosStar,
    DosQm,
    DosDot
};
struct Token
{
    // Only Lit uses ch. It is stored upper-cased, to be compared with the upper-cased name.
    Tok kind;
    char16_t ch;
};

// Looks one character ahead to pick the kind. "*.txt" becomes DosStar and the literals ".TXT";
// "a.*" becomes the literal "A", DosDot and Star; in "*." the dot ends the mask and so becomes
// DosDot.
std::vector<Token> Tokenize(const QString &Mask)
{
    std::vector<Token> tokens;
    tokens.reserve(static_cast<size_t>(Mask.size()));
    for (qsizetype i = 0; i < Mask.size(); ++i) {
        const QChar c = Mask[i];
        const QChar next = i + 1 < Mask.size() ? Mask[i + 1] : QChar();
        if (c == u'?')
            tokens.push_back({Tok::DosQm, 0});
        else if (c == u'.' && (next.isNull() || next == u'?' || next == u'*'))
            tokens.push_back({Tok::DosDot, 0});
        else if (c == u'*' && next == u'.')
            tokens.push_back({Tok::DosStar, 0});
        else if (c == u'*')
            tokens.push_back({Tok::Star, 0});
        else
            tokens.push_back({Tok::Lit, winpath::UpperAscii(c).unicode()});
    }
    return tokens;
}

} // namespace

bool HasWildcards(const QString &Mask)
{
    return Mask.contains(u'*') || Mask.contains(u'?');
}

bool MatchesMask(const QString &Name, const QString &Mask)
{
    // Both masks match everything, even an empty name, which the next test refuses for other
    // masks.
    if (Mask == u"*" || Mask == u"*.*")
        return true;
    if (Mask.isEmpty() || Name.isEmpty())
        return false;
    if (Mask.size() > kMaxNameLength)
        return false; // no file system of Windows takes a longer name, so its search finds nothing
    std::vector<Token> tokens = Tokenize(Mask);
    // "**" is "*": runs of stars cost nothing then.
    tokens.erase(std::unique(tokens.begin(), tokens.end(),
                             [](const Token &A, const Token &B) {
                                 // DosStar needs no such merging: it is created only in front of a
                                 // ".", so two never stand side by side.
                                 return A.kind == Tok::Star && B.kind == Tok::Star;
                             }),
                 tokens.end());
    const size_t n = static_cast<size_t>(Name.size());
    const size_t m = tokens.size();
    // -1 for a name without a dot, which no position equals, so DosStar may then run over the
    // whole name.
    const qsizetype lastDot = Name.lastIndexOf(u'.');
    const QString upper = winpath::UpperAscii(Name);
    // next[j]: the name from i + 1 on matches the tokens from j on; cur[j]: the same from i on. Two rows
    // keep the memory linear in the mask's length.
    std::vector<char> next(m + 1, 0);
    std::vector<char> cur(m + 1, 0);
    // Works from the end of the name to its start. The first round, ii == n, stands for the end of
    // the name, where more is false and next is not read.
    for (size_t ii = n + 1; ii-- > 0;) {
        const bool more = ii < n;
        const char16_t c = more ? upper[static_cast<qsizetype>(ii)].unicode() : 0;
        // With no tokens left, only the end of the name is a match.
        cur[m] = more ? 0 : 1;
        // Right to left, because the cases below read cur[jj + 1] of the same row.
        for (size_t jj = m; jj-- > 0;) {
            bool r = false;
            switch (tokens[jj].kind) {
            case Tok::Lit:
                r = more && c == tokens[jj].ch && next[jj + 1];
                break;
            case Tok::Star:
                // Either the star stops here, or it takes this character and stays in force for
                // the rest.
                r = cur[jj + 1] || (more && next[jj]);
                break;
            case Tok::DosStar: // anything, but never the name's final "."
                // Thus "*." matches "readme" but not "a.txt", whose only dot the star can't pass.
                // In "a.b.txt" it may pass the first dot, so "*.txt" still matches.
                r = cur[jj + 1] || (more && static_cast<qsizetype>(ii) != lastDot && next[jj]);
                break;
            case Tok::DosQm: // one character; at a "." or the end it matches nothing
                // So "a?.txt" matches "a.txt": at the dot the "?" takes nothing and the literal
                // dot follows.
                r = (more && c != u'.') ? next[jj + 1] : cur[jj + 1];
                break;
            case Tok::DosDot: // a "." or, at the end of the name, nothing
                // So "a.*" matches "a": the dot and then the star match nothing at the end of the
                // name.
                r = (more && c == u'.' && next[jj + 1]) || (!more && cur[jj + 1]);
                break;
            }
            cur[jj] = r ? 1 : 0;
        }
        std::swap(cur, next);
    }
    // After the last swap next holds the row for position 0, the whole name against the whole
    // mask.
    return next[0] != 0;
}

bool EntryNameLess(const QString &A, const QString &B)
{
    const int byText = winpath::CompareText(A, B);
    if (byText != 0)
        return byText < 0;
    // Names that differ only in case get a definite order and stand next to each other, which the
    // check for case twins in List depends on.
    return QString::compare(A, B, Qt::CaseSensitive) < 0;
}

void SortEntries(QList<TAdapterEntry> &Entries)
{
    std::stable_sort(Entries.begin(), Entries.end(), [](const TAdapterEntry &A, const TAdapterEntry &B) {
        return EntryNameLess(A.Name, B.Name);
    });
}

QString NativeJoin(const QString &Folder, const QString &Name)
{
    if (Folder.isEmpty())
        return Name;
    // Keeps a root of "/" from giving a double slash.
    return Folder.endsWith(u'/') ? Folder + Name : Folder + u'/' + Name;
}

// Describes the link's target where there is one, but notes the link itself in IsLink and the
// attributes. When the path can't be examined, Entry is left as it was.
bool ReadNativeEntry(const QString &NativePath, TAdapterEntry &Entry)
{
    const QByteArray path = QFile::encodeName(NativePath);
    struct stat own
    {
    };
    // lstat does not follow links, so a dangling link is still found; stat below would fail for
    // it.
    if (lstat(path.constData(), &own) != 0)
        return false;
    struct stat target = own;
    Entry = TAdapterEntry{};
    Entry.NativePath = NativePath;
    const qsizetype slash = NativePath.lastIndexOf(u'/');
    // Without a slash lastIndexOf gives -1 and the whole path is the name.
    Entry.Name = NativePath.mid(slash + 1);
    Entry.IsLink = S_ISLNK(own.st_mode);
    if (Entry.IsLink && stat(path.constData(), &target) != 0)
        target = own; // a dangling link is an entry of its own
    Entry.IsDir = S_ISDIR(target.st_mode);
    Entry.IsRegular = S_ISREG(target.st_mode);
    Entry.Device = static_cast<uint64_t>(target.st_dev);
    Entry.Inode = static_cast<uint64_t>(target.st_ino);
    Entry.Size = Entry.IsRegular ? static_cast<int64_t>(target.st_size) : 0;
    // Whole milliseconds, the rest cut off: 5 s and 123456789 ns give 5123.
    Entry.LastWriteUtc = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(target.st_mtim.tv_sec) * 1000 + target.st_mtim.tv_nsec / 1000000, Qt::UTC);
    uint32_t attr = Entry.IsDir ? faDirectory : faArchive;
    // Goes by the owner's write bit alone, whichever user the program runs as.
    if ((target.st_mode & S_IWUSR) == 0)
        attr |= faReadOnly;
    if (Entry.Name.startsWith(u'.') && Entry.Name != u"." && Entry.Name != u"..")
        attr |= faHidden;
    // Added to the target's flags, so a link to a folder has both faDirectory and faReparsePoint.
    if (Entry.IsLink)
        attr |= faReparsePoint;
    Entry.Attr = attr;
    return true;
}

// Looks at all names instead of stopping at the first match, so that a second one is noticed. An
// exact match gets no preference: with "Readme" and "README" in one folder, asking for either is
// an error.
TLookupResult FindNameInFolder(const QString &Folder, const QString &Name, QString &NativeName,
                               QString &ErrorDesc)
{
    QStringList names;
    const TLookupResult read = ListNativeFolder(Folder, names, ErrorDesc);
    if (read != TLookupResult::Found)
        return read;
    NativeName.clear();
    int hits = 0;
    for (const QString &candidate : names) {
        if (winpath::SameText(candidate, Name)) {
            ++hits;
            NativeName = candidate;
        }
    }
    if (hits > 1) {
        ErrorDesc = QString::fromLatin1(kMsgAmbiguous).arg(Name, Folder);
        return TLookupResult::Error;
    }
    return hits == 1 ? TLookupResult::Found : TLookupResult::NotFound;
}

// Folder listings by native folder path: the names of each folder by their upper-cased form.
struct TFileAdapter::TListingCache
{
    struct TFolder
    {
        // A failed or empty-handed read is cached as well and gives the same answer next time.
        // Nothing removes or refreshes a folder's listing, so a caching adapter keeps seeing each
        // folder as it was when first listed.
        TLookupResult Read = TLookupResult::Found;
        QString Error;
        // More than one name under a key means names that differ only in letter case.
        QHash<QString, QStringList> Names;
    };
    // Guards Folders only. A listing is not changed once it is in the table, so it can be read
    // without the lock.
    std::mutex Lock;
    QHash<QString, std::shared_ptr<const TFolder>> Folders;
};

TFileAdapter::TFileAdapter(const QString &NativeRoot, bool CacheListings)
    : FRoot(NativeRoot), FCache(CacheListings ? std::make_shared<TListingCache>() : nullptr)
{
}

TLookupResult TFileAdapter::FindChild(const QString &Folder, const QString &Name, QString &NativeName,
                                      QString &ErrorDesc) const
{
    if (!FCache)
        return FindNameInFolder(Folder, Name, NativeName, ErrorDesc);
    std::shared_ptr<const TListingCache::TFolder> folder;
    {
        const std::lock_guard guard(FCache->Lock);
        // Copies the shared pointer under the lock; null means the folder is not listed yet.
        folder = FCache->Folders.value(Folder);
    }
    if (!folder) {
        // Listed outside the lock; two threads may list one folder at once, and either result serves.
        auto listed = std::make_shared<TListingCache::TFolder>();
        QStringList names;
        listed->Read = ListNativeFolder(Folder, names, listed->Error);
        for (const QString &name : names)
            listed->Names[winpath::UpperAscii(name)].append(name);
        const std::lock_guard guard(FCache->Lock);
        // Looks again, as another thread may have stored its listing in the meantime. The first
        // one stays and is used by both.
        folder = FCache->Folders.value(Folder);
        if (!folder) {
            FCache->Folders.insert(Folder, listed);
            folder = listed;
        }
    }
    NativeName.clear();
    if (folder->Read != TLookupResult::Found) {
        ErrorDesc = folder->Error;
        return folder->Read;
    }
    // The key must be folded exactly as when the listing was filled.
    const QStringList matches = folder->Names.value(winpath::UpperAscii(Name));
    if (matches.size() > 1) {
        ErrorDesc = QString::fromLatin1(kMsgAmbiguous).arg(Name, Folder);
        return TLookupResult::Error;
    }
    if (matches.isEmpty())
        return TLookupResult::NotFound;
    NativeName = matches.constFirst();
    return TLookupResult::Found;
}

namespace {

bool CheckPath(const QString &RelPath, QString &ErrorDesc)
{
    const winpath::TPathProblem problem = winpath::CheckRelativePath(RelPath);
    if (problem == winpath::TPathProblem::None)
        return true;
    ErrorDesc = QString::fromLatin1(kMsgUnsafePath).arg(RelPath, winpath::PathProblemText(problem));
    return false;
}

// stat follows links, so a link to a folder counts as a folder.
bool IsNativeFolder(const QString &NativePath)
{
    struct stat st
    {
    };
    return stat(QFile::encodeName(NativePath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EndsWithSeparator(const QString &Path)
{
    return !Path.isEmpty() && (Path.back() == u'\\' || Path.back() == u'/');
}

} // namespace

// NativePath and Depth tell how far the descent got, also on NotFound, and the creating methods go
// on from there. For "a\b\c" with only "A" on disk, NativePath ends at "A" in the root, Depth is 1
// and the message names "a\b". No components at all give the root with Found.
TLookupResult TFileAdapter::Walk(const QStringList &Components, QString &NativePath, qsizetype &Depth,
                                 QString &ErrorDesc) const
{
    NativePath = FRoot;
    Depth = 0;
    for (const QString &component : Components) {
        // Stops at a file in the middle of the path. Depth already counts that file, so callers
        // can tell this case from a missing name by testing NativePath. The root is not tested
        // here.
        if (Depth > 0 && !IsNativeFolder(NativePath)) {
            ErrorDesc = QString::fromLatin1(kMsgNotFound).arg(Components.mid(0, Depth + 1).join(u'\\'));
            return TLookupResult::NotFound;
        }
        QString nativeName;
        const TLookupResult found = FindChild(NativePath, component, nativeName, ErrorDesc);
        if (found == TLookupResult::Error)
            return found;
        if (found == TLookupResult::NotFound) {
            ErrorDesc = QString::fromLatin1(kMsgNotFound).arg(Components.mid(0, Depth + 1).join(u'\\'));
            return found;
        }
        NativePath = NativeJoin(NativePath, nativeName);
        ++Depth;
    }
    return TLookupResult::Found;
}

TLookupResult TFileAdapter::Resolve(const QString &RelPath, QString &NativePath, QString &ErrorDesc) const
{
    NativePath.clear();
    if (!CheckPath(RelPath, ErrorDesc))
        return TLookupResult::Error;
    qsizetype depth = 0;
    QString native;
    const TLookupResult result = Walk(winpath::SplitComponents(RelPath), native, depth, ErrorDesc);
    if (result != TLookupResult::Found)
        return result;
    TAdapterEntry entry;
    // Needed although Walk succeeded: an empty path yields a root nobody has tested, and a cached
    // listing may name an entry that has gone.
    if (!ReadNativeEntry(native, entry)) {
        ErrorDesc = QString::fromLatin1(kMsgNotFound).arg(RelPath);
        return TLookupResult::NotFound;
    }
    // A trailing separator asks for a folder, so "a.txt\" does not find the file "a.txt".
    if (EndsWithSeparator(RelPath) && !entry.IsDir) {
        ErrorDesc = QString::fromLatin1(kMsgNotAFolder).arg(RelPath);
        return TLookupResult::NotFound;
    }
    NativePath = native;
    return TLookupResult::Found;
}

TLookupResult TFileAdapter::ResolveFile(const QString &RelPath, QString &NativePath, QString &ErrorDesc) const
{
    const TLookupResult result = Resolve(RelPath, NativePath, ErrorDesc);
    if (result != TLookupResult::Found)
        return result;
    TAdapterEntry entry;
    // IsRegular describes a link's target, so a link to a file passes, while a folder or a
    // dangling link does not.
    if (!ReadNativeEntry(NativePath, entry) || !entry.IsRegular) {
        ErrorDesc = QString::fromLatin1(kMsgNotFound).arg(RelPath);
        NativePath.clear();
        return TLookupResult::NotFound;
    }
    return TLookupResult::Found;
}

TLookupResult TFileAdapter::ResolveFolder(const QString &RelPath, QString &NativePath,
                                          QString &ErrorDesc) const
{
    const TLookupResult result = Resolve(RelPath, NativePath, ErrorDesc);
    if (result != TLookupResult::Found)
        return result;
    if (!IsNativeFolder(NativePath)) {
        ErrorDesc = QString::fromLatin1(kMsgNotAFolder).arg(RelPath);
        NativePath.clear();
        return TLookupResult::NotFound;
    }
    return TLookupResult::Found;
}

// Creates nothing. Components that exist take their spelling from the disk and the rest keep the
// caller's: with "docs" on disk, "DOCS\New\a.txt" maps to "docs/New/a.txt" below the root.
bool TFileAdapter::MapForCreate(const QString &RelPath, QString &NativePath, QString &ErrorDesc) const
{
    NativePath.clear();
    if (!CheckPath(RelPath, ErrorDesc))
        return false;
    const QStringList components = winpath::SplitComponents(RelPath);
    qsizetype depth = 0;
    QString native;
    const TLookupResult result = Walk(components, native, depth, ErrorDesc);
    if (result == TLookupResult::Error)
        return false;
    // The deepest entry found is not a folder, so nothing can be created below it. At depth 0 that
    // entry is the root, which is not tested here.
    if (result == TLookupResult::NotFound && depth > 0 && !IsNativeFolder(native)) {
        ErrorDesc = QString::fromLatin1(kMsgNotAFolder).arg(components.mid(0, depth).join(u'\\'));
        return false;
    }
    for (qsizetype i = depth; i < components.size(); ++i)
        native = NativeJoin(native, components[i]);
    NativePath = native;
    // Walk has left a "not found" message, but a missing part is no failure here.
    ErrorDesc.clear();
    return true;
}

bool TFileAdapter::ForceFolders(const QString &RelFolder, QString &NativePath, QString &ErrorDesc) const
{
    NativePath.clear();
    if (!CheckPath(RelFolder, ErrorDesc))
        return false;
    const QStringList components = winpath::SplitComponents(RelFolder);
    qsizetype depth = 0;
    QString native;
    const TLookupResult result = Walk(components, native, depth, ErrorDesc);
    if (result == TLookupResult::Error)
        return false;
    // Also covers a path that was found in full but names a file, and a root that doesn't exist;
    // in the latter case the message shows FRoot.
    if (!IsNativeFolder(native)) {
        ErrorDesc =
            QString::fromLatin1(kMsgNotAFolder).arg(depth > 0 ? components.mid(0, depth).join(u'\\') : FRoot);
        return false;
    }
    for (qsizetype i = depth; i < components.size(); ++i) {
        native = NativeJoin(native, components[i]);
        // Another process may have created the folder since Walk looked, so an existing one is
        // accepted if it really is a folder. On failure the folders made in earlier rounds stay.
        if (mkdir(QFile::encodeName(native).constData(), 0777) != 0 &&
            !(errno == EEXIST && IsNativeFolder(native))) {
            ErrorDesc = QString::fromLatin1(kMsgCantCreateFolder).arg(native, SystemErrorText(errno));
            return false;
        }
    }
    NativePath = native;
    ErrorDesc.clear();
    return true;
}

bool TFileAdapter::List(const QString &RelMask, QList<TAdapterEntry> &Entries, QString &ErrorDesc) const
{
    Entries.clear();
    if (!CheckPath(RelMask, ErrorDesc))
        return false;
    if (EndsWithSeparator(RelMask) || RelMask.isEmpty())
        return true; // the Windows search never matches a path that ends in a delimiter
    QStringList components = winpath::SplitComponents(RelMask);
    // Only the last component is matched as a mask; those before it are looked up by name in Walk.
    const QString mask = components.takeLast();
    qsizetype depth = 0;
    QString folder;
    const TLookupResult walked = Walk(components, folder, depth, ErrorDesc);
    if (walked == TLookupResult::Error)
        return false;
    // A missing folder means no matches, not a failure, so the message from Walk is dropped.
    if (walked == TLookupResult::NotFound) {
        ErrorDesc.clear();
        return true;
    }
    QStringList names;
    const TLookupResult read = ListNativeFolder(folder, names, ErrorDesc);
    // NotFound goes on with no names and ends as an empty list.
    if (read == TLookupResult::Error)
        return false;
    for (const QString &name : names) {
        if (!MatchesMask(name, mask))
            continue;
        TAdapterEntry entry;
        if (!ReadNativeEntry(NativeJoin(folder, name), entry)) {
            // Bytes that can't be decoded turn into replacement characters, and encoding those
            // again gives a different name, so the lookup fails although the entry exists.
            if (!name.contains(QChar::ReplacementCharacter))
                continue; // removed while listing
            // Bytes that are no text in the file name: it cannot be named, here or on Windows.
            ErrorDesc = QString::fromLatin1(kMsgNotWindowsName).arg(name, folder);
            Entries.clear();
            return false;
        }
        // One forbidden name among the matches fails the whole listing instead of being left out
        // unnoticed. Names the mask does not match are not tested.
        if (!winpath::IsValidWindowsName(name)) {
            ErrorDesc = QString::fromLatin1(kMsgNotWindowsName).arg(name, folder);
            Entries.clear();
            return false;
        }
        Entries.append(entry);
    }
    SortEntries(Entries);
    // After sorting, names that differ only in case are neighbours, so comparing each entry with
    // the one before it is enough.
    for (qsizetype i = 1; i < Entries.size(); ++i) {
        if (winpath::SameText(Entries[i - 1].Name, Entries[i].Name)) {
            ErrorDesc = QString::fromLatin1(kMsgCaseTwins).arg(Entries[i - 1].Name, Entries[i].Name, folder);
            Entries.clear();
            return false;
        }
    }
    ErrorDesc.clear();
    return true;
}
