// The FTP job dialog as the operator sees it: opened modally through the prompt seam, starting its job by
// itself, showing the log, the step and the gauge, refusing to close while the job runs, and offering Abort
// and Retry. With ZAD_SCREENSHOT_DIR set, it saves pictures of itself during and after a job.

#include "FTPJobFixture.h"

#include "ProgressDlgEx.h"
#include "ScriptedPrompt.h"
#include "ZRKGauges.h"
#include "dialogs/FTPUploadDlg.h"

#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

using namespace ftpjobtest;
using testsupport::TScriptedPrompt;

namespace {

// The grab and its check run on every call, so the painting is exercised even when no folder is
// named; only the PNG depends on a non-empty ZAD_SCREENSHOT_DIR.
void SaveScreenshot(QWidget &AWidget, const QString &AName)
{
    const QImage shot = AWidget.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("ZAD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(AName), "PNG"));
    }
}

// The colour of the log line that holds AText, or -1.
qint64 LineColor(const QTextEdit *AMemo, const QString &AText)
{
    // A block is one log line and a fragment is a run of one format within it. AText must lie
    // whole inside a single fragment; text split over two formats is passed by and the search goes
    // on to the next block. The first match wins.
    for (QTextBlock block = AMemo->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(AText))
            continue;
        // The mask drops the alpha byte that rgb() puts on top: opaque red is 0xFFFF0000 and comes
        // back as 0xFF0000. A fragment with no foreground set reads as black, 0x000000.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(AText))
                return it.fragment().charFormat().foreground().color().rgb() & 0xFFFFFF;
    }
    // Masked colours lie between 0 and 0xFFFFFF, so -1 cannot be mistaken for black or for another
    // colour.
    return -1;
}

// A payload big enough, and a server slow enough, to see the dialog at work.
class FTPUploadDlgTest : public FtpJobTest
{
protected:
    // 3 MiB, together with the throttle option below, has to keep big.bin.zip in transfer for well
    // over the 400 ms that the upload test waits before it looks at the running dialog.
    qint64 BigPayloadBytes() const override { return 3 * 1024 * 1024; }
    QStringList ServerOptions() const override
    {
        return {QStringLiteral("--log-args"), QStringLiteral("--throttle"), QStringLiteral("1000000")};
    }
    int ServerSilenceMs() const override { return 20000; }

    // The scripted prompt must already hold its dialog handler when this is called, since the call
    // returns only after the dialog has closed.
    bool Exec(const TFTPJobRequest &ARequest)
    {
        // Declared outside the lambda so that it can be examined after the dialog is gone. A
        // QPointer also turns null by itself when its object is destroyed.
        QPointer<QObject> open;
        const bool result =
            Probed("FTP job dialog", [&] { return ExecFTPUploadDlg(nullptr, ARequest, &open); });
        EXPECT_TRUE(open.isNull()) << "the open dialog is forgotten once it closes";
        return result;
    }
};

