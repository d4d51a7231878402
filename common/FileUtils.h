#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>

class QIODevice;
class QSaveFile;

// File-system and whole-file helpers. Paths are native paths of this machine ("/" separated); the last
// component of a search path is a Windows mask (FileAdapter.h: MatchesMask), matched ignoring ASCII letter
// case as the Windows file search does. None of the routines raises except the two stream writers.

// Error codes of the find layer (the Windows codes the callers know), and our own code for a search that
// was refused because the folder is a link or mount point.
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
inline constexpr int ERROR_ACCESS_DENIED = 5;
inline constexpr int ERROR_NO_MORE_FILES = 18;
inline constexpr int ERROR_FOLDER_IS_LINK = 0x10000000;

inline constexpr uint32_t IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003u;
inline constexpr uint32_t IO_REPARSE_TAG_SYMLINK = 0xA000000Cu;

// The current entry of a search.
struct TFindData
{
    QString Name;
    uint32_t Attr = 0; // Windows attribute bits (FileAdapter.h: faDirectory, faReparsePoint, ...)
    int64_t Size = 0;
    QDateTime LastWriteUtc;
    uint32_t ReparseTag =
        0; // IO_REPARSE_TAG_SYMLINK for a link, IO_REPARSE_TAG_MOUNT_POINT for a mount point
};

struct TFindState;

// The state of one running search. Handle is empty when no search is open.
struct TFindEntryRec
{
    uint32_t ExcludeAttr = 0;
    std::shared_ptr<TFindState> Handle;
    TFindData FindData;
};

enum TPathKind
{
    pkNone,
    pkNormal,
    pkSymbolicLink,
    pkMountPoint,
    pkOtherReparsePoint
};

// Starts a search for Path (a folder and a mask). Entries whose attributes share a bit with
// (not Attr) and (hidden or system or directory) are skipped; Attr 255 skips nothing, "." and ".."
// included. 0 on success, else an error code (ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_NO_MORE_FILES when every entry that matches is skipped).
int FindFirstEntry(const QString &Path, uint8_t Attr, TFindEntryRec &F);
// The next matching entry: 0, or ERROR_NO_MORE_FILES at the end.
int FindNextEntry(TFindEntryRec &F);
// Closes an open search; closing twice is harmless.
void FindCloseEntry(TFindEntryRec &F);
// As FindFirstEntry, but refuses with ERROR_FOLDER_IS_LINK when the folder holding Path is a link or a
// mount point.
int FindFirstEntryNoLink(const QString &Path, uint8_t Attr, TFindEntryRec &F);
bool IsDotOrDotDot(const TFindData &FindData);

// pkNone for an empty path; for a folder that is a link or a mount point its kind; pkNormal otherwise
// (also when nothing is found and for a file that is a link).
TPathKind GetPathKind(const QString &Path);
// Some entry is found for Path (the last component may be a mask). A path ending in "/" is never found.
bool PathExists(const QString &Path);
bool FolderExists(const QString &Path);
// Name exists in Folder or in any folder below it (linked folders included); no folder is searched twice.
bool NameExistsInTree(const QString &Folder, const QString &Name);
// The first Prefix + number (zero-padded to Digits, from 1) + Postfix that does not exist; "" when Prefix
// is empty, Digits is not 1..9 or every number is taken.
QString GetFreeNumberedFileName(const QString &Prefix, uint8_t Digits, const QString &Postfix);

// Creates or replaces the file with the bytes of S; the old file stays when writing fails.
bool SaveAnsiStringToFile(const QString &FileName, const QByteArray &S);
// Writes the bytes through a temporary file that replaces FileName only when every byte was written, so a
// failure (a full disk included) leaves the old file as it was. With OwnerOnly the file is readable by its
// owner alone from before its first byte. Refused with the reason: a name that is a symbolic link (its
// target is never written and the link is not replaced), a name that stands for anything but a regular
// file, and a file the program did not read (FileNotReadReason).
bool SaveBytesAtomically(const QString &FileName, const QByteArray &Bytes, bool OwnerOnly = false);
// The same, with the system's reason when it fails.
bool SaveBytesAtomically(const QString &FileName, const QByteArray &Bytes, bool OwnerOnly,
                         QString &ErrorDesc);
