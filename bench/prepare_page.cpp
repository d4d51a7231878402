// The steps of pages "Prepare Update", "Sign Script" and "Summary for upload" that show or check a big
// descriptor, as the operator starts them:
//   prepare  "Next" on page "Prepare Update": the generator on the progress dialog's worker thread while the
//            window keeps its event loop, then the descriptor read, checked and shown, and "script" written;
//            beside it the time the generator alone takes for the same tree;
//   load     "Load" of a descriptor file on page "Sign Script";
//   sign     "Add signature" there (the signature dialog answered with a key);
//   check    "Check signatures" there (no product server: the downloads fail at once);
//   summary  "Next" from page "Sign Script" to "Summary for upload" and on to the server page, which checks
//            every payload against the descriptor.
// Each step prints its time and the worst stall of the event loop while it runs and while the window settles
// after it (goal: none above 100 ms).
// Run: cmake -DZAD_BENCH=ON ... && build/bench/bench_prepare_page [--files=N] [--kib=N]
//      [--step=prepare|load|sign|check|summary|all]
#include "AppPaths.h"
#include "CodePage.h"
#include "FileUtils.h"
#include "LatencyProbe.h"
#include "NotesPage.h"
#include "PrepareUpdateDlgForm.h"
#include "PrepareUpdatePage.h"
#include "Prompt.h"
#include "SignScriptPage.h"
#include "SignatureDlg.h"
#include "SourcePage.h"
#include "script/Generator.h"
#include "signature/ScKey.h"
#include "update/Descriptor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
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
QString gUnsignedScript;
QString gSignedScript;
TScKey gKey;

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

enum TStep
{
    stPrepare,
    stLoad,
    stSign,
    stCheck,
    stSummary,
    stCount
};
const char *const kStepNames[stCount] = {"prepare", "load", "sign", "check", "summary"};

struct TStepFigures
{
    bool Run = false;
    TTimes Times;
    qint64 WorstStallMs = 0;
    qint64 WorstRawStallMs = 0;
};

TTimes gGenerator;
std::array<TStepFigures, stCount> gSteps;

// Nothing may wait for an operator here: every box is answered at once and counted, the open dialog gives
// the file set here, the signature dialog a copy of the bench's key and every other dialog OK.
class TSilentPrompt final : public TPrompt
{
public:
    int MessageDlg(QWidget *, const QString &text, TMsgDlgType, TMsgDlgButtons buttons, TMsgDlgBtn) override
    {
        ++Messages;
        Last = text;
        return buttons & mbYes ? mrYes : buttons & mbOK ? mrOk : mrCancel;
    }
    bool OpenFileDialog(QWidget *, TFileDialogRequest &request) override
    {
        request.FileName = OpenFile;
        return !OpenFile.isEmpty();
    }
    bool SaveFileDialog(QWidget *, TFileDialogRequest &) override { return false; }
    bool FolderDialog(QWidget *, TFolderDialogRequest &) override { return false; }
    int ExecDialog(QDialog &dialog) override
    {
        if (auto *signature = qobject_cast<TSignatureDlgForm *>(&dialog)) {
            TScKey::TRsaComponents components;
            auto key = std::make_unique<TScKey>();
            QString error;
            if (!gKey.GetComponents(components) || !key->SetComponents(components, error))
                return mrCancel;
            signature->Logic.KeyID = key->KeyID();
            signature->Logic.Key = std::move(key);
        }
        return mrOk;
    }

    int Messages = 0;
    QString Last;
    QString OpenFile;
};

TSilentPrompt *gPrompt = nullptr;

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

