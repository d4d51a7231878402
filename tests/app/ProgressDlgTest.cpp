/*
 * Runs the progress dialogs modally with small jobs and checks the result, the thread of the job,
 * the animation and what happens on errors, closing and cancelling. The jobs are lambdas that
 * record what they see in local variables of the test, which are compared after the dialog has
 * returned. Most behaviour is checked in both modes, with the job on a worker thread or on the UI
 * thread; in the second mode the job itself must keep events flowing. Each modal run goes through
 * a watchdog, so a dialog that fails to close gives a wrong result instead of hanging the tests.
 */
#include "dialogs/ProgressDlg.h"
#include "dialogs/ProgressDlgEx.h"

#include "ImageListFixtures.h"
#include "LatencyProbe.h"
#include "Prompt.h"
#include "ZRKImageList.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Milliseconds. The waiting loops inside the jobs use the same limit, so a job whose condition
// never comes true gives up too.
constexpr int Watchdog = 20000;
// A result no path of the dialog gives: the watchdog ended a dialog that did not close by itself.
constexpr int WatchdogResult = 99;

int ExecWithWatchdog(TProgressForm &Dlg)
{
    // The timer fires from the dialog's own event loop, so it can end a dialog that waits, but not
    // a job that blocks the UI thread without processing events. Being local, it cannot fire into
    // a later run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &Dlg, [&Dlg] { Dlg.done(WatchdogResult); });
    watchdog.start(Watchdog);
    return Dlg.exec();
}

