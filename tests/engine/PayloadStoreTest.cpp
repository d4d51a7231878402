/*
 * Checks stream hashing, name reservation and job running of the payload store, using Python
 * helpers, unzip and a plain probing loop as independent references. The store is driven in a
 * fixed order: EnsureFolder yields a folder prefix, TakePlainName or TakeZipName reserves a name,
 * the job built from both goes to AddJob, and RunJobs produces the results that Job hands back.
 * Names are reserved while planning, before a payload is written, so they depend on the order of
 * the calls and not on what is on disk. Random data comes from fixed seeds, so a failing run can
 * be repeated.
 */
#include "script/CopyGeneratorPayloads.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

#include "PythonChecks.h"

using testsupport::PythonUpdateHash;
using testsupport::PythonZipCheck;
using testsupport::UnzipTest;

namespace {

// A failed ASSERT leaves this helper but not the calling test, which then runs on with a missing
// or short file. The data reaches the disk when f is destroyed on return, so callers can read the
// file straight away.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// The same size and seed give the same bytes again. Random bytes hardly compress, which makes them
// the opposite case to the repeated letters used further down.
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    // The array starts uninitialized, so this loop has to write every byte before the data is
    // used.
    for (char &c : data)
        c = char(gen.bounded(256));
    return data;
}

TEST(ComputeStreamHash, MatchesPythonHashlibAndHandlesEmptyAndMissingStreams)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Sizes around the 1 MiB block edge.
    for (qsizetype size : {qsizetype(3), qsizetype(1048576), qsizetype(1048577)}) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(size));
        WriteFile(path, RandomBytes(size, quint32(size)));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        qint64 got = 0;
        QString hash, error;
        ASSERT_TRUE(ComputeStreamHash(&f, got, hash, error)) << error.toStdString();
        EXPECT_EQ(got, size);
        EXPECT_EQ(hash, PythonUpdateHash(path));
        // Base64 turns the 64 hash bytes into 22 groups of four characters, which makes 88 with
        // the padding.
        EXPECT_EQ(hash.size(), 88);
    }
    QByteArray abc("abc");
    QBuffer buffer(&abc);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    qint64 size = 0;
    QString hash, error;
    ASSERT_TRUE(ComputeStreamHash(&buffer, size, hash, error));
    // A fixed expected value needs no Python run, and the buffer shows that a stream in memory is
    // hashed like a file.
    EXPECT_EQ(
        hash,
        QStringLiteral(
            "EFyO598KN+xbUy3Wg0m1zaNOSDbG9oe4Qhalko9hvuF8fSO/hNdHYgAjvsKIATejR9LhOO5qX5SzZDgEP8fYsg=="));

    QByteArray empty;
    QBuffer emptyBuffer(&empty);
    ASSERT_TRUE(emptyBuffer.open(QIODevice::ReadOnly));
    // The variables still hold the size 3 and the hash of "abc", so the checks below pass only if
    // this call overwrites both. An empty stream succeeds, with an empty string in place of a
    // hash.
    ASSERT_TRUE(ComputeStreamHash(&emptyBuffer, size, hash, error));
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(hash.isEmpty());

    // A null stream is reported as an error instead of being read. The size was 0 before, so the
    // -1 must come from this call and tells a failure apart from an empty stream.
    EXPECT_FALSE(ComputeStreamHash(nullptr, size, hash, error));
    EXPECT_EQ(size, -1);
    EXPECT_EQ(error, QStringLiteral("Stream not assigned"));
}

