#include "script/CopyGeneratorPayloads.h"

#include "TaskPool.h"
#include "update/UpdateHash.h"
#include "zip/ZIP64.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

constexpr qint64 kHashBlockSize = 1048576;
constexpr qint64 kCopyBlockSize = 1048576;
// Archives from this size on are hashed on another thread while this one tests them.
constexpr qint64 kOverlapHashSize = 4 << 20;

const QString kUnknownError = QStringLiteral("Unknown Error");
const QString kStreamNotAssigned = QStringLiteral("Stream not assigned");
const QString kInvalidFileStream = QStringLiteral("Invalid file stream");
const QString kDescriptorFileName = QStringLiteral("script");

QString UpperAscii(const QString &s)
{
    QString result = s;
    for (QChar &c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}

// Name and extension (with its dot) of a file name; "a.tar.gz" -> "a.tar", ".gz"; ".profile" -> "",
// ".profile".
void SplitExtension(const QString &fileName, QString &base, QString &ext)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) {
        base = fileName;
        ext.clear();
    } else {
        base = fileName.left(dot);
        ext = fileName.mid(dot);
    }
}

QString FileError(const QString &file, const QString &reason)
{
    return QStringLiteral("File \"%1\" : %2").arg(file, reason);
}

bool FinishUpdateHash(UpdateHasher &hasher, QString &Hash)
{
    const qint64 size = hasher.Size();
    const QByteArray hash = hasher.Result();
    Hash = QString::fromLatin1(hash.toBase64());
    return size == 0 || !hash.isEmpty();
}

// Copies the source into the payload, hashing in the same pass.
bool StorePlainPayload(TPayloadJob &job, QString &reason)
{
    QFile source(job.SourceFile);
    if (!source.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("Can't open file (%1)").arg(source.errorString());
        return false;
    }
    QFile payload(job.PayloadFile);
    if (!payload.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        reason = QStringLiteral("Can't create payload file \"%1\" (%2)")
                     .arg(job.PayloadFile, payload.errorString());
        return false;
    }
    // The pool keeps every core busy: the digests run here, not on helper threads of their own.
    UpdateHasher hasher(false);
    QByteArray block(kCopyBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(block.data(), block.size());
        if (got < 0) {
            reason = QStringLiteral("Read error (%1)").arg(source.errorString());
            return false;
        }
        if (got == 0)
            break;
        hasher.AddData(block.constData(), got);
        if (payload.write(block.constData(), got) != got) {
            reason = QStringLiteral("Write error on \"%1\" (%2)").arg(job.PayloadFile, payload.errorString());
            return false;
        }
    }
    if (!payload.flush()) {
        reason = QStringLiteral("Write error on \"%1\" (%2)").arg(job.PayloadFile, payload.errorString());
        return false;
    }
    payload.close();
    job.SrcSize = hasher.Size();
    if (!FinishUpdateHash(hasher, job.SrcHash)) {
        reason = QStringLiteral("Can't compute hash");
        return false;
    }
    job.StoredSize = job.SrcSize;
    job.StoredHash = job.SrcHash;
    return true;
}

} // namespace

namespace {
bool StoreZipPayload(TPayloadJob &job, const QString &archiveComment, TTaskPool &pool, QString &reason);

// The size and update hash of a whole stream, read from its start, with the digests on the calling
// thread (HelperThreads false) or on two helper threads.
bool StreamHash(QIODevice *Stream, bool HelperThreads, qint64 &Size, QString &Hash, QString &ErrorDesc)
{
    Size = -1;
    Hash.clear();
    ErrorDesc = kUnknownError;
    if (!Stream) {
        ErrorDesc = kStreamNotAssigned;
        return false;
    }
    Size = Stream->size();
    if (Size == 0)
        return true;
    if (!Stream->seek(0)) {
        ErrorDesc = kInvalidFileStream;
        return false;
    }
    UpdateHasher hasher(HelperThreads);
    QByteArray block(kHashBlockSize, Qt::Uninitialized);
    qint64 left = Size;
    while (left > 0) {
        const qint64 want = std::min(left, kHashBlockSize);
        const qint64 got = Stream->read(block.data(), want);
        if (got != want) {
            ErrorDesc = kInvalidFileStream;
            return false;
        }
        hasher.AddData(block.constData(), got);
        left -= got;
    }
    if (!FinishUpdateHash(hasher, Hash)) {
        ErrorDesc = QStringLiteral("Can't compute hash");
        return false;
    }
    return true;
}
} // namespace

// ---- Update hash ----------------------------------------------------------------------------------

bool ComputeStreamHash(QIODevice *Stream, qint64 &Size, QString &Hash, QString &ErrorDesc)
{
    return StreamHash(Stream, true, Size, Hash, ErrorDesc);
}

// ---- Source entries -------------------------------------------------------------------------------

quint32 DosFileAge(const QDateTime &LastWriteUtc)
{
    const QDateTime t = LastWriteUtc.toUTC();
    const QDate d = t.date();
    const QTime tm = t.time();
    if (!t.isValid() || d.year() < 1980 || d.year() > 2107)
        return 0;
    const quint32 dosDate = quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    const quint32 dosTime = quint32(tm.hour() << 11 | tm.minute() << 5 | tm.second() / 2);
    return dosDate << 16 | dosTime;
}

