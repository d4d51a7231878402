// Preparing an update the way page "Prepare Update" does it: "Next" on the page runs the generator on the
// progress dialog's worker thread while the window keeps its event loop, then reads and checks the descriptor
// and writes "script". Prints the worst stall of the event loop during the whole step (goal: none above
// 100 ms) beside the time the generator alone takes for the same tree.
// Run: cmake -DZAD_BENCH=ON ... && build/bench/bench_prepare_page [--files=N] [--kib=N]
#include "AppPaths.h"
#include "LatencyProbe.h"
#include "NotesPage.h"
#include "PrepareUpdateDlgForm.h"
#include "PrepareUpdatePage.h"
#include "Prompt.h"
#include "SourcePage.h"
#include "script/Generator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

QString gSource;
QString gWork;
int gFiles = 400;
int gKiB = 256;
int gRun = 0;

struct TTimes
{
    double Best = std::numeric_limits<double>::max();
    double Worst = 0;

    void Add(double ASeconds)
    {
        Best = std::min(Best, ASeconds);
        Worst = std::max(Worst, ASeconds);
    }
};

TTimes gGenerator;
TTimes gPage;
qint64 gWorstStallMs = 0;
qint64 gWorstRawStallMs = 0;

// Nothing may wait for an operator here: every box is answered at once and counted.
class TSilentPrompt final : public TPrompt
{
public:
    int MessageDlg(QWidget *, const QString &text, TMsgDlgType, TMsgDlgButtons buttons, TMsgDlgBtn) override
    {
        ++Messages;
        Last = text;
        return buttons & mbYes ? mrYes : buttons & mbOK ? mrOk : mrCancel;
    }
    bool OpenFileDialog(QWidget *, TFileDialogRequest &) override { return false; }
    bool SaveFileDialog(QWidget *, TFileDialogRequest &) override { return false; }
    bool FolderDialog(QWidget *, TFolderDialogRequest &) override { return false; }
    int ExecDialog(QDialog &) override { return mrCancel; }

    int Messages = 0;
    QString Last;
};

// Text files that compress (stored zipped) and random files that do not, in a few folders.
bool MakeTree(const QString &ARoot)
{
    std::mt19937 random(7);
    for (int i = 0; i < gFiles; ++i) {
        const QString folder = ARoot + QStringLiteral("/dir%1").arg(i % 8);
        if (!QDir().mkpath(folder))
            return false;
        QByteArray data(gKiB * 1024, '\0');
        if (i % 2 == 0) {
            for (qsizetype k = 0; k < data.size(); ++k)
                data[k] = char('a' + (k * 7 + i) % 23);
        } else {
            for (char &c : data)
                c = char(random());
        }
        QFile file(folder + QStringLiteral("/file%1.%2").arg(i).arg(i % 2 == 0 ? "txt" : "bin"));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
    }
    return true;
}

void BuildTemplate(TScript &AScript)
{
    AScript.Clear();
    AScript.Name = QStringLiteral("Bench");
    AScript.SetNewID();
    for (int d = 0; d < 8; ++d) {
        auto copy = std::make_unique<TCmdCopyFile>(&AScript);
        copy->SourceFullName = QStringLiteral("dir%1\\*.*").arg(d);
        copy->TargetPath = QStringLiteral("dir%1").arg(d);
        copy->AutoCreateDirectory = true;
        AScript.Add(std::move(copy));
    }
}

QString FreshFolder(const char *AKind)
{
    const QString folder = gWork + QStringLiteral("/%1-%2").arg(QLatin1String(AKind)).arg(++gRun);
    QDir().mkpath(folder);
    return folder;
}

void BM_Generator(benchmark::State &state)
{
    for (auto _ : state) {
        TScript script;
        BuildTemplate(script);
        TSrcDirInfo src;
        InitSrcDirInfo(src, gSource + u'/');
        QString text;
        QString error;
        TElement *failed = nullptr;
        const QString out = FreshFolder("generator");
        QElapsedTimer timer;
        timer.start();
        const auto result = CreateUpdateScript(script, QStringLiteral("bench.stf"), src, out + u'/',
                                               QString(), text, error, failed);
        gGenerator.Add(timer.nsecsElapsed() / 1e9);
        if (result != sprOK) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        QDir(out).removeRecursively();
    }
}

void BM_PreparePage(benchmark::State &state)
{
    TSilentPrompt prompt;
    SetPrompt(&prompt);
    TPrepareUpdateDlgForm form;
    form.show();
    TWizardState &wizard = form.State();
    for (auto _ : state) {
        state.PauseTiming();
        BuildTemplate(wizard.Template);
        wizard.Settings.TemplateFile = QStringLiteral("bench.stf");
        wizard.Settings.SrcFolder = gSource;
        wizard.Settings.UpdateName = QStringLiteral("Bench %SRC_DIR%");
        form.PageSource->edSourceFolder->setText(gSource);
        form.PageNotes->edUpdateName->setText(wizard.Settings.UpdateName);
        form.SetMinAllowedPage(wpTemplate);
        wizard.ValidToPage = wpPrepareUpdate;
        form.SelectPage(wpPrepareUpdate, false, false);
        const QString out = FreshFolder("page");
        form.PagePrepareUpdate->edUpdateFolder->setText(out);
        QApplication::processEvents();
        state.ResumeTiming();

        testsupport::TLatencyProbe probe;
        probe.Start();
        QElapsedTimer timer;
        timer.start();
        form.btNextClick();
        gPage.Add(timer.nsecsElapsed() / 1e9);
        probe.Stop();
        gWorstStallMs = std::max(gWorstStallMs, probe.WorstStallMs());
        gWorstRawStallMs = std::max(gWorstRawStallMs, probe.RawWorstStallMs());
        if (form.CurrentPage() != wpSignScript) {
            state.SkipWithError(qPrintable(QStringLiteral("the page stayed: ") + prompt.Last));
            break;
        }
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    SetPrompt(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            gFiles = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--kib=", 6) == 0)
            gKiB = std::max(1, std::atoi(argv[i] + 6));
    }
    QTemporaryDir dir;
    QTemporaryDir config;
    if (!dir.isValid() || !config.isValid())
        return 1;
    SetAppFolderOverride(config.path());
    gSource = dir.filePath(QStringLiteral("src/Release"));
    gWork = dir.filePath(QStringLiteral("work"));
    std::printf("Making %d files of %d KiB...\n", gFiles, gKiB);
    if (!MakeTree(gSource))
        return 1;

    benchmark::RegisterBenchmark("Generator", BM_Generator)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PreparePage", BM_PreparePage)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("generator alone: best %.3f s, worst %.3f s\n", gGenerator.Best, gGenerator.Worst);
    std::printf("page \"Prepare Update\" (generator, descriptor check, script): best %.3f s, worst %.3f s; "
                "ratio page / generator %.2f\n",
                gPage.Best, gPage.Worst, gPage.Best / gGenerator.Best);
    std::printf("worst event-loop stall during the step: %lld ms (%lld ms wall clock; goal < 100 ms)\n",
                static_cast<long long>(gWorstStallMs), static_cast<long long>(gWorstRawStallMs));
    SetAppFolderOverride(QString());
    return 0;
}
