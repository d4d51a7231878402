// The main form's life around its settings: clearing them ("New", "Open") while the FTP client is connected
// and says goodbye to a slow server, and the start with last settings whose product server never answers.
#include "../engine/FtpClientTestSupport.h"
#include "FTPFolderPage.h"
#include "FtpTestServers.h"
#include "LatencyProbe.h"
#include "MainFormFixture.h"
#include "NotesPage.h"
#include "PrepareUpdatePage.h"
#include "ProgressDlgEx.h"
#include "SignScriptPage.h"
#include "SourcePage.h"
#include "TemplateGrid/TemplateGrid.h"
#include "TemplatePage.h"
#include "UpdateFixtures.h"
#include "qxconfig/ServerRequest.h"
#include "ui/FtpTreeView.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class MainFormLifecycle : public TMainFormFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(Work.isValid()); }

    TTemplateGrid *TemplateGrid() { return Form().PageTemplate->TemplateDrawGrid; }
    TTemplateGrid *CheckGrid() { return Form().PageCheckTemplate->CheckTemplateDrawGrid; }

    // Last settings that name a freshly prepared descriptor and a product server on this port, as the start
    // reads them.
    void WriteLastSettingsWithDescriptor(quint16 AServerPort, QString &AScriptFile, QByteArray &AScript)
    {
        const QString source = Work.filePath(QStringLiteral("src"));
        const QString out = Work.filePath(QStringLiteral("out"));
        MakeProductTree(source);
        ASSERT_TRUE(QDir().mkpath(out));
        AScript = GenerateDescriptor(source, out);
        AScriptFile = out + QStringLiteral("/script");
        WriteBytes(AScriptFile, AScript);
        TSettings last;
        ClearSettings(last);
        last.QXServer.Server = QStringLiteral("https://127.0.0.1:%1").arg(AServerPort);
        last.UpdateDescriptorFile = AScriptFile;
        WriteSettingsFile(LastSettingsFileName(), last);
    }

    QTemporaryDir Work;
};

// The wait dialog on screen, if any.
TProgressFormEx *ShownWaitDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<TProgressFormEx *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Repaints both template grids at every turn of the event loop while it runs, and notes any listed element
// that is not one of the template's (an element already freed).
class TGridWatch
{
public:
    TGridWatch(TWizardState &AState, QList<TTemplateGrid *> AGrids)
        : FState(AState), FGrids(std::move(AGrids))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }
    void Stop() { FTimer.stop(); }

    int Ticks = 0;
    QStringList Faults;

private:
    void Tick()
    {
        ++Ticks;
        TTemplateDisplayList alive;
        InitTemplateDisplayList(FState.Template, alive);
        for (TTemplateGrid *grid : FGrids) {
            for (qsizetype i = 0; i < grid->DisplayList().size(); ++i) {
                if (!alive.contains(grid->DisplayList().at(i)))
                    Faults << grid->objectName() + QStringLiteral(" row %1").arg(i);
            }
            // The sanitizer build catches a read of a freed element here.
            grid->grab();
        }
    }

    TWizardState &FState;
    QList<TTemplateGrid *> FGrids;
    QTimer FTimer;
};