// The handler plays the operator. It gets the form before it is shown, checks the idle state,
// shows it, waits for the job, checks the final state and presses Close. The checks of the running
// state sit in a timer, because the handler itself is waiting at that time.
TEST_F(FTPUploadDlgTest, UploadStartsByItselfShowsItsProgressAndWaitsForClose)
{
    TScriptedPrompt prompt;
    bool sawRunning = false;
    prompt.OnDialog<TFTPUploadDlgForm>([&](TFTPUploadDlgForm &form) -> int {
        EXPECT_EQ(QStringLiteral("FTP upload update files"), form.windowTitle());
        EXPECT_EQ(QStringLiteral("Retry upload"), form.btRetry->text());
        EXPECT_EQ(QStringLiteral("Abort"), form.btAbort->text());
        EXPECT_EQ(QStringLiteral("Close"), form.btClose->text());
        // Nothing runs before the show, so there is nothing to abort and Close is free. The timer
        // below expects exactly the reverse while the job runs.
        EXPECT_FALSE(form.btAbort->isEnabled());
        EXPECT_TRUE(form.btClose->isEnabled());
        // The flag is up while the automatic start is still owed. It is found down after the job,
        // which is how the test knows that a later notification would not start a second one.
        EXPECT_TRUE(form.MsgCallEnabled);
        EXPECT_EQ(gkHorzBarVista, form.Gauge->Kind());
        EXPECT_TRUE(form.Gauge->GlowText());
        EXPECT_TRUE(form.Gauge->font().bold());
        EXPECT_TRUE(form.Memo->isReadOnly());
        EXPECT_EQ(QTextEdit::NoWrap, form.Memo->lineWrapMode());

        // Started at the first tick that finds big.bin.zip in the label, not at the show, so the
        // 400 ms count only time spent on the big file.
        QElapsedTimer sinceBig;
        QTimer during;
        // The lambda holds references to locals of the handler. The timer is a local declared
        // after sinceBig, so it is destroyed first and takes the connection with it before those
        // references go stale.
        QObject::connect(&during, &QTimer::timeout, [&] {
            // Leaves early when the checks have been made, when no job is running, or when another
            // file is being handled.
            if (sawRunning || !form.JobRunning() ||
                !form.LabelFileText().contains(QLatin1String("big.bin.zip")))
                return;
            if (!sinceBig.isValid())
                sinceBig.start();
            // With a tick every 10 ms this lets some 40 ticks pass, so that the picture shows a
            // transfer under way and not its first moment.
            if (sinceBig.elapsed() < 400)
                return;
            // Set before the checks, so that a tick arriving while they run leaves at the guard
            // above and does not repeat them.
            sawRunning = true;
            EXPECT_TRUE(form.btAbort->isEnabled());
            EXPECT_FALSE(form.btClose->isEnabled());
            EXPECT_FALSE(form.btRetry->isEnabled());
            // Neither Escape nor the window's close ends the dialog while the job runs.
            QTest::keyClick(&form, Qt::Key_Escape);
            form.close();
            EXPECT_TRUE(form.isVisible());
            EXPECT_TRUE(form.JobRunning());
            SaveScreenshot(form, QStringLiteral("ftp-job-dialog-during.png"));
        });
        during.start(10);
        form.show();
        // qWaitFor handles events while it waits, which the timer needs in order to fire. It
        // returns as soon as the job is done; the 120 seconds are only the limit for a job that
        // hangs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.JobDone(); }, 120000));
        during.stop();
        EXPECT_FALSE(form.MsgCallEnabled) << "started once";
        EXPECT_TRUE(form.OperationSucc()) << form.Memo->toPlainText().toStdString();
        EXPECT_FALSE(form.btAbort->isEnabled());
        EXPECT_TRUE(form.btClose->isEnabled());
        EXPECT_FALSE(form.btRetry->isEnabled()) << "nothing to retry after a success";
        EXPECT_EQ(QStringLiteral("All files are uploaded"), form.LabelFileText());
        EXPECT_EQ(100, form.Gauge->Progress());
        EXPECT_TRUE(form.LabelSize->text().contains(QStringLiteral(" / ")))
            << form.LabelSize->text().toStdString();
        // The final success line is green, while ordinary steps stay black; failures are red in
        // the tests below.
        EXPECT_EQ(0x008000, LineColor(form.Memo, QStringLiteral("All files are uploaded")));
        EXPECT_EQ(0x000000, LineColor(form.Memo, QStringLiteral("Upload started")));
        EXPECT_EQ(0x000000, LineColor(form.Memo, QStringLiteral("Uploading modified updates list")));
        EXPECT_TRUE(form.isVisible()) << "the dialog waits for the operator";
        // Gives pending events a moment to be handled, so that the picture shows the settled
        // dialog.
        QTest::qWait(50);
        SaveScreenshot(form, QStringLiteral("ftp-job-dialog-after.png"));
        form.btClose->click();
        return form.result();
    });
    EXPECT_TRUE(Exec(TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates)));
    // Without this the test would also pass if the job ended too soon for the timer, with none of
    // the running-state checks made.
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
}

