#pragma once

#include "update/ScriptListing.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class TFTPClient;
class TUpdateDescriptor;
class TUpdateDescriptorList;
class TLimitedSizeMemStream;

// The three jobs of the FTP job dialog.
enum TFTPJobKind
{
    fjkUpload,   // publish the prepared update: payloads, then "script", then the updates list
    fjkDelete,   // take an update off the updates list, then remove its folder
    fjkDownload, // copy a published update into a local folder
};

// What the page that opens the FTP job dialog hands it. Everything is borrowed for the dialog's lifetime.
struct TFTPJobRequest
{
    TFTPJobKind Kind = fjkUpload;
    TFTPClient *FTPClient = nullptr;
    // Upload: the parsed descriptor of the prepared update and its local folder.
    const TUpdateDescriptor *Descriptor = nullptr;
    QString PreparedUpdateFolder;
    // Delete and download: the update's folder name inside the updates folder.
    QString UpdateFolder;
    // The remote updates folder that holds "updateslist" (server path without a leading "/").
    QString FTPUpdatesFolder;
    // Download: the local folder the files land in.
    QString DownloadToFolder;

    static TFTPJobRequest Upload(TFTPClient *AFTPClient, const TUpdateDescriptor *ADescriptor,
                                 const QString &APreparedUpdateFolder, const QString &AFTPUpdatesFolder);
    static TFTPJobRequest Delete(TFTPClient *AFTPClient, const QString &ADeleteUpdateFolder,
                                 const QString &AFTPUpdatesFolder);
    static TFTPJobRequest Download(TFTPClient *AFTPClient, const QString &ADownloadUpdateFolder,
                                   const QString &AFTPUpdatesFolder, const QString &ADownloadToFolder);
};

// What the job shows while it runs: the dialog implements it, tests record it.
class TFTPUploadJobView
{
public:
    virtual ~TFTPUploadJobView() = default;
    // Appends a run of text to the log in the font given; "\r\n" ends a line.
    virtual void WriteLogText(const QString &AText, const TRichEditFontAttr &AAttr) = 0;
    // The current step.
    virtual void SetLabelFile(const QString &AText) = 0;
    // The byte gauge: its percentage and the "done / total" text beside it.
    virtual void SetGauge(int APercent, const QString &ASizeText) = 0;
    // The updates list on the server is damaged (AText says how and asks): true goes on with it.
    virtual bool AskContinueWithUpdateslist(const QString &AText) = 0;
    // A download would replace files in the chosen folder (AText lists them and asks): true replaces them.
    virtual bool AskReplaceFiles(const QString &AText) = 0;
};

// The work of the FTP job dialog, without widgets: it publishes a prepared update on the update server,
// removes a published one or downloads one, through the wizard's FTP client (which keeps the event loop
// running while it waits), and tells its view what happens. One job object serves one job and its retries.
//
// Publishing fails closed: nothing changes on the server before the order rule and the check of the
// update folder pass, "script" goes up after every payload file, the updates list last with the new update
// inactive; an abort or a failure at any step leaves a valid list on the server. Deleting rewrites the list
// before the folder goes.
class TFTPUploadJob
{
public:
    static constexpr qint64 TransferBufferMemSize = 10 * 1024 * 1024;
    static constexpr int GaugeRefreshMs = 250;
    static const TRichEditFontAttr StepAttr;    // steps (black)
    static const TRichEditFontAttr SuccessAttr; // the success banner (green)
    static const TRichEditFontAttr ErrorAttr;   // errors and refusals (red)
    static const TRichEditFontAttr SkippedAttr; // files found intact and "already listed" (grey)

    explicit TFTPUploadJob(TFTPUploadJobView *AView);
    ~TFTPUploadJob();
    TFTPUploadJob(const TFTPUploadJob &) = delete;
    TFTPUploadJob &operator=(const TFTPUploadJob &) = delete;

    void Init(const TFTPJobRequest &ARequest);
    const TFTPJobRequest &Request() const { return FRequest; }
    // The dialog's caption and its retry button's caption for the job.
    QString Caption() const;
    QString RetryCaption() const;

    // Runs the job from the start (a retry skips files found intact); returns OperationSucc. Does nothing
    // while the job runs already.
    bool Run();
    bool Running() const { return FRunning; }
    // Stops the job: the running command ends at once and no further step starts.
    void Abort();

    bool OperationSucc = false;
    // The byte gauge: the job's bytes, those of the files finished (transferred or found intact) and those
    // of the running transfer so far (while FTPProgressActive).
    bool FTPProgressActive = false;
    qint64 FTPTotalSize = 0;
    qint64 FTPDoneSize = 0;
    qint64 FTPProgressSize = 0;

