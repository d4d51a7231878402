#include "script/CopyGeneratorPayloads.h"

#include "FileUtils.h"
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
#include <cerrno>
#include <thread>

#include <unistd.h>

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

// A payload whose bytes did not all reach the disk: the file being written and the system's words
// ("No space left on device"). The message names that file, not the source it was made from.
const QString kCantWriteFile = QStringLiteral("Can't write file \"%1\" : %2");

// A payload file that keeps the system's reason of its first failed write. QFile forgets it: a short
// write sets no error at all, and the next successful seek of the zip writer clears the one set. Opened
// unbuffered, every write goes straight to the descriptor, so the failing write is the one recorded.
class TPayloadFile : public QFile
{
public:
    using QFile::QFile;
    // 0 while every write went through.
    int WriteErrno() const { return FWriteErrno; }

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::write(handle(), data + done, size_t(len - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (FWriteErrno == 0)
                FWriteErrno = n < 0 ? errno : ENOSPC;
            break;
        }
        return done == 0 && len > 0 ? -1 : done;
    }

private:
    int FWriteErrno = 0;
};

// The reason of a failed write to a payload, when one failed.
bool PayloadWriteFailed(const TPayloadFile &payload, QString &reason)
{
    if (payload.WriteErrno() == 0)
        return false;
    reason = kCantWriteFile.arg(payload.fileName(), SystemErrorText(payload.WriteErrno()));
    return true;
}

bool FinishUpdateHash(UpdateHasher &hasher, QByteArray &Digest)
{
    const qint64 size = hasher.Size();
    Digest = hasher.Result();
    return size == 0 || !Digest.isEmpty();
}

// One job as its thread runs it: the planned part in full, the results with the digests as bytes.
struct TPayloadTask
{
    QString SourceFile;
    QString PayloadFile;
    QString EntryName;
    bool Zip = false;
    quint32 Attr = 0;
    quint32 Age = 0;
    int Tag = 0;
    qint64 SrcSize = 0;
    QByteArray SrcDigest;
    qint64 StoredSize = 0;
    QByteArray StoredDigest;
};

// Copies the source into the payload, hashing in the same pass.
bool StorePlainPayload(TPayloadTask &job, QString &reason)
{
    QFile source(job.SourceFile);
    if (!source.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("Can't open file (%1)").arg(source.errorString());
        return false;
    }
    TPayloadFile payload(job.PayloadFile);
    if (!payload.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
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
            if (!PayloadWriteFailed(payload, reason))
                reason = kCantWriteFile.arg(job.PayloadFile, payload.errorString());
            return false;
        }
    }
    payload.close();
    job.SrcSize = hasher.Size();
    if (!FinishUpdateHash(hasher, job.SrcDigest)) {
        reason = QStringLiteral("Can't compute hash");
        return false;
    }
    job.StoredSize = job.SrcSize;
    job.StoredDigest = job.SrcDigest;
    return true;
}

} // namespace

namespace {
bool StoreZipPayload(TPayloadTask &job, const QString &archiveComment, TTaskPool &pool, QString &reason);

// The size and update hash of a whole stream, read from its start, with the digests on the calling
// thread (HelperThreads false) or on two helper threads.
bool StreamHash(QIODevice *Stream, bool HelperThreads, qint64 &Size, QByteArray &Digest, QString &ErrorDesc)
{
    Size = -1;
    Digest.clear();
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
    if (!FinishUpdateHash(hasher, Digest)) {
        ErrorDesc = QStringLiteral("Can't compute hash");
        return false;
    }
    return true;
}
} // namespace

// ---- Update hash ----------------------------------------------------------------------------------

bool ComputeStreamHash(QIODevice *Stream, qint64 &Size, QString &Hash, QString &ErrorDesc)
{
    QByteArray digest;
    const bool ok = StreamHash(Stream, true, Size, digest, ErrorDesc);
    Hash = QString::fromLatin1(digest.toBase64());
    return ok;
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
bool RunPayloadJob(TPayloadTask &Job, const QString &ArchiveComment, TTaskPool &Pool, QString &ErrorDesc)
{
    QString reason;
    bool ok = false;
    try {
        ok = Job.Zip ? StoreZipPayload(Job, ArchiveComment, Pool, reason) : StorePlainPayload(Job, reason);
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (!ok) {
        QFile::remove(Job.PayloadFile);
        ErrorDesc = reason.startsWith(kCantWriteFile.left(kCantWriteFile.indexOf(u'%')))
                        ? reason
                        : FileError(Job.SourceFile, reason);
    }
    return ok;
}
} // namespace

// ---- Store ----------------------------------------------------------------------------------------

qint32 TPayloadStore::TFolderTable::Add(const QString &Path)
{
    const auto it = Index.constFind(Path);
    if (it != Index.constEnd())
        return it.value();
    const qint32 index = qint32(Paths.size());
    Paths << Path;
    Index.insert(Path, index);
    return index;
}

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
    FFolders.clear();
    FPayloadFolderIndex.clear();
    FFolders.insert(QString(), FOutputRoot);
    TakeName(UpperAscii(kDescriptorFileName), -1);
}