// ---- Jobs -----------------------------------------------------------------------------------------

namespace {
// Stores one job on the calling thread; the chunks of a large archive go to the pool. On failure the
// payload file is removed and ErrorDesc names the source file and the reason.
void RunPayloadJob(TPayloadJob &Job, const QString &ArchiveComment, TTaskPool &Pool)
{
    Job.Ok = false;
    Job.ErrorDesc.clear();
    QString reason;
    bool ok = false;
    try {
        ok = Job.Zip ? StoreZipPayload(Job, ArchiveComment, Pool, reason) : StorePlainPayload(Job, reason);
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (!ok) {
        QFile::remove(Job.PayloadFile);
        Job.ErrorDesc = FileError(Job.SourceFile, reason);
        return;
    }
    Job.Ok = true;
}
} // namespace

// ---- Store ----------------------------------------------------------------------------------------

TPayloadStore::TPayloadStore(const QString &OutputRoot) : FOutputRoot(OutputRoot)
{
    if (!FOutputRoot.endsWith(u'/'))
        FOutputRoot += u'/';
    RestartWalk();
}

void TPayloadStore::RestartWalk()
{
    FNames.clear();
    FNextSuffix.clear();
    FFiles.clear();
    FFolders.clear();
    FFolders.insert(QString(), FOutputRoot);
    TakeName(kDescriptorFileName);
}

bool TPayloadStore::NameTaken(const QString &Name) const
{
    return FNames.contains(UpperAscii(Name));
}

void TPayloadStore::TakeName(const QString &Name)
{
    FNames.insert(UpperAscii(Name));
}

bool TPayloadStore::EnsureFolder(const QString &RelativeFolder, QString &NativeFolder)
{
    QString key;
    QString native = FOutputRoot;
    QString relative = RelativeFolder;
    relative.replace(u'/', u'\\');
    for (const QString &part : relative.split(u'\\', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        // Payload folders mirror relative template paths and never leave the output folder.
        if (part == u".." || part.contains(u':'))
            return false;
        key += UpperAscii(part) + u'\\';
        const auto it = FFolders.constFind(key);
        if (it != FFolders.constEnd()) {
            native = it.value();
            continue;
        }
        // A new folder: its name must not be taken by a payload file of the same folder.
        native += part;
        const QFileInfo existing(native);
        if (FFiles.contains(UpperAscii(native)) || (existing.exists() && !existing.isDir()))
            return false;
        if (!existing.exists() && !QDir().mkdir(native))
            return false;
        native += u'/';
        FFolders.insert(key, native);
        TakeName(part);
    }
    NativeFolder = native;
    return true;
}

QString TPayloadStore::TakeFreeName(const QString &Key, const std::function<QString(int)> &Candidate)
{
    // Names are never given back, so every candidate below the counter is taken already: the search goes
    // on from there, and the first free one is the one a search from 1 would find.
    int &next = FNextSuffix[Key];
    if (next < 1)
        next = 1;
    QString name;
    for (;; ++next) {
        name = Candidate(next);
        if (!NameTaken(name))
            break;
    }
    ++next;
    return name;
}

QString TPayloadStore::TakePlainName(const QString &NativeFolder, const QString &FileName)
{
    QString name = FileName;
    if (NameTaken(name)) {
        QString base, ext;
        SplitExtension(FileName, base, ext);
        // The key tells the base from the extension: "a.b" + ".c" and "a" + ".b.c" count apart.
        name = TakeFreeName(QStringLiteral("p") + UpperAscii(base) + u'|' + UpperAscii(ext),
                            [&](int n) { return base + u'_' + QString::number(n) + ext; });
    }
    TakeName(name);
    FFiles.insert(UpperAscii(NativeFolder + name));
    return name;
}

QString TPayloadStore::TakeZipName(const QString &NativeFolder, const QString &FileName)
{
    QString name = FileName + QStringLiteral(".zip");
    if (NameTaken(name))
        name = TakeFreeName(QStringLiteral("z") + UpperAscii(FileName), [&](int n) {
            return FileName + u'_' + QString::number(n) + QStringLiteral(".zip");
        });
    TakeName(name);
    FFiles.insert(UpperAscii(NativeFolder + name));
    return name;
}

int TPayloadStore::AddJob(TPayloadJob Job)
{
    FJobs.push_back(std::move(Job));
    return int(FJobs.size()) - 1;
}

void TPayloadStore::RunJobs(int Threads, const QString &ArchiveComment)
{
    if (FJobs.empty())
        return;
    if (Threads <= 0)
        Threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // Every payload is a job of one pool and the chunks of large archives are its leaves, so the cores
    // stay busy from the first file to the last. The heaviest jobs start first: their chunks keep every
    // thread fed while the small files fill the gaps at the end. Copying costs far less than deflating.
    TTaskPool pool(Threads);
    std::atomic<size_t> finished{0};
    for (TPayloadJob &job : FJobs) {
        const int64_t weight = job.Zip ? job.PlannedSize : job.PlannedSize / 32;
        pool.PostJob(
            [&job, &ArchiveComment, &pool, &finished] {
                RunPayloadJob(job, ArchiveComment, pool);
                finished.fetch_add(1, std::memory_order_release);
            },
            weight);
    }
    pool.HelpUntil([&] { return finished.load(std::memory_order_acquire) == FJobs.size(); }, true);
}

namespace {

// Reads a source file for the zip writer and hashes every byte on the way, so the file is read once.
class THashingReader : public QIODevice
{
public:
    explicit THashingReader(const QString &fileName) : FFile(fileName) {}

    bool OpenSource()
    {
        if (!FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    QString SourceError() const { return FFile.errorString(); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FFile.size(); }
    bool seek(qint64 pos) override
    {
        // The hash needs every byte once, in order: only the current position is a valid target.
        return pos == FHashed && QIODevice::seek(pos);
    }
    UpdateHasher &Hasher() { return FHasher; }
    bool ReadFailed() const { return FReadFailed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = FFile.read(data, maxSize);
        if (got < 0) {
            FReadFailed = true;
            setErrorString(FFile.errorString());
            return -1;
        }
        FHasher.AddData(data, got);
        FHashed += got;
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile FFile;
    UpdateHasher FHasher{false};
    qint64 FHashed = 0;
    bool FReadFailed = false;
};

QString ZipErrorText(const TErrorCode &ec)
{
    QString text = QStringLiteral("zip error %1 (stage %2)").arg(ec.BaseError).arg(ec.ExtError);
    if (!ec.DbgError.isEmpty())
        text += QStringLiteral(" ") + ec.DbgError;
    if (!ec.ExceptMsg.isEmpty())
        text += QStringLiteral(" : ") + ec.ExceptMsg;
    return text;
}

bool StoreZipPayload(TPayloadJob &job, const QString &archiveComment, TTaskPool &pool, QString &reason)
{
    THashingReader source(job.SourceFile);
    if (!source.OpenSource()) {
        reason = QStringLiteral("Can't open file (%1)").arg(source.SourceError());
        return false;
    }
    QFile archive(job.PayloadFile);
    if (!archive.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        reason = QStringLiteral("Can't create payload file \"%1\" (%2)")
                     .arg(job.PayloadFile, archive.errorString());
        return false;
    }
    TErrorCode ec;
    // The archive's hash is computed beside the test of a large archive, on another thread.
    struct THashResult
    {
        std::atomic<bool> Done{false};
        bool Ok = false;
        qint64 Size = 0;
        QString Hash;
        QString Error;
    };
    const auto hashResult = std::make_shared<THashResult>();
    bool hashPosted = false;
    {
        TCompressZip64 zip(&archive);
        zip.DeflatePool = &pool;
        zip.SetComment(archiveComment);
        zip.EncAlg = zeaNone;
        zip.Password.clear();
        zip.SetCompressionLevel(9);
        if (!zip.AddStreamUnicode(&source, job.EntryName, false, job.Attr, job.Age, job.Tag, ec)) {
            reason = QStringLiteral("Can't compress file: %1").arg(ZipErrorText(ec));
            return false;
        }
        if (!zip.SaveCentralDir(ec)) {
            reason = QStringLiteral("Can't write archive: %1").arg(ZipErrorText(ec));
            return false;
        }
        if (!archive.flush()) {
            reason = QStringLiteral("Write error on \"%1\" (%2)").arg(job.PayloadFile, archive.errorString());
            return false;
        }
        if (archive.size() >= kOverlapHashSize) {
            pool.PostLeaf([hashResult, file = job.PayloadFile] {
                QFile stored(file);
                if (stored.open(QIODevice::ReadOnly))
                    hashResult->Ok =
                        StreamHash(&stored, false, hashResult->Size, hashResult->Hash, hashResult->Error);
                else
                    hashResult->Error = stored.errorString();
                hashResult->Done.store(true, std::memory_order_release);
            });
            hashPosted = true;
        }
        const bool tested = zip.TestFileByNo(0, TOnFileProgressEvent(), ec);
        if (hashPosted)
            pool.HelpUntil([&] { return hashResult->Done.load(std::memory_order_acquire); }, false);
        if (!tested) {
            reason = QStringLiteral("Archive test failed: %1").arg(ZipErrorText(ec));
            return false;
        }
    }
    if (source.ReadFailed()) {
        reason = QStringLiteral("Read error (%1)").arg(source.errorString());
        return false;
    }
    job.SrcSize = source.Hasher().Size();
    if (!FinishUpdateHash(source.Hasher(), job.SrcHash)) {
        reason = QStringLiteral("Can't compute hash");
        return false;
    }
    if (hashPosted) {
        if (!hashResult->Ok) {
            reason = hashResult->Error;
            return false;
        }
        job.StoredSize = hashResult->Size;
        job.StoredHash = hashResult->Hash;
        return true;
    }
    QString hashError;
    if (!StreamHash(&archive, false, job.StoredSize, job.StoredHash, hashError)) {
        reason = hashError;
        return false;
    }
    return true;
}

} // namespace
