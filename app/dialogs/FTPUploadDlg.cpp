/*
 * Runs one FTP job inside a modal dialog and gives back whether it succeeded. ExecFTPUploadDlg
 * builds the form, Init hands the request to FJob, and the first show queues MsgShowModalNotify,
 * which starts btRetryClick. That method stays inside FJob.Run() until the job ends, while the job
 * reports back through the view overrides for the log, the step label, the gauge and the
 * questions. FJob.Running() guards the whole cycle: while it is true the form refuses to close or
 * start a second run, and only then does Abort act.
 */
#include "FTPUploadDlg.h"

#include "BackgroundJob.h"
#include "DialogPlacement.h"
#include "ProgressDlgEx.h"
#include "Prompt.h"
#include "RichEditUtils.h"
#include "ZRKGauges.h"
#include "ftp/FtpClient.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr int kDesignClientWidth = 720;
constexpr int kDesignClientHeight = 440;
constexpr int kGaugeHeight = 22;
constexpr int kButtonWidth = 100;

// A label that shortens its text in the middle when it does not fit, and shows all of it as a hint.
class TElidedLabel : public QLabel
{
public:
    explicit TElidedLabel(QWidget *AParent) : QLabel(AParent)
    {
        // With the Ignored policy and no minimum width the layout disregards the text's length, so
        // a long path is shortened instead of widening the dialog.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

    void SetFullText(const QString &AText)
    {
        // The full text is kept apart because text() holds only the shortened form. The hint must
        // carry it whole too: LabelFileText() reads it from there.
        FFullText = AText;
        setToolTip(AText);
        Elide();
    }
    const QString &FullText() const { return FFullText; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    // Shortens from FFullText each time, not from the text on display, so characters dropped in a
    // narrow window come back when it is widened.
    void Elide() { setText(fontMetrics().elidedText(FFullText, Qt::ElideMiddle, std::max(0, width()))); }

    QString FFullText;
};

} // namespace

TFTPUploadDlgForm::TFTPUploadDlgForm(QWidget *AOwner) : TScaledForm(AOwner), FJob(this)
{
    setObjectName(QStringLiteral("FTPUploadDlgForm"));
    setWindowTitle(QStringLiteral("FTP Upload"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);

    Memo = new QTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // Each log entry stays on one line; long ones are reached with the horizontal scroll bar.
    Memo->setLineWrapMode(QTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The buffer writes into Memo, so it is created after it and must be gone before Memo is
    // destroyed.
    FLogBuffer = std::make_unique<TRichEditLineBuffer>(Memo, 0);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelBottom"));
    LabelFile = new TElidedLabel(panel);
    LabelFile->setObjectName(QStringLiteral("LabelFile"));
    LabelSize = new QLabel(QStringLiteral("0/0"), panel);
    LabelSize->setObjectName(QStringLiteral("LabelSize"));
    LabelSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge = new TZRKGauge(panel);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->SetKind(gkHorzBarVista);
    Gauge->SetBorderStyle(bsNone);
    Gauge->SetGlowText(true);
    // The range matches the percentage that SetGauge passes on.
    Gauge->SetMinValue(0);
    Gauge->SetMaxValue(100);
    QFont bold = Gauge->font();
    bold.setBold(true);
    Gauge->setFont(bold);
    Gauge->setFixedHeight(kGaugeHeight);
    Gauge->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    btRetry = new QPushButton(QStringLiteral("Retry"), this);
    btRetry->setObjectName(QStringLiteral("btRetry"));
    btAbort = new QPushButton(QStringLiteral("Abort"), this);
    btAbort->setObjectName(QStringLiteral("btAbort"));
    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    for (QPushButton *button : {btRetry, btAbort, btClose}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press one of them unintended.
        button->setAutoDefault(false);
        button->setMinimumWidth(kButtonWidth);
    }

    auto *panelLayout = new QGridLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setHorizontalSpacing(12);
    panelLayout->setVerticalSpacing(4);
    panelLayout->addWidget(LabelFile, 0, 0);
    panelLayout->addWidget(LabelSize, 0, 1);
    panelLayout->addWidget(Gauge, 1, 0, 1, 2);
    panelLayout->setColumnStretch(0, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(btRetry);
    buttons->addWidget(btAbort);
    buttons->addWidget(btClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(Memo, 1);
    layout->addWidget(panel);
    layout->addLayout(buttons);

    connect(btRetry, &QPushButton::clicked, this, &TFTPUploadDlgForm::btRetryClick);
    connect(btAbort, &QPushButton::clicked, this, &TFTPUploadDlgForm::btAbortClick);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    // The timer repeats: after btAbortClick starts it, the first tick comes 1000 ms later and
    // calls Abort again, and so on each second until the job has ended. A tick that finds no
    // running job stops the timer.
    FAbortAgain.setInterval(AbortGraceMs);
    connect(&FAbortAgain, &QTimer::timeout, this, [this] {
        if (FJob.Running())
            FJob.Abort();
        else
            FAbortAgain.stop();
    });

    btAbort->setEnabled(false);
    btClose->setEnabled(true);
    // Retry must be enabled before the first run as well, because the automatic start goes through
    // btRetryClick, which returns at once when the button is disabled.
    btRetry->setEnabled(true);
    ReadState(QSize(kDesignClientWidth, kDesignClientHeight));
    // The gauge height and button widths set above are design pixels; they are replaced by scaled
    // values once ReadState has run.
    Gauge->setFixedHeight(ScaleNumber(kGaugeHeight));
    for (QPushButton *button : {btRetry, btAbort, btClose})
        button->setMinimumWidth(ScaleNumber(kButtonWidth));
}

TFTPUploadDlgForm::~TFTPUploadDlgForm()
{
    // Whatever was not written yet goes into the memo while it still exists.
    FLogBuffer.reset();
}

// Call this before the dialog is shown: it only sets the flag, and showEvent is what reacts to it.
// The job is initialised first because both captions are read from it.
void TFTPUploadDlgForm::Init(const TFTPJobRequest &ARequest)
{
    FJob.Init(ARequest);
    setWindowTitle(FJob.Caption());
    btRetry->setText(FJob.RetryCaption());
    MsgCallEnabled = true;
}

void TFTPUploadDlgForm::InitUpload(TFTPClient *AFTPClient, const TUpdateDescriptor *ADescriptor,
                                   const QString &APreparedUpdateFolder, const QString &AFTPUpdatesFolder)
{
    Init(TFTPJobRequest::Upload(AFTPClient, ADescriptor, APreparedUpdateFolder, AFTPUpdatesFolder));
}

void TFTPUploadDlgForm::InitDelete(TFTPClient *AFTPClient, const QString &ADeleteUpdateFolder,
                                   const QString &AFTPUpdatesFolder)
{
    Init(TFTPJobRequest::Delete(AFTPClient, ADeleteUpdateFolder, AFTPUpdatesFolder));
}

void TFTPUploadDlgForm::InitDownload(TFTPClient *AFTPClient, const QString &ADownloadUpdateFolder,
                                     const QString &AFTPUpdatesFolder, const QString &ADownloadToFolder)
{
    Init(TFTPJobRequest::Download(AFTPClient, ADownloadUpdateFolder, AFTPUpdatesFolder, ADownloadToFolder));
}

void TFTPUploadDlgForm::showEvent(QShowEvent *event)
{
    TScaledForm::showEvent(event);
    // Centred on the first show only, so a later show leaves the window where the operator put it.
    if (!FPlaced) {
        FPlaced = true;
        CenterOnScreen(*this);
    }
    // Queued, so the job starts from the event loop after this handler has returned, not in the
    // middle of showing the window.
    if (MsgCallEnabled)
        QMetaObject::invokeMethod(this, &TFTPUploadDlgForm::MsgShowModalNotify, Qt::QueuedConnection);
}

void TFTPUploadDlgForm::closeEvent(QCloseEvent *event)
{
    if (FJob.Running())
        event->ignore();
    else
        TScaledForm::closeEvent(event);
}

// The Close button and Escape arrive here, while closing the window arrives at closeEvent; both
// need the same check.
void TFTPUploadDlgForm::reject()
{
    if (!FJob.Running())
        TScaledForm::reject();
}

void TFTPUploadDlgForm::MsgShowModalNotify()
{
    // Two shows before the first queued call is delivered would queue two calls; the second finds
    // the flag cleared and starts nothing.
    if (!MsgCallEnabled)
        return;
    MsgCallEnabled = false;
    btRetryClick();
}

// Runs the job to its end within this call, both for the automatic start and for the retry button.
// Events handled during the run can re-enter the form, hence the Running() check. After a success
// the button stays disabled, so a finished job is not repeated from here.
void TFTPUploadDlgForm::btRetryClick()
{
    if (!btRetry->isEnabled() || FJob.Running())
        return;
    btClose->setEnabled(false);
    btRetry->setEnabled(false);
    btAbort->setEnabled(true);
    btAbort->setFocus();
    // Counted before the run and even when closing prevents the job, as JobDone() needs a value
    // above 0 once this method is through.
    ++FRuns;
    bool succeeded = false;
    // A window that is closing starts no job; one that runs is ended by the close as "Abort" ends it.
    if (!TRunningWait::Closing()) {
        // Lives to the end of this block, so the abort callback is registered for the length of
        // the run only.
        const TRunningWait running([this] { btAbortClick(); });
        try {
            // An exception skips the assignment, so succeeded stays false: the error goes into the
            // log and Retry is enabled again.
            succeeded = FJob.Run();
        } catch (const std::exception &e) {
            WriteLogText(QString::fromLocal8Bit(e.what()) + QStringLiteral("\r\n"), TFTPUploadJob::ErrorAttr);
        } catch (...) {
            WriteLogText(QStringLiteral("Unknown error\r\n"), TFTPUploadJob::ErrorAttr);
        }
    }
    // Must stop before Retry can be clicked: a tick left over from an aborted run would find the
    // new run active and abort that one.
    FAbortAgain.stop();
    btAbort->setEnabled(false);
    btClose->setEnabled(true);
    btRetry->setEnabled(!succeeded);
    btClose->setFocus();
    // Emitted after the buttons have their final state, so a receiver sees the dialog as the run
    // left it.
    emit JobFinished(succeeded);
    // Nor does it wait for the operator to read the log.
    if (TRunningWait::Closing())
        reject();
}

// Only requests the end of the job. Run() returns later, and btRetryClick then restores the
// buttons and stops the timer. Without a running job it does nothing.
void TFTPUploadDlgForm::btAbortClick()
{
    if (!FJob.Running())
        return;
    btAbort->setEnabled(false);
    SetLabelFile(QString::fromLatin1(TProgressFormEx::AbortingText));
    FJob.Abort();
    FAbortAgain.start();
}

void TFTPUploadDlgForm::WriteLogText(const QString &AText, const TRichEditFontAttr &AAttr)
{
    // The operator may have clicked into the log: new text always goes to its end.
    Memo->moveCursor(QTextCursor::End);
    FLogBuffer->AddText(AText, AAttr);
    // Flushed at once so that each entry is visible while the job is still busy.
    FLogBuffer->Flush();
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

void TFTPUploadDlgForm::SetLabelFile(const QString &AText)
{
    // The cast holds because the constructor creates LabelFile as a TElidedLabel; the public
    // pointer must not be set to a plain QLabel.
    static_cast<TElidedLabel *>(LabelFile)->SetFullText(AText);
}

void TFTPUploadDlgForm::SetGauge(int APercent, const QString &ASizeText)
{
    Gauge->SetProgress(APercent);
    LabelSize->setText(ASizeText);
}

bool TFTPUploadDlgForm::AskContinueWithUpdateslist(const QString &AText)
{
    // Any answer other than Yes counts as a refusal.
    return Prompt().MessageDlg(this, AText, mtError, mbYes | mbAbort, mbYes) == mrYes;
}

bool TFTPUploadDlgForm::AskReplaceFiles(const QString &AText)
{
    return Prompt().MessageDlg(this, AText, mtConfirmation, mbYes | mbNo, mbNo) == mrYes;
}

// Blocks until the dialog has closed. AOpenDialog is set before Init and the modal loop, so other
// code can reach the form for the whole time it is open.
bool ExecFTPUploadDlg(QWidget *AOwner, const TFTPJobRequest &ARequest, QPointer<QObject> *AOpenDialog)
{
    TFTPUploadDlgForm form(AOwner);
    if (AOpenDialog)
        *AOpenDialog = &form;
    form.Init(ARequest);
    Prompt().ExecDialog(form);
    const bool succeeded = form.OperationSucc();
    // The client belongs to the caller and outlives the dialog; a flag left set by an abort would
    // still be there for its next use.
    if (ARequest.FTPClient)
        ARequest.FTPClient->Aborted = false;
    if (AOpenDialog)
        *AOpenDialog = nullptr;
    return succeeded;
}