bool TPayloadStore::NameTaken(const QString &UpperName) const
{
    return FNames.contains(UpperName);
}

void TPayloadStore::TakeName(const QString &UpperName, qint32 FileFolder)
{
    // A folder may take a name that a file elsewhere holds already; the file's entry stays.
    if (!FNames.contains(UpperName))
        FNames.insert(UpperName, FileFolder);
}

qint32 TPayloadStore::PayloadFolderIndex(const QString &NativeFolder)
{
    const QString key = UpperAscii(NativeFolder);
    const auto it = FPayloadFolderIndex.constFind(key);
    if (it != FPayloadFolderIndex.constEnd())
        return it.value();
    const qint32 index = qint32(FPayloadFolderIndex.size());
    FPayloadFolderIndex.insert(key, index);
    return index;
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
        const QString upperPart = UpperAscii(part);
        key += upperPart + u'\\';
        const auto it = FFolders.constFind(key);
        if (it != FFolders.constEnd()) {
            native = it.value();
            continue;
        }
        // A new folder: its name must not be taken by a payload file of the same folder.
        const auto file = FNames.constFind(upperPart);
        if (file != FNames.constEnd() && file.value() >= 0 && file.value() == PayloadFolderIndex(native))
            return false;
        native += part;
        const QFileInfo existing(native);
        if (existing.exists() && !existing.isDir())
            return false;
        if (!existing.exists() && !QDir().mkdir(native))
            return false;
        native += u'/';
        FFolders.insert(key, native);
        TakeName(upperPart, -1);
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
        if (!NameTaken(UpperAscii(name)))
            break;
    }
    ++next;
    return name;
}

QString TPayloadStore::TakePlainName(const QString &NativeFolder, const QString &FileName)
{
    QString name = FileName;
    if (NameTaken(UpperAscii(name))) {
        QString base, ext;
        SplitExtension(FileName, base, ext);
        // The key tells the base from the extension: "a.b" + ".c" and "a" + ".b.c" count apart.
        name = TakeFreeName(QStringLiteral("p") + UpperAscii(base) + u'|' + UpperAscii(ext),
                            [&](int n) { return base + u'_' + QString::number(n) + ext; });
    }
    TakeName(UpperAscii(name), PayloadFolderIndex(NativeFolder));
    return name;
}

QString TPayloadStore::TakeZipName(const QString &NativeFolder, const QString &FileName)
{
    QString name = FileName + QStringLiteral(".zip");
    if (NameTaken(UpperAscii(name)))
        name = TakeFreeName(QStringLiteral("z") + UpperAscii(FileName), [&](int n) {
            return FileName + u'_' + QString::number(n) + QStringLiteral(".zip");
        });
    TakeName(UpperAscii(name), PayloadFolderIndex(NativeFolder));
    return name;
}

TPayloadStore::TNameRef TPayloadStore::StoreName(TJobChunk &Chunk, QStringView Name)
{
    TNameRef ref;
    ref.Offset = quint32(Chunk.Names.size());
    ref.Length = quint32(Name.size());
    Chunk.Names += Name;
    return ref;
}

QStringView TPayloadStore::NameOf(const TJobChunk &Chunk, TNameRef Ref)
{
    return QStringView(Chunk.Names).mid(Ref.Offset, Ref.Length);
}

QString TPayloadStore::SourceFileOf(const TJobChunk &Chunk, const TJobRecord &Record) const
{
    QString path = FSourceFolders.Paths[Record.SourceFolder];
    path += NameOf(Chunk, Record.SourceName);
    return path;
}

QString TPayloadStore::PayloadFileOf(const TJobChunk &Chunk, const TJobRecord &Record) const
{
    QString path = FPayloadFolders.Paths[Record.PayloadFolder];
    path += NameOf(Chunk, Record.PayloadName);
    return path;
}

namespace {
// Folder (with its trailing "/") and name of a native path.
void SplitNativePath(const QString &path, QString &folder, QStringView &name)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    folder = path.left(slash + 1);
    name = QStringView(path).mid(slash + 1);
}
} // namespace

