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

} // namespace

void RunBackgroundJob(const std::function<void()> &AJob)
{
    if (!OnUiThread()) {
        AJob();
        return;
    }
    std::exception_ptr failure;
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
    TWaitLoop wait;
    // Whatever is waiting, timers that are due included, has its turn between two slices: a slice never
    // follows another at once.
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } while (!ASlice());
}