// Opens File the way SaveBytesAtomically writes, for content that is streamed in rather than held whole:
// unbuffered, so that a short write fails that write (QSaveFile::commit does not notice a failed flush of
// its buffer and would put a cut file in place of the old one), and with OwnerOnly readable by its owner
// alone from before its first byte. The caller writes, then commits or cancels.
bool OpenAtomicFile(QSaveFile &File, bool OwnerOnly = false);
// The system's words for an errno value, as messages give the reason of a failed file operation.
QString SystemErrorText(int AErrno);

// Renames AFrom to ATo only while no entry is called ATo: an entry there (a file, a folder, a link, even an
// empty folder) is never replaced, and the rename fails with EEXIST. Where the file system has no such
// rename, a folder takes the name through a placeholder folder of ours that it then replaces, anything else
// through a hard link; without hard links the rename is refused rather than done by a plain rename, which
// would replace what appeared under the name meanwhile. 0, or the errno of the failure.
int RenameNoReplace(const QString &AFrom, const QString &ATo);
// For tests: behave as on a file system without the no-replace rename.
void SetRenameNoReplaceUnsupported(bool AUnsupported);

// Where OpenFolderChainAt stopped.
struct TFolderChainFailure
{
    qsizetype Step = -1; // index of the folder that could not be opened
    int Error = 0;       // its errno
    bool Link = false;   // it is a symbolic link, which is not followed
};
// Opens the folders AFolders one below the other from the open folder ADirFd (left open), following no link
// on the way and, with ACreate, making the missing ones. The descriptor of the last folder (a duplicate of
// ADirFd when AFolders is empty), which the caller closes; -1 and AFailure when a step fails.
int OpenFolderChainAt(int ADirFd, const QStringList &AFolders, bool ACreate, TFolderChainFailure &AFailure);
// True when AName in the open folder ADirFd is a symbolic link itself.
bool IsSymLinkAt(int ADirFd, const QByteArray &AName);

// Why OpenFileForReading refused a file.
enum class TReadRefusal
{
    None,
    Missing,    // no such file (or a folder on its way is missing)
    Link,       // a symbolic link, and links are not followed
    NotRegular, // a folder, a FIFO, a device or a socket
    TooLarge,   // larger than the limit given
    CannotOpen, // any other reason the system gives
};

// A file opened by OpenFileForReading; the descriptor is closed with the object.
class TReadableFile
{
public:
    TReadableFile() = default;
    ~TReadableFile();
    TReadableFile(const TReadableFile &) = delete;
    TReadableFile &operator=(const TReadableFile &) = delete;

    int Fd() const { return FFd; }
    int64_t Size() const { return FSize; }
    uint32_t OwnerUid() const { return FOwnerUid; }
    // The permission bits (07777) of the file.
    uint32_t Mode() const { return FMode; }
    // Reads the whole file; false (Data empty) when it cannot be read or changes size while it is read.
    bool ReadAll(QByteArray &Data, QString &ErrorDesc);

private:
    friend bool OpenFileForReading(const QString &, int64_t, bool, TReadableFile &, TReadRefusal &,
                                   QString &);
    void Close();
    int FFd = -1;
    int64_t FSize = 0;
    uint32_t FOwnerUid = 0;
    uint32_t FMode = 0;
    QString FFileName;
};

// The one way a file the tool did not just choose in a dialog is opened for reading (the configuration
// folder's files, the files a settings file names, the files read whole): it never blocks (a FIFO without a
// writer, a device), takes a regular file only, refuses one larger than MaxSize bytes (MaxSize < 0: no
// limit) before a byte is read and, unless FollowLink, does not follow a link in place of the file. On
// failure Refusal says why and ErrorDesc says it with the file's name and, for a file too large, the limit.
bool OpenFileForReading(const QString &FileName, int64_t MaxSize, bool FollowLink, TReadableFile &File,
                        TReadRefusal &Refusal, QString &ErrorDesc);
