/*
 * Adds an abort button to the wait dialog and wraps it in functions that run one job and report
 * whether it raised. The button, Escape and AbortJob() all lead to btCancelClick(), which calls
 * CancelCallbackProc from the event loop the job itself keeps running, since UseWorkerThread stays
 * false here. An abort is only a request: exec() returns once the job has, and the job's error is
 * read after that.
 */
#include "ProgressDlgEx.h"

#include "ftp/FtpClient.h"
#include "qxconfig/ServerRequest.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kWaitPlease = QStringLiteral("Wait please...");

} // namespace

TProgressFormEx::TProgressFormEx(QWidget *AOwner) : TProgressForm(AOwner, 8)
{
    setWindowTitle(QStringLiteral("ProgressFormEx"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Keeps Enter from aborting the job by way of the dialog's default button.
    btCancel->setAutoDefault(false);
    btCancel->setMinimumSize(75, 25);
    auto *row = BottomRow();
    row->addStretch(1);
    row->addWidget(btCancel);
    row->addStretch(1);
    connect(btCancel, &QPushButton::clicked, this, &TProgressFormEx::btCancelClick);
    SetMessage(windowTitle(), QStringLiteral("x"));
}

void TProgressFormEx::btCancelClick()
{
    if (!CancelCallbackProc)
        return;
    try {
        CancelCallbackProc();
    } catch (...) {
        // the job reports its own failure; a failing abort leaves it running
    }
}

void TProgressFormEx::keyPressEvent(QKeyEvent *Event)
{
    // click() does nothing on a disabled button, so once an abort is under way further Escapes are
    // simply swallowed.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        btCancel->click();
        return;
    }
    TProgressForm::keyPressEvent(Event);
}

bool ExecAbortableJob(QWidget *AOwner, const QString &ATitle, const TProgressCallbackProc &AJob,
                      const TProgressCallbackProc &AAbort, QString &AJobError)
{
    AJobError.clear();
    TProgressFormEx dlg(AOwner);
    dlg.SetMessage(ATitle, kWaitPlease);
    dlg.btCancel->setText(QString::fromLatin1(TProgressFormEx::AbortCaption));
    dlg.CallbackProc = AJob;
    dlg.CancelCallbackProc = [&dlg, AAbort] {
        // AbortJob() gets here without click(), so the button's state is checked again to keep the
        // abort to a single call.
        if (!dlg.btCancel->isEnabled())
            return;
        // The operator sees at once that the button was taken, even when the job needs a moment to end.
        dlg.btCancel->setEnabled(false);
        dlg.SetMessage(dlg.windowTitle(), QString::fromLatin1(TProgressFormEx::AbortingText));
        if (AAbort)
            AAbort();
    };
    dlg.exec();
    if (!dlg.JobRaised())
        return true;
    AJobError = dlg.JobErrorText();
    return false;
}

bool ExecQXServerJob(QWidget *AOwner, TQXRequestAbort &AAbort, const TProgressCallbackProc &AJob,
                     QString &AJobError)
{
    // The requests keep the event loop running while they wait, so the job runs in the dialog's own thread.
    return ExecAbortableJob(
        AOwner, QString::fromLatin1(QXServerWaitTitle), AJob, [&AAbort] { AAbort.Abort(); }, AJobError);
}

bool ExecFTPWaitJob(QWidget *AOwner, TFTPClient *AClient, const QString &ATitle,
                    const TProgressCallbackProc &AJob, QString &AJobError, TQXRequestAbort *ADocumentsAbort)
{
    if (ADocumentsAbort)
        ADocumentsAbort->Reset();
    const bool done = ExecAbortableJob(
        AOwner, ATitle, AJob,
        [AClient, ADocumentsAbort] {
            if (ADocumentsAbort)
                ADocumentsAbort->Abort();
            if (!AClient)
                return;
            // The mark is set before the running command is ended, so the job already finds it
            // when that command returns.
            AClient->Aborted = true;
            AClient->Abort();
        },
        AJobError);
    // Cleared only after exec(), because the job may still look at the mark until it has returned.
    if (AClient)
        AClient->Aborted = false;
    if (ADocumentsAbort)
        ADocumentsAbort->Reset();
    return done;
}
