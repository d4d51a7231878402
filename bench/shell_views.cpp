// Listing a big folder in the folder list and reading a folder of many subfolders into the folder tree, both
// on the UI thread, against `ls -f` of the same folder; and the subtree walk of the change notifier over a
// tree of many folders. The worst time of a listing is the longest the window can stall on it; the walk
// prints the longest gap of the event loop while it runs (goal: below 100 ms for each).
// Run: cmake -DZAD_BENCH=ON ... && build/bench/bench_shell_views [--entries=N] [--folders=N]
#include "BenchSupport.h"
#include "ShellCtrls/ShellCtrls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

QString gFiles;   // a folder of many files
QString gFolders; // a folder of many subfolders, each with a few more
int gEntries = 50000;
int gSubFolders = 5000;

using benchsupport::TTimes;

TTimes gList;
TTimes gTree;
TTimes gLs;
qint64 gWalkWorstGapMs = 0;
double gWalkSeconds = 0;
int gWalkWatched = 0;

bool MakeFiles(const QString &AFolder, int ACount)
{
    if (!QDir().mkpath(AFolder))
        return false;
    for (int i = 0; i < ACount; ++i) {
        QFile file(AFolder + QStringLiteral("/file%1.%2").arg(i).arg(i % 7 == 0 ? "txt" : "dat"));
        if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4)
            return false;
    }
    return true;
}

bool MakeFolders(const QString &AFolder, int ACount)
{
    for (int i = 0; i < ACount; ++i) {
        if (!QDir().mkpath(AFolder + QStringLiteral("/folder%1/a/b").arg(i)) ||
            !QDir().mkpath(AFolder + QStringLiteral("/folder%1/c").arg(i)))
            return false;
    }
    return true;
}

void BM_ListFolder(benchmark::State &state)
{
    TShellListView list;
    list.RefreshAlways = true;
    list.SetObjectTypes(otFolders | otNonFolders | otHidden);
    list.resize(800, 600);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.SetPathFromID(gFiles);
        // The rows on screen read their details when painted.
        list.grab();
        gList.Add(timer.nsecsElapsed() / 1e9);
        if (list.FolderCount() != gEntries) {
            state.SkipWithError("wrong row count");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * gEntries);
}

void BM_FillTree(benchmark::State &state)
{
    TShellTreeView tree;
    tree.SetObjectTypes(otFolders | otHidden);
    QString error;
    if (!tree.SetRoot(gFolders, error)) {
        state.SkipWithError("root not set");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        tree.Refresh(tree.topLevelItem(0));
        gTree.Add(timer.nsecsElapsed() / 1e9);
        if (tree.topLevelItem(0)->childCount() != gSubFolders) {
            state.SkipWithError("wrong node count");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * gSubFolders);
}

void BM_LsF(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("ls"), {QStringLiteral("-f"), gFiles});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("ls failed");
            return;
        }
        gLs.Add(timer.nsecsElapsed() / 1e9);
    }
}

void BM_WalkSubTree(benchmark::State &state)
{
    for (auto _ : state) {
        TShellChangeNotifier notifier;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gWalkWorstGapMs = std::max(gWalkWorstGapMs, now - last - 5);
            last = now;
        });
        probe.start();
        notifier.SetOptions(gFolders, true, [] {});
        while (notifier.Walking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gWalkSeconds = clock.nsecsElapsed() / 1e9;
        gWalkWatched = notifier.WatchedCount();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--entries=", 10) == 0)
            gEntries = std::max(1, std::atoi(argv[i] + 10));
        else if (std::strncmp(argv[i], "--folders=", 10) == 0)
            gSubFolders = std::max(1, std::atoi(argv[i] + 10));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    gFiles = dir.filePath(QStringLiteral("files"));
    gFolders = dir.filePath(QStringLiteral("folders"));
    std::printf("Making %d files and %d folders (x4 below them)...\n", gEntries, gSubFolders);
    if (!MakeFiles(gFiles, gEntries) || !MakeFolders(gFolders, gSubFolders))
        return 1;

    benchsupport::RegisterTimed("ListFolder", BM_ListFolder, 5);
    benchsupport::RegisterTimed("LsF", BM_LsF, 5);
    benchsupport::RegisterTimed("FillTree", BM_FillTree, 5);
    benchsupport::RegisterTimed("WalkSubTree", BM_WalkSubTree, 1);
    benchsupport::RunRegistered(argc, argv);

    std::printf("list of %d entries: best %.1f ms, worst %.1f ms (the longest stall; goal < 100 ms)\n",
                gEntries, gList.Best * 1e3, gList.Worst * 1e3);
    std::printf("ls -f of the same folder: best %.1f ms; ratio list / ls -f: %.2f\n", gLs.Best * 1e3,
                gList.Best / gLs.Best);
    std::printf("tree node of %d folders: best %.1f ms, worst %.1f ms (goal < 100 ms)\n", gSubFolders,
                gTree.Best * 1e3, gTree.Worst * 1e3);
    std::printf(
        "subtree walk: %d folders watched in %.2f s, longest event-loop gap %lld ms (goal < 100 ms)\n",
        gWalkWatched, gWalkSeconds, static_cast<long long>(gWalkWorstGapMs));
    return 0;
}