// Payload names are unique over the whole tree, not per folder, and letter case does not make a
// name different. The expectations build on each other, since every name taken changes what the
// next call may return.
TEST(PayloadStore, NamesAreFreeInTheWholeTreeAndScriptIsTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TPayloadStore store(dir.path());
    QString a, b, root;
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("a\\"), a));
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("B\\"), b));
    ASSERT_TRUE(store.EnsureFolder(QString(), root));
    EXPECT_EQ(store.TakePlainName(a, QStringLiteral("readme.txt")), QStringLiteral("readme.txt"));
    // The name is taken in the other folder in lower case. The number goes before the extension
    // and the requested spelling is kept.
    EXPECT_EQ(store.TakePlainName(b, QStringLiteral("README.TXT")), QStringLiteral("README_1.TXT"));
    // Number 1 is held by README_1.TXT, so the same name in lower case moves on to 2.
    EXPECT_EQ(store.TakePlainName(b, QStringLiteral("readme.txt")), QStringLiteral("readme_2.txt"));
    EXPECT_EQ(store.TakeZipName(a, QStringLiteral("x.dll")), QStringLiteral("x.dll.zip"));
    // For an archive the number follows the complete source name, extension included, and stands
    // before ".zip".
    EXPECT_EQ(store.TakeZipName(b, QStringLiteral("x.dll")), QStringLiteral("x.dll_1.zip"));
    // The descriptor's name in the root is never a payload's, nor is a folder's name.
    EXPECT_EQ(store.TakePlainName(root, QStringLiteral("Script")), QStringLiteral("Script_1"));
    // EnsureFolder made the folder "a" earlier, and a file of that name could not exist beside it.
    EXPECT_EQ(store.TakePlainName(root, QStringLiteral("a")), QStringLiteral("a_1"));
    // A folder spelled in another letter case is the same folder.
    QString again;
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("A\\"), again));
    // The first spelling stays in force, so paths built from either string lead to one folder even
    // where the file system tells letter case apart.
    EXPECT_EQ(again, a);
    // A folder whose name a planned payload file already holds cannot be made.
    EXPECT_EQ(store.TakePlainName(root, QStringLiteral("lib")), QStringLiteral("lib"));
    QString lib;
    // The path needs "lib" as a folder, but the line above reserved it for a file, so the whole
    // request fails.
    EXPECT_FALSE(store.EnsureFolder(QStringLiteral("lib\\x\\"), lib));
    // A new walk starts from the empty folder again.
    store.RestartWalk();
    // The restart forgets the reserved names, so the name comes back without a number. The folder
    // string from before the restart can still be passed in.
    EXPECT_EQ(store.TakePlainName(a, QStringLiteral("readme.txt")), QStringLiteral("readme.txt"));
}

TEST(PayloadStore, PlainPayloadsAreCopiedAndHashedInOnePass)
{
    QTemporaryDir src, out;
    ASSERT_TRUE(src.isValid() && out.isValid());
    const QByteArray data = RandomBytes(300, 7);
    WriteFile(src.filePath(QStringLiteral("en.txt")), data);
    TPayloadStore store(out.path());
    QString folder;
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("bin\\lang\\"), folder));
    TPayloadJob job;
    job.SourceFile = src.filePath(QStringLiteral("en.txt"));
    // The two parts are joined with nothing between them, so the folder string has to bring its
    // own trailing separator.
    job.PayloadFile = folder + store.TakePlainName(folder, QStringLiteral("en.txt"));
    job.EntryName = QStringLiteral("en.txt");
    job.PlannedSize = data.size();
    store.AddJob(job);
    store.RunJobs(1, QString());
    const TPayloadJob &done = store.Job(0);
    ASSERT_TRUE(done.Ok) << done.ErrorDesc.toStdString();
    EXPECT_EQ(done.SrcSize, 300);
    EXPECT_EQ(done.StoredSize, 300);
    EXPECT_EQ(done.SrcHash, PythonUpdateHash(job.SourceFile));
    // A plain payload holds the source bytes unchanged, so one hash describes both files.
    EXPECT_EQ(done.StoredHash, done.SrcHash);
    // The folder was requested with backslashes, but on disk it is a nested path with forward
    // slashes.
    QFile stored(out.filePath(QStringLiteral("bin/lang/en.txt")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), data);
}

