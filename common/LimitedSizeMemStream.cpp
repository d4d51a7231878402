/*
 * Serves QIODevice reads and writes from FMem until FFile is set, and from the temporary file
 * after that; FFile alone decides which of the two holds the data. writeData and SetSize call
 * MoveToFile before they touch the data, and the move goes one way, since only the destructor
 * gives up a file in use. FCurrPos is advanced along with the position of the file, so that a move
 * can resume at the same place.
 */
#include "LimitedSizeMemStream.h"

#include "FileUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char *const SStreamWriteError = "Stream write error";
// Another process may take a free name between the look-up and the creation; try a few more.
constexpr int CreateAttempts = 100;
} // namespace

TLimitedSizeMemStream::TLimitedSizeMemStream(qint64 aMaxMemStreamSize, const QString &aTempFileNumberPrefix,
                                             quint8 aTempFileNumDigits, const QString &aTempFileNumberPostfix,
                                             QObject *parent)
    : QIODevice(parent), MaxMemStreamSize(aMaxMemStreamSize), TempFileNumberPrefix(aTempFileNumberPrefix),
      TempFileNumDigits(aTempFileNumDigits), TempFileNumberPostfix(aTempFileNumberPostfix)
{
    // Unbuffered, so QIODevice does not read ahead of FCurrPos into a buffer of its own.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

TLimitedSizeMemStream::~TLimitedSizeMemStream()
{
    QIODevice::close();
    FFile.reset();
    if (!FTempFileName.isEmpty())
        ForceDeleteFile(FTempFileName);
}

qint64 TLimitedSizeMemStream::size() const
{
    return FFile ? FFile->size() : FMem.size();
}

bool TLimitedSizeMemStream::seek(qint64 pos)
{
    if (pos < 0 || !QIODevice::seek(pos))
        return false;
    if (FFile && !FFile->seek(pos))
        return false;
    FCurrPos = pos;
    return true;
}

bool TLimitedSizeMemStream::MoveToFile()
{
    if (FFile)
        return true;
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        const QString name =
            GetFreeNumberedFileName(TempFileNumberPrefix, TempFileNumDigits, TempFileNumberPostfix);
        if (name.isEmpty())
            break;
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        auto file = std::make_unique<QFile>();
        // On success AutoCloseHandle gives the descriptor to the QFile; on failure it is still
        // ours to close.
        if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(QFile::encodeName(name).constData());
            break;
        }
        FTempFileName = name;
        if (file->write(FMem) != FMem.size() || !file->seek(FCurrPos)) {
            // The data stays in memory; the file is given up.
            file.reset();
            ForceDeleteFile(FTempFileName);
            FTempFileName.clear();
            break;
        }
        // From here on the other methods use the file. FMem is dropped only now, so a failed move
        // loses no data.
        FFile = std::move(file);
        FMem = QByteArray();
        return true;
    }
    setErrorString(QString::fromLatin1(SStreamWriteError));
    return false;
}

bool TLimitedSizeMemStream::SetSize(qint64 newSize)
{
    if (newSize < 0)
        return false;
    if (!FFile && newSize >= MaxMemStreamSize && !MoveToFile())
        return false;
    if (FFile) {
        if (!FFile->resize(newSize))
            return false;
    } else {
        FMem.resize(newSize, '\0');
    }
    // A position past the new end is pulled back to it, e.g. from 100 to 40 when the size shrinks
    // to 40.
    if (pos() > newSize)
        seek(newSize);
    return true;
}

void TLimitedSizeMemStream::GrowCapacityTo(qint64 aCapacity)
{
    if (!FFile && aCapacity > FMem.capacity())
        FMem.reserve(aCapacity);
}

qint64 TLimitedSizeMemStream::readData(char *data, qint64 maxSize)
{
    if (FFile) {
        const qint64 n = FFile->read(data, maxSize);
        if (n > 0)
            FCurrPos += n;
        return n;
    }
    // After a seek past the end the difference is negative; it is raised to 0 and nothing is
    // copied.
    const qint64 n = std::max<qint64>(0, std::min(maxSize, FMem.size() - FCurrPos));
    if (n > 0)
        std::memcpy(data, FMem.constData() + FCurrPos, size_t(n));
    FCurrPos += n;
    return n;
}

qint64 TLimitedSizeMemStream::writeData(const char *data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    // The end of the write counts, not its length: with a limit of 1000 and the position at 990, 9
    // bytes stay in memory and 10 cause the move.
    if (!FFile && FCurrPos + maxSize >= MaxMemStreamSize && !MoveToFile())
        return -1;
    if (FFile) {
        const qint64 n = FFile->write(data, maxSize);
        if (n > 0)
            FCurrPos += n;
        if (n < 0)
            setErrorString(FFile->errorString());
        return n;
    }
    // A gap left by a seek past the end is filled with zeros; an overwrite within the data leaves
    // the size alone.
    if (FCurrPos + maxSize > FMem.size())
        FMem.resize(FCurrPos + maxSize, '\0');
    std::memcpy(FMem.data() + FCurrPos, data, size_t(maxSize));
    FCurrPos += maxSize;
    return maxSize;
}
