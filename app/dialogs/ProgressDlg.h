#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QHBoxLayout;
class QLabel;
class TRunningWait;
class TZRKImageListResource;

// A long job: it captures its inputs and the place for its results (a result flag, an error text) and
// writes them there.
using TProgressCallbackProc = std::function<void()>;

// Runs a job on its own thread from construction on. The job's exception is caught and kept, never
// taken for success. The destructor waits for the job.
class TWorkerThread
{
public:
    explicit TWorkerThread(TProgressCallbackProc ACallbackProc);
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread &) = delete;
    TWorkerThread &operator=(const TWorkerThread &) = delete;

    // The job has returned (or raised).
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }
    // Waits for the job's end; the results below are read only after it.
    void WaitFor();
    bool Raised() const { return FRaised; }
    QString ErrorText() const { return FErrorText; }

private:
    void Execute();

    TProgressCallbackProc FCallbackProc;
    std::atomic<bool> FFinished{false};
    bool FRaised = false;
    QString FErrorText;
    std::thread FThread;
};

// The small wait dialog behind every long job: it starts the job as soon as it is on screen, animates
// while the job runs (on a worker thread, or on the UI thread for jobs that keep the event loop running
// themselves), and closes itself when the job returns. It cannot be closed before that.
//
//     TProgressForm dlg(this);
//     dlg.SetMessage(title, "Wait please...");
//     dlg.UseWorkerThread = true;
//     dlg.CallbackProc = [&] { ok = DoWork(errorDesc); };
//     dlg.exec();
//     if (dlg.JobRaised()) { ok = false; errorDesc = dlg.JobErrorText(); }
class TProgressForm : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressForm(QWidget *AOwner);
    ~TProgressForm() override;

    // The window's title and the message beside the animation.
    void SetMessage(const QString &ATitle, const QString &AMsg);

    // True until the job has been started once.
    bool MsgCallEnabled = true;
    TProgressCallbackProc CallbackProc;
    bool UseWorkerThread = false;

    // After exec(): the job raised an exception (exec then gives mrAbort instead of mrOk) and its text.
    bool JobRaised() const { return FJobRaised; }
    QString JobErrorText() const { return FJobErrorText; }
    // The job is running now.
    bool JobRunning() const { return FJobRunning; }

    // Starts the job once; posted to itself when the dialog is shown.
    void MsgShowModalNotify();
    // One step of the animation.
    void TimerTimer();

    bool FramesInitialized() const { return FFramesInitialized; }
    int FramesCount() const { return static_cast<int>(FFrames.size()); }
    int CurrFrame() const { return FCurrFrame; }

    QLabel *LabelMessage = nullptr;
    QWidget *PaintBox = nullptr;
    TZRKImageListResource *ImageList = nullptr;
    // Animates jobs on the UI thread (160 ms).
    QTimer *Timer = nullptr;

signals:
    // The animation moved to another frame.
    void FrameAdvanced(int Frame);

protected:
    // For the variant with a button: the message's bottom margin.
    TProgressForm(QWidget *AOwner, int LabelBottomMargin);
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    // Escape and the window's close do not end the dialog: only the job's end does.
    void reject() override;
    // Ends the running job early when it can (closing the window asks for it); here it cannot, and the
    // close waits for the job's end.
    virtual void AbortJob() {}
    // The layout's bottom row, below the message (empty here).
    QHBoxLayout *BottomRow() const { return FBottomRow; }

private:
    void PaintBoxPaint(QPainter &Canvas);
    void InitFrames();
    void WaitStep();
    void FinishJob();
    void RecordException(const QString &Text);
    void UpdateFixedSize();

    std::vector<QPixmap> FFrames;
    bool FFramesInitialized = false;
    int FCurrFrame = -1;
    std::unique_ptr<TWorkerThread> FWorker;
    // Polls the worker every 20 ms; every eighth poll is an animation step.
    QTimer FWaitTimer;
    int FWaitCounter = 0;
    bool FJobRunning = false;
    // The job's place among the waits a close ends first.
    std::unique_ptr<TRunningWait> FRunning;
    bool FJobDone = false;
    bool FJobRaised = false;
    QString FJobErrorText;
    QHBoxLayout *FBottomRow = nullptr;
};