// Keeps the calling thread's event loop running until Done is true (or the watchdog time is up).
void PumpUntil(const std::function<bool()> &Done)
{
    // The 5 limits one round of event handling, so Done is asked again soon even while new events
    // keep arriving.
    QDeadlineTimer deadline(Watchdog);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ProgressForm, WorkerJobRunsOnceOffTheUiThreadWhileTheAnimationGoesOn)
{
    QWidget owner;
    TProgressForm dlg(&owner);
    dlg.SetMessage(QStringLiteral("Processing template"), QStringLiteral("Wait please..."));
    dlg.UseWorkerThread = true;
    const std::thread::id uiThread = std::this_thread::get_id();
    // Both counters are atomic because the UI thread and the worker share them during the run. The
    // plain variables written by the job are read only after the dialog has returned.
    std::atomic<int> runs{0};
    std::atomic<int> frames{0};
    std::thread::id jobThread;
    bool timerRan = false;
    // With the dialog as context the lambda runs in the dialog's thread. It notes whether Timer
    // was active at any frame, as a look after the end could miss it.
    QObject::connect(&dlg, &TProgressForm::FrameAdvanced, &dlg, [&] {
        ++frames;
        timerRan = timerRan || dlg.Timer->isActive();
    });
    bool ok = false;
    dlg.CallbackProc = [&] {
        ++runs;
        jobThread = std::this_thread::get_id();
        // The job lasts until the dialog has animated a few frames: the window lives while it works.
        QDeadlineTimer deadline(Watchdog);
        while (frames.load() < 3 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ok = true;
    };
    testsupport::TLatencyProbe probe;
    probe.Start();
    const int result = ExecWithWatchdog(dlg);
    probe.Stop();

    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_NE(jobThread, uiThread);
    EXPECT_TRUE(ok);
    EXPECT_GE(frames.load(), 3);
    // In worker mode the frames must advance without Timer; the test of the UI thread job expects
    // the opposite.
    EXPECT_FALSE(timerRan);
    EXPECT_FALSE(dlg.JobRaised());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Processing template"));
    EXPECT_EQ(dlg.LabelMessage->text(), QStringLiteral("Wait please..."));
    // A probe that never ticked would have no stall to report, so the ticks are checked before the
    // limit means anything.
    EXPECT_GT(probe.Ticks(), 0);
    EXPECT_LT(probe.WorstStallMs(), testsupport::AllowedStallMs);

    // shown again, it does not run the job again
    dlg.MsgShowModalNotify();
    EXPECT_EQ(runs.load(), 1);
}

struct TRaiseCase
{
    bool Worker;
    bool StdException;
    const char *Text;
};

// GoogleTest finds this function by the type's namespace and uses it to describe the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const TRaiseCase &c, std::ostream *os)
{
    *os << (c.Worker ? "worker thread, " : "UI thread, ")
        << (c.StdException ? "std::exception" : "other exception");
}

class ProgressFormRaise : public ::testing::TestWithParam<TRaiseCase>
{
};

TEST_P(ProgressFormRaise, AnExceptionEndsTheDialogWithTheErrorKept)
{
    const TRaiseCase &c = GetParam();
    TProgressForm dlg(nullptr);
    dlg.UseWorkerThread = c.Worker;
    int stored = 0;
    dlg.CallbackProc = [&] {
        stored = 1;
        if (c.StdException)
            throw std::runtime_error("Disk full");
        // An int carries no message, so the dialog must fall back to its fixed text.
        throw 42;
    };
    EXPECT_EQ(ExecWithWatchdog(dlg), mrAbort);
    EXPECT_TRUE(dlg.JobRaised());
    EXPECT_EQ(dlg.JobErrorText(), QString::fromLatin1(c.Text));
    EXPECT_EQ(stored, 1);
}

// Both modes expect the same texts: an exception on the worker thread must reach the dialog just
// as one on the UI thread does.
INSTANTIATE_TEST_SUITE_P(BothModes, ProgressFormRaise,
                         ::testing::Values(TRaiseCase{true, true, "Disk full"},
                                           TRaiseCase{true, false, "The job failed with an unknown error."},
                                           TRaiseCase{false, true, "Disk full"},
                                           TRaiseCase{false, false,
                                                      "The job failed with an unknown error."}));

TEST(ProgressForm, UiThreadJobIsAnimatedByTheTimerAndCannotBeClosed)
{
    // UseWorkerThread is left as it is, which makes this the check of the default mode as well.
    TProgressForm dlg(nullptr);
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id jobThread;
    bool timerActive = false;
    int frames = 0;
    bool visibleAfterClose = false;
    QObject::connect(&dlg, &TProgressForm::FrameAdvanced, &dlg, [&] { ++frames; });
    dlg.CallbackProc = [&] {
        jobThread = std::this_thread::get_id();
        timerActive = dlg.Timer->isActive();
        EXPECT_TRUE(dlg.JobRunning());
        // a network call keeps the event loop running while it waits; closing and Escape do nothing
        dlg.close();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &escape);
        // Called by name through the meta-object; as the dialog lives in this thread, the call
        // runs at once.
        QMetaObject::invokeMethod(&dlg, "reject");
        // Waiting for two frames after the attempts to close gives a delayed close time to take
        // effect before visibility is read.
        PumpUntil([&] { return frames >= 2; });
        visibleAfterClose = dlg.isVisible();
    };
    EXPECT_EQ(ExecWithWatchdog(dlg), mrOk);
    EXPECT_EQ(jobThread, uiThread);
    EXPECT_TRUE(timerActive);
    EXPECT_FALSE(dlg.Timer->isActive());
    EXPECT_GE(frames, 2);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(dlg.JobRaised());
}

TEST(ProgressForm, WithoutAJobItClosesAtOnce)
{
    for (bool worker : {false, true}) {
        TProgressForm dlg(nullptr);
        dlg.UseWorkerThread = worker;
        // Expecting mrOk also rules out the watchdog, which would have given 99.
        EXPECT_EQ(ExecWithWatchdog(dlg), mrOk);
        EXPECT_FALSE(dlg.MsgCallEnabled);
    }
}