// One form sees two runs: the first is stopped in the middle of the big file, the second is
// started by Retry and must succeed. The result of the whole dialog is that of the second run.
TEST_F(FTPUploadDlgTest, AbortStopsTheJobAndRetryRunsItAgain)
{
    // Kept to prove, byte for byte, that an aborted upload leaves the published list as it was.
    const QByteArray listBefore = ReadFile(Disk(kList));
    TScriptedPrompt prompt;
    prompt.OnDialog<TFTPUploadDlgForm>([&](TFTPUploadDlgForm &form) -> int {
        const QString big = ServerFolder() + QStringLiteral("/data/big.bin.zip");
        bool clicked = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // QFileInfo gives size 0 for a file that does not exist, so the press waits until the
            // server has written the first bytes of the big file. The flag limits it to one press.
            if (!clicked && QFileInfo(big).size() > 0) {
                clicked = true;
                form.btAbort->click();
            }
        });
        watch.start(2);
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.JobDone(); }, 60000));
        watch.stop();
        EXPECT_TRUE(clicked);
        EXPECT_FALSE(form.OperationSucc());
        EXPECT_TRUE(form.btRetry->isEnabled());
        EXPECT_TRUE(form.btClose->isEnabled());
        EXPECT_FALSE(form.btAbort->isEnabled());
        EXPECT_EQ(QStringLiteral("Upload FAIL"), form.LabelFileText());
        // The log line carries more after the colon, while the label holds the bare text;
        // LineColor needs only a part of the line.
        EXPECT_EQ(0xFF0000, LineColor(form.Memo, QStringLiteral("Upload FAIL : ")));
        EXPECT_EQ(listBefore, ReadFile(Disk(kList)));
        SaveScreenshot(form, QStringLiteral("ftp-job-dialog-aborted.png"));

        form.btRetry->click(); // runs the job again, to its end
        // Checked without qWaitFor, because click() calls its slots directly and the retried job
        // has ended by the time it returns.
        EXPECT_TRUE(form.JobDone());
        EXPECT_TRUE(form.OperationSucc()) << form.Memo->toPlainText().toStdString();
        EXPECT_FALSE(form.btRetry->isEnabled());
        EXPECT_EQ(QStringLiteral("All files are uploaded"), form.LabelFileText());
        form.btClose->click();
        return form.result();
    });
    EXPECT_TRUE(Exec(TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates)));
    EXPECT_FALSE(FClient->Aborted) << "cleared when the dialog closes";
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
}

// A server that stops taking an upload in the middle and then greets no new connection: the job's attempt to
// remove the partial file waits for a greeting that never comes.
class FtpJobMuteTest : public FtpJobTest
{
protected:
    qint64 BigPayloadBytes() const override { return 3 * 1024 * 1024; }
    // Takes the place of the fixture's usual server; the name passed here is the file whose first
    // bytes the test waits for.
    void StartJobServer() override
    {
        StartFaultyServer(QStringLiteral("stall-upload-mute"),
                          {QStringLiteral("--name"), QStringLiteral("big.bin.zip")});
    }
};