    // The clock of the log's time stamps.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // "512 B", "1.50 kB" (the locale's decimal separator), "1 MB"; the unit stops at TB.
    static QString FormatByteSize(qint64 ASize);
    // The folder an update is published in: its descriptor's timestamp as 17 digits
    // (year, month, day, hour, minute, second, millisecond). False when the timestamp does not parse.
    static bool UpdateFolderName(const QString &ATimestamp, QString &AFolder);
    // The gauge's percentage of ADone bytes out of ATotal: 0 when either is 0, 100 once ADone reaches
    // ATotal, else truncated.
    static int GaugePercent(qint64 ADone, qint64 ATotal);
    // Why a folder name of the updates list cannot name an update folder on the server (empty when it can):
    // one plain name, no separator, no "." or "..", no control character.
    static QString CheckUpdateFolderName(const QString &AFolder);

private:
    struct TPlanEntry;
    class TProgressHook;

    bool DoUploadFiles();
    bool DoDeleteUpdate();
    bool DoDownloadUpdate();

    // Reads the updates list into AList. A damaged list (a checksum failure) is noted; with AAsk the
    // operator decides whether to go on (AAccepted tells the answer), otherwise the job goes on.
    bool ReadUpdatesList(TUpdateDescriptorList &AList, bool AAsk, bool &AAccepted);
    // The payload files of a descriptor followed by "script", their sizes added to the total. A payload name
    // that would leave the update folder or take the descriptor's own name fails the step AFailStep with
    // that name.
    bool BuildPlan(const TUpdateDescriptor &ADescriptor, std::vector<TPlanEntry> &APlan,
                   const QString &AFailStep);
    // A descriptor that was refreshed and processed without error and has a script; otherwise the reason is
    // noted.
    bool DescriptorReady(const TUpdateDescriptor &ADescriptor);
    // A folder name from the server's list that names one folder inside the updates folder; otherwise the
    // reason is noted.
    bool ListedFolderNameValid(const QString &AFolder);
    // A name inside the updates folder on the server.
    QString UpdatesFolderPath(const QString &AName) const;
    // Checks every local payload against the descriptor before anything goes to the server.
    bool CheckLocalPayloads(const TUpdateDescriptor &ADescriptor);
    // A transfer of ASize bytes starts: its progress counts towards the gauge, up to ASize.
    void FileStarted(qint64 ASize);
    // A file is done: its size counts as transferred and the next transfer starts from zero.
    void FileDone(qint64 ASize);

    void RefreshFTPGauge();
    void OnProgress(qint64 ACount, bool &AAbort);
    // Runs AWork on a thread of its own while the event loop keeps running (hashing, flushing big files).
    static bool OffThread(const std::function<bool()> &AWork);

    void SetLabelFile(const QString &AText);
    void WriteLogText(const QString &AText, const TRichEditFontAttr &AAttr);
    void WriteLogLine(const QString &AText, const TRichEditFontAttr &AAttr);
    void WriteLogTimed(const QString &AText, const TRichEditFontAttr &AAttr);
    void WriteLogTimedLine(const QString &AText, const TRichEditFontAttr &AAttr);
    // An error note: an empty red line, then the text in red.
    void ErrorNote(const QString &AText);
    // A timed line in red.
    void ErrorLog(const QString &AText);
    void Banner(const QString &AText, const TRichEditFontAttr &AAttr);
    // A failed step: its text in the file label and in a timed red line, with the reason after " : ".
    // Always false.
    bool StepFailed(const QString &AStep);
    bool StepFailed(const QString &AStep, const QString &AReason);
    // "Prepare directory "<path>" FAIL" and the reason's text, which carries its own separator.
    bool PrepareDirectoryFailed(const QString &APath, const QString &AReason = QString());

    TFTPUploadJobView *FView;
    TFTPJobRequest FRequest;
    bool FRunning = false;
    // The last error the log showed, and whether the label has shown a step since: a job that ends on an
    // error without a label of its own shows that error as its label.
    QString FLastError;
    bool FLabelAfterError = true;
    QElapsedTimer FLastGaugeRefresh;
    // The size of the running transfer's file: the most its progress may count.
    qint64 FProgressLimit = 0;
    // Shows a progress that came too soon after the last refresh once its time has come, so that the gauge
    // does not stay behind when a transfer reports nothing more for a while.
    QTimer FDeferredGaugeRefresh;
};