TEST(PayloadStore, ZipPayloadsPassUnzipAndPythonAndCarryBothHashes)
{
    QTemporaryDir src, out;
    ASSERT_TRUE(src.isValid() && out.isValid());
    // Compressible text with a non-ASCII name, stored as one UTF-8 entry.
    QByteArray data;
    // The lines have 15 fixed bytes each and 88890 digits between them, 388890 bytes in all. Text
    // this repetitive must shrink, which the size comparison at the end relies on.
    for (int i = 0; i < 20000; ++i)
        data += QByteArray::number(i) + " line of text\r\n";
    const QString name = QString::fromUtf8("p\u0159\u00edru\u010dka.txt");
    WriteFile(src.filePath(name), data);
    TPayloadStore store(out.path());
    QString folder;
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("doc\\"), folder));
    TPayloadJob job;
    job.SourceFile = src.filePath(name);
    job.PayloadFile = folder + store.TakeZipName(folder, name);
    job.EntryName = name;
    job.Zip = true;
    job.Attr = 0x20;
    // DOS times count in steps of two seconds, so an even second is kept exactly.
    job.Age = DosFileAge(QDateTime(QDate(2026, 12, 17), QTime(19, 40, 2), Qt::UTC));
    job.PlannedSize = data.size();
    store.AddJob(job);
    const QString comment = QStringLiteral("Created by QX VareVodeved Orareru 1.2.3.4");
    store.RunJobs(1, comment);
    const TPayloadJob &done = store.Job(0);
    ASSERT_TRUE(done.Ok) << done.ErrorDesc.toStdString();
    EXPECT_TRUE(job.PayloadFile.endsWith(name + QStringLiteral(".zip")));
    EXPECT_EQ(UnzipTest(job.PayloadFile), 0);
    // The check answers with a text, and an empty one means that it found nothing to complain
    // about.
    EXPECT_EQ(PythonZipCheck(job.PayloadFile, job.SourceFile, name, comment), QString());
    EXPECT_EQ(done.SrcSize, data.size());
    EXPECT_EQ(done.SrcHash, PythonUpdateHash(job.SourceFile));
    EXPECT_EQ(done.StoredSize, QFileInfo(job.PayloadFile).size());
    EXPECT_LT(done.StoredSize, done.SrcSize);
    // The stored hash covers the finished archive file, while the source hash above covers the
    // unpacked content, so the two are checked against different files.
    EXPECT_EQ(done.StoredHash, PythonUpdateHash(job.PayloadFile));
}

TEST(PayloadStore, DosFileAgeKeepsTheStoredTimeAndRefusesTimesBefore1980)
{
    // The date goes into the high word: 2026 - 1980 = 46, month 12, day 17. The time goes into the
    // low word: hour 19, minute 40, and 3 / 2 = 1 for the seconds, so the odd second is lost.
    EXPECT_EQ(DosFileAge(QDateTime(QDate(2026, 12, 17), QTime(19, 40, 3), Qt::UTC)),
              quint32((46 << 9 | 12 << 5 | 17) << 16 | (19 << 11 | 40 << 5 | 1)));
    // The year field counts from 1980 and cannot hold anything earlier, so the last day of 1979
    // gives 0, as does the invalid time below.
    EXPECT_EQ(DosFileAge(QDateTime(QDate(1979, 12, 31), QTime(23, 0), Qt::UTC)), 0u);
    EXPECT_EQ(DosFileAge(QDateTime()), 0u);
}

// The source file is never created, so the job fails when it runs and not when it is added. A
// failure is recorded in the job itself, and RunJobs returns normally.
TEST(PayloadStore, UnreadableSourceFailsWithItsNameAndLeavesNoPayload)
{
    QTemporaryDir src, out;
    ASSERT_TRUE(src.isValid() && out.isValid());
    TPayloadStore store(out.path());
    QString folder;
    ASSERT_TRUE(store.EnsureFolder(QString(), folder));
    TPayloadJob job;
    job.SourceFile = src.filePath(QStringLiteral("gone.txt"));
    job.PayloadFile = folder + store.TakePlainName(folder, QStringLiteral("gone.txt"));
    store.AddJob(job);
    store.RunJobs(1, QString());
    EXPECT_FALSE(store.Job(0).Ok);
    EXPECT_TRUE(store.Job(0).ErrorDesc.contains(job.SourceFile)) << store.Job(0).ErrorDesc.toStdString();
    EXPECT_FALSE(QFile::exists(job.PayloadFile));
}