// Two things are measured: that the press shows in the dialog before the job has ended, and that
// the job then ends without sitting out a time-out.
TEST_F(FtpJobMuteTest, AnAbortWhileThePartialFileIsRemovedShowsAtOnceAndEndsSoon)
{
    // The program's own time-outs: without the abort the job would wait for them.
    FClient->Timeouts = TFTPTimeouts();
    const QByteArray listBefore = ReadFile(Disk(kList));
    TScriptedPrompt prompt;
    prompt.OnDialog<TFTPUploadDlgForm>([&](TFTPUploadDlgForm &form) -> int {
        const QString big = ServerFolder() + QStringLiteral("/data/big.bin.zip");
        bool clicked = false;
        // Starts at the value that fails the check below, so a press that never came cannot pass
        // for a good one.
        bool enabledAfter = true;
        QString labelAfter;
        QElapsedTimer sinceAbort;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (clicked || QFileInfo(big).size() == 0)
                return;
            clicked = true;
            // Started before the click, so the time spent inside the click's own handling is
            // counted too.
            sinceAbort.start();
            form.btAbort->click();
            // Button and label are read right after click() returns and kept, because by the time
            // of the checks below the job has ended and the label has changed to "Upload FAIL".
            enabledAfter = form.btAbort->isEnabled();
            labelAfter = form.LabelFileText();
        });
        watch.start(2);
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.JobDone(); }, 120000));
        watch.stop();
        EXPECT_TRUE(clicked);
        EXPECT_FALSE(enabledAfter) << "the press is taken at once";
        EXPECT_EQ(QString::fromLatin1(TProgressFormEx::AbortingText), labelAfter);
        // A job that sat out one full command time-out would take at least twice this limit, so
        // half leaves room for a slow machine and still tells the two apart.
        EXPECT_LT(sinceAbort.elapsed(), TFTPTimeouts().CommandMs / 2) << "not the reconnection's time-out";
        EXPECT_FALSE(form.OperationSucc());
        EXPECT_EQ(QStringLiteral("Upload FAIL"), form.LabelFileText());
        // When the partial file cannot be removed, the log has to tell the operator so.
        EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("may remain on the server")))
            << form.Memo->toPlainText().toStdString();
        EXPECT_TRUE(form.btRetry->isEnabled());
        EXPECT_TRUE(form.btClose->isEnabled());
        form.btClose->click();
        return form.result();
    });
    EXPECT_FALSE(
        ExecFTPUploadDlg(nullptr, TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates)));
    EXPECT_EQ(listBefore, ReadFile(Disk(kList)));
}

// A server that refuses to list one folder: what it holds cannot be told apart from the update.
class FtpJobRefusedListingTest : public FtpJobTest
{
protected:
    void StartJobServer() override
    {
        StartFaultyServer(QStringLiteral("refuse-list"),
                          {QStringLiteral("--name"), QStringLiteral("locked")});
    }
};

// A refused listing must not count as an empty folder. The job reports it as one unwanted folder
// and stops before it changes anything on the server.
TEST_F(FtpJobRefusedListingTest, ASubfolderTheServerWillNotListIsUnwantedContent)
{
    // Written straight to the server's disk, so the folder really holds something that the job has
    // no means to see.
    WriteFile(ServerFolder() + QStringLiteral("/locked/old.bin"), "left over");
    TScriptedPrompt prompt;
    prompt.OnDialog<TFTPUploadDlgForm>([&](TFTPUploadDlgForm &form) -> int {
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.JobDone(); }, 60000));
        EXPECT_FALSE(form.OperationSucc());
        EXPECT_EQ(0xFF0000,
                  LineColor(form.Memo,
                            QStringLiteral("1 unwanted folders found in \"/%1/%2\"").arg(kUpdates, FFolder)))
            << form.Memo->toPlainText().toStdString();
        form.btClose->click();
        return form.result();
    });
    EXPECT_FALSE(
        ExecFTPUploadDlg(nullptr, TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates)));
    // These six are the FTP commands that store, create, delete or rename. An empty filter result
    // means that the job only read; the anchor keeps out log lines that merely mention a command.
    EXPECT_TRUE(CommandLog()
                    .filter(QRegularExpression(QStringLiteral("^CMD (STOR|MKD|DELE|RNFR|RNTO|RMD)")))
                    .isEmpty())
        << CommandLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QStringLiteral("left over"), ReadFile(ServerFolder() + QStringLiteral("/locked/old.bin")));
}

