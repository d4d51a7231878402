/*
 * Shows an animated wait dialog while a callback runs, either on a worker thread or directly on
 * the GUI thread. The first show queues MsgShowModalNotify, which starts the callback; with a
 * worker, WaitStep polls until it has finished. Both ways end in FinishJob, which joins the
 * worker, takes over its error and closes the dialog with mrOk or mrAbort. Until then Escape,
 * reject and closing the window have no effect.
 */
#include "ProgressDlg.h"

#include "BackgroundJob.h"
#include "Prompt.h"
#include "ZRKImageList.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int ClientWidth = 373;
constexpr int ClientHeight = 96;
constexpr int AnimationSize = 32;
constexpr int AnimationInterval = 160;
constexpr int WaitInterval = 20;
// 8 waits of 20 ms make 160 ms per frame, the same pace as AnimationInterval.
constexpr int WaitsPerFrame = 8;

const QString UnknownJobError = QStringLiteral("The job failed with an unknown error.");

QString ExceptionText(const std::exception &E)
{
    const QString text = QString::fromLocal8Bit(E.what());
    return text.isEmpty() ? UnknownJobError : text;
}

// A control that only paints, through its owner.
class TPaintBox : public QWidget
{
public:
    TPaintBox(QWidget *Parent, std::function<void(QPainter &)> OnPaint)
        : QWidget(Parent), FOnPaint(std::move(OnPaint))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FOnPaint(p);
    }

private:
    std::function<void(QPainter &)> FOnPaint;
};

} // namespace

// The thread starts inside the initialiser list and may enter Execute at once. Members are
// initialised in declaration order, so FThread must stay declared after every field that Execute
// uses.
TWorkerThread::TWorkerThread(TProgressCallbackProc ACallbackProc)
    : FCallbackProc(std::move(ACallbackProc)), FThread(&TWorkerThread::Execute, this)
{
}

TWorkerThread::~TWorkerThread()
{
    // Destroying a std::thread that is still joinable terminates the program, so the destructor
    // joins first.
    WaitFor();
}

void TWorkerThread::WaitFor()
{
    // The check makes a second call harmless: after the first join the thread is no longer
    // joinable.
    if (FThread.joinable())
        FThread.join();
}

// Runs on the worker thread. An exception leaving it would terminate the program, so it is kept as
// a flag and a text for FinishJob to pick up.
void TWorkerThread::Execute()
{
    try {
        if (FCallbackProc)
            FCallbackProc();
    } catch (const std::exception &e) {
        FRaised = true;
        FErrorText = ExceptionText(e);
    } catch (...) {
        FRaised = true;
        FErrorText = UnknownJobError;
    }
    // Stored last and with release order, so the error fields are already written when the GUI
    // thread sees the flag. It is set after a failure too, or WaitStep would poll forever.
    FFinished.store(true, std::memory_order_release);
}

TProgressForm::TProgressForm(QWidget *AOwner) : TProgressForm(AOwner, 16) {}

TProgressForm::TProgressForm(QWidget *AOwner, int LabelBottomMargin)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("ProgressForm"));
    QFont f = font();
    f.setFamily(QStringLiteral("Segoe UI"));
    f.setPixelSize(12);
    setFont(f);

    PaintBox = new TPaintBox(this, [this](QPainter &p) { PaintBoxPaint(p); });
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setFixedSize(AnimationSize, AnimationSize);
    LabelMessage = new QLabel(QStringLiteral("x"), this);
    LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
    LabelMessage->setWordWrap(true);
    LabelMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = LabelMessage->font();
    bold.setBold(true);
    LabelMessage->setFont(bold);

    ImageList = new TZRKImageListResource(this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->SetColorDepth(cd32Bit);
    // Loading is put off until the first paint, where InitFrames calls DoReload.
    ImageList->SetLoadFromResourcesOnCreate(false);
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("WAITANIM%1").arg(i);
    ImageList->SetResourceList(names);

    Timer = new QTimer(this);
    // Timer drives the animation while the callback runs on the GUI thread; FWaitTimer below polls
    // the worker and advances the animation itself.
    Timer->setInterval(AnimationInterval);
    connect(Timer, &QTimer::timeout, this, &TProgressForm::TimerTimer);
    FWaitTimer.setInterval(WaitInterval);
    connect(&FWaitTimer, &QTimer::timeout, this, &TProgressForm::WaitStep);

    // The message sits 64 pixels from the left, beside the 32-pixel animation 16 pixels from the edges.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, LabelBottomMargin);
    outer->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(PaintBox, 0, Qt::AlignTop);
    row->addWidget(LabelMessage, 1);
    outer->addLayout(row, 1);
    FBottomRow = new QHBoxLayout;
    outer->addLayout(FBottomRow);
    UpdateFixedSize();
}

TProgressForm::~TProgressForm()
{
    // Dropped first, because its callback calls AbortJob on this form.
    FRunning.reset();
    // A worker still running here would write into freed state: wait for it.
    FWorker.reset();
}

