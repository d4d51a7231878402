#include "update/UpdateHash.h"

#include "CryptoHash.h"
#include "FileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

const char *const FileSizeDoesNotMatchText = "File size does not match";

namespace {

const QString kUnknownError = QStringLiteral("Unknown Error");
const QString kStreamNotAssigned = QStringLiteral("Stream not assigned");
const QString kFileSizeDoesNotMatch = QString::fromLatin1(FileSizeDoesNotMatchText);
const QString kHashIsNotSpecified = QStringLiteral("Hash is not specified");
const QString kHashIsNotBase64 = QStringLiteral("Hash is not Base64 encoded");
const QString kInvalidFileStream = QStringLiteral("Invalid file stream");
const QString kHashSizeDoesNotMatch = QStringLiteral("Hash size does not match");
const QString kHashDoesNotMatch = QStringLiteral("Hash does not match");
const QString kFileNotExists = QStringLiteral("File not exists");
const QString kCantOpenFile = QStringLiteral("Can't open file");
const QString kFileIsALink = QStringLiteral("File is a link");
const QString kNotARegularFile = QStringLiteral("File is not a regular file");
const QString kFileChanged = QStringLiteral("File changed since it was checked: ");

// Blocks at least this large have their MD5 computed on the helper thread.
constexpr qsizetype kParallelBlock = 256 * 1024;
// Streams are read in blocks of 1 MiB (a multiple of 64 KiB): large enough that handing MD5 to the
// helper thread costs next to nothing.
constexpr qsizetype kReadBlock = 1024 * 1024;

bool IsBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/';
}

char16_t CodeOf(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t CodeOf(QChar c)
{
    return c.unicode();
}

template <typename Text>
bool IsBase64Generic(const Text &S)
{
    const qsizetype len = S.size();
    if (len % 4 != 0)
        return false;
    qsizetype body = len;
    if (body > 0 && CodeOf(S.at(body - 1)) == u'=')
        --body;
    if (body > 0 && CodeOf(S.at(body - 1)) == u'=')
        --body;
    for (qsizetype i = 0; i < body; ++i) {
        if (!IsBase64Char(CodeOf(S.at(i))))
            return false;
    }
    return true;
}

} // namespace

// One digest on a helper thread: blocks are posted one at a time and waited for before the next, so the
// digest sees them in order and the caller's buffer stays valid while it is read.
class UpdateHasher::DigestWorker
{
public:
    explicit DigestWorker(CryptoHash &digest) : FDigest(digest), FThread([this] { Run(); }) {}

    ~DigestWorker()
    {
        {
            const std::lock_guard guard(FLock);
            FStop = true;
        }
        FWake.notify_one();
        FThread.join();
    }

    void Post(const void *data, qsizetype size)
    {
        {
            const std::lock_guard guard(FLock);
            FData = data;
            FDataSize = size;
            FPending = true;
        }
        FWake.notify_one();
    }

    bool Wait()
    {
        std::unique_lock guard(FLock);
        FDone.wait(guard, [this] { return !FPending; });
        return FOk;
    }

private:
    void Run()
    {
        std::unique_lock guard(FLock);
        for (;;) {
            FWake.wait(guard, [this] { return FPending || FStop; });
            if (FStop)
                return;
            const void *data = FData;
            const qsizetype size = FDataSize;
            guard.unlock();
            const bool ok = FDigest.AddData(data, size);
            guard.lock();
            FOk = ok;
            FPending = false;
            FDone.notify_one();
        }
    }

    CryptoHash &FDigest;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FDone;
    const void *FData = nullptr;
    qsizetype FDataSize = 0;
    bool FPending = false;
    bool FStop = false;
    bool FOk = true;
    std::thread FThread; // last: starts after the fields it uses exist
};

UpdateHasher::UpdateHasher(bool HelperThreads)
    : FSha512(std::make_unique<CryptoHash>(CryptoHash::Sha512)),
      FMd5(std::make_unique<CryptoHash>(CryptoHash::Md5)), FHelperThreads(HelperThreads)
{
}

UpdateHasher::~UpdateHasher()
{
    if (FPending)
        FinishAddData();
}