// Runs the event loop after a step until the report's text control has laid its document out (the size of
// its document stays the same for a while): the window must not stall on what the step left behind either.
// Asking the layout for the size would lay out the whole document at once, so its signal is watched.
void Settle(TPrepareUpdateDlgForm &AForm)
{
    QTextEdit *memo = AForm.PageSignScript->MemoScript;
    QElapsedTimer total;
    total.start();
    QElapsedTimer still;
    still.start();
    const QMetaObject::Connection watch =
        QObject::connect(memo->document()->documentLayout(),
                         &QAbstractTextDocumentLayout::documentSizeChanged, [&still] { still.restart(); });
    while (total.elapsed() < 20000 && still.elapsed() < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    QObject::disconnect(watch);
}

// One measured action: its own time, and the worst stall while it runs and while the window settles after it.
template <typename TAction>
bool Measure(TPrepareUpdateDlgForm &AForm, TStepFigures &AFigures, TAction AAction)
{
    testsupport::TLatencyProbe probe;
    probe.Start();
    QElapsedTimer timer;
    timer.start();
    const bool ok = AAction();
    AFigures.Times.Add(timer.nsecsElapsed() / 1e9);
    Settle(AForm);
    probe.Stop();
    AFigures.WorstStallMs = std::max(AFigures.WorstStallMs, probe.WorstStallMs());
    AFigures.WorstRawStallMs = std::max(AFigures.WorstRawStallMs, probe.RawWorstStallMs());
    return ok;
}

// The form on page "Sign Script" with a descriptor file loaded as the operator's "Load" would.
bool LoadOnSignPage(TPrepareUpdateDlgForm &AForm, const QString &AFile)
{
    AForm.SetMinAllowedPage(wpSignScript);
    if (AForm.CurrentPage() != wpSignScript)
        AForm.SelectPage(wpSignScript, false, false);
    gPrompt->OpenFile = AFile;
    AForm.PageSignScript->btUpdateScriptLoadClick();
    return AForm.State().UpdateDescriptor.Script.size() > 0 &&
           AForm.State().Settings.UpdateDescriptorFile == AFile;
}

void BM_PreparePage(benchmark::State &state)
{
    TPrepareUpdateDlgForm form;
    form.show();
    TWizardState &wizard = form.State();
    TStepFigures &figures = gSteps[stPrepare];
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

        Measure(form, figures, [&] {
            form.btNextClick();
            return true;
        });
        if (form.CurrentPage() != wpSignScript) {
            state.SkipWithError(qPrintable(QStringLiteral("the page stayed: ") + gPrompt->Last));
            break;
        }
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}

// "Load" on page "Sign Script": the file is read, checked and shown.
void BM_Load(benchmark::State &state)
{
    TPrepareUpdateDlgForm form;
    form.show();
    TStepFigures &figures = gSteps[stLoad];
    for (auto _ : state) {
        const bool ok = Measure(form, figures, [&] { return LoadOnSignPage(form, gUnsignedScript); });
        if (!ok || !gPrompt->Last.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("not loaded: ") + gPrompt->Last));
            break;
        }
    }
}

// "Add signature": signed with a key of the signature dialog, checked again and shown.
void BM_Sign(benchmark::State &state)
{
    TPrepareUpdateDlgForm form;
    form.show();
    TStepFigures &figures = gSteps[stSign];
    for (auto _ : state) {
        state.PauseTiming();
        const bool loaded = LoadOnSignPage(form, gUnsignedScript);
        Settle(form);
        gPrompt->Last.clear();
        state.ResumeTiming();
        Measure(form, figures, [&] {
            form.PageSignScript->btUpdateScriptSignClick();
            return true;
        });
        if (!loaded || form.State().UpdateDescriptor.Signatures.size() != 1) {
            state.SkipWithError(qPrintable(QStringLiteral("not signed: ") + gPrompt->Last));
            break;
        }
    }
}

// "Check signatures" of a signed descriptor: the server dialog, the documents' download (which fails at once
// without an address), the check and the report.
void BM_Check(benchmark::State &state)
{
    TPrepareUpdateDlgForm form;
    form.show();
    TStepFigures &figures = gSteps[stCheck];
    for (auto _ : state) {
        state.PauseTiming();
        const bool loaded = LoadOnSignPage(form, gSignedScript);
        Settle(form);
        gPrompt->Messages = 0;
        state.ResumeTiming();
        Measure(form, figures, [&] {
            form.PageSignScript->btUpdateScriptCheckSignClick();
            return true;
        });
        if (!loaded || gPrompt->Messages != 1) {
            state.SkipWithError("the check did not answer");
            break;
        }
    }
}

// Page "Sign Script" to page "Summary for upload" (the prepared folder shown) and on to the server page
// (every payload checked against the descriptor).
void BM_Summary(benchmark::State &state)
{
    TPrepareUpdateDlgForm form;
    form.show();
    TStepFigures &figures = gSteps[stSummary];
    for (auto _ : state) {
        state.PauseTiming();
        const bool loaded = LoadOnSignPage(form, gSignedScript);
        Settle(form);
        form.State().ValidToPage = wpSignScript;
        gPrompt->Last.clear();
        state.ResumeTiming();
        Measure(form, figures, [&] {
            form.btNextClick();
            return form.CurrentPage() == wpFolderForUpload;
        });
        Measure(form, figures, [&] {
            form.btNextClick();
            return form.CurrentPage() == wpQXServer;
        });
        if (!loaded || form.CurrentPage() != wpQXServer) {
            state.SkipWithError(qPrintable(QStringLiteral("the summary stayed: ") + gPrompt->Last));
            break;
        }
    }
}

