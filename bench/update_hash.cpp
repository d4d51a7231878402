// The update hash of a 1 GiB file against `openssl dgst -sha512` of the same file. The update hash runs
// MD5 and SHA-512 over every block; the goal is at least 0.8 of the speed of SHA-512 alone.
// Run: cmake -DZAD_BENCH=ON ... && build/bench/bench_update_hash [--file_mib=N]
#include "BenchSupport.h"
#include "update/UpdateHash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

QString gFile;
qint64 gSize = 0;
QString gHash;
// The starting maximum gives way to the first time measured, and one still there at the end means
// that benchmark has no result to report.
double gBestOurs = std::numeric_limits<double>::max();
double gBestOpenssl = std::numeric_limits<double>::max();

bool MakeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The fixed seed makes the same file content in every run, so timings of different runs
    // compare.
    QRandomGenerator rng(2025);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        // fillRange counts in 32-bit values, hence the division by 4. Refilling the block each
        // round keeps the file from repeating every 4 MiB.
        rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        // The last block may be short: with --file_mib=6 the loop writes 4 MiB, then 2 MiB.
        const qint64 n = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

void BM_UpdateHashOfFile(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        // The comparison with gHash is part of the timed work, and a mismatch ends the benchmark
        // before its time can count as a best.
        if (!VerifyFileHash(gFile, gHash, error, gSize)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        gBestOurs = std::min(gBestOurs, timer.nsecsElapsed() / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * gSize);
}

void BM_OpensslDgstSha512(benchmark::State &state)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    for (auto _ : state) {
        QElapsedTimer timer;
        // The clock starts before the process does, so the time includes loading openssl as well
        // as hashing.
        timer.start();
        QProcess process;
        process.start(openssl, {QStringLiteral("dgst"), QStringLiteral("-sha512"), gFile});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("openssl dgst failed");
            return;
        }
        gBestOpenssl = std::min(gBestOpenssl, timer.nsecsElapsed() / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * gSize);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 mib = 1024;
    for (int i = 1; i < argc; ++i) {
        // 11 is the length of "--file_mib=". Text that is not a number reads as 0 and is raised to
        // 1.
        if (std::strncmp(argv[i], "--file_mib=", 11) == 0)
            mib = std::max(1LL, std::atoll(argv[i] + 11));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    gFile = dir.filePath(QStringLiteral("payload.bin"));
    // The benchmarks read gFile, gSize and gHash when they run, so all three must be set before
    // RunRegistered.
    gSize = mib * 1024 * 1024;
    std::printf("Writing a %lld MiB file...\n", static_cast<long long>(mib));
    if (!MakeFile(gFile, gSize))
        return 1;
    {
        // The expected hash, from a first pass that also brings the file into the page cache.
        QFile file(gFile);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        UpdateHasher hasher;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        qint64 n;
        while ((n = file.read(block.data(), block.size())) > 0)
            hasher.AddData(block.constData(), n);
        gHash = QString::fromLatin1(hasher.Result().toBase64());
    }

    benchsupport::RegisterTimed("UpdateHashOfFile", BM_UpdateHashOfFile, 3);
    benchsupport::RegisterTimed("OpensslDgstSha512", BM_OpensslDgstSha512, 3);
    benchsupport::RunRegistered(argc, argv);

    // Without both times there is no ratio, for example when a benchmark was skipped on an error.
    if (gBestOurs > 0 && gBestOurs < std::numeric_limits<double>::max() &&
        gBestOpenssl < std::numeric_limits<double>::max()) {
        std::printf("update hash %.3f s, openssl dgst -sha512 %.3f s (best of 3 each)\n", gBestOurs,
                    gBestOpenssl);
        // Speed is the inverse of time, so the openssl time is on top: 1.7 s against 2.0 s of ours
        // gives 0.85.
        std::printf("ratio (speed of update hash / speed of SHA-512 alone): %.2f (goal >= 0.80)\n",
                    gBestOpenssl / gBestOurs);
    }
    return 0;
}