// What the program did not read, it never writes. OpenFileForReading notes each file it refuses (a missing
// file excepted) and forgets the note when the file opens or is gone; a reader that finds a file it opened
// unusable (not of its kind, damaged) notes that too. SaveBytesAtomically refuses to write over a noted
// file, so neither an exit nor a save replaces a file whose content the operator never saw. Names are
// compared as absolute, cleaned paths, links not resolved.
void NoteFileNotRead(const QString &FileName, const QString &Reason);
void ForgetFileNotRead(const QString &FileName);
// Why the file was not read; empty when it was, or was never tried.
QString FileNotReadReason(const QString &FileName);
// Forgets every note (a test's next run).
void ForgetAllFilesNotRead();

// OpenFileForReading and ReadAll in one.
bool LoadFileSafely(const QString &FileName, int64_t MaxSize, bool FollowLink, QByteArray &Data,
                    TReadRefusal &Refusal, QString &ErrorDesc);
// A byte count as the messages state limits: "1 MiB", "32 MiB", or the number of bytes.
QString ByteLimitText(int64_t Bytes);

// The whole file as bytes, refused when larger than MaxSize; S is empty on failure. Only regular files
// are read (a FIFO or device never blocks the caller).
bool LoadFileToAnsiString(const QString &FileName, int MaxSize, QByteArray &S);
bool LoadFileToBytes(const QString &FileName, QByteArray &Data);
// The whole file decoded by its byte-order mark (EF BB BF UTF-8, FF FE UTF-16LE, FE FF UTF-16BE), the
// ANSI code page without one.
bool LoadTextFile(const QString &FileName, QString &Text);
// LoadTextFile through OpenFileForReading: with its limit, its link rule and its reasons.
bool LoadTextFileSafely(const QString &FileName, int64_t MaxSize, bool FollowLink, QString &Text,
                        TReadRefusal &Refusal, QString &ErrorDesc);
// The decoding of LoadTextFile, for bytes already read. UTF-16 code units are taken as they are (an
// unpaired surrogate stays); an odd last byte is dropped.
QString DecodeTextFileBytes(const QByteArray &Data);

// Deletes the files of Folder that Mask matches and, with Recursive, the same below it, removing the
// subfolders that become empty. Links are never followed: a given folder that is a link is left alone, a
// linked folder inside is neither entered nor removed, a link to a file is removed itself. The given
// folder may be a mount point (its content is cleared, the mount stays); a mount point inside is never
// entered. Read-only files and folders are deleted too. Failures are ignored; what cannot be deleted stays.
void DeleteFolderContents(const QString &Folder, const QString &Mask, bool Recursive);
// Empties Folder by the same rules, links to folders removed too (the links themselves), and says what
// stays: one line per entry, its path in double quotes and why ("another file system is mounted there",
// or the system's words). A folder kept only by what stays inside it gets no line of its own. True when
// nothing stays.
bool EmptyFolder(const QString &Folder, QStringList &Left);
// The folder holds no entry. A link to a folder is answered for its target; a missing folder, or one
// that cannot be listed, counts as empty.
bool IsFolderEmpty(const QString &Folder);
// Deletes one file (read-only included). A missing name and a folder answer true without doing anything.
bool ForceDeleteFile(const QString &FileName);

// Raised by the stream writers when the stream accepts no more bytes.
class EStreamWriteError : public std::runtime_error
{
public:
    EStreamWriteError();
};

// Writes all Count bytes or raises EStreamWriteError ("Stream write error").
void WriteBufferToStream(QIODevice &Stream, const void *Buffer, int64_t Count);
void WriteAnsiStringToStream(QIODevice &Stream, const QByteArray &S);
