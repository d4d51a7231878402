// The zip writer at level 9 against Info-ZIP `zip -9 -X` on the same input: one large file and a folder
// of many files (time ratio, goal at most 1.0; size ratio, goal within 0.5%), peak memory while a 3 GiB
// input is compressed (goal under 64 MiB), and one entry larger than 4 GiB read back by Python zipfile.
// Run: cmake -DZAD_BENCH=ON ... && build/bench/bench_zip_writer [--large_mib=N] [--many=N] [--peak_gib=N]
//      [--huge_gib=N] (0 skips a part). With --zip OUT BASE FILE... it only writes one archive.
#include "zip/ZIP64.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// Writes one archive of the given files, names relative to base, as the update generator does.
int ZipFiles(const QString &out, const QString &base, const QStringList &files)
{
    // The numbers returned here become the exit code of the child process: 2 when the archive
    // cannot be opened, 3 for an input, 4 for a failed entry, 5 for the central directory.
    QFile f(out);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return 2;
    TCompressZip64 zip(&f);
    zip.EncAlg = zeaNone;
    zip.SetCompressionLevel(9);
    TErrorCode ec;
    for (const QString &name : files) {
        QFile in(QDir(base).filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return 3;
        const uint32_t age = DateTimeToDosFileAge(QFileInfo(in).lastModified());
        if (!zip.AddStreamUnicode(&in, name, false, 0x20, age, 0, ec)) {
            std::fprintf(stderr, "entry %s failed: %d/%d\n", qPrintable(name), ec.BaseError, ec.ExtError);
            return 4;
        }
    }
    return zip.SaveCentralDir(ec) ? 0 : 5;
}

// An exitCode of -1 means that the program did not start or was ended by a signal.
struct ChildResult
{
    int exitCode = -1;
    double seconds = 0;
    long maxRssKiB = 0;
};

// Runs a program in a folder and measures its wall time and peak resident memory.
ChildResult RunChild(const QString &program, const QStringList &args, const QString &workDir)
{
    // argv points into the bytes held by store, so store is filled completely first and has to
    // live until the spawn is done.
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(program));
    for (const QString &a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The child inherits the current folder, which is how relative file names in args get
    // resolved. The folder belongs to the whole process, so both ways out of this function put the
    // old one back.
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(workDir);
    QElapsedTimer timer;
    timer.start();
    pid_t pid;
    ChildResult r;
    // posix_spawn does not search PATH, so program has to be a path and not a bare name.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        QDir::setCurrent(oldDir);
        return r;
    }
    int status = 0;
    struct rusage ru;
    // wait4 returns the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far, and a small run after a big one would show the wrong
    // figure.
    wait4(pid, &status, 0, &ru);
    r.seconds = timer.nsecsElapsed() / 1e9;
    QDir::setCurrent(oldDir);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.maxRssKiB = ru.ru_maxrss;
    return r;
}

// Text-like content from a vocabulary of a few thousand words, with some noise, so that deflate has real
// work to do without the endless match chains of a tiny vocabulary.
void FillSample(QByteArray &block, QRandomGenerator &rng)
{
    // The vocabulary is built once from its own seed, so all sample files share the same words and
    // the caller's generator decides just their order and the noise.
    static const QList<QByteArray> words = [] {
        QRandomGenerator wr(3);
        QList<QByteArray> w;
        for (int i = 0; i < 3000; ++i) {
            QByteArray word;
            // Words have 2 to 11 letters, and about one in eight ends in a line break instead of a
            // space.
            const int len = 2 + int(wr.bounded(10));
            for (int k = 0; k < len; ++k)
                word.append(char('a' + wr.bounded(26)));
            word.append(wr.bounded(8) == 0 ? "\r\n" : " ");
            w << word;
        }
        return w;
    }();
    int i = 0;
    while (i < block.size()) {
        // One step in ten writes a single random byte, while the others write a word of about 7.6
        // bytes with its separator. Noise is therefore near 1.4% of the bytes, not 10%.
        if (rng.bounded(10) == 0) {
            block[i++] = char(rng.bounded(256));
            continue;
        }
        const QByteArray &w = words[int(rng.bounded(quint32(words.size())))];
        // The second condition cuts the last word at the end of the block, so the block is filled
        // exactly and never overrun.
        for (int k = 0; k < w.size() && i < block.size(); ++k)
            block[i++] = w[k];
    }
}