// "New" and "Open" while connected, with the template shown in both grids: the server answers QUIT only
// after a second, and everything that is painted meanwhile finds the grids emptied before the template.
TEST_F(MainFormLifecycle, NewAndOpenWhileConnectedFreeNothingThatTheGridsStillShow)
{
    const QString root = Work.filePath(QStringLiteral("ftp"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/updates")));
    ServerProcess ftp;
    QString error;
    const QString log = Work.filePath(QStringLiteral("commands.log"));
    ASSERT_TRUE(ftpservers::StartFaultyFtpd(ftp, root, QStringLiteral("slow-quit"),
                                            {QStringLiteral("--log"), log}, error))
        << error.toStdString();
    const auto quits = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("CMD QUIT\n") : 0;
    };
    TSettings opened;
    ClearSettings(opened);
    opened.UpdateName = QStringLiteral("Opened");
    const QString settingsFile = Work.filePath(QStringLiteral("opened.ssf"));
    WriteSettingsFile(settingsFile, opened);

    TWizardState &state = Form().State();
    for (const char *command : {"New", "Open"}) {
        SCOPED_TRACE(command);
        auto client = std::make_unique<TFTPClient>(TesterFtpSettings(ftp.Port()));
        ASSERT_TRUE(InitRoot(*client, Form().PageFTPFolder->FTPTreeView, QStringLiteral("127.0.0.1"),
                             QString(), state.FTPRoot.get(), error))
            << error.toStdString();
        ASSERT_TRUE(client->Connected());
        state.FTPClient = std::move(client);
        BuildProductTemplate(state.Template);
        Form().PageTemplate->ShowTemplateInGrids();
        OpenPage(wpTemplate);
        ASSERT_FALSE(TemplateGrid()->DisplayList().isEmpty());
        ASSERT_FALSE(CheckGrid()->DisplayList().isEmpty());

        TGridWatch watch(state, {TemplateGrid(), CheckGrid()});
        if (QByteArray(command) == "New") {
            Form().MnNewSettings->trigger();
        } else {
            Prompt.AnswerFile(settingsFile);
            Form().MnOpenSettings->trigger();
        }
        watch.Stop();
        // The goodbye reached the server, and the window kept running while it answered.
        EXPECT_EQ(quits(), QByteArray(command) == "New" ? 1 : 2);
        EXPECT_GT(watch.Ticks, 0) << "the events ran while the client waited for the server's goodbye";
        EXPECT_EQ(watch.Faults, QStringList());
        EXPECT_FALSE(state.FTPClient);
        EXPECT_EQ(state.Template.Count(), 0);
        EXPECT_TRUE(TemplateGrid()->DisplayList().isEmpty());
        EXPECT_TRUE(CheckGrid()->DisplayList().isEmpty());
        EXPECT_EQ(Form().PageFTPFolder->FTPTreeView->topLevelItemCount(), 0);
    }
    EXPECT_EQ(state.Settings.UpdateName, QStringLiteral("Opened"));
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
}

// Closing the window while connected says the FTP goodbye too: the server logs QUIT, though it answers only
// after a second, and the window's events run while the client waits for it.
TEST_F(MainFormLifecycle, ClosingTheWindowWhileConnectedSaysGoodbye)
{
    const QString root = Work.filePath(QStringLiteral("ftp"));
    ASSERT_TRUE(QDir().mkpath(root));
    ServerProcess ftp;
    QString error;
    const QString log = Work.filePath(QStringLiteral("commands.log"));
    ASSERT_TRUE(ftpservers::StartFaultyFtpd(ftp, root, QStringLiteral("slow-quit"),
                                            {QStringLiteral("--log"), log}, error))
        << error.toStdString();
    int ticks = 0;
    {
        // Counts the turns of the event loop until the form has gone.
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        TPrepareUpdateDlgForm form;
        auto client = std::make_unique<TFTPClient>(TesterFtpSettings(ftp.Port()));
        ASSERT_TRUE(InitRoot(*client, form.PageFTPFolder->FTPTreeView, QStringLiteral("127.0.0.1"), QString(),
                             form.State().FTPRoot.get(), error))
            << error.toStdString();
        ASSERT_TRUE(client->Connected());
        form.State().FTPClient = std::move(client);
        form.show();
        Prompt.AnswerMessage(mrYes);
        form.close();
        EXPECT_FALSE(form.isVisible());
        tick.start();
    }
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("CMD QUIT\n"), 1);
    EXPECT_GT(ticks, 0) << "the events ran while the client waited for the server's goodbye";
}