// Thread count and finishing order must not show in the results, so the same plan runs with eight
// threads and with one, each into its own folder.
TEST(PayloadStore, ParallelRunGivesTheResultsOfASequentialRun)
{
    QTemporaryDir src, out1, out2;
    ASSERT_TRUE(src.isValid() && out1.isValid() && out2.isValid());
    std::vector<TPayloadJob> planned;
    // Sizes at the edges of the writer's two deflate paths (read whole up to 4 MiB, in 1 MiB chunks
    // beyond), and a file of many chunks.
    const qsizetype edges[] = {(1 << 20) - 1, 1 << 20,       (1 << 20) + 1,    (4 << 20) - 1,
                               4 << 20,       (4 << 20) + 1, (9 << 20) + 12345};
    // The edge sizes go to jobs 3, 8, 13 up to 38, where i / 5 runs from 0 to 7. This covers all
    // seven sizes, and the eighth such job wraps round to the first size.
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        // Every third job is an archive, and so is every file at an edge.
        const qsizetype size = i % 5 == 3 ? edges[(i / 5) % std::size(edges)] : i * 5000 + 1;
        // Among the edge files, jobs 3, 18 and 33 hold one repeated letter and the other five hold
        // random bytes, so the writer meets data that shrinks well and data that hardly shrinks.
        WriteFile(src.filePath(name),
                  i % 3 == 0 ? QByteArray(size, char('a' + i % 26)) : RandomBytes(size, quint32(i)));
        TPayloadJob job;
        job.SourceFile = src.filePath(name);
        job.EntryName = name;
        job.Zip = i % 3 == 0 || i % 5 == 3;
        job.PlannedSize = size;
        job.Tag = i;
        planned.push_back(job);
    }
    const auto run = [&](const QString &root, int threads) {
        TPayloadStore store(root);
        QString folder;
        EXPECT_TRUE(store.EnsureFolder(QStringLiteral("data\\"), folder));
        // The job is copied, so the payload path set for one root does not leak into the plan used
        // by the other run.
        for (TPayloadJob job : planned) {
            job.PayloadFile = folder + (job.Zip ? store.TakeZipName(folder, job.EntryName)
                                                : store.TakePlainName(folder, job.EntryName));
            store.AddJob(job);
        }
        store.RunJobs(threads, QString());
        QStringList results;
        for (int i = 0; i < store.JobCount(); ++i) {
            const TPayloadJob &job = store.Job(i);
            // Paths are taken relative to the root, since the two runs write to different
            // temporary folders and would otherwise never compare equal.
            results << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(QDir(root).relativeFilePath(job.PayloadFile))
                           .arg(job.Ok)
                           .arg(job.StoredSize)
                           .arg(job.StoredHash, job.SrcHash);
        }
        return results;
    };
    EXPECT_EQ(run(out1.path(), 8), run(out2.path(), 1));
}

// The old way of finding a free name: probe n = 1, 2, ... from the start every time.
QString ProbedName(const QSet<QString> &taken, const QString &candidate0,
                   const std::function<QString(int)> &candidate)
{
    // The set holds upper-case names, so a candidate is converted before the lookup but returned
    // in its own spelling.
    if (!taken.contains(candidate0.toUpper()))
        return candidate0;
    // The set is finite, so some number is free and the loop ends. The candidate function is
    // called twice for the winning number and must give the same name both times.
    for (int n = 1;; ++n) {
        if (!taken.contains(candidate(n).toUpper()))
            return candidate(n);
    }
}