int TPayloadStore::AddJob(const TPayloadJob &Job)
{
    if (FJobCount % kJobsPerChunk == 0) {
        FChunks.push_back(std::make_unique<TJobChunk>());
        FChunks.back()->Records.reserve(kJobsPerChunk);
    }
    TJobChunk &chunk = *FChunks.back();
    TJobRecord record;
    QString folder;
    QStringView name;
    SplitNativePath(Job.SourceFile, folder, name);
    record.SourceFolder = FSourceFolders.Add(folder);
    record.SourceName = StoreName(chunk, name);
    // The entry and the payload mostly carry the source's own name: it is kept once.
    record.EntryName = Job.EntryName == name ? record.SourceName : StoreName(chunk, Job.EntryName);
    SplitNativePath(Job.PayloadFile, folder, name);
    record.PayloadFolder = FPayloadFolders.Add(folder);
    record.PayloadName = name == Job.EntryName ? record.EntryName : StoreName(chunk, name);
    record.Zip = Job.Zip;
    record.Attr = Job.Attr;
    record.Age = Job.Age;
    record.Tag = Job.Tag;
    record.PlannedSize = Job.PlannedSize;
    if (!Job.VersionTexts.isEmpty() || !Job.FileVersion.isEmpty()) {
        record.Version = qint32(FVersions.size());
        FVersions.push_back({Job.VersionTexts, Job.FileVersion});
    }
    chunk.Records.push_back(record);
    return FJobCount++;
}

bool TPayloadStore::JobReads(int Index, QStringView SourceFile) const
{
    if (!FChunks[size_t(Index / kJobsPerChunk)])
        return false;
    const TJobChunk &chunk = ChunkOf(Index);
    const TJobRecord &record = RecordOf(Index);
    const QString &folder = FSourceFolders.Paths[record.SourceFolder];
    return SourceFile.size() == folder.size() + record.SourceName.Length && SourceFile.startsWith(folder) &&
           SourceFile.mid(folder.size()) == NameOf(chunk, record.SourceName);
}

TPayloadJob TPayloadStore::Job(int Index) const
{
    const TJobChunk &chunk = ChunkOf(Index);
    const TJobRecord &record = RecordOf(Index);
    TPayloadJob job;
    job.SourceFile = SourceFileOf(chunk, record);
    job.PayloadFile = PayloadFileOf(chunk, record);
    job.EntryName = NameOf(chunk, record.EntryName).toString();
    job.Zip = record.Zip;
    job.Attr = record.Attr;
    job.Age = record.Age;
    job.Tag = record.Tag;
    job.PlannedSize = record.PlannedSize;
    if (record.Version >= 0) {
        job.VersionTexts = FVersions[size_t(record.Version)].Texts;
        job.FileVersion = FVersions[size_t(record.Version)].FileVersion;
    }
    job.Ok = record.Ok;
    if (record.Error >= 0)
        job.ErrorDesc = FErrors[size_t(record.Error)];
    const auto base64 = [](const TDigest &digest) {
        return QString::fromLatin1(QByteArray::fromRawData(digest.Bytes.data(), digest.Size).toBase64());
    };
    job.SrcSize = record.SrcSize;
    job.SrcHash = base64(record.SrcDigest);
    job.StoredSize = record.StoredSize;
    job.StoredHash = base64(record.StoredDigest);
    return job;
}

TPayloadJob TPayloadStore::TakeJob(int Index)
{
    TPayloadJob job = Job(Index);
    for (size_t chunk = size_t(Index / kJobsPerChunk); chunk > 0 && FChunks[chunk - 1]; --chunk)
        FChunks[chunk - 1].reset();
    return job;
}

namespace {
void KeepDigest(const QByteArray &from, quint8 &size, std::array<char, 64> &to)
{
    size = quint8(std::min<qsizetype>(from.size(), qsizetype(to.size())));
    std::copy_n(from.constData(), size, to.data());
}
} // namespace

