#include "BackgroundJob.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <exception>
#include <thread>

namespace {

// Work that ends sooner leaves the cursor alone.
constexpr int kWaitCursorDelayMs = 250;

bool OnUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The loop that keeps the UI thread's events going while the work runs, with the wait cursor after a moment.
class TWaitLoop
{
public:
    TWaitLoop()
    {
        FCursorTimer.setSingleShot(true);
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QObject::connect(&FCursorTimer, &QTimer::timeout, [this] {
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                FWaitCursor = true;
            });
            FCursorTimer.start(kWaitCursorDelayMs);
        }
    }
    ~TWaitLoop()
    {
        if (FWaitCursor)
            QGuiApplication::restoreOverrideCursor();
    }
    TWaitLoop(const TWaitLoop &) = delete;
    TWaitLoop &operator=(const TWaitLoop &) = delete;

    void Exec() { FLoop.exec(QEventLoop::ExcludeUserInputEvents); }
    // Ends Exec; from any thread, also before Exec has started (the call waits in the loop's queue).
    void Quit() { QMetaObject::invokeMethod(&FLoop, &QEventLoop::quit, Qt::QueuedConnection); }

private:
    QEventLoop FLoop;
    QTimer FCursorTimer;
    bool FWaitCursor = false;
};

// The waits of the UI thread, innermost last, and whether the window is closing.
std::list<std::function<void()>> &RunningWaits()
{
    static std::list<std::function<void()>> waits;
    return waits;
}
bool GClosing = false;

void CallAbort(const std::function<void()> &AAbort)
{
    if (!AAbort)
        return;
    try {
        AAbort();
    } catch (...) {
        // the wait reports its own failure; one that cannot be ended is waited for
    }
}

} // namespace

TRunningWait::TRunningWait(std::function<void()> AAbort)
    : FEntry(RunningWaits().insert(RunningWaits().end(), std::move(AAbort)))
{
    if (GClosing)
        CallAbort(*FEntry);
}

TRunningWait::~TRunningWait()
{
    RunningWaits().erase(FEntry);
}

bool TRunningWait::Any()
{
    return !RunningWaits().empty();
}

void TRunningWait::AbortAll()
{
    // Innermost first: an outer wait's abort may wait for its inner one to return.
    const std::list<std::function<void()>> waits = RunningWaits();
    for (auto it = waits.rbegin(); it != waits.rend(); ++it)
        CallAbort(*it);
}

bool TRunningWait::Closing()
{
    return GClosing;
}

void TRunningWait::SetClosing(bool AClosing)
{
    GClosing = AClosing;
}

void RunBackgroundJob(const std::function<void()> &AJob)
{
    if (!OnUiThread()) {
        AJob();
        return;
    }
    std::exception_ptr failure;
    // Local work that cannot be ended early: a close waits for it.
    const TRunningWait running;
    TWaitLoop wait;
    std::thread worker([&AJob, &failure, &wait] {
        try {
            AJob();
        } catch (...) {
            failure = std::current_exception();
        }
        wait.Quit();
    });
    wait.Exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void RunBackgroundJobIf(bool ALong, const std::function<void()> &AJob)
{
    if (ALong)
        RunBackgroundJob(AJob);
    else
        AJob();
}

void RunInSlices(const std::function<bool()> &ASlice)
{
    if (!OnUiThread()) {
        while (!ASlice()) {
        }
        return;
    }
    // Short work needs no loop.
    if (ASlice())
        return;
    const TRunningWait running;
    TWaitLoop wait;
    // Whatever is waiting, timers that are due included, has its turn between two slices: a slice never
    // follows another at once.
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } while (!ASlice());
}