// A prepared update folder with its "script", and a signed copy of the descriptor in it (as "script") beside
// the unsigned one elsewhere.
bool MakePreparedUpdate(QString &AError)
{
    TScript script;
    BuildTemplate(script);
    TSrcDirInfo src;
    InitSrcDirInfo(src, gSource + u'/');
    QString text;
    TElement *failed = nullptr;
    const QString out = FreshFolder("prepared");
    if (CreateUpdateScript(script, QStringLiteral("bench.stf"), src, out + u'/', QString(), text, AError,
                           failed) != sprOK)
        return false;
    const QByteArray bytes = codepage::ToAnsi(text);
    gUnsignedScript = FreshFolder("unsigned") + QStringLiteral("/script");
    if (!SaveAnsiStringToFile(gUnsignedScript, bytes))
        return false;
    TUpdateDescriptor descriptor;
    if (!descriptor.RefreshInfo(bytes, nullptr, nullptr, AError) ||
        !descriptor.AddSignature(gKey, QDateTime::currentDateTime(), nullptr, nullptr, AError))
        return false;
    gSignedScript = out + QStringLiteral("/script");
    return SaveAnsiStringToFile(gSignedScript, descriptor.Script);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    bool anyStep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            gFiles = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--kib=", 6) == 0)
            gKiB = std::max(1, std::atoi(argv[i] + 6));
        else if (std::strncmp(argv[i], "--step=", 7) == 0) {
            const char *name = argv[i] + 7;
            for (int s = 0; s < stCount; ++s) {
                if (std::strcmp(name, kStepNames[s]) == 0 || std::strcmp(name, "all") == 0) {
                    gSteps[size_t(s)].Run = true;
                    anyStep = true;
                }
            }
        }
    }
    if (!anyStep) {
        for (TStepFigures &step : gSteps)
            step.Run = true;
    }
    QTemporaryDir dir;
    QTemporaryDir config;
    if (!dir.isValid() || !config.isValid())
        return 1;
    SetAppFolderOverride(config.path());
    TSilentPrompt prompt;
    gPrompt = &prompt;
    SetPrompt(&prompt);
    gSource = dir.filePath(QStringLiteral("src/Release"));
    gWork = dir.filePath(QStringLiteral("work"));
    std::printf("Making %d files of %d KiB...\n", gFiles, gKiB);
    if (!MakeTree(gSource))
        return 1;
    QString error;
    if (!gKey.Generate(2048, error) || !MakePreparedUpdate(error)) {
        std::printf("no prepared update: %s\n", qPrintable(error));
        return 1;
    }

    const auto add = [](const char *AName, void (*AFunction)(benchmark::State &)) {
        benchmark::RegisterBenchmark(AName, AFunction)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    if (gSteps[stPrepare].Run) {
        add("Generator", BM_Generator);
        add("PreparePage", BM_PreparePage);
    }
    if (gSteps[stLoad].Run)
        add("Load", BM_Load);
    if (gSteps[stSign].Run)
        add("Sign", BM_Sign);
    if (gSteps[stCheck].Run)
        add("Check", BM_Check);
    if (gSteps[stSummary].Run)
        add("Summary", BM_Summary);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (gSteps[stPrepare].Run && gGenerator.Worst > 0) {
        const TTimes &page = gSteps[stPrepare].Times;
        std::printf("generator alone: best %.3f s, worst %.3f s\n", gGenerator.Best, gGenerator.Worst);
        std::printf(
            "page \"Prepare Update\" (generator, descriptor check, script): best %.3f s, worst %.3f s; "
            "ratio page / generator %.2f\n",
            page.Best, page.Worst, page.Best / gGenerator.Best);
    }
    std::printf("%d files; worst event-loop stall per step (goal < 100 ms):\n", gFiles);
    for (int s = 0; s < stCount; ++s) {
        const TStepFigures &step = gSteps[size_t(s)];
        if (!step.Run || step.Times.Worst <= 0)
            continue;
        std::printf("  %-8s %5lld ms (%lld ms wall clock); step best %.3f s, worst %.3f s\n", kStepNames[s],
                    static_cast<long long>(step.WorstStallMs), static_cast<long long>(step.WorstRawStallMs),
                    step.Times.Best, step.Times.Worst);
    }
    SetPrompt(nullptr);
    SetAppFolderOverride(QString());
    return 0;
}