TEST(ProgressForm, EightFramesCycleAndEachShowsItsPicture)
{
    TProgressForm dlg(nullptr);
    dlg.MsgCallEnabled = false; // shown without a job
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Paints at once, so a first paint has surely happened before the frames are looked at.
    dlg.PaintBox->repaint();
    ASSERT_TRUE(dlg.FramesInitialized());
    ASSERT_EQ(dlg.FramesCount(), 8);
    EXPECT_EQ(dlg.ImageList->Width(), 32);
    EXPECT_EQ(dlg.CurrFrame(), 0);
    std::vector<int> seen;
    // Ticks are called directly, so the count does not depend on time. Nine of them from frame 0
    // reach 7, wrap to 0 and end at 1.
    for (int i = 0; i < 9; ++i) {
        dlg.TimerTimer();
        seen.push_back(dlg.CurrFrame());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
    // every frame differs from the one before: the animation moves
    QImage last = dlg.PaintBox->grab().toImage();
    for (int i = 0; i < 8; ++i) {
        dlg.TimerTimer();
        const QImage now = dlg.PaintBox->grab().toImage();
        EXPECT_NE(now, last) << i;
        last = now;
    }
    dlg.hide();
}

TEST(ProgressForm, WithoutAnimationPicturesNothingIsDrawnAndTicksDoNothing)
{
    testsupport::TMemoryResourcesReader reader;
    // Destruction runs backwards: the dialog first, then the scope, then the reader, so the reader
    // outlives both of its users.
    testsupport::TSharedReaderScope scope(reader);
    TProgressForm dlg(nullptr);
    dlg.MsgCallEnabled = false;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.PaintBox->repaint();
    EXPECT_TRUE(dlg.FramesInitialized());
    // the list keeps eight transparent places, so eight blank frames cycle
    dlg.TimerTimer();
    const QImage img = dlg.PaintBox->grab().toImage();
    const QColor bg = dlg.palette().color(QPalette::Window);
    // The point lies in the middle of a picture 32 wide, where a drawn frame would be likely to
    // cover the background.
    EXPECT_EQ(img.pixelColor(16, 16).rgb(), bg.rgb());
    dlg.hide();
}

TEST(ProgressFormEx, CancelRunsWhileTheJobRunsAndLeavesTheDialogOpen)
{
    for (bool worker : {false, true}) {
        TProgressFormEx dlg(nullptr);
        dlg.btCancel->setText(QStringLiteral("Abort"));
        dlg.SetMessage(QStringLiteral("Connecting to FTP server"), QStringLiteral("Wait please..."));
        dlg.UseWorkerThread = worker;
        std::atomic<bool> cancelled{false};
        int cancels = 0;
        bool openWhileCancelled = false;
        // The state of the dialog is taken before the flag is set: once the flag is seen the job
        // may end, and JobRunning could already be false.
        dlg.CancelCallbackProc = [&] {
            ++cancels;
            openWhileCancelled = dlg.isVisible() && dlg.JobRunning();
            cancelled = true;
        };
        dlg.CallbackProc = [&] {
            if (worker) {
                QDeadlineTimer deadline(Watchdog);
                while (!cancelled.load() && !deadline.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } else {
                // The two timers below can fire only because this job keeps processing events on
                // the UI thread.
                PumpUntil([&] { return cancelled.load(); });
            }
        };
        // the operator presses Abort, then Escape
        QTimer::singleShot(50, &dlg, [&dlg] { dlg.btCancel->click(); });
        QTimer::singleShot(60, &dlg, [&dlg] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        EXPECT_EQ(ExecWithWatchdog(dlg), mrOk) << worker;
        EXPECT_TRUE(cancelled.load()) << worker;
        // The first press may end the job before Escape is sent, so one call is enough. The timers
        // have the dialog as context and are dropped when it is destroyed.
        EXPECT_GE(cancels, 1) << worker;
        EXPECT_TRUE(openWhileCancelled) << worker;
    }
}

TEST(ProgressFormEx, EscapePressesTheButtonAndNeverCloses)
{
    TProgressFormEx dlg(nullptr);
    int cancels = 0;
    dlg.CancelCallbackProc = [&] { ++cancels; };
    dlg.CallbackProc = [&] {
        // The key is delivered while the job runs and before it returns, which is why exactly one
        // cancel can be expected here.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
    };
    EXPECT_EQ(ExecWithWatchdog(dlg), mrOk);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(dlg.btCancel->text(), QStringLiteral("Cancel"));
}

} // namespace