void UpdateHasher::BeginAddData(const void *data, qsizetype size)
{
    FPending = true;
    if (FFailed || size <= 0)
        return;
    if (data == nullptr) {
        FFailed = true;
        return;
    }
    FSize += size;
    if (FHelperThreads && size >= kParallelBlock && (!FSha512Worker || !FMd5Worker)) {
        try {
            if (!FSha512Worker)
                FSha512Worker = std::make_unique<DigestWorker>(*FSha512);
            if (!FMd5Worker)
                FMd5Worker = std::make_unique<DigestWorker>(*FMd5);
        } catch (const std::exception &) {
            // No thread to be had: the digests run here.
            FSha512Worker.reset();
            FMd5Worker.reset();
        }
    }
    if (FHelperThreads && size >= kParallelBlock && FSha512Worker && FMd5Worker) {
        FSha512Worker->Post(data, size);
        FMd5Worker->Post(data, size);
        FParallel = true;
    } else {
        FFailed = !(FMd5->AddData(data, size) && FSha512->AddData(data, size));
    }
}

bool UpdateHasher::FinishAddData()
{
    if (FParallel) {
        const bool shaOk = FSha512Worker->Wait();
        const bool md5Ok = FMd5Worker->Wait();
        FFailed = FFailed || !shaOk || !md5Ok;
        FParallel = false;
    }
    FPending = false;
    return !FFailed;
}

bool UpdateHasher::AddData(const void *data, qsizetype size)
{
    BeginAddData(data, size);
    return FinishAddData();
}

QByteArray UpdateHasher::Result()
{
    if (FPending)
        FinishAddData();
    QByteArray hash;
    if (!FFailed && FSize > 0) {
        const QByteArray md5 = FMd5->Result();
        if (md5.size() == CryptoHash::DigestSize(CryptoHash::Md5) && FSha512->AddData(md5)) {
            hash = FSha512->Result();
            if (hash.size() != CryptoHash::DigestSize(CryptoHash::Sha512))
                hash.clear();
        }
    }
    FMd5->Reset();
    FSha512->Reset();
    FSize = 0;
    FFailed = false;
    return hash;
}

void CalcUpdateHash(const void *Data, qsizetype Count, QByteArray &Hash)
{
    Hash.clear();
    if (Data == nullptr || Count < 1)
        return;
    UpdateHasher hasher;
    if (hasher.AddData(Data, Count))
        Hash = hasher.Result();
}

QByteArray CalcUpdateHash(QByteArrayView Data)
{
    QByteArray hash;
    CalcUpdateHash(Data.data(), Data.size(), hash);
    return hash;
}

bool IsBase64AnsiText(const QByteArray &S)
{
    return IsBase64Generic(S);
}

bool IsBase64Text(const QString &S)
{
    return IsBase64Generic(S);
}

bool VerifyStreamHash(QIODevice *Stream, const QString &Hash, QString &ErrorDesc, qint64 Size)
{
    ErrorDesc = kUnknownError;
    if (Stream == nullptr) {
        ErrorDesc = kStreamNotAssigned;
        return false;
    }
    try {
        if (Stream->size() != Size) {
            ErrorDesc = kFileSizeDoesNotMatch;
            return false;
        }
        if (Size == 0)
            return true;
        if (Hash.isEmpty()) {
            ErrorDesc = kHashIsNotSpecified;
            return false;
        }
        if (!IsBase64Text(Hash)) {
            ErrorDesc = kHashIsNotBase64;
            return false;
        }
        if (!Stream->seek(0)) {
            ErrorDesc = kInvalidFileStream;
            return false;
        }
        // Two buffers: the next block is read while the helper threads hash the current one. The hasher
        // comes after the buffers so that, should a read throw, it finishes before they are freed.
        const auto blockSize = static_cast<qsizetype>(std::min<qint64>(Size, kReadBlock));
        std::vector<char> buffers[2] = {
            std::vector<char>(static_cast<size_t>(blockSize)),
            std::vector<char>(Size > kReadBlock ? static_cast<size_t>(blockSize) : 0)};
        UpdateHasher hasher;
        qint64 left = Size;
        qint64 current = std::min<qint64>(left, blockSize);
        if (Stream->read(buffers[0].data(), current) != current) {
            ErrorDesc = kInvalidFileStream;
            return false;
        }
        left -= current;
        int cur = 0;
        for (;;) {
            hasher.BeginAddData(buffers[cur].data(), current);
            const qint64 next = std::min<qint64>(left, blockSize);
            const bool readOk = next == 0 || Stream->read(buffers[1 - cur].data(), next) == next;
            if (!hasher.FinishAddData())
                return false;
            if (!readOk) {
                ErrorDesc = kInvalidFileStream;
                return false;
            }
            if (next == 0)
                break;
            left -= next;
            current = next;
            cur = 1 - cur;
        }
        const QByteArray computed = hasher.Result();
        const QByteArray expected = QByteArray::fromBase64(Hash.toLatin1());
        if (expected.size() != computed.size()) {
            ErrorDesc = kHashSizeDoesNotMatch;
            return false;
        }
        if (expected != computed) {
            ErrorDesc = kHashDoesNotMatch;
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        ErrorDesc = QString::fromLocal8Bit(e.what());
        return false;
    }
}

namespace {

// Opens the last step AName at ADirFd (AT_FDCWD for a plain path) for reading without following a link
// there and without waiting on a FIFO; only a regular file is handed to AFile.
bool OpenRegularAt(int ADirFd, const QByteArray &AName, QFile &AFile, QString &ErrorDesc)
{
    const int fd = openat(ADirFd, AName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            ErrorDesc = kFileNotExists;
        else if (error == ELOOP || IsSymLinkAt(ADirFd, AName))
            ErrorDesc = kFileIsALink;
        else
            ErrorDesc = kCantOpenFile;
        return false;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ErrorDesc = S_ISDIR(st.st_mode) ? kFileNotExists : kNotARegularFile;
        close(fd);
        return false;
    }
    // Reads of a regular file do not wait anyway; the flag only kept the open from waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!AFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        ErrorDesc = kCantOpenFile;
        return false;
    }
    return true;
}

} // namespace