void TProgressForm::SetMessage(const QString &ATitle, const QString &AMsg)
{
    setWindowTitle(ATitle);
    LabelMessage->setText(AMsg);
    UpdateFixedSize();
}

void TProgressForm::UpdateFixedSize()
{
    // The dialog keeps its width; a long message makes it taller.
    layout()->activate();
    // A message needing 130 pixels at width 373 gives a height of 130, one needing 60 gives the
    // minimum of 96. The layout is activated first so that it measures the new text.
    const int height = qMax(ClientHeight, layout()->totalHeightForWidth(ClientWidth));
    setFixedSize(ClientWidth, height);
}

void TProgressForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (MsgCallEnabled)
        QMetaObject::invokeMethod(this, &TProgressForm::MsgShowModalNotify, Qt::QueuedConnection);
}

void TProgressForm::closeEvent(QCloseEvent *Event)
{
    if (FJobDone)
        QDialog::closeEvent(Event);
    else
        Event->ignore();
}

void TProgressForm::keyPressEvent(QKeyEvent *Event)
{
    // Swallowed here, since QDialog would turn Escape into a reject.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Deliberately empty: the dialog ends through done() in FinishJob, not by a rejection.
void TProgressForm::reject() {}

void TProgressForm::MsgShowModalNotify()
{
    if (!MsgCallEnabled)
        return;
    MsgCallEnabled = false;
    FJobRunning = true;
    // Registered before the callback starts, so an abort request can reach the job from its first
    // moment.
    FRunning = std::make_unique<TRunningWait>([this] { AbortJob(); });
    if (CallbackProc && UseWorkerThread) {
        try {
            // Starting a thread can itself throw. The error is then recorded and control falls
            // through to FinishJob with no worker.
            FWorker = std::make_unique<TWorkerThread>(CallbackProc);
            FWaitCounter = 0;
            FWaitTimer.start();
            return; // WaitStep ends the dialog when the worker is done
        } catch (const std::exception &e) {
            RecordException(ExceptionText(e));
        }
    } else if (CallbackProc) {
        // The callback occupies the GUI thread here, so the animation moves only when the callback
        // lets events be processed.
        Timer->start();
        try {
            CallbackProc();
        } catch (const std::exception &e) {
            RecordException(ExceptionText(e));
        } catch (...) {
            RecordException(UnknownJobError);
        }
        Timer->stop();
    }
    // Reached when the callback has returned or thrown, when no thread could be started, and when
    // there is no callback at all; the last case closes at once with mrOk.
    FinishJob();
}

void TProgressForm::WaitStep()
{
    if (FWorker && !FWorker->Finished()) {
        // At 20 ms a step, every eighth call moves the animation on by one frame.
        if (++FWaitCounter >= WaitsPerFrame) {
            FWaitCounter = 0;
            TimerTimer();
        }
        return;
    }
    FinishJob();
}

void TProgressForm::FinishJob()
{
    FWaitTimer.stop();
    Timer->stop();
    if (FWorker) {
        // Joined before the error fields are read, so the worker has ended by the time they are
        // copied and the object is freed.
        FWorker->WaitFor();
        if (FWorker->Raised())
            RecordException(FWorker->ErrorText());
        FWorker.reset();
    }
    FJobRunning = false;
    FRunning.reset();
    // Set before done(), because closeEvent ignores a close while this is false.
    FJobDone = true;
    done(FJobRaised ? mrAbort : mrOk);
}

void TProgressForm::RecordException(const QString &Text)
{
    FJobRaised = true;
    FJobErrorText = Text;
}

void TProgressForm::InitFrames()
{
    // Set before loading, so an empty image list is not loaded again on every paint.
    FFramesInitialized = true;
    ImageList->SetSize(PaintBox->width(), PaintBox->height());
    ImageList->DoReload();
    for (int i = 0; i < ImageList->Count(); ++i) {
        QPixmap frame(ImageList->Width(), ImageList->Height());
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        ImageList->Draw(p, 0, 0, i, true);
        FFrames.push_back(frame);
    }
    // FCurrFrame is set to 0 only when there is a frame; PaintBoxPaint checks the range and
    // otherwise draws nothing.
    if (!FFrames.empty())
        FCurrFrame = 0;
}

void TProgressForm::PaintBoxPaint(QPainter &Canvas)
{
    if (!FFramesInitialized)
        InitFrames();
    if (FCurrFrame >= 0 && FCurrFrame < FramesCount())
        Canvas.drawPixmap(0, 0, FFrames[static_cast<size_t>(FCurrFrame)]);
}

void TProgressForm::TimerTimer()
{
    // Ticks before the first paint find no frames and are skipped; this also keeps the modulo
    // below from dividing by zero.
    if (!FFramesInitialized || FFrames.empty())
        return;
    // With 8 frames, 6 is followed by 7 and 7 by 0.
    FCurrFrame = (FCurrFrame + 1) % FramesCount();
    PaintBox->update();
    emit FrameAdvanced(FCurrFrame);
}
