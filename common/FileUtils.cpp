#include "FileUtils.h"

#include "CodePage.h"
#include "FileAdapter.h"
#include "StrUtils.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace {

const char *const kMsgStreamWriteError = "Stream write error";

constexpr uint32_t kSkippableAttr = faHidden | faSysFile | faDirectory;

} // namespace

struct TFindState
{
    std::vector<TFindData> Entries;
    size_t Next = 0;
};

namespace {

QByteArray Native(const QString &Path)
{
    return QFile::encodeName(Path);
}

// Splits a native search path into its folder and its last component.
void SplitSearchPath(const QString &Path, QString &Folder, QString &Mask)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    if (slash < 0) {
        Folder = QStringLiteral(".");
        Mask = Path;
    } else {
        Folder = slash == 0 ? QStringLiteral("/") : Path.left(slash);
        Mask = Path.mid(slash + 1);
    }
}

TFindData ToFindData(const TAdapterEntry &Entry, uint64_t FolderDevice)
{
    TFindData data;
    data.Name = Entry.Name;
    data.Attr = Entry.Attr;
    data.Size = Entry.Size;
    data.LastWriteUtc = Entry.LastWriteUtc;
    if (Entry.IsLink) {
        data.ReparseTag = IO_REPARSE_TAG_SYMLINK;
    } else if (Entry.IsDir && Entry.Device != FolderDevice) {
        data.Attr |= faReparsePoint;
        data.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    }
    return data;
}

bool Excluded(const TFindEntryRec &F, const TFindData &Data)
{
    return (Data.Attr & F.ExcludeAttr) != 0;
}

int NextMatching(TFindEntryRec &F)
{
    TFindState &state = *F.Handle;
    while (state.Next < state.Entries.size()) {
        const TFindData &data = state.Entries[state.Next++];
        if (!Excluded(F, data)) {
            F.FindData = data;
            return 0;
        }
    }
    return ERROR_NO_MORE_FILES;
}

} // namespace

int FindFirstEntry(const QString &Path, uint8_t Attr, TFindEntryRec &F)
{
    FindCloseEntry(F);
    F.ExcludeAttr = ~static_cast<uint32_t>(Attr) & kSkippableAttr;
    F.FindData = TFindData{};
    if (Path.isEmpty() || Path.endsWith(u'/'))
        return ERROR_FILE_NOT_FOUND;
    QString folder, mask;
    SplitSearchPath(Path, folder, mask);
    QStringList names;
    QString error;
    const TLookupResult listed = ListNativeFolder(folder, names, error);
    if (listed == TLookupResult::NotFound)
        return ERROR_PATH_NOT_FOUND;
    if (listed == TLookupResult::Error)
        return ERROR_ACCESS_DENIED;
    struct stat folderStat
    {
    };
    if (stat(Native(folder).constData(), &folderStat) != 0)
        return ERROR_PATH_NOT_FOUND;
    const auto folderDevice = static_cast<uint64_t>(folderStat.st_dev);

    auto state = std::make_shared<TFindState>();
    std::vector<TAdapterEntry> found;
    for (const QString &name : names) {
        if (!MatchesMask(name, mask))
            continue;
        TAdapterEntry entry;
        if (ReadNativeEntry(NativeJoin(folder, name), entry))
            found.push_back(std::move(entry));
    }
    std::stable_sort(found.begin(), found.end(), [](const TAdapterEntry &A, const TAdapterEntry &B) {
        return EntryNameLess(A.Name, B.Name);
    });
    // The Windows search lists "." and ".." first in every folder but a drive's root.
    for (const char *dot : {".", ".."}) {
        const QString name = QString::fromLatin1(dot);
        TAdapterEntry entry;
        if (MatchesMask(name, mask) && ReadNativeEntry(NativeJoin(folder, name), entry)) {
            entry.Name = name;
            entry.Attr &= ~faHidden;
            state->Entries.push_back(ToFindData(entry, folderDevice));
            state->Entries.back().Attr &= ~faReparsePoint;
            state->Entries.back().ReparseTag = 0;
        }
    }
    for (const TAdapterEntry &entry : found)
        state->Entries.push_back(ToFindData(entry, folderDevice));
    if (state->Entries.empty())
        return ERROR_FILE_NOT_FOUND;
    F.Handle = std::move(state);
    // Entries were found but every one is excluded: the search ends as the skipping find-next ended it.
    const int result = NextMatching(F);
    if (result != 0)
        FindCloseEntry(F);
    return result;
}