bool OpenPayloadFileAt(const QString &ARoot, const QString &ARelative, QFile &File, QString &ErrorDesc)
{
    const QStringList parts = ARelative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (ARoot.isEmpty() || parts.isEmpty()) {
        ErrorDesc = kFileNotExists;
        return false;
    }
    // The root itself is the caller's choice and may be reached through links; it only serves as the start
    // of the walk, which needs no right to list it.
    const int root = open(QFile::encodeName(ARoot).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        ErrorDesc = kFileNotExists;
        return false;
    }
    TFolderChainFailure failure;
    const int dir = OpenFolderChainAt(root, parts.mid(0, parts.size() - 1), false, failure);
    close(root);
    if (dir < 0) {
        ErrorDesc = failure.Link ? QStringLiteral("Folder \"") +
                                       parts.mid(0, failure.Step + 1).join(QLatin1Char('/')) +
                                       QStringLiteral("\" is a link")
                                 : kFileNotExists;
        return false;
    }
    const bool opened = OpenRegularAt(dir, QFile::encodeName(parts.back()), File, ErrorDesc);
    close(dir);
    return opened;
}

TVerifyingReader::TVerifyingReader(QIODevice *ASource, qint64 ASize, const QString &AHash)
    : FSource(ASource), FSize(ASize), FHash(AHash), FHasher(std::make_unique<UpdateHasher>())
{
    open(QIODevice::ReadOnly);
}

TVerifyingReader::~TVerifyingReader() = default;

bool TVerifyingReader::seek(qint64 APos)
{
    if (APos != 0 || !FSource || !FSource->seek(0))
        return false;
    FHasher->Result(); // starts over
    FRead = 0;
    FChecked = false;
    return QIODevice::seek(0);
}

qint64 TVerifyingReader::readData(char *AData, qint64 AMaxSize)
{
    if (!FSource)
        return -1;
    auto fail = [this](const QString &AReason) {
        setErrorString(kFileChanged + AReason);
        return qint64(-1);
    };
    if (FChecked)
        return 0;
    // One byte more than the size is asked for at the end, to see that the file ends there.
    const qint64 want = std::min<qint64>(AMaxSize, FSize - FRead + 1);
    const qint64 got = FSource->read(AData, want);
    if (got < 0)
        return fail(FSource->errorString());
    if (FRead + got > FSize)
        return fail(kFileSizeDoesNotMatch);
    if (got > 0 && !FHasher->AddData(AData, got))
        return fail(kHashDoesNotMatch);
    FRead += got;
    if (got > 0 && FRead < FSize)
        return got;
    if (FRead < FSize)
        return fail(kFileSizeDoesNotMatch);
    // The whole size is here: it must be the checked content and the source must end with it.
    char extra = 0;
    if (FSource->read(&extra, 1) != 0)
        return fail(kFileSizeDoesNotMatch);
    const QByteArray computed = FHasher->Result();
    if (FSize > 0 && computed != QByteArray::fromBase64(FHash.toLatin1()))
        return fail(kHashDoesNotMatch);
    FChecked = true;
    return got;
}

bool VerifyFileHash(const QString &FileName, const QString &Hash, QString &ErrorDesc, qint64 Size)
{
    ErrorDesc = kUnknownError;
    // The file is opened from its folder, as payloads are opened from their update folder: the last step
    // follows no link and takes nothing but a regular file.
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : FileName.left(slash);
    QFile file;
    if (!OpenPayloadFileAt(folder, FileName.mid(slash + 1), file, ErrorDesc))
        return false;
    return VerifyStreamHash(&file, Hash, ErrorDesc, Size);
}