void TPayloadStore::RunJobs(int Threads, const QString &ArchiveComment)
{
    if (FJobCount == 0)
        return;
    if (Threads <= 0)
        Threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // Every payload is a job of one pool and the chunks of large archives are its leaves, so the cores
    // stay busy from the first file to the last. The heaviest jobs start first: their chunks keep every
    // thread fed while the small files fill the gaps at the end. Copying costs far less than deflating.
    TTaskPool pool(Threads);
    std::atomic<size_t> finished{0};
    std::mutex errorsLock;
    const auto runJob = [&](int index) {
        TJobChunk &chunk = *FChunks[size_t(index / kJobsPerChunk)];
        TJobRecord &record = chunk.Records[size_t(index % kJobsPerChunk)];
        TPayloadTask task;
        task.SourceFile = SourceFileOf(chunk, record);
        task.PayloadFile = PayloadFileOf(chunk, record);
        task.EntryName = NameOf(chunk, record.EntryName).toString();
        task.Zip = record.Zip;
        task.Attr = record.Attr;
        task.Age = record.Age;
        task.Tag = record.Tag;
        QString error;
        record.Ok = RunPayloadJob(task, ArchiveComment, pool, error);
        record.SrcSize = task.SrcSize;
        record.StoredSize = task.StoredSize;
        KeepDigest(task.SrcDigest, record.SrcDigest.Size, record.SrcDigest.Bytes);
        KeepDigest(task.StoredDigest, record.StoredDigest.Size, record.StoredDigest.Bytes);
        record.Error = -1;
        if (!record.Ok) {
            const std::lock_guard guard(errorsLock);
            record.Error = qint32(FErrors.size());
            FErrors.push_back(error);
        }
        finished.fetch_add(1, std::memory_order_release);
    };
    for (int index = 0; index < FJobCount; ++index) {
        const TJobRecord &record = RecordOf(index);
        const int64_t weight = record.Zip ? record.PlannedSize : record.PlannedSize / 32;
        // Small enough to be kept inside the queued task itself: nothing is allocated per file.
        pool.PostJob([&runJob, index] { runJob(index); }, weight);
    }
    pool.HelpUntil([&] { return finished.load(std::memory_order_acquire) == size_t(FJobCount); }, true);

    // A job may fail because of the others: a full disk fails whichever jobs were writing when the space
    // ran out, in the pool's order. A run that stores the files one after another stops at the first
    // failure and never writes the files after it. So from the first failed job on (template order) the
    // payloads are taken back and the jobs run again one by one, up to the first that fails once more:
    // the failure reported, and what stays in the output folder, are those of such a run, every time.
    int first = 0;
    while (first < FJobCount && RecordOf(first).Ok)
        ++first;
    if (first == FJobCount)
        return;
    for (int index = first; index < FJobCount; ++index) {
        TJobChunk &chunk = *FChunks[size_t(index / kJobsPerChunk)];
        TJobRecord &record = chunk.Records[size_t(index % kJobsPerChunk)];
        if (record.Ok)
            QFile::remove(PayloadFileOf(chunk, record));
        record.Ok = false;
        record.Error = -1;
    }
    FErrors.clear();
    for (int index = first; index < FJobCount; ++index) {
        runJob(index);
        if (!RecordOf(index).Ok)
            break;
    }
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

bool StoreZipPayload(TPayloadTask &job, const QString &archiveComment, TTaskPool &pool, QString &reason)
{
    THashingReader source(job.SourceFile);
    if (!source.OpenSource()) {
        reason = QStringLiteral("Can't open file (%1)").arg(source.SourceError());
        return false;
    }
    TPayloadFile archive(job.PayloadFile);
    if (!archive.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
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
        QByteArray Digest;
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
        // The zip writer knows only that its stream took no more bytes; the file knows why.
        if (!zip.AddStreamUnicode(&source, job.EntryName, false, job.Attr, job.Age, job.Tag, ec)) {
            if (!PayloadWriteFailed(archive, reason))
                reason = QStringLiteral("Can't compress file: %1").arg(ZipErrorText(ec));
            return false;
        }
        if (!zip.SaveCentralDir(ec)) {
            if (!PayloadWriteFailed(archive, reason))
                reason = QStringLiteral("Can't write archive: %1").arg(ZipErrorText(ec));
            return false;
        }
        if (!archive.flush()) {
            reason = kCantWriteFile.arg(job.PayloadFile, archive.errorString());
            return false;
        }
        if (archive.size() >= kOverlapHashSize) {
            pool.PostLeaf([hashResult, file = job.PayloadFile] {
                QFile stored(file);
                if (stored.open(QIODevice::ReadOnly))
                    hashResult->Ok =
                        StreamHash(&stored, false, hashResult->Size, hashResult->Digest, hashResult->Error);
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
    if (!FinishUpdateHash(source.Hasher(), job.SrcDigest)) {
        reason = QStringLiteral("Can't compute hash");
        return false;
    }
    if (hashPosted) {
        if (!hashResult->Ok) {
            reason = hashResult->Error;
            return false;
        }
        job.StoredSize = hashResult->Size;
        job.StoredDigest = hashResult->Digest;
        return true;
    }
    QString hashError;
    if (!StreamHash(&archive, false, job.StoredSize, job.StoredDigest, hashError)) {
        reason = hashError;
        return false;
    }
    return true;
}

} // namespace