int FindNextEntry(TFindEntryRec &F)
{
    if (!F.Handle)
        return ERROR_NO_MORE_FILES;
    return NextMatching(F);
}

void FindCloseEntry(TFindEntryRec &F)
{
    F.Handle.reset();
}

int FindFirstEntryNoLink(const QString &Path, uint8_t Attr, TFindEntryRec &F)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    QString parent = slash < 0 ? QString() : Path.left(slash);
    while (parent.size() > 1 && parent.endsWith(u'/'))
        parent.chop(1);
    if (parent.isEmpty() || parent == u"/" || parent == Path)
        return FindFirstEntry(Path, Attr, F);
    if (GetPathKind(parent) != pkNormal) {
        FindCloseEntry(F);
        return ERROR_FOLDER_IS_LINK;
    }
    return FindFirstEntry(Path, Attr, F);
}

bool IsDotOrDotDot(const TFindData &FindData)
{
    return FindData.Name == u"." || FindData.Name == u"..";
}

TPathKind GetPathKind(const QString &Path)
{
    if (Path.isEmpty())
        return pkNone;
    TFindEntryRec f;
    if (FindFirstEntry(Path, 255, f) != 0)
        return pkNormal;
    const TFindData data = f.FindData;
    FindCloseEntry(f);
    if ((data.Attr & faDirectory) && (data.Attr & faReparsePoint)) {
        if (data.ReparseTag == IO_REPARSE_TAG_SYMLINK)
            return pkSymbolicLink;
        if (data.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)
            return pkMountPoint;
        return pkOtherReparsePoint;
    }
    return pkNormal;
}

bool PathExists(const QString &Path)
{
    TFindEntryRec f;
    const bool found = FindFirstEntry(Path, 255, f) == 0;
    FindCloseEntry(f);
    return found;
}

bool FolderExists(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    struct stat st
    {
    };
    return stat(Native(Path.endsWith(u'/') ? Path : Path + u'/').constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

namespace {

bool SearchTree(const QString &Folder, const QString &Name, std::set<std::pair<uint64_t, uint64_t>> &Visited)
{
    struct stat st
    {
    };
    if (stat(Native(Folder).constData(), &st) != 0)
        return false;
    if (!Visited.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}).second)
        return false; // reached again through a link
    if (PathExists(NativeJoin(Folder, Name)))
        return true;
    QStringList subfolders;
    TFindEntryRec f;
    for (int rc = FindFirstEntry(NativeJoin(Folder, QStringLiteral("*.*")), 255, f); rc == 0;
         rc = FindNextEntry(f))
        if ((f.FindData.Attr & faDirectory) && !IsDotOrDotDot(f.FindData))
            subfolders.append(NativeJoin(Folder, f.FindData.Name));
    FindCloseEntry(f);
    for (const QString &sub : subfolders)
        if (SearchTree(sub, Name, Visited))
            return true;
    return false;
}

} // namespace

bool NameExistsInTree(const QString &Folder, const QString &Name)
{
    if (Folder.isEmpty() || Name.isEmpty())
        return false;
    QString folder = Folder;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    std::set<std::pair<uint64_t, uint64_t>> visited;
    return SearchTree(folder, Name, visited);
}

QString GetFreeNumberedFileName(const QString &Prefix, uint8_t Digits, const QString &Postfix)
{
    if (Digits < 1 || Digits > 9 || Prefix.isEmpty())
        return {};
    int64_t limit = 1;
    for (int i = 0; i < Digits; ++i)
        limit *= 10;
    for (int64_t n = 1; n < limit; ++n) {
        const QString name = Prefix + QStringLiteral("%1").arg(n, Digits, 10, QChar(u'0')) + Postfix;
        if (!PathExists(name))
            return name;
    }
    return {};
}

bool SaveAnsiStringToFile(const QString &FileName, const QByteArray &S)
{
    return SaveBytesAtomically(FileName, S);
}

