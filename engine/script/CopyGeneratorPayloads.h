#pragma once

// Payload files of a generated update: the output folder's names, the storing of each referenced source
// file (plain copy or a one-entry zip archive), and the size and update hash of what was stored.
//
// A generation run with an output folder walks the template twice. The first walk plans: it picks every
// payload name, creates the payload folders and queues one job per source file, without reading any
// source. The queued jobs then run on a pool of threads, each source file read once (hashed in the same
// pass that copies or compresses it). The second walk replays the run and takes each job's result in
// order, so names, descriptor text, element results and messages are those of a run that stored the files
// one after another, whatever order the pool finished them in.

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The size and Base64 update hash of a whole stream (SHA-512 over the data followed by its MD5 digest),
// read from position 0 in blocks of 1 MiB. An empty stream has an empty hash.
bool ComputeStreamHash(QIODevice *Stream, qint64 &Size, QString &Hash, QString &ErrorDesc);

// The last-write time as a DOS date (high 16 bits) and time (low 16 bits), taken as the file system stores
// it (UTC) without any time-zone shift; 0 when it cannot be written so (before 1980, after 2107).
quint32 DosFileAge(const QDateTime &LastWriteUtc);

// One payload to store, in full: what the walk plans and, once the jobs have run, their results.
struct TPayloadJob
{
    // Planned
    QString SourceFile;  // native path of the source file
    QString PayloadFile; // native path of the payload to create
    QString EntryName;   // the archive entry's name (the source file's own name)
    bool Zip = false;
    quint32 Attr = 0;
    quint32 Age = 0;
    int Tag = 0;
    qint64 PlannedSize = 0;
    // The version lines the planning walk read from the source, for the replay walk
    QStringList VersionTexts;
    QString FileVersion;
    // Results
    bool Ok = false;
    QString ErrorDesc;
    qint64 SrcSize = 0; // the source file's size and update hash
    QString SrcHash;
    qint64 StoredSize = 0; // the payload's size and update hash
    QString StoredHash;
};

// Names and folders of one output folder, and the queued jobs.
//
// A large product holds tens of thousands of files, and every one of them has a job that lives from the
// planning walk into the replay walk. The store therefore keeps each job compact (folders once in a
// table, names in a buffer shared by many jobs, digests as bytes), puts a job together in full only when
// it is asked for, and lets go of the jobs the replay walk has taken.
class TPayloadStore
{
public:
    // OutputRoot: the native output folder (it exists and is empty). "script" in its root is taken from
    // the start: the descriptor is saved there.
    explicit TPayloadStore(const QString &OutputRoot);

    const QString &OutputRoot() const { return FOutputRoot; }

    // Forgets names and folders, keeps the jobs: the replay walk starts again from the empty folder.
    void RestartWalk();

    // Creates the payload folder of a relative Windows folder path ("bin\lang\" or ""), reusing the
    // spelling of folders made before in another letter case. NativeFolder gets the folder with a
    // trailing "/". False when a component cannot be made (also when a file of that name is in the way).
    bool EnsureFolder(const QString &RelativeFolder, QString &NativeFolder);

    // The first free payload name in the whole output tree, and takes it: the file's own name, else
    // name + "_" + n + extension (plain), or name + ".zip", else name + "_" + n + ".zip" (archive).
    // NativeFolder is the payload's folder from EnsureFolder.
    QString TakePlainName(const QString &NativeFolder, const QString &FileName);
    QString TakeZipName(const QString &NativeFolder, const QString &FileName);

    // Jobs, in the order the walk queued them. Only the planned part of Job counts.
    int AddJob(const TPayloadJob &Job);
    int JobCount() const { return FJobCount; }
    // The job with its results.
    TPayloadJob Job(int Index) const;
    // The same for a walk that takes the jobs in order once they have run: the jobs well before Index
    // are let go and cannot be asked for again.
    TPayloadJob TakeJob(int Index);
    // Whether job Index reads SourceFile, without putting the job together.
    bool JobReads(int Index, QStringView SourceFile) const;