// A delete job has to read the list first. When its checksum fails, the question reaches the
// operator through the prompt, and the answer Abort ends the job with the list untouched.
TEST_F(FtpJobTest, TheDamagedListQuestionGoesThroughThePrompt)
{
    // A well-formed list is built first and then one byte, the first '!', becomes a space. The
    // length stays the same and only the content disagrees with the stored checksum.
    QByteArray damaged =
        TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n!20000101000000000\r\n");
    damaged[damaged.indexOf('!')] = ' ';
    WriteFile(Disk(kList), damaged);
    TScriptedPrompt prompt;
    prompt.OnDialog<TFTPUploadDlgForm>([&](TFTPUploadDlgForm &form) -> int {
        EXPECT_EQ(QStringLiteral("FTP delete update"), form.windowTitle());
        EXPECT_EQ(QStringLiteral("Retry delete"), form.btRetry->text());
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.JobDone(); }, 60000));
        EXPECT_FALSE(form.OperationSucc());
        EXPECT_TRUE(form.btRetry->isEnabled());
        EXPECT_EQ(0xFF0000, LineColor(form.Memo, QStringLiteral("Aborted by user")));
        form.btClose->click();
        return form.result();
    });
    // Has to be given before the dialog opens, because the question comes up while the job runs
    // inside the call below.
    prompt.AnswerMessage(mrAbort);
    EXPECT_FALSE(ExecFTPUploadDlg(
        nullptr, TFTPJobRequest::Delete(FClient.get(), QStringLiteral("20000101000000000"), kUpdates)));
    // Fatal on purpose: the checks that follow index the first message and need it to exist.
    ASSERT_EQ(1u, prompt.Messages().size());
    EXPECT_EQ(mtError, prompt.Messages()[0].Type);
    EXPECT_EQ(TMsgDlgButtons(mbYes | mbAbort), prompt.Messages()[0].Buttons);
    EXPECT_EQ(QStringLiteral("Invalid updateslist checksum\n\nDo you want continute with this updateslist?"),
              prompt.Messages()[0].Text);
    EXPECT_EQ(damaged, ReadFile(Disk(kList)));
    EXPECT_EQ(QStringList(), Changes());
}

// Needs no server and no prompt. The form is made directly and taken through its states in order:
// untouched, initialised for a download, then told by hand that it was shown.
TEST(FTPUploadDlg, TakesItsCaptionsFromTheJob)
{
    TFTPUploadDlgForm form;
    EXPECT_EQ(QStringLiteral("FTP Upload"), form.windowTitle());
    EXPECT_FALSE(form.MsgCallEnabled);
    EXPECT_EQ(QStringLiteral("0/0"), form.LabelSize->text());
    EXPECT_FALSE(form.btAbort->isEnabled());
    EXPECT_TRUE(form.btRetry->isEnabled());
    EXPECT_TRUE(form.btClose->isEnabled());
    // Initialising replaces the general captions with those of the job and raises the flag for the
    // automatic start, but does not start anything yet.
    form.InitDownload(nullptr, QStringLiteral("20000101000000000"), QStringLiteral("upd"),
                      QStringLiteral("/tmp/x"));
    EXPECT_EQ(QStringLiteral("FTP download update files"), form.windowTitle());
    EXPECT_EQ(QStringLiteral("Retry download"), form.btRetry->text());
    EXPECT_TRUE(form.MsgCallEnabled);
    // Without a client the job ends at once, without a word; the dialog can be closed.
    form.MsgShowModalNotify();
    // True straight after the call, with no events handled in between, so a job without a client
    // is over before the notification returns.
    EXPECT_TRUE(form.JobDone());
    EXPECT_FALSE(form.OperationSucc());
    EXPECT_TRUE(form.btRetry->isEnabled());
    EXPECT_TRUE(form.Memo->toPlainText().isEmpty());
}

} // namespace