// The same size and seed give the same file. A whole 1 MiB block is generated even for a small
// file: for 20000 bytes the first 20000 are written and the rest is dropped.
bool MakeFile(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator rng(seed);
    QByteArray block(1 << 20, '\0');
    for (qint64 left = size; left > 0;) {
        FillSample(block, rng);
        const qint64 n = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Over the rounds the times keep the minimum, which is why they start very high, and the memory
// peaks keep the maximum, starting at 0. The sizes are those of the last round.
struct Compared
{
    double oursSec = 1e9, refSec = 1e9;
    qint64 oursSize = 0, refSize = 0;
    long oursRss = 0, refRss = 0;
};

Compared Compare(const QString &self, const QString &base, const QStringList &files, const QString &outDir,
                 int rounds)
{
    Compared c;
    const QString zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    for (int i = 0; i < rounds; ++i) {
        const QString ours = QDir(outDir).filePath("ours.zip");
        const QString ref = QDir(outDir).filePath("ref.zip");
        // Both archives must be gone before a round: zip updates an archive that already exists
        // instead of writing a new one, which would change its time.
        QFile::remove(ours);
        QFile::remove(ref);
        // Our writer runs as a child of this same program, through --zip, so process start and
        // peak memory are measured the same way as for the zip tool.
        const ChildResult a = RunChild(self, QStringList{"--zip", ours, base} + files, base);
        const ChildResult b = RunChild(zipTool, QStringList{"-9", "-X", "-q", ref} + files, base);
        if (a.exitCode != 0 || b.exitCode != 0) {
            std::printf("  run failed (ours %d, zip %d)\n", a.exitCode, b.exitCode);
            return c;
        }
        c.oursSec = std::min(c.oursSec, a.seconds);
        c.refSec = std::min(c.refSec, b.seconds);
        c.oursRss = std::max(c.oursRss, a.maxRssKiB);
        c.refRss = std::max(c.refRss, b.maxRssKiB);
        c.oursSize = QFileInfo(ours).size();
        c.refSize = QFileInfo(ref).size();
    }
    return c;
}

// Both ratios are ours divided by zip's, so below 1 is faster or smaller: 9.0 s against 10.0 s
// prints 0.900. A size ratio of 1.0050 is the upper edge of the goal.
void Report(const char *what, const Compared &c)
{
    std::printf("%s\n  ours %.3f s, %lld bytes, peak %ld KiB\n  zip -9 -X %.3f s, %lld bytes, peak %ld KiB\n"
                "  time ratio %.3f (goal <= 1.0), size ratio %.4f (goal within 0.5%%)\n",
                what, c.oursSec, static_cast<long long>(c.oursSize), c.oursRss, c.refSec,
                static_cast<long long>(c.refSize), c.refRss, c.oursSec / c.refSec,
                double(c.oursSize) / double(c.refSize));
}

// The '=' must follow the name directly, so a longer option with the same beginning does not
// match. The first match wins, and a value that is not a number reads as 0, which skips the part.
long Arg(int argc, char **argv, const char *name, long def)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return std::atol(argv[i] + n + 1);
    return def;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // This is the mode the child processes run in. It has to return before the benchmark parts, or
    // each child would start the whole benchmark again.
    if (argc >= 4 && std::strcmp(argv[1], "--zip") == 0) {
        QStringList files;
        for (int i = 4; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return ZipFiles(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), files);
    }
    // The path is absolute, so it still holds after RunChild has changed the current folder.
    const QString self = QCoreApplication::applicationFilePath();
    const long largeMib = Arg(argc, argv, "--large_mib", 256);
    const long many = Arg(argc, argv, "--many", 2000);
    const long peakGib = Arg(argc, argv, "--peak_gib", 3);
    const long hugeGib = Arg(argc, argv, "--huge_gib", 5);
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath("bench_zip_XXXXXX"));
    if (!dir.isValid())
        return 1;
    const QString data = dir.filePath("data");
    QDir().mkpath(data);

    if (largeMib > 0) {
        std::printf("Large file: %ld MiB\n", largeMib);
        if (!MakeFile(QDir(data).filePath("large.bin"), qint64(largeMib) << 20, 7))
            return 1;
        Report("One large file, level 9:", Compare(self, data, {"large.bin"}, dir.path(), 3));
    }
    if (many > 0) {
        const QString folder = dir.filePath("many");
        QDir().mkpath(folder);
        QStringList files;
        QRandomGenerator rng(11);
        for (long i = 0; i < many; ++i) {
            const QString name = QString("f%1.dat").arg(i, 5, 10, QChar('0'));
            // Sizes run from 200 to 120199 bytes, and the index as seed gives each file its own
            // content.
            if (!MakeFile(QDir(folder).filePath(name), 200 + rng.bounded(120000), quint32(i)))
                return 1;
            files << name;
        }
        std::printf("Folder of %ld files\n", many);
        Report("Many files, level 9:", Compare(self, folder, files, dir.path(), 3));
    }
    if (peakGib > 0) {
        // A sparse file: the writer's memory, not the disk, is what is measured.
        const QString big = QDir(data).filePath("peak.bin");
        QFile f(big);
        // Growing the file by resize writes no data, and the hole reads back as zeros.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(peakGib) << 30))
            return 1;
        f.close();
        const ChildResult r = RunChild(self, {"--zip", dir.filePath("peak.zip"), data, "peak.bin"}, data);
        std::printf("Peak memory for a %ld GiB input: %ld KiB (goal under 65536 KiB), %.1f s, exit %d\n",
                    peakGib, r.maxRssKiB, r.seconds, r.exitCode);
        QFile::remove(big);
        QFile::remove(dir.filePath("peak.zip"));
    }
    if (hugeGib > 0) {
        // One entry above 4 GiB: ZIP64 sizes in every record, read back whole by Python zipfile.
        const QString huge = QDir(data).filePath("huge.bin");
        QFile f(huge);
        // With the default of 5 this is 5368721465 bytes. The extra 12345 puts even --huge_gib=4
        // above the 4 GiB limit and keeps the size off a round block boundary.
        const qint64 size = (qint64(hugeGib) << 30) + 12345;
        // The marker in the last five bytes shows that the end of the entry arrived in its place,
        // which a run of zeros could not show.
        if (!f.open(QIODevice::ReadWrite) || !f.resize(size) || !f.seek(size - 5) || f.write("tail!") != 5)
            return 1;
        f.close();
        const QString out = dir.filePath("huge.zip");
        const ChildResult r = RunChild(self, {"--zip", out, data, "huge.bin"}, data);
        // Reading to the end makes zipfile compare the CRC, and a mismatch raises an exception, so
        // the script exits with an error. The last five bytes are carried from chunk to chunk in
        // case the marker is split between two reads.
        static const char *check = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    i = z.getinfo('huge.bin')
    n = 0
    last = b''
    with z.open(i) as f:
        while True:
            b = f.read(1 << 24)
            if not b:
                break
            n += len(b)
            last = (last + b)[-5:]
    ok = n == int(sys.argv[2]) and i.file_size == n and last == b'tail!'
    print('zipfile read %d bytes, crc checked, tail %r: %s' % (n, last, 'OK' if ok else 'MISMATCH'))
    sys.exit(0 if ok else 1)
)PY";
        QProcess py;
        py.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer t;
        t.start();
        // With -c the script sees "-c" as argv[0], so the archive is argv[1] and the expected size
        // argv[2].
        py.start("/usr/bin/python3", {"-c", check, out, QString::number(size)});
        py.waitForFinished(-1);
        std::printf(
            "Entry above 4 GiB (%lld bytes): written in %.1f s (exit %d), Python zipfile %s in %.1f s\n",
            static_cast<long long>(size), r.seconds, r.exitCode, py.exitCode() == 0 ? "OK" : "FAILED",
            t.nsecsElapsed() / 1e9);
        // A missed goal in the parts above shows just in the output, but an entry that cannot be
        // written or read back fails the run.
        if (r.exitCode != 0 || py.exitCode() != 0)
            return 1;
    }
    return 0;
}
