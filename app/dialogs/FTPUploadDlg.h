#pragma once

#include "FTPUploadJob.h"
#include "ScaledForms.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <memory>

class QPushButton;
class QTextEdit;
class TRichEditLineBuffer;
class TZRKGauge;

// The modal dialog in which the wizard publishes a prepared update on the update server, removes a
// published one or downloads one into a local folder (the work itself is TFTPUploadJob). It starts its job
// by itself once it is shown, writes a coloured, time-stamped log, shows the current step and a byte gauge,
// offers "Abort" while the job runs and a retry button after a failure, and stays open until the operator
// closes it.
//
// Pages open it through ExecFTPUploadDlg below.
class TFTPUploadDlgForm : public TScaledForm, private TFTPUploadJobView
{
    Q_OBJECT
public:
    explicit TFTPUploadDlgForm(QWidget *AOwner = nullptr);
    ~TFTPUploadDlgForm() override;

    void InitUpload(TFTPClient *AFTPClient, const TUpdateDescriptor *ADescriptor,
                    const QString &APreparedUpdateFolder, const QString &AFTPUpdatesFolder);
    void InitDelete(TFTPClient *AFTPClient, const QString &ADeleteUpdateFolder,
                    const QString &AFTPUpdatesFolder);
    void InitDownload(TFTPClient *AFTPClient, const QString &ADownloadUpdateFolder,
                      const QString &AFTPUpdatesFolder, const QString &ADownloadToFolder);
    // One of the three above, by the request's kind.
    void Init(const TFTPJobRequest &ARequest);

    // True from an Init call until the show notification has started the job.
    bool MsgCallEnabled = false;
    // The last run of the job succeeded.
    bool OperationSucc() const { return FJob.OperationSucc; }
    bool JobRunning() const { return FJob.Running(); }
    // The job has run at least once and is not running now.
    bool JobDone() const { return FRuns > 0 && !FJob.Running(); }
    TFTPUploadJob &Job() { return FJob; }
    // The whole text of the current step (LabelFile shows it shortened when it does not fit).
    QString LabelFileText() const { return LabelFile ? LabelFile->toolTip() : QString(); }

    // Starts the job once; posted to itself when the dialog is shown.
    void MsgShowModalNotify();
    // Runs the job from the start (the retry button).
    void btRetryClick();
    // Stops the running job: the dialog says at once that it aborts and the button is disabled. Whatever the
    // job still does on its way out (a reconnection to remove a partial file) is cut short after
    // AbortGraceMs.
    void btAbortClick();
    static constexpr int AbortGraceMs = 1000;

    QTextEdit *Memo = nullptr;
    QLabel *LabelFile = nullptr;
    QLabel *LabelSize = nullptr;
    TZRKGauge *Gauge = nullptr;
    QPushButton *btRetry = nullptr;
    QPushButton *btAbort = nullptr;
    QPushButton *btClose = nullptr;

signals:
    // A run of the job has ended.
    void JobFinished(bool ASucceeded);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The dialog cannot be closed while its job runs.
    void reject() override;

private:
    void WriteLogText(const QString &AText, const TRichEditFontAttr &AAttr) override;
    void SetLabelFile(const QString &AText) override;
    void SetGauge(int APercent, const QString &ASizeText) override;
    bool AskContinueWithUpdateslist(const QString &AText) override;
    bool AskReplaceFiles(const QString &AText) override;

    TFTPUploadJob FJob;
    // Aborts again, every AbortGraceMs, while an aborted job has not ended.
    QTimer FAbortAgain;
    std::unique_ptr<TRichEditLineBuffer> FLogBuffer;
    int FRuns = 0;
    bool FPlaced = false;
};

// Runs one FTP job in the dialog, modally through the prompt seam, and gives whether it succeeded (the
// dialog's OperationSucc after the operator closed it). The client's Aborted flag is cleared afterwards.
// AOpenDialog, when given, points at the dialog while it is open (the wizard state's FTPUploadDlgForm) and
// is cleared when it closes.
bool ExecFTPUploadDlg(QWidget *AOwner, const TFTPJobRequest &ARequest,
                      QPointer<QObject> *AOpenDialog = nullptr);
