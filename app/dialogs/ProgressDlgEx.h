#pragma once

#include "ProgressDlg.h"

class QPushButton;
class TFTPClient;
class TQXRequestAbort;

// The wait dialog with a button (captioned "Abort" by its callers) that calls CancelCallbackProc while the
// job runs; the button, and Escape, never close the dialog themselves.
class TProgressFormEx : public TProgressForm
{
    Q_OBJECT

public:
    static constexpr const char *AbortCaption = "Abort";
    // What the dialog says once "Abort" was pressed, until the job has returned.
    static constexpr const char *AbortingText = "Aborted, wait please...";

    explicit TProgressFormEx(QWidget *AOwner);

    TProgressCallbackProc CancelCallbackProc;
    QPushButton *btCancel = nullptr;

    void btCancelClick();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    // As a press of the button.
    void AbortJob() override { btCancelClick(); }
};

// Runs a job that keeps the event loop running by itself behind the dialog with "Abort". The first press of
// "Abort" shows at once that the job is aborting, disables the button and calls AAbort; the dialog stays
// until the job has returned. False when the job raised an exception (AJobError then holds its text).
bool ExecAbortableJob(QWidget *AOwner, const QString &ATitle, const TProgressCallbackProc &AJob,
                      const TProgressCallbackProc &AAbort, QString &AJobError);

// The wait for the product server: the job's requests take AAbort, which "Abort" sets. Every download from
// the product server that the window or its dialogs make runs behind it.
inline constexpr const char *QXServerWaitTitle = "Connecting to QX server";
bool ExecQXServerJob(QWidget *AOwner, TQXRequestAbort &AAbort, const TProgressCallbackProc &AJob,
                     QString &AJobError);

// The same for a chain of commands of an FTP client: "Abort" marks the client Aborted, so that the job
// starts no further command, and ends the command that runs. The mark is cleared once the job has returned.
// The product-server downloads the job makes through ADocumentsAbort are ended by the same press.
bool ExecFTPWaitJob(QWidget *AOwner, TFTPClient *AClient, const QString &ATitle,
                    const TProgressCallbackProc &AJob, QString &AJobError,
                    TQXRequestAbort *ADocumentsAbort = nullptr);