// The last settings name a descriptor and a product server that takes the connection and never answers:
// the window is on screen before the downloads end, they wait behind the wait dialog, and its "Abort" ends
// them with the descriptor loaded and no message.
TEST_F(MainFormLifecycle, TheWindowAppearsBeforeTheStartDownloadsAndAbortEndsThem)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QString scriptFile;
    QByteArray script;
    ASSERT_NO_FATAL_FAILURE(WriteLastSettingsWithDescriptor(silent.serverPort(), scriptFile, script));

    TPrepareUpdateDlgForm form;
    EXPECT_TRUE(form.State().UpdateDescriptor.Script.isEmpty())
        << "nothing is downloaded before the window shows";
    bool windowShown = false;
    QString waitTitle;
    QElapsedTimer sinceAbort;
    qint64 abortTookMs = -1;
    QTimer abortWhenWaiting;
    abortWhenWaiting.setInterval(20);
    QObject::connect(&abortWhenWaiting, &QTimer::timeout, [&] {
        TProgressFormEx *dialog = ShownWaitDialog();
        if (dialog && dialog->btCancel->isEnabled() && !sinceAbort.isValid()) {
            windowShown = form.isVisible();
            waitTitle = dialog->windowTitle();
            EXPECT_EQ(dialog->btCancel->text(), QStringLiteral("Abort"));
            sinceAbort.start();
            dialog->btCancel->click();
        }
        if (!dialog && sinceAbort.isValid() && abortTookMs < 0)
            abortTookMs = sinceAbort.elapsed();
    });
    abortWhenWaiting.start();
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (form.PageSignScript->edUpdateScriptFileName->text().isEmpty() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    abortWhenWaiting.stop();
    if (sinceAbort.isValid() && abortTookMs < 0)
        abortTookMs = sinceAbort.elapsed();

    EXPECT_TRUE(windowShown);
    // One press ends both downloads: the server is never asked again after it.
    ASSERT_GE(abortTookMs, 0) << "the wait dialog showed and its Abort was pressed";
    EXPECT_LT(abortTookMs, 2000) << "Abort ends the wait at once, not when the server's time-out runs out";
    EXPECT_EQ(waitTitle, QStringLiteral("Connecting to QX server"));
    EXPECT_TRUE(silent.hasPendingConnections()) << "the download reached the server";
    EXPECT_EQ(form.PageSignScript->edUpdateScriptFileName->text(), scriptFile);
    EXPECT_EQ(form.State().UpdateDescriptor.Script, script);
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
}

// The same start against a product server that never answers, but nobody presses "Abort": the downloads run
// into their time-out, and the operator, who only saw a wait dialog come and go, is told why the signatures
// went unchecked.
TEST_F(MainFormLifecycle, AStartDownloadThatRunsIntoItsTimeOutSaysSo)
{
    SetQXServerRequestTimeoutMs(300);
    const auto restore = qScopeGuard([] { SetQXServerRequestTimeoutMs(QXDefaultRequestTimeoutMs); });
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QString scriptFile;
    QByteArray script;
    ASSERT_NO_FATAL_FAILURE(WriteLastSettingsWithDescriptor(silent.serverPort(), scriptFile, script));

    TPrepareUpdateDlgForm form;
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (form.PageSignScript->edUpdateScriptFileName->text().isEmpty() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_TRUE(silent.hasPendingConnections()) << "the download reached the server";
    EXPECT_EQ(form.PageSignScript->edUpdateScriptFileName->text(), scriptFile);
    EXPECT_EQ(form.State().UpdateDescriptor.Script, script);
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("time"), Qt::CaseInsensitive))
        << errors.first().toStdString();
    EXPECT_EQ(Prompt.Texts().size(), 1) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
}