bool OpenAtomicFile(QSaveFile &File, bool OwnerOnly)
{
    // Unbuffered, so that a short write fails the write itself: a failure of a buffer's last flush goes
    // unnoticed by QSaveFile::commit, which would then put a cut file in place of the old one.
    return File.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           (!OwnerOnly || File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

QString SystemErrorText(int AErrno)
{
    return QString::fromLocal8Bit(strerror(AErrno));
}

namespace {

bool RenameNoReplaceUnsupported = false;

// RenameNoReplace where the system cannot do it in one step: nothing in the way is ever replaced.
int RenameWithoutReplacing(const QByteArray &AFrom, const QByteArray &ATo)
{
    struct stat st
    {
    };
    if (::lstat(AFrom.constData(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode)) {
        // Made by us, so the name is free; renaming a folder over an empty folder replaces it in one step,
        // and any other entry put there meanwhile makes the rename fail.
        if (::mkdir(ATo.constData(), 0700) != 0)
            return errno;
        if (::rename(AFrom.constData(), ATo.constData()) == 0)
            return 0;
        const int error = errno;
        ::rmdir(ATo.constData());
        return error;
    }
    // A link is linked as it stands, not what it points at.
    if (::linkat(AT_FDCWD, AFrom.constData(), AT_FDCWD, ATo.constData(), 0) != 0)
        return errno;
    if (::unlink(AFrom.constData()) == 0)
        return 0;
    const int error = errno;
    ::unlink(ATo.constData());
    return error;
}

} // namespace

int RenameNoReplace(const QString &AFrom, const QString &ATo)
{
    const QByteArray from = Native(AFrom);
    const QByteArray to = Native(ATo);
    if (!RenameNoReplaceUnsupported) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
    }
    return RenameWithoutReplacing(from, to);
}

void SetRenameNoReplaceUnsupported(bool AUnsupported)
{
    RenameNoReplaceUnsupported = AUnsupported;
}

bool IsSymLinkAt(int ADirFd, const QByteArray &AName)
{
    struct stat st
    {
    };
    return fstatat(ADirFd, AName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int OpenFolderChainAt(int ADirFd, const QStringList &AFolders, bool ACreate, TFolderChainFailure &AFailure)
{
    AFailure = TFolderChainFailure();
    int dir = fcntl(ADirFd, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) {
        AFailure.Error = errno;
        return -1;
    }
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (qsizetype i = 0; i < AFolders.size(); ++i) {
        const QByteArray name = QFile::encodeName(AFolders.at(i));
        int next = openat(dir, name.constData(), flags);
        if (next < 0 && errno == ENOENT && ACreate && mkdirat(dir, name.constData(), 0777) == 0)
            next = openat(dir, name.constData(), flags);
        if (next < 0) {
            AFailure.Step = i;
            AFailure.Error = errno;
            AFailure.Link = IsSymLinkAt(dir, name);
            close(dir);
            return -1;
        }
        close(dir);
        dir = next;
    }
    return dir;
}

namespace {

struct TNotReadFiles
{
    std::mutex Mutex;
    QHash<QString, QString> Reasons;
};

TNotReadFiles &NotReadFiles()
{
    static TNotReadFiles files;
    return files;
}

QString NotReadKey(const QString &FileName)
{
    return QDir::cleanPath(QDir::isAbsolutePath(FileName) ? FileName
                                                          : QDir::current().absoluteFilePath(FileName));
}

} // namespace

void NoteFileNotRead(const QString &FileName, const QString &Reason)
{
    if (FileName.isEmpty())
        return;
    TNotReadFiles &files = NotReadFiles();
    std::lock_guard lock(files.Mutex);
    files.Reasons.insert(NotReadKey(FileName), Reason);
}

void ForgetFileNotRead(const QString &FileName)
{
    if (FileName.isEmpty())
        return;
    TNotReadFiles &files = NotReadFiles();
    std::lock_guard lock(files.Mutex);
    files.Reasons.remove(NotReadKey(FileName));
}

QString FileNotReadReason(const QString &FileName)
{
    if (FileName.isEmpty())
        return QString();
    TNotReadFiles &files = NotReadFiles();
    std::lock_guard lock(files.Mutex);
    return files.Reasons.value(NotReadKey(FileName));
}

void ForgetAllFilesNotRead()
{
    TNotReadFiles &files = NotReadFiles();
    std::lock_guard lock(files.Mutex);
    files.Reasons.clear();
}

bool SaveBytesAtomically(const QString &FileName, const QByteArray &Bytes, bool OwnerOnly, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // The temporary file would take the place of the target a link points to (or make the missing target of
    // a dangling one): a link in place of the file is never written through, nor replaced by a plain file.
    struct stat own
    {
    };
    if (lstat(QFile::encodeName(FileName).constData(), &own) == 0 && S_ISLNK(own.st_mode)) {
        ErrorDesc = QStringLiteral("%1 is a symbolic link: the program does not write through a link")
                        .arg(DoubleQuoted(FileName));
        return false;
    }
    const QString notRead = FileNotReadReason(FileName);
    if (!notRead.isEmpty()) {
        ErrorDesc = QStringLiteral("%1 is not written over, as the program did not read it: %2")
                        .arg(DoubleQuoted(FileName), notRead);
        return false;
    }
    // The temporary file would be renamed over whatever stands at the name: a device, a FIFO or a socket
    // chosen by mistake would be replaced by a plain file, so only a regular file (or none) is replaced.
    struct stat st
    {
    };
    if (stat(QFile::encodeName(FileName).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ErrorDesc = QStringLiteral("%1 is not a regular file").arg(DoubleQuoted(FileName));
        return false;
    }
    QSaveFile file(FileName);
    bool ok = OpenAtomicFile(file, OwnerOnly);
    if (ok) {
        try {
            WriteAnsiStringToStream(file, Bytes);
        } catch (const EStreamWriteError &) {
            ok = false;
        }
    }
    if (!ok || !file.commit()) {
        ErrorDesc = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool SaveBytesAtomically(const QString &FileName, const QByteArray &Bytes, bool OwnerOnly)
{
    QString ignored;
    return SaveBytesAtomically(FileName, Bytes, OwnerOnly, ignored);
}

namespace {

struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Reads a whole regular file; MaxSize < 0 means no limit.
bool LoadWhole(const QString &FileName, int64_t MaxSize, QByteArray &Data)
{
    TReadRefusal refusal = TReadRefusal::None;
    QString ignored;
    return LoadFileSafely(FileName, MaxSize, true, Data, refusal, ignored);
}

} // namespace

TReadableFile::~TReadableFile()
{
    Close();
}

void TReadableFile::Close()
{
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
}

bool TReadableFile::ReadAll(QByteArray &Data, QString &ErrorDesc)
{
    Data.clear();
    ErrorDesc.clear();
    const auto fail = [&](const QString &AReason) {
        Data.clear();
        ErrorDesc = QStringLiteral("Can't read file %1: %2").arg(DoubleQuoted(FFileName), AReason);
        return false;
    };
    if (FFd < 0)
        return fail(SystemErrorText(EBADF));
    if (FSize >= static_cast<int64_t>(std::numeric_limits<qsizetype>::max() / 2))
        return fail(SystemErrorText(EFBIG));
    try {
        QByteArray buffer(static_cast<qsizetype>(FSize), Qt::Uninitialized);
        int64_t done = 0;
        while (done < FSize) {
            const ssize_t got = read(FFd, buffer.data() + done, static_cast<size_t>(FSize - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(SystemErrorText(errno));
            if (got == 0)
                return fail(QStringLiteral("the file shrank while it was read"));
            done += got;
        }
        char extra = 0;
        if (read(FFd, &extra, 1) != 0)
            return fail(QStringLiteral("the file grew while it was read"));
        Data = std::move(buffer);
    } catch (const std::bad_alloc &) {
        return fail(SystemErrorText(ENOMEM));
    }
    return true;
}

QString ByteLimitText(int64_t Bytes)
{
    constexpr int64_t MiB = 1024 * 1024;
    if (Bytes >= MiB && Bytes % MiB == 0)
        return QStringLiteral("%1 MiB").arg(Bytes / MiB);
    return QStringLiteral("%1 bytes").arg(Bytes);
}

bool OpenFileForReading(const QString &FileName, int64_t MaxSize, bool FollowLink, TReadableFile &File,
                        TReadRefusal &Refusal, QString &ErrorDesc)
{
    File.Close();
    File.FFileName = FileName;
    ErrorDesc.clear();
    Refusal = TReadRefusal::None;
    const auto refuse = [&](TReadRefusal AWhy, const QString &AText) {
        File.Close();
        Refusal = AWhy;
        ErrorDesc = AText;
        // A missing file may be made; one that is there but was refused is never written over.
        if (AWhy == TReadRefusal::Missing)
            ForgetFileNotRead(FileName);
        else
            NoteFileNotRead(FileName, AText);
        return false;
    };
    if (FileName.isEmpty())
        return refuse(TReadRefusal::Missing, QStringLiteral("File name not specified"));
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (FollowLink ? 0 : O_NOFOLLOW);
    File.FFd = open(Native(FileName).constData(), flags);
    if (File.FFd < 0) {
        const int error = errno;
        struct stat own
        {
        };
        if (!FollowLink && (error == ELOOP || error == EMLINK) &&
            lstat(Native(FileName).constData(), &own) == 0 && S_ISLNK(own.st_mode))
            return refuse(
                TReadRefusal::Link,
                QStringLiteral("%1 is a symbolic link, which is not followed").arg(DoubleQuoted(FileName)));
        if (error == ENOENT || error == ENOTDIR)
            return refuse(TReadRefusal::Missing,
                          QStringLiteral("File %1 does not exist").arg(DoubleQuoted(FileName)));
        return refuse(
            TReadRefusal::CannotOpen,
            QStringLiteral("Can't open file %1: %2").arg(DoubleQuoted(FileName), SystemErrorText(error)));
    }
    struct stat st
    {
    };
    if (fstat(File.FFd, &st) != 0)
        return refuse(
            TReadRefusal::CannotOpen,
            QStringLiteral("Can't open file %1: %2").arg(DoubleQuoted(FileName), SystemErrorText(errno)));
    if (!S_ISREG(st.st_mode))
        return refuse(TReadRefusal::NotRegular,
                      QStringLiteral("%1 is not a regular file").arg(DoubleQuoted(FileName)));
    File.FSize = static_cast<int64_t>(st.st_size);
    File.FOwnerUid = static_cast<uint32_t>(st.st_uid);
    File.FMode = static_cast<uint32_t>(st.st_mode & 07777);
    if (MaxSize >= 0 && File.FSize > MaxSize)
        return refuse(TReadRefusal::TooLarge,
                      QStringLiteral("File %1 is too large (%2 bytes): files of this kind are read up to %3")
                          .arg(DoubleQuoted(FileName))
                          .arg(File.FSize)
                          .arg(ByteLimitText(MaxSize)));
    // Reads block again from here on: a regular file never waits for a writer.
    const int fl = fcntl(File.FFd, F_GETFL);
    if (fl >= 0)
        fcntl(File.FFd, F_SETFL, fl & ~O_NONBLOCK);
    ForgetFileNotRead(FileName);
    return true;
}

bool LoadFileSafely(const QString &FileName, int64_t MaxSize, bool FollowLink, QByteArray &Data,
                    TReadRefusal &Refusal, QString &ErrorDesc)
{
    Data.clear();
    TReadableFile file;
    if (!OpenFileForReading(FileName, MaxSize, FollowLink, file, Refusal, ErrorDesc))
        return false;
    if (!file.ReadAll(Data, ErrorDesc)) {
        Refusal = TReadRefusal::CannotOpen;
        NoteFileNotRead(FileName, ErrorDesc);
        return false;
    }
    return true;
}

bool LoadFileToAnsiString(const QString &FileName, int MaxSize, QByteArray &S)
{
    if (MaxSize < 0) {
        S.clear();
        return false; // no file is smaller than a negative limit
    }
    return LoadWhole(FileName, MaxSize, S);
}

bool LoadFileToBytes(const QString &FileName, QByteArray &Data)
{
    return LoadWhole(FileName, -1, Data);
}

QString DecodeTextFileBytes(const QByteArray &Data)
{
    if (Data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Data.constData() + 3, Data.size() - 3);
    if (Data.startsWith("\xFF\xFE") || Data.startsWith("\xFE\xFF")) {
        const bool little = static_cast<unsigned char>(Data[0]) == 0xFF;
        const qsizetype units = (Data.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i) {
            const auto a = static_cast<unsigned char>(Data[2 + 2 * i]);
            const auto b = static_cast<unsigned char>(Data[3 + 2 * i]);
            text[i] = QChar(static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b)));
        }
        return text;
    }
    return codepage::FromAnsi(Data);
}

bool LoadTextFile(const QString &FileName, QString &Text)
{
    Text.clear();
    QByteArray data;
    if (!LoadFileToBytes(FileName, data))
        return false;
    Text = DecodeTextFileBytes(data);
    return true;
}

bool LoadTextFileSafely(const QString &FileName, int64_t MaxSize, bool FollowLink, QString &Text,
                        TReadRefusal &Refusal, QString &ErrorDesc)
{
    Text.clear();
    QByteArray data;
    if (!LoadFileSafely(FileName, MaxSize, FollowLink, data, Refusal, ErrorDesc))
        return false;
    Text = DecodeTextFileBytes(data);
    return true;
}

namespace {

bool IsFolderEntry(int DirFd, const char *Name, const struct stat &Own)
{
    if (S_ISDIR(Own.st_mode))
        return true;
    if (!S_ISLNK(Own.st_mode))
        return false;
    struct stat target
    {
    }; // only looked at: a link to a folder is a folder entry and stays
    return fstatat(DirFd, Name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

std::vector<QByteArray> ReadNames(int DirFd)
{
    std::vector<QByteArray> names;
    const int copy = dup(DirFd);
    if (copy < 0)
        return names;
    DIR *dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return names;
    }
    rewinddir(dir); // the copy shares its position with DirFd, which an earlier pass left at the end
    while (dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end()); // what stays is reported in one order, run after run
    return names;
}

// Lets the owner list and change the folder; gives the mode to restore, or -1 when nothing changed.
int MakeWritable(int DirFd, const struct stat &St)
{
    const mode_t need = S_IRUSR | S_IWUSR | S_IXUSR;
    if ((St.st_mode & need) == need)
        return -1;
    if (fchmod(DirFd, (St.st_mode & 07777) | need) != 0)
        return -1;
    return static_cast<int>(St.st_mode & 07777);
}

const QString kAnotherMount = QStringLiteral("another file system is mounted there");
const QString kLinkNotFollowed = QStringLiteral("a link, which is not followed");

// The mount a folder entry belongs to is another one than its parent's: a file system mounted there, a
// bind mount of a folder of the same file system included (the device number alone misses that one).
bool IsMountPointAt(int DirFd, const char *Name, const struct stat &Own, const struct stat &Parent)
{
    if (Own.st_dev != Parent.st_dev)
        return true;
    struct statx entry
    {
    };
    if (statx(DirFd, Name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &entry) != 0)
        return false;
    if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return true;
    struct statx parent
    {
    };
    return (entry.stx_mask & STATX_MNT_ID) && statx(DirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &parent) == 0 &&
           (parent.stx_mask & STATX_MNT_ID) && entry.stx_mnt_id != parent.stx_mnt_id;
}

struct TClearRun
{
    QString Mask;
    bool Recursive = false;
    bool RemoveFolderLinks = false;
    QStringList *Left = nullptr; // "path" : reason, for every entry that stays
    void Stays(const QString &APath, const QString &AReason) const
    {
        if (Left)
            Left->append(DoubleQuoted(APath) + QStringLiteral(" : ") + AReason);
    }
};

// Clears the folder open at DirFd, whose path is Path. Every step works relative to an open folder, and
// nothing is opened through a link, so a link swapped in while we work cannot lead us out of the tree; a
// folder that is the root of another mount is never entered. Gives whether anything stays for a reason
// that was reported.
bool ClearFolder(int DirFd, const struct stat &DirStat, const QString &Path, const TClearRun &Run)
{
    bool reported = false;
    const auto stays = [&](const QByteArray &AName, const QString &AReason) {
        Run.Stays(NativeJoin(Path, QFile::decodeName(AName)), AReason);
        reported = true;
    };
    for (const QByteArray &name : ReadNames(DirFd)) {
        struct stat own
        {
        };
        if (fstatat(DirFd, name.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(own.st_mode) || (!Run.RemoveFolderLinks && IsFolderEntry(DirFd, name.constData(), own)))
            continue;
        if (MatchesMask(QFile::decodeName(name), Run.Mask) && unlinkat(DirFd, name.constData(), 0) != 0 &&
            errno != ENOENT)
            stays(name, SystemErrorText(errno));
    }
    if (!Run.Recursive)
        return reported;
    for (const QByteArray &name : ReadNames(DirFd)) {
        struct stat own
        {
        };
        if (fstatat(DirFd, name.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(own.st_mode))
            continue; // files, and links of any kind
        if (IsMountPointAt(DirFd, name.constData(), own, DirStat)) {
            stays(name, kAnotherMount);
            continue;
        }
        FdCloser sub{openat(DirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        struct stat subStat
        {
        };
        if (sub.fd < 0 || fstat(sub.fd, &subStat) != 0) {
            if (errno != ENOENT)
                stays(name, SystemErrorText(errno));
            continue;
        }
        if (subStat.st_dev != own.st_dev || subStat.st_ino != own.st_ino)
            continue; // replaced while we looked: not the folder we examined
        const int oldMode = MakeWritable(sub.fd, subStat);
        const bool inner = ClearFolder(sub.fd, subStat, NativeJoin(Path, QFile::decodeName(name)), Run);
        if (unlinkat(DirFd, name.constData(), AT_REMOVEDIR) == 0)
            continue;
        const int error = errno;
        if (oldMode >= 0)
            fchmod(sub.fd, static_cast<mode_t>(oldMode));
        // A folder kept by what stays inside it needs no word of its own; files the mask passes over
        // stay silently.
        if (inner)
            reported = true;
        else if (error != ENOTEMPTY && error != EEXIST && error != ENOENT)
            stays(name, SystemErrorText(error));
    }
    return reported;
}

// Opens Folder itself without following a link and clears it. The folder may be the root of a mount: its
// content is cleared, the mount stays.
void ClearFolderAt(const QString &Folder, const TClearRun &Run)
{
    if (Folder.isEmpty())
        return;
    QString folder = Folder;
    while (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return; // the file system's root alone
    FdCloser dir{open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st
    {
    };
    if (dir.fd < 0 || fstat(dir.fd, &st) != 0) {
        Run.Stays(folder, errno == ELOOP ? kLinkNotFollowed : SystemErrorText(errno));
        return;
    }
    const int oldMode = MakeWritable(dir.fd, st);
    ClearFolder(dir.fd, st, folder, Run);
    if (oldMode >= 0)
        fchmod(dir.fd, static_cast<mode_t>(oldMode));
}

} // namespace

void DeleteFolderContents(const QString &Folder, const QString &Mask, bool Recursive)
{
    TClearRun run;
    run.Mask = Mask;
    run.Recursive = Recursive;
    ClearFolderAt(Folder, run);
}

bool EmptyFolder(const QString &Folder, QStringList &Left)
{
    Left.clear();
    TClearRun run;
    run.Mask = QStringLiteral("*.*");
    run.Recursive = true;
    run.RemoveFolderLinks = true;
    run.Left = &Left;
    ClearFolderAt(Folder, run);
    return Left.isEmpty();
}

bool IsFolderEmpty(const QString &Folder)
{
    if (Folder.isEmpty())
        return false;
    // opendir follows a link, so a linked folder is answered for its target.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(Native(Folder).constData()), closedir);
    if (!dir)
        return true; // a folder that is missing or cannot be listed counts as empty
    while (dirent *entry = readdir(dir.get()))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            return false;
    return true;
}

bool ForceDeleteFile(const QString &FileName)
{
    if (FileName.isEmpty())
        return false;
    const QByteArray path = Native(FileName);
    struct stat own
    {
    };
    if (lstat(path.constData(), &own) != 0)
        return true; // nothing to delete
    if (S_ISDIR(own.st_mode))
        return true;
    if (S_ISLNK(own.st_mode)) {
        struct stat target
        {
        };
        if (stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode))
            return true; // a link to a folder counts as a folder
    }
    return unlink(path.constData()) == 0;
}

EStreamWriteError::EStreamWriteError() : std::runtime_error(kMsgStreamWriteError) {}

void WriteBufferToStream(QIODevice &Stream, const void *Buffer, int64_t Count)
{
    const char *data = static_cast<const char *>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const qint64 written = Stream.write(data + done, Count - done);
        if (written <= 0)
            throw EStreamWriteError();
        done += written;
    }
}

void WriteAnsiStringToStream(QIODevice &Stream, const QByteArray &S)
{
    if (!S.isEmpty())
        WriteBufferToStream(Stream, S.constData(), S.size());
}