    // Runs every queued job on Threads threads (0: one per core; 1: on the calling thread alone). The
    // largest files start first. Results land in the jobs; the payloads' bytes are the same for every
    // number of threads.
    void RunJobs(int Threads, const QString &ArchiveComment);

private:
    // A name in the name buffer of its job's chunk.
    struct TNameRef
    {
        quint32 Offset = 0;
        quint32 Length = 0;
    };
    // An update hash as bytes: 64, or none for no bytes.
    struct TDigest
    {
        quint8 Size = 0;
        std::array<char, 64> Bytes{};
    };
    struct TJobRecord
    {
        qint64 PlannedSize = 0;
        qint64 SrcSize = 0;
        qint64 StoredSize = 0;
        TNameRef SourceName; // in its source folder
        TNameRef EntryName;
        TNameRef PayloadName; // in its payload folder
        qint32 SourceFolder = 0;
        qint32 PayloadFolder = 0;
        qint32 Version = -1; // in FVersions
        qint32 Error = -1;   // in FErrors
        qint32 Tag = 0;
        quint32 Attr = 0;
        quint32 Age = 0;
        bool Zip = false;
        bool Ok = false;
        TDigest SrcDigest;
        TDigest StoredDigest;
    };
    struct TVersionLines
    {
        QStringList Texts;
        QString FileVersion;
    };
    // Jobs come in chunks, each with its own buffer of names, so that the replay walk can let go of
    // what it has taken.
    static constexpr int kJobsPerChunk = 4096;
    struct TJobChunk
    {
        std::vector<TJobRecord> Records; // never more than kJobsPerChunk: records stay where they are
        QString Names;
    };
    // A folder table: native paths, each once.
    struct TFolderTable
    {
        QStringList Paths;
        QHash<QString, qint32> Index;
        qint32 Add(const QString &Path);
    };

    bool NameTaken(const QString &UpperName) const;
    // Takes a name (ASCII upper case); a file's name also records its payload folder.
    void TakeName(const QString &UpperName, qint32 FileFolder);
    // The first free name Candidate(n) gives for n = 1, 2, ...; Key names the family of candidates.
    QString TakeFreeName(const QString &Key, const std::function<QString(int)> &Candidate);
    qint32 PayloadFolderIndex(const QString &NativeFolder);

    const TJobChunk &ChunkOf(int Index) const { return *FChunks[size_t(Index / kJobsPerChunk)]; }
    const TJobRecord &RecordOf(int Index) const
    {
        return ChunkOf(Index).Records[size_t(Index % kJobsPerChunk)];
    }
    static TNameRef StoreName(TJobChunk &Chunk, QStringView Name);
    static QStringView NameOf(const TJobChunk &Chunk, TNameRef Ref);
    QString SourceFileOf(const TJobChunk &Chunk, const TJobRecord &Record) const;
    QString PayloadFileOf(const TJobChunk &Chunk, const TJobRecord &Record) const;

    QString FOutputRoot; // with a trailing "/"
    // Every file and folder name in the tree, ASCII upper case -> the payload folder of the file of that
    // name (names of files are unique in the tree), or -1 for a folder's name.
    QHash<QString, qint32> FNames;
    // Per family of numbered names: the lowest n whose name may still be free.
    QHash<QString, int> FNextSuffix;
    // Relative folders made so far (ASCII upper case) -> their native path with a trailing "/".
    QHash<QString, QString> FFolders;
    // Payload folders by their native path in ASCII upper case (the spelling of letters may vary).
    QHash<QString, qint32> FPayloadFolderIndex;

    TFolderTable FSourceFolders;
    TFolderTable FPayloadFolders;
    std::vector<TVersionLines> FVersions;
    std::vector<QString> FErrors;
    std::vector<std::unique_ptr<TJobChunk>> FChunks; // a chunk let go is null
    int FJobCount = 0;
};