// Compares the store with the simple loop over 3000 mixed requests. For example, if "a_2.txt" was
// requested first, three requests for "a.txt" give "a.txt", "a_1.txt" and "a_3.txt", because a
// number already used as a name of its own is skipped.
TEST(PayloadStore, RepeatedNamesGetTheFirstFreeNumberAsIfProbedFromOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TPayloadStore store(dir.path());
    QString root, sub;
    ASSERT_TRUE(store.EnsureFolder(QString(), root));
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("sub\\"), sub));
    // These two are taken before the first request: the descriptor's name and the folder made just
    // above.
    QSet<QString> taken{QStringLiteral("SCRIPT"), QStringLiteral("SUB")};
    // Names whose numbered forms are also names of their own ("a_2.txt", "x.dll_1.zip"), in both letter
    // cases, with and without extension, mixed with archives of the same names.
    const QStringList pool{"a.txt",       "A.TXT",     "a_2.txt", "a_1_1.txt", "b",    "b_1",   "x.dll",
                           "x.dll_1.zip", "x.dll.zip", "a.b.c",   "a.b_1.c",   ".cfg", "_1.cfg"};
    QRandomGenerator gen(15);
    for (int i = 0; i < 3000; ++i) {
        const QString name = pool[int(gen.bounded(qsizetype(pool.size())))];
        const bool zip = gen.bounded(3) == 0;
        // The expected name does not depend on the folder, because both folders share one set of
        // names.
        const QString &folder = gen.bounded(2) ? root : sub;
        QString expected;
        if (zip) {
            expected = ProbedName(taken, name + ".zip",
                                  [&](int n) { return name + "_" + QString::number(n) + ".zip"; });
        } else {
            // The extension starts at the last dot: "a.b.c" becomes "a.b_1.c", ".cfg" has an empty
            // base and becomes "_1.cfg", and "b" without a dot becomes "b_1".
            const qsizetype dot = name.lastIndexOf(u'.');
            const QString base = dot < 0 ? name : name.left(dot);
            const QString ext = dot < 0 ? QString() : name.mid(dot);
            expected = ProbedName(taken, name, [&](int n) { return base + "_" + QString::number(n) + ext; });
        }
        const QString got = zip ? store.TakeZipName(folder, name) : store.TakePlainName(folder, name);
        // Stops at the first difference, since from there on the two sets of taken names would no
        // longer match.
        ASSERT_EQ(got, expected) << i << " " << name.toStdString() << (zip ? " (zip)" : "");
        taken.insert(got.toUpper());
    }
}

} // namespace

