/*
 * Places files below a root folder by working on open folder descriptors instead of full paths.
 * After Open succeeds, Inspect tells what occupies a place, and BeginWrite hands a temporary file
 * together with its folder's descriptor to a TPendingFile. The caller writes through that object's
 * File and then calls Commit to rename it into place, or Cancel to remove it. A non-negative
 * FDirFd marks a pending file throughout, and whoever holds a descriptor must close it.
 */
#include "DownloadFolder.h"

#include "FileUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kIsALinkedFolder =
    QStringLiteral("\"%1\" is a link to a folder, which a download does not follow");
const QString kIsAFolder = QStringLiteral("\"%1\" is a folder");
const QString kTempSuffix = QStringLiteral(".download");

} // namespace

TDownloadFolder::TPendingFile::~TPendingFile()
{
    Cancel();
}

// Without a pending file this returns false and leaves ErrorDesc as it was. The data is flushed to
// disk before the rename, so that a crash cannot leave the final name on a file whose contents
// were never stored.
bool TDownloadFolder::TPendingFile::Commit(QString &ErrorDesc)
{
    if (FDirFd < 0)
        return false;
    const int fd = File.handle();
    if (fd < 0 || fsync(fd) != 0) {
        // The error text is taken before Cancel, whose own system calls may change errno.
        ErrorDesc = SystemErrorText(errno);
        Cancel();
        return false;
    }
    File.close();
    // Both names are relative to the same folder descriptor. The rename replaces a link standing
    // at the final name, not the link's target.
    if (renameat(FDirFd, FTempName.constData(), FDirFd, FName.constData()) != 0) {
        ErrorDesc = SystemErrorText(errno);
        Cancel();
        return false;
    }
    close(FDirFd);
    // Marks the file as finished, so the Cancel in the destructor does nothing.
    FDirFd = -1;
    return true;
}

void TDownloadFolder::TPendingFile::Cancel()
{
    if (FDirFd < 0)
        return;
    File.close();
    unlinkat(FDirFd, FTempName.constData(), 0);
    close(FDirFd);
    FDirFd = -1;
}

TDownloadFolder::TDownloadFolder(const QString &ARoot) : FRoot(ARoot) {}

TDownloadFolder::~TDownloadFolder()
{
    if (FRootFd >= 0)
        close(FRootFd);
}

// May be called again: the earlier descriptor is closed first. After a failure FRootFd is
// negative, and Inspect and BeginWrite refuse to work.
bool TDownloadFolder::Open(QString &ErrorDesc)
{
    if (FRootFd >= 0)
        close(FRootFd);
    // Without O_NOFOLLOW the root itself may be a link to a folder; the rule against links applies
    // to the steps below it.
    FRootFd = open(QFile::encodeName(FRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FRootFd < 0) {
        ErrorDesc = SystemErrorText(errno);
        return false;
    }
    return true;
}

// On success the caller owns the returned descriptor and must close it.
int TDownloadFolder::OpenFolders(const QStringList &AFolders, bool ACreate, QString &ErrorDesc) const
{
    TFolderChainFailure failure;
    const int dir = OpenFolderChainAt(FRootFd, AFolders, ACreate, failure);
    if (dir >= 0)
        return dir;
    if (failure.Step < 0) {
        ErrorDesc = SystemErrorText(failure.Error);
        return -1;
    }
    // Names the path up to the step that failed: for a/b/c failing at step 1 the message shows
    // "a/b".
    const QString path = AFolders.mid(0, failure.Step + 1).join(QLatin1Char('/'));
    if (failure.Link) {
        ErrorDesc = kIsALinkedFolder.arg(path);
        return -1;
    }
    if (failure.Error == ENOENT && !ACreate)
        return -2;
    ErrorDesc = QLatin1Char('"') + path + QStringLiteral("\" : ") + SystemErrorText(failure.Error);
    return -1;
}

bool TDownloadFolder::Inspect(const QString &ARelative, TPlace &APlace, QString &ErrorDesc) const
{
    QStringList parts = ARelative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (FRootFd < 0 || parts.isEmpty()) {
        ErrorDesc = QStringLiteral("invalid name");
        return false;
    }
    const QByteArray name = QFile::encodeName(parts.takeLast());
    const int dir = OpenFolders(parts, false, ErrorDesc);
    // A missing parent folder means the file is missing too, which is an answer and not a failure.
    if (dir == -2) {
        APlace = dpMissing;
        return true;
    }
    if (dir < 0)
        return false;
    struct stat st
    {
    };
    const int result = fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(dir);
    if (result != 0) {
        if (error != ENOENT) {
            ErrorDesc = QLatin1Char('"') + ARelative + QStringLiteral("\" : ") + SystemErrorText(error);
            return false;
        }
        APlace = dpMissing;
    } else if (S_ISDIR(st.st_mode)) {
        ErrorDesc = kIsAFolder.arg(ARelative);
        return false;
    } else {
        APlace = S_ISREG(st.st_mode) ? dpFile : dpOther;
    }
    return true;
}

bool TDownloadFolder::BeginWrite(const QString &ARelative, TPendingFile &AFile, QString &ErrorDesc) const
{
    // Ends any earlier write still held by AFile; otherwise its descriptor and temporary file
    // would be left behind.
    AFile.Cancel();
    QStringList parts = ARelative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (FRootFd < 0 || parts.isEmpty()) {
        ErrorDesc = QStringLiteral("invalid name");
        return false;
    }
    const QString name = parts.takeLast();
    const int dir = OpenFolders(parts, true, ErrorDesc);
    if (dir < 0)
        return false;
    // A name of our own beside the file; one that is taken (a file left by a crash, a link) is passed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "x.bin" the names tried are ".x.bin.download", then ".x.bin.download1" up to
        // ".x.bin.download99".
        const QByteArray temp = QFile::encodeName(QLatin1Char('.') + name + kTempSuffix +
                                                  (attempt ? QString::number(attempt) : QString()));
        // O_EXCL makes creation fail with EEXIST when the name exists, even as a link, so an
        // existing entry is never opened.
        const int fd =
            openat(dir, temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            ErrorDesc = SystemErrorText(errno);
            close(dir);
            return false;
        }
        // Once this succeeds the QFile closes fd; when it fails, fd still has to be closed here.
        if (!AFile.File.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                             QFileDevice::AutoCloseHandle)) {
            ErrorDesc = AFile.File.errorString();
            ::close(fd);
            unlinkat(dir, temp.constData(), 0);
            close(dir);
            return false;
        }
        // The folder descriptor passes to AFile, whose Commit or Cancel closes it, so it is not
        // closed on this path.
        AFile.FDirFd = dir;
        AFile.FTempName = temp;
        AFile.FName = QFile::encodeName(name);
        return true;
    }
    ErrorDesc = QStringLiteral("no free temporary name beside \"") + ARelative + QLatin1Char('"');
    close(dir);
    return false;
}
