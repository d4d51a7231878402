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

#include <functional>
#include <vector>

// The size and Base64 update hash of a whole stream (SHA-512 over the data followed by its MD5 digest),
// read from position 0 in blocks of 1 MiB. An empty stream has an empty hash.
bool ComputeStreamHash(QIODevice *Stream, qint64 &Size, QString &Hash, QString &ErrorDesc);

// The last-write time as a DOS date (high 16 bits) and time (low 16 bits), taken as the file system stores
// it (UTC) without any time-zone shift; 0 when it cannot be written so (before 1980, after 2107).
quint32 DosFileAge(const QDateTime &LastWriteUtc);

// One payload to store.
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

    // Jobs, in the order the walk queued them.
    int AddJob(TPayloadJob Job);
    int JobCount() const { return int(FJobs.size()); }
    TPayloadJob &Job(int Index) { return FJobs[size_t(Index)]; }

    // Runs every queued job on Threads threads (0: one per core; 1: on the calling thread alone). The
    // largest files start first. Results land in the jobs; the payloads' bytes are the same for every
    // number of threads.
    void RunJobs(int Threads, const QString &ArchiveComment);

private:
    bool NameTaken(const QString &Name) const;
    void TakeName(const QString &Name);
    // The first free name Candidate(n) gives for n = 1, 2, ...; Key names the family of candidates.
    QString TakeFreeName(const QString &Key, const std::function<QString(int)> &Candidate);

    QString FOutputRoot;  // with a trailing "/"
    QSet<QString> FNames; // every file and folder name in the tree, ASCII upper case
    // Per family of numbered names: the lowest n whose name may still be free.
    QHash<QString, int> FNextSuffix;
    QSet<QString> FFiles; // native paths of the payload files taken so far, ASCII upper case
    // Relative folders made so far (ASCII upper case) -> their native path with a trailing "/".
    QHash<QString, QString> FFolders;
    std::vector<TPayloadJob> FJobs;
};