// The names in a folder and below it.
QStringList FolderListing(const QString &AFolder)
{
    QStringList names;
    for (QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        names << it.next();
    names.sort();
    return names;
}

// The prepare run hands its descriptor to the sign page, which downloads the keys and the configuration from
// a product server that takes the connection and never answers. The wait runs behind the wait dialog with
// "Abort" while the window stays responsive; pressing "Abort", or closing the window, ends it within 2 s.
// A close ends the program's work: what the output folder holds once the window has gone stays as it is.
enum class TEndOfWait
{
    Abort,
    Close
};

class HandOffWait : public MainFormLifecycle, public ::testing::WithParamInterface<TEndOfWait>
{
};

TEST_P(HandOffWait, TheSignPageDownloadsWaitBehindTheWaitDialogAndEndAtOnce)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString source = Work.filePath(QStringLiteral("src"));
    const QString out = Work.filePath(QStringLiteral("out"));
    MakeProductTree(source);
    ASSERT_TRUE(QDir().mkpath(out));

    TWizardState &state = Form().State();
    BuildProductTemplate(state.Template);
    state.Settings.TemplateFile = Work.filePath(QStringLiteral("product.stf"));
    state.Settings.SrcFolder = source;
    state.Settings.UpdateName = QStringLiteral("Client");
    state.Settings.QXServer.Server = QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort());
    Form().PageSource->edSourceFolder->setText(source);
    Form().PageNotes->edUpdateName->setText(state.Settings.UpdateName);
    OpenPage(wpPrepareUpdate);
    Form().PagePrepareUpdate->edUpdateFolder->setText(out);
    const TEndOfWait end = GetParam();
    // The close asks about the unsaved settings first.
    if (end == TEndOfWait::Close)
        Prompt.AnswerMessage(mrNo);
    QString waitTitle;
    QElapsedTimer sinceEnd;
    qint64 endTookMs = -1;
    QStringList listingAtClose;
    QTimer endWhenWaiting;
    endWhenWaiting.setInterval(20);
    QObject::connect(&endWhenWaiting, &QTimer::timeout, [&] {
        TProgressFormEx *dialog = ShownWaitDialog();
        if (dialog && !sinceEnd.isValid() && silent.hasPendingConnections()) {
            waitTitle = dialog->windowTitle();
            EXPECT_EQ(dialog->btCancel->text(), QStringLiteral("Abort"));
            sinceEnd.start();
            if (end == TEndOfWait::Abort)
                dialog->btCancel->click();
            else
                Form().close();
        }
        if (!dialog && sinceEnd.isValid() && endTookMs < 0)
            endTookMs = sinceEnd.elapsed();
        if (end == TEndOfWait::Close && sinceEnd.isValid() && listingAtClose.isEmpty() && !Form().isVisible())
            listingAtClose = FolderListing(out);
    });
    endWhenWaiting.start();
    TLatencyProbe probe;
    probe.Start();
    Form().btNextClick();
    QElapsedTimer clock;
    clock.start();
    while (endTookMs < 0 && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    probe.Stop();

    EXPECT_EQ(waitTitle, QString::fromLatin1(QXServerWaitTitle))
        << "the downloads wait behind the wait dialog";
    ASSERT_GE(endTookMs, 0);
    EXPECT_LT(endTookMs, 2000) << "the wait ends at once, not when the server's time-out runs out";
    EXPECT_LE(probe.WorstStallMs(), AllowedStallMs) << "raw " << probe.RawWorstStallMs() << " ms";
    if (end == TEndOfWait::Abort) {
        // "Abort" leaves the signatures unchecked, as a failed download does: the descriptor is written.
        EXPECT_TRUE(Form().isVisible());
        EXPECT_EQ(Form().CurrentPage(), wpSignScript);
        EXPECT_EQ(ReadBytes(out + QStringLiteral("/script")), state.UpdateDescriptor.Script);
        return;
    }
    // The window goes once the command has returned, and nothing is written afterwards.
    while (Form().isVisible() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(Form().isVisible());
    if (listingAtClose.isEmpty())
        listingAtClose = FolderListing(out);
    const int connections = [&] {
        int count = 0;
        while (silent.hasPendingConnections()) {
            delete silent.nextPendingConnection();
            ++count;
        }
        return count;
    }();
    QElapsedTimer later;
    later.start();
    while (later.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(FolderListing(out), listingAtClose);
    EXPECT_FALSE(silent.hasPendingConnections())
        << "no download after the close (" << connections << " before)";
}

INSTANTIATE_TEST_SUITE_P(MainFormLifecycle, HandOffWait,
                         ::testing::Values(TEndOfWait::Abort, TEndOfWait::Close),
                         [](const ::testing::TestParamInfo<TEndOfWait> &AInfo) {
                             return std::string(AInfo.param == TEndOfWait::Abort ? "Abort" : "Close");
                         });

} // namespace