// A large product queues more jobs than the store keeps in one piece: every job comes back whole across
// the seams, runs, and is let go once the replay has taken the jobs after it.
TEST(PayloadStore, JobsAcrossManyChunksComeBackWholeAndTakenOnesAreLetGo)
{
    QTemporaryDir src, out;
    ASSERT_TRUE(src.isValid() && out.isValid());
    TPayloadStore store(out.path());
    QString a, b;
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("a\\"), a));
    ASSERT_TRUE(store.EnsureFolder(QStringLiteral("b\\c\\"), b));
    const int lastChunk = 2 * 4096; // two whole chunks, and the first jobs of a third one
    const int count = lastChunk + 8;
    for (const char *folder : {"s0", "s1", "s2"})
        ASSERT_TRUE(QDir(src.path()).mkpath(QLatin1String(folder)));
    std::vector<TPayloadJob> planned;
    for (int i = 0; i < count; ++i) {
        // Entries named as their source and otherwise, names repeated across folders, and archives.
        const QString folder = QStringLiteral("s%1/").arg(i % 3);
        const QString name =
            QStringLiteral("f%1%2.txt").arg(i % 7 == 0 ? QStringLiteral("\u0159") : QString()).arg(i);
        const QByteArray data = QByteArray::number(i);
        WriteFile(src.filePath(folder + name), data);
        TPayloadJob job;
        job.SourceFile = src.filePath(folder + name);
        // Entry names repeat after 300 jobs, so the store has to number them: jobs 1 and 301 both
        // ask for "entry1.txt", and the second gets "entry1_1.txt".
        job.EntryName = i % 5 == 0 ? name : QStringLiteral("entry%1.txt").arg(i % 300);
        job.Zip = i % 64 == 0;
        const QString &payloadFolder = i % 2 ? a : b;
        job.PayloadFile = payloadFolder + (job.Zip ? store.TakeZipName(payloadFolder, job.EntryName)
                                                   : store.TakePlainName(payloadFolder, job.EntryName));
        job.Tag = i;
        // Attr counts up while Age counts down, so values swapped between fields or between jobs
        // show up in the comparison.
        job.Attr = quint32(i);
        job.Age = quint32(count - i);
        job.PlannedSize = data.size();
        // Jobs 0, 1000 and so on up to 8000 carry version data. The others must come back with
        // both fields empty, not with a neighbour's values.
        if (i % 1000 == 0) {
            job.VersionTexts = QStringList{QStringLiteral("Description : v%1").arg(i)};
            job.FileVersion = QStringLiteral("1.0.0.%1").arg(i);
        }
        // The returned index is the job's position in the queue, which the loops below use for
        // both the store and the plan.
        ASSERT_EQ(store.AddJob(job), i);
        planned.push_back(job);
    }
    ASSERT_EQ(store.JobCount(), count);
    store.RunJobs(4, QString());
    for (int i = 0; i < count; ++i) {
        const TPayloadJob got = store.Job(i);
        const TPayloadJob &want = planned[size_t(i)];
        ASSERT_EQ(got.SourceFile, want.SourceFile) << i;
        ASSERT_EQ(got.PayloadFile, want.PayloadFile) << i;
        ASSERT_EQ(got.EntryName, want.EntryName) << i;
        ASSERT_EQ(got.Zip, want.Zip) << i;
        ASSERT_EQ(got.Tag, want.Tag) << i;
        ASSERT_EQ(got.Attr, want.Attr) << i;
        ASSERT_EQ(got.Age, want.Age) << i;
        ASSERT_EQ(got.PlannedSize, want.PlannedSize) << i;
        ASSERT_EQ(got.VersionTexts, want.VersionTexts) << i;
        ASSERT_EQ(got.FileVersion, want.FileVersion) << i;
        ASSERT_TRUE(got.Ok) << i << " " << got.ErrorDesc.toStdString();
        ASSERT_EQ(got.SrcSize, want.PlannedSize) << i;
        ASSERT_EQ(got.SrcHash.size(), 88) << i;
        ASSERT_EQ(QFileInfo(got.PayloadFile).size(), got.StoredSize) << i;
        // The hashes must agree for plain copies and differ for archives, so one comparison covers
        // both kinds.
        ASSERT_EQ(got.StoredHash == got.SrcHash, !want.Zip) << i;
    }
    // Python checks one job of each kind: the last one is plain (8199 % 64 = 7), and the first of
    // the third chunk is an archive (8192 = 128 * 64).
    EXPECT_EQ(store.Job(count - 1).SrcHash, PythonUpdateHash(planned.back().SourceFile));
    ASSERT_TRUE(planned[size_t(lastChunk)].Zip);
    EXPECT_EQ(store.Job(lastChunk).StoredHash, PythonUpdateHash(planned[size_t(lastChunk)].PayloadFile));

    // The replay takes them in order; those well behind it are gone, the ones ahead are still there.
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(store.JobReads(i, planned[size_t(i)].SourceFile)) << i;
        ASSERT_EQ(store.TakeJob(i).PayloadFile, planned[size_t(i)].PayloadFile) << i;
    }
    // The path is the right one, so the refusal shows that the job has been let go.
    EXPECT_FALSE(store.JobReads(0, planned[0].SourceFile));
    // The last job was taken too, but no later one followed it, so it is still held.
    EXPECT_TRUE(store.JobReads(count - 1, planned.back().SourceFile));
    // The job is present but reads another file, so the answer depends on the path as well as on
    // the index.
    EXPECT_FALSE(store.JobReads(count - 1, planned[size_t(count - 2)].SourceFile));
}
