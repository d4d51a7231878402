#include "FTPUploadJob.h"

#include "ColorUtils.h"
#include "DownloadFolder.h"
#include "EscapeUtils.h"
#include "FileAdapter.h"
#include "FileUtils.h"
#include "LimitedSizeMemStream.h"
#include "StrUtils.h"
#include "WinPath.h"
#include "ftp/FtpUtils.h"
#include "pages/FolderForUploadPageLogic.h"
#include "script/ScriptFormat.h"
#include "update/UpdateUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Texts of the dialog, as the operator knows them.
const QString kCaptionUpload = QStringLiteral("FTP upload update files");
const QString kCaptionDelete = QStringLiteral("FTP delete update");
const QString kCaptionDownload = QStringLiteral("FTP download update files");
const QString kRetryUpload = QStringLiteral("Retry upload");
const QString kRetryDelete = QStringLiteral("Retry delete");
const QString kRetryDownload = QStringLiteral("Retry download");

const QString kRetrievingListLabel = QStringLiteral("Retrieving updates list...");
const QString kRetrievingList = QStringLiteral("Retrieving updates list");
const QString kContinueWithList = QStringLiteral("Do you want continute with this updateslist?");
const QString kAbortedByUser = QStringLiteral("Aborted by user");
const QString kDescriptorEmpty = QStringLiteral("Update descriptor is empty");
const QString kBannerLine = QStringLiteral("==============================");
const QString kPrepareDirectoryFail = QStringLiteral("Prepare directory FAIL");
const QString kInvalidListStructure = QStringLiteral("Invalid internal structure of UpdateDescriptorList");
const QString kUploadingModifiedList = QStringLiteral("Uploading modified updates list ");

const QString kCheckingDestinationLabel = QStringLiteral("Checking destination folder...");
const QString kCheckingDestination = QStringLiteral("Checking destination folder");
const QString kCheckingDestinationFail = QStringLiteral("Checking destination folder FAIL");
const QString kNewerUpdate = QStringLiteral("There is already a newer update ");
const QString kOlderUpdate = QStringLiteral("Adding an older update ");
const QString kBreaksOrder = QStringLiteral("would break the ascending order of updates.");
const QString kUnwantedFiles = QStringLiteral("%1 unwanted files found in \"/%2\"");
const QString kUnwantedFolders = QStringLiteral("%1 unwanted folders found in \"/%2\"");
const QString kUploadStarted = QStringLiteral("Upload started");
const QString kDeletingExisting = QStringLiteral("Deleting existing ");
const QString kDeleteFileFail = QStringLiteral("Delete file FAIL : ");
const QString kUploadAborted = QStringLiteral("Upload aborted by user");
const QString kCheckingRemote = QStringLiteral("Checking : /");
const QString kAlreadyUploaded = QStringLiteral("Already uploaded ");
const QString kHashAndSizeOk = QStringLiteral(", hash and size OK");
const QString kUploadingRemote = QStringLiteral("Uploading : /");
const QString kUploading = QStringLiteral("Uploading ");
const QString kUploadFail = QStringLiteral("Upload FAIL");
const QString kAlreadyListed = QStringLiteral("This update is already listed in ");
const QString kListedStaysUnchanged =
    QStringLiteral("A listed update is not uploaded again: nothing was changed on the server");
const QString kAllUploaded = QStringLiteral("All files are uploaded");

const QString kUpdate = QStringLiteral("Update ");
const QString kNotListed = QStringLiteral(" is not listed in updates list");
const QString kUpdateFolder = QStringLiteral("Update folder ");
const QString kNotExists = QStringLiteral(" not exists");
const QString kCheckDirFail = QStringLiteral("Check if directory exists FAIL : ");
const QString kDeletingFolderLabel = QStringLiteral("Deleting update folder...");
const QString kDeletingFolder = QStringLiteral("Deleting update folder ");
const QString kUpdateRemoved = QStringLiteral("Update is removed");
const QString kInvalidFolder = QStringLiteral("Invalid update folder ");

const QString kDescriptorInvalid = QStringLiteral(" descriptor is not initialized / invalid");
const QString kDownloadStarted = QStringLiteral("Download started");
const QString kDownloadAborted = QStringLiteral("Download aborted by user");
const QString kDownloadFail = QStringLiteral("Download FAIL");
const QString kCheckingLocal = QStringLiteral("Checking : ");
const QString kAlreadyDownloaded = QStringLiteral("Already downloaded ");
const QString kDownloadingLocal = QStringLiteral("Downloading : ");
const QString kDownloading = QStringLiteral("Downloading ");
const QString kAllDownloaded = QStringLiteral("All files are downloaded");
const QString kReplaceQuestion = QStringLiteral("The download would replace %1 file(s) in \"%2\" that differ "
                                                "from the update:");
const QString kReplaceMore = QStringLiteral("... and %1 more");
const QString kReplaceThem = QStringLiteral("Replace them?");
// The most names the question lists; it says how many more there are.
constexpr int kReplaceListed = 20;
const QString kOutsideFolder = QStringLiteral("\"%1\" is not inside \"%2\"");

const QString kReasonSeparator = QStringLiteral(" : ");
const QString kArrow = QStringLiteral(" -> ");
const QString kLineEnd = QStringLiteral("\r\n");

// A remote folder deeper than this below the update folder is not listed: no payload lies that deep, so
// such a folder is unwanted content whatever it holds, and a server that shows a folder inside itself
// cannot keep the check going for ever.
constexpr int kMaxListedDepth = 64;

TRichEditFontAttr LogFont(TColor AColor)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("Segoe UI");
    attr.Size = 9;
    attr.Style = 0;
    attr.Color = ColorToRgb(AColor);
    attr.Pitch = TRichEditFontAttr::fpDefault;
    attr.CharSet = 0;
    return attr;
}

// The descriptor's relative Windows path as a path below the update folder on the server.
QString RemoteRelative(const QString &ARelName)
{
    return TFTPClient::GetPathAdjustedToFTP(ARelName);
}

// APath below ARoot as a "/" separated relative path; false when it is not below it.
bool RelativeBelow(const QString &ARoot, const QString &APath, QString &ARelative)
{
    const QString prefix = ARoot.endsWith(QLatin1Char('/')) ? ARoot : ARoot + QLatin1Char('/');
    if (!APath.startsWith(prefix) || APath.size() == prefix.size())
        return false;
    ARelative = APath.mid(prefix.size());
    return true;
}

QString Folded(const QString &S)
{
    return S.toCaseFolded();
}

// The list text without the blanks and line ends it ends with.
QByteArray TrimRightBytes(const QByteArray &AText)
{
    qsizetype end = AText.size();
    while (end > 0 && static_cast<unsigned char>(AText.at(end - 1)) <= 32)
        --end;
    return AText.left(end);
}

QString TransferBufferPrefix()
{
    QString name = QStringLiteral("ZADovuDaruzavArorare");
    if (QCoreApplication::instance())
        name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QDir::tempPath() + QLatin1Char('/') + name;
}

std::unique_ptr<TLimitedSizeMemStream> MakeTransferBuffer()
{
    return std::make_unique<TLimitedSizeMemStream>(TFTPUploadJob::TransferBufferMemSize,
                                                   TransferBufferPrefix(), 8, QStringLiteral(".tmp"));
}

bool EmptyBuffer(TLimitedSizeMemStream &ABuffer)
{
    return ABuffer.SetSize(0) && ABuffer.seek(0);
}

} // namespace

const TRichEditFontAttr TFTPUploadJob::StepAttr = LogFont(clBlack);
const TRichEditFontAttr TFTPUploadJob::SuccessAttr = LogFont(clGreen);
const TRichEditFontAttr TFTPUploadJob::ErrorAttr = LogFont(clRed);
const TRichEditFontAttr TFTPUploadJob::SkippedAttr = LogFont(clGray);

// One file of a job: a payload of the descriptor, or the descriptor itself as "script".
struct TFTPUploadJob::TPlanEntry
{
    QString RelName; // the descriptor's Windows path below the update folder
    qint64 Size = 0;
    const TSrcFileInfo *File = nullptr; // null for "script"
    bool Present = false;               // upload: the server holds a file of this name
};

// Feeds the client's transfer progress to the gauge while the job runs and passes the job's abort on to
// the running transfer; the client's own handler comes back afterwards.
class TFTPUploadJob::TProgressHook
{
public:
    TProgressHook(TFTPUploadJob *AJob, TFTPClient *AClient)
        : FClient(AClient), FPrevious(AClient->OnProgress64)
    {
        AClient->OnProgress64 = [AJob](TFTPClient *, qint64 ACount, bool &AAbort) {
            AJob->OnProgress(ACount, AAbort);
        };
    }
    ~TProgressHook() { FClient->OnProgress64 = FPrevious; }
    TProgressHook(const TProgressHook &) = delete;
    TProgressHook &operator=(const TProgressHook &) = delete;

private:
    TFTPClient *FClient;
    TFTPProgressEvent FPrevious;
};

TFTPJobRequest TFTPJobRequest::Upload(TFTPClient *AFTPClient, const TUpdateDescriptor *ADescriptor,
                                      const QString &APreparedUpdateFolder, const QString &AFTPUpdatesFolder)
{
    TFTPJobRequest request;
    request.Kind = fjkUpload;
    request.FTPClient = AFTPClient;
    request.Descriptor = ADescriptor;
    request.PreparedUpdateFolder = APreparedUpdateFolder;
    request.FTPUpdatesFolder = AFTPUpdatesFolder;
    return request;
}

TFTPJobRequest TFTPJobRequest::Delete(TFTPClient *AFTPClient, const QString &ADeleteUpdateFolder,
                                      const QString &AFTPUpdatesFolder)
{
    TFTPJobRequest request;
    request.Kind = fjkDelete;
    request.FTPClient = AFTPClient;
    request.UpdateFolder = ADeleteUpdateFolder;
    request.FTPUpdatesFolder = AFTPUpdatesFolder;
    return request;
}

TFTPJobRequest TFTPJobRequest::Download(TFTPClient *AFTPClient, const QString &ADownloadUpdateFolder,
                                        const QString &AFTPUpdatesFolder, const QString &ADownloadToFolder)
{
    TFTPJobRequest request;
    request.Kind = fjkDownload;
    request.FTPClient = AFTPClient;
    request.UpdateFolder = ADownloadUpdateFolder;
    request.FTPUpdatesFolder = AFTPUpdatesFolder;
    request.DownloadToFolder = ADownloadToFolder;
    return request;
}

TFTPUploadJob::TFTPUploadJob(TFTPUploadJobView *AView) : FView(AView)
{
    FDeferredGaugeRefresh.setSingleShot(true);
    QObject::connect(&FDeferredGaugeRefresh, &QTimer::timeout, [this] { RefreshFTPGauge(); });
}

TFTPUploadJob::~TFTPUploadJob() = default;

void TFTPUploadJob::Init(const TFTPJobRequest &ARequest)
{
    FRequest = ARequest;
}

QString TFTPUploadJob::Caption() const
{
    switch (FRequest.Kind) {
    case fjkDelete:
        return kCaptionDelete;
    case fjkDownload:
        return kCaptionDownload;
    case fjkUpload:
        break;
    }
    return kCaptionUpload;
}

QString TFTPUploadJob::RetryCaption() const
{
    switch (FRequest.Kind) {
    case fjkDelete:
        return kRetryDelete;
    case fjkDownload:
        return kRetryDownload;
    case fjkUpload:
        break;
    }
    return kRetryUpload;
}

QString TFTPUploadJob::FormatByteSize(qint64 ASize)
{
    static const char *const units[] = {"B", "kB", "MB", "GB", "TB"};
    qint64 divisor = 1;
    int steps = 0;
    while (steps < 4 && double(ASize) / double(divisor) >= 1024.0) {
        divisor *= 1024;
        ++steps;
    }
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(double(ASize) / double(divisor), 'f', 2);
    if (text.endsWith(QLatin1String("00")))
        text.chop(3);
    return text + QLatin1Char(' ') + QLatin1String(units[steps]);
}

bool TFTPUploadJob::UpdateFolderName(const QString &ATimestamp, QString &AFolder)
{
    QDateTime stamp;
    if (!TryParseTimestamp(ATimestamp, stamp))
        return false;
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    AFolder = QString::asprintf("%04d%02d%02d%02d%02d%02d%03d", date.year(), date.month(), date.day(),
                                time.hour(), time.minute(), time.second(), time.msec());
    return true;
}

int TFTPUploadJob::GaugePercent(qint64 ADone, qint64 ATotal)
{
    if (ATotal <= 0 || ADone <= 0)
        return 0;
    if (ADone >= ATotal)
        return 100;
    return static_cast<int>(static_cast<__int128>(ADone) * 100 / ATotal);
}

QString TFTPUploadJob::CheckUpdateFolderName(const QString &AFolder)
{
    if (AFolder.trimmed().isEmpty())
        return QStringLiteral("the name is empty");
    const winpath::TPathProblem problem = winpath::CheckFileName(AFolder);
    if (problem != winpath::TPathProblem::None)
        return QStringLiteral("the name can't ") + winpath::PathProblemText(problem);
    if (AFolder.contains(QLatin1Char('/')) || AFolder.contains(QLatin1Char('\\')))
        return QStringLiteral("the name can't contain a path");
    return QString();
}

void TFTPUploadJob::SetLabelFile(const QString &AText)
{
    FLabelAfterError = true;
    if (FView)
        FView->SetLabelFile(AText);
}

void TFTPUploadJob::WriteLogText(const QString &AText, const TRichEditFontAttr &AAttr)
{
    if (FView)
        FView->WriteLogText(AText, AAttr);
}

void TFTPUploadJob::WriteLogLine(const QString &AText, const TRichEditFontAttr &AAttr)
{
    WriteLogText(AText + kLineEnd, AAttr);
}

void TFTPUploadJob::WriteLogTimed(const QString &AText, const TRichEditFontAttr &AAttr)
{
    WriteLogText(FormatTimestamp(Now()) + kReasonSeparator + AText, AAttr);
}

void TFTPUploadJob::WriteLogTimedLine(const QString &AText, const TRichEditFontAttr &AAttr)
{
    WriteLogTimed(AText + kLineEnd, AAttr);
}

void TFTPUploadJob::ErrorNote(const QString &AText)
{
    WriteLogLine(QString(), ErrorAttr);
    WriteLogLine(AText, ErrorAttr);
    FLastError = AText;
    FLabelAfterError = false;
}

void TFTPUploadJob::ErrorLog(const QString &AText)
{
    WriteLogTimedLine(AText, ErrorAttr);
    FLastError = AText;
    FLabelAfterError = false;
}

void TFTPUploadJob::Banner(const QString &AText, const TRichEditFontAttr &AAttr)
{
    WriteLogTimedLine(kBannerLine, AAttr);
    WriteLogTimedLine(AText, AAttr);
    WriteLogTimedLine(kBannerLine, AAttr);
}

bool TFTPUploadJob::StepFailed(const QString &AStep)
{
    ErrorLog(AStep);
    SetLabelFile(AStep);
    return false;
}

bool TFTPUploadJob::StepFailed(const QString &AStep, const QString &AReason)
{
    ErrorLog(AStep + kReasonSeparator + AReason);
    SetLabelFile(AStep);
    return false;
}

bool TFTPUploadJob::PrepareDirectoryFailed(const QString &APath, const QString &AReason)
{
    ErrorLog(QStringLiteral("Prepare directory ") + DoubleQuoted(APath) + QStringLiteral(" FAIL") + AReason);
    SetLabelFile(kPrepareDirectoryFail);
    return false;
}

bool TFTPUploadJob::DescriptorReady(const TUpdateDescriptor &ADescriptor)
{
    if (!ADescriptor.ErrorRefresh.isEmpty()) {
        ErrorNote(ADescriptor.ErrorRefresh);
        return false;
    }
    if (!ADescriptor.ErrorProcess.isEmpty()) {
        ErrorNote(ADescriptor.ErrorProcess);
        return false;
    }
    if (ADescriptor.Script.isEmpty()) {
        ErrorNote(kDescriptorEmpty);
        return false;
    }
    return true;
}

bool TFTPUploadJob::ListedFolderNameValid(const QString &AFolder)
{
    if (const QString problem = CheckUpdateFolderName(AFolder); !problem.isEmpty()) {
        ErrorNote(kInvalidFolder + DoubleQuoted(AFolder) + kReasonSeparator + problem);
        return false;
    }
    return true;
}

QString TFTPUploadJob::UpdatesFolderPath(const QString &AName) const
{
    return TFTPClient::IncludeTrailingPathDelimiter(FRequest.FTPUpdatesFolder) + AName;
}

void TFTPUploadJob::FileDone(qint64 ASize)
{
    FTPDoneSize += ASize;
    FTPProgressActive = false;
    FTPProgressSize = 0;
    RefreshFTPGauge();
}

void TFTPUploadJob::FileStarted(qint64 ASize)
{
    FTPProgressActive = true;
    FTPProgressSize = 0;
    FProgressLimit = ASize;
}

void TFTPUploadJob::RefreshFTPGauge()
{
    if (FTPProgressSize != 0 && FLastGaugeRefresh.isValid()) {
        const qint64 elapsed = FLastGaugeRefresh.elapsed();
        if (elapsed <= GaugeRefreshMs) {
            if (!FDeferredGaugeRefresh.isActive())
                FDeferredGaugeRefresh.start(int(GaugeRefreshMs - elapsed + 1));
            return;
        }
    }
    FDeferredGaugeRefresh.stop();
    const qint64 done = FTPDoneSize + FTPProgressSize;
    if (FView)
        FView->SetGauge(GaugePercent(done, FTPTotalSize),
                        FormatByteSize(done) + QStringLiteral(" / ") + FormatByteSize(FTPTotalSize));
    FLastGaugeRefresh.start();
}

void TFTPUploadJob::OnProgress(qint64 ACount, bool &AAbort)
{
    if (FTPProgressActive) {
        // A transfer counts for no more than its file's size, whatever the server sends before it is
        // stopped, so that the gauge never passes its total.
        FTPProgressSize = std::clamp<qint64>(ACount, 0, std::max<qint64>(FProgressLimit, 0));
        RefreshFTPGauge();
    }
    AAbort = FRequest.FTPClient && FRequest.FTPClient->Aborted;
}

void TFTPUploadJob::Abort()
{
    if (!FRunning || !FRequest.FTPClient)
        return;
    FRequest.FTPClient->Aborted = true;
    // Whatever the client waits for now (a transfer, a listing, a reply) ends at once.
    FRequest.FTPClient->Abort();
}

bool TFTPUploadJob::OffThread(const std::function<bool()> &AWork)
{
    bool result = false;
    std::exception_ptr error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = AWork();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
    if (error)
        std::rethrow_exception(error);
    return result;
}

bool TFTPUploadJob::Run()
{
    if (FRunning)
        return false;
    FRunning = true;
    struct TRunningGuard
    {
        bool &Flag;
        ~TRunningGuard() { Flag = false; }
    } guard{FRunning};

    FTPTotalSize = 0;
    FTPDoneSize = 0;
    FTPProgressSize = 0;
    FLastGaugeRefresh.invalidate();
    FTPProgressActive = false;
    RefreshFTPGauge();
    OperationSucc = false;

    TFTPClient *client = FRequest.FTPClient;
    if (!client || FRequest.FTPUpdatesFolder.isEmpty())
        return false;
    switch (FRequest.Kind) {
    case fjkUpload:
        if (!FRequest.Descriptor || FRequest.PreparedUpdateFolder.isEmpty())
            return false;
        break;
    case fjkDelete:
        if (FRequest.UpdateFolder.isEmpty())
            return false;
        break;
    case fjkDownload:
        if (FRequest.UpdateFolder.isEmpty() || FRequest.DownloadToFolder.isEmpty())
            return false;
        break;
    }

    client->Aborted = false;
    FLastError.clear();
    FLabelAfterError = true;
    TProgressHook hook(this, client);
    try {
        switch (FRequest.Kind) {
        case fjkUpload:
            OperationSucc = DoUploadFiles();
            break;
        case fjkDelete:
            OperationSucc = DoDeleteUpdate();
            break;
        case fjkDownload:
            OperationSucc = DoDownloadUpdate();
            break;
        }
    } catch (const std::exception &e) {
        ErrorNote(QString::fromLocal8Bit(e.what()));
        OperationSucc = false;
    }
    FTPProgressActive = false;
    FDeferredGaugeRefresh.stop();
    // The label shows the step that ended the job, not one that was still going on.
    if (!OperationSucc && !FLabelAfterError && !FLastError.isEmpty())
        SetLabelFile(FLastError);
    return OperationSucc;
}

bool TFTPUploadJob::ReadUpdatesList(TUpdateDescriptorList &AList, bool AAsk, bool &AAccepted)
{
    AAccepted = false;
    SetLabelFile(kRetrievingListLabel);
    WriteLogTimedLine(kRetrievingList, StepAttr);
    QString error;
    bool fatal = true;
    if (AList.Download(FRequest.FTPClient, FRequest.FTPUpdatesFolder, error, fatal))
        return true;
    ErrorNote(error);
    if (fatal)
        return false;
    if (!AAsk)
        return true;
    if (!FView || !FView->AskContinueWithUpdateslist(error + QStringLiteral("\n\n") + kContinueWithList)) {
        ErrorNote(kAbortedByUser);
        return false;
    }
    AAccepted = true;
    return true;
}

bool TFTPUploadJob::BuildPlan(const TUpdateDescriptor &ADescriptor, std::vector<TPlanEntry> &APlan,
                              const QString &AFailStep)
{
    APlan.clear();
    const QString scriptName = QString::fromLatin1(TUpdateDescriptorList::ScriptFileName);
    for (const auto &file : ADescriptor.FilesList.List) {
        if (!file)
            continue;
        QString reason;
        // Every payload stays inside the update folder, locally and on the server, and none may take the
        // place of the descriptor.
        if (!scriptformat::CheckPayloadPath(file->FileName, reason) ||
            winpath::SameText(file->FileName, scriptName))
            return StepFailed(AFailStep, file->FileName);
        TPlanEntry entry;
        entry.RelName = file->FileName;
        entry.Size = file->Size;
        entry.File = file.get();
        APlan.push_back(entry);
    }
    TPlanEntry script;
    script.RelName = scriptName;
    script.Size = ADescriptor.Script.size();
    APlan.push_back(script);
    for (const TPlanEntry &entry : APlan)
        FTPTotalSize += entry.Size;
    RefreshFTPGauge();
    return true;
}

namespace {

// The remote content of an update folder: every folder and file below it, with the marks of what the
// upload explains.
struct TRemoteTree
{
    struct TEntry
    {
        QString Path;
        bool Used = false;
    };
    std::vector<TEntry> Folders;
    std::vector<TEntry> Files;
    // Folded paths to the first entry of that name.
    QMap<QString, size_t> FolderIndex;
    QMap<QString, size_t> FileIndex;

    void AddFolder(const QString &APath)
    {
        // Only the first of two names that differ in letter case can be explained by the update; the other
        // stays unwanted.
        const QString key = Folded(APath);
        if (!FolderIndex.contains(key))
            FolderIndex.insert(key, Folders.size());
        Folders.push_back({APath, false});
    }
    void AddFile(const QString &APath)
    {
        const QString key = Folded(APath);
        if (!FileIndex.contains(key))
            FileIndex.insert(key, Files.size());
        Files.push_back({APath, false});
    }
};

// Lists APath and everything below it into ATree. The update's own folder adds nothing when the server
// says it is not there; when it is there and cannot be listed (a refusal for lack of rights, say), what it
// holds is unknown and the check fails, as it does for any other failure (a lost connection, an abort). A
// subfolder the server refuses to list is unwanted whatever it holds, since nobody can tell.
bool ReadRemoteTree(TFTPClient *AClient, const QString &APath, int ADepth, TRemoteTree &ATree,
                    QString &AError)
{
    TFTPFolderInfo folder(APath, QDateTime(), nullptr);
    QString error;
    if (!AClient->ReadDir(APath, &folder, error)) {
        if (!AClient->LastRefusedPermanently()) {
            AError = error;
            return false;
        }
        if (ADepth > 0) {
            ATree.Folders.push_back({APath, false}); // not indexed: no payload can explain it
            return true;
        }
        // A refusal is no "absent": only the server's own word that the folder is missing is.
        QString existsError;
        switch (AClient->DirectoryExists(APath, existsError)) {
        case ftprFalse:
            return true;
        case ftprTrue:
            AError = error;
            return false;
        case ftprError:
            AError = existsError;
            return false;
        }
        return false;
    }
    ATree.AddFolder(APath);
    for (const auto &file : folder.Files)
        ATree.AddFile(APath + QLatin1Char('/') + file->Name);
    for (const auto &child : folder.Folders) {
        const QString path = APath + QLatin1Char('/') + child->Name;
        if (ADepth >= kMaxListedDepth)
            ATree.AddFolder(path);
        else if (!ReadRemoteTree(AClient, path, ADepth + 1, ATree, AError))
            return false;
    }
    return true;
}

} // namespace

bool TFTPUploadJob::DoUploadFiles()
{
    TFTPClient *client = FRequest.FTPClient;
    const TUpdateDescriptor *descriptor = FRequest.Descriptor;
    QString folder;
    if (!UpdateFolderName(descriptor->Timestamp, folder))
        return false;
    const QString target = UpdatesFolderPath(folder);

    if (!DescriptorReady(*descriptor))
        return false;

    TUpdateDescriptorList list;
    bool acceptedDamaged = false;
    if (!ReadUpdatesList(list, true, acceptedDamaged))
        return false;

    const QString listPath =
        UpdatesFolderPath(QString::fromLatin1(TUpdateDescriptorList::UpdateslistFileName));
    // A listed update is published: client products may fetch its descriptor and files at any moment, so
    // nothing of it is replaced, and its "script" above all is never deleted. Whatever the page could read
    // of it, the job looks at the list itself, before any change.
    int listedIndex = -1;
    if (list.GetItemByFolder(folder, listedIndex)) {
        ErrorNote(kAlreadyListed + DoubleQuoted(listPath));
        WriteLogLine(kListedStaysUnchanged, ErrorAttr);
        return false;
    }
    // Updates are listed in ascending order.
    if (list.Count() > 0) {
        const QString last = list.GetItem(list.Count() - 1)->Folder;
        if (QString::compare(last, folder, Qt::CaseInsensitive) >= 0) {
            ErrorNote(kNewerUpdate + DoubleQuoted(last) + QLatin1Char('.'));
            WriteLogLine(kOlderUpdate + DoubleQuoted(folder), ErrorAttr);
            WriteLogLine(kBreaksOrder, ErrorAttr);
            return false;
        }
    }

    SetLabelFile(kCheckingDestinationLabel);
    WriteLogTimedLine(kCheckingDestination, StepAttr);
    std::vector<TPlanEntry> plan;
    if (!BuildPlan(*descriptor, plan, kUploadFail))
        return false;
    if (!CheckLocalPayloads(*descriptor))
        return false;

    TRemoteTree tree;
    QString error;
    if (!ReadRemoteTree(client, target, 0, tree, error)) {
        return StepFailed(kCheckingDestinationFail, error);
    }
    const QString targetKey = Folded(target);
    for (TPlanEntry &entry : plan) {
        const QString remote = target + QLatin1Char('/') + RemoteRelative(entry.RelName);
        const auto file = tree.FileIndex.constFind(Folded(remote));
        if (file != tree.FileIndex.constEnd()) {
            tree.Files[file.value()].Used = true;
            entry.Present = true;
        }
        QString ancestor = remote;
        while (!ancestor.isEmpty() && Folded(ancestor) != targetKey) {
            const qsizetype slash = ancestor.lastIndexOf(QLatin1Char('/'));
            ancestor = slash > 0 ? ancestor.left(slash) : QString();
            const auto found = tree.FolderIndex.constFind(Folded(ancestor));
            if (found != tree.FolderIndex.constEnd())
                tree.Folders[found.value()].Used = true;
        }
    }
    const auto unused = [](const std::vector<TRemoteTree::TEntry> &AEntries) {
        return std::count_if(AEntries.begin(), AEntries.end(), [](const auto &e) { return !e.Used; });
    };
    if (const auto files = unused(tree.Files); files > 0) {
        ErrorNote(kUnwantedFiles.arg(files).arg(target));
        return false;
    }
    if (const auto folders = unused(tree.Folders); folders > 0) {
        ErrorNote(kUnwantedFolders.arg(folders).arg(target));
        return false;
    }

    Banner(kUploadStarted, StepAttr);
    if (!client->ForceDir(target, error))
        return PrepareDirectoryFailed(QLatin1Char('/') + target, kReasonSeparator + error);

    const std::unique_ptr<TLimitedSizeMemStream> buffer = MakeTransferBuffer();
    const QString scriptRemote = target + QLatin1Char('/') + plan.back().RelName;
    // An old descriptor would name payloads that are about to change: it goes first.
    if (plan.back().Present) {
        WriteLogTimedLine(kDeletingExisting + DoubleQuoted(QLatin1Char('/') + scriptRemote), StepAttr);
        if (!client->DeleteFile(scriptRemote, error))
            ErrorLog(kDeleteFileFail + error);
    }

    const TFileAdapter local(FRequest.PreparedUpdateFolder);
    QString previousFolder;
    for (const TPlanEntry &entry : plan) {
        if (client->Aborted)
            return StepFailed(kUploadAborted);
        const QString relative = RemoteRelative(entry.RelName);
        const QString relativeFolder = TFTPClient::ExtractFilePath(relative);
        const QString remote = target + QLatin1Char('/') + relative;
        if (relativeFolder != previousFolder && !relativeFolder.isEmpty()) {
            const QString dir = target + QLatin1Char('/') + relativeFolder;
            if (!client->ForceDir(dir, error))
                return PrepareDirectoryFailed(QLatin1Char('/') + dir, kReasonSeparator + error);
        }
        previousFolder = relativeFolder;
        FileStarted(entry.Size);

        QString localPath;
        if (entry.File) {
            localPath =
                NativeJoin(FRequest.PreparedUpdateFolder, winpath::SplitComponents(entry.RelName).join('/'));
            QString found;
            QString lookupError;
            if (local.ResolveFile(entry.RelName, found, lookupError) == TLookupResult::Found)
                localPath = found;
        }

        if (entry.File && entry.Present) {
            SetLabelFile(kCheckingRemote + remote);
            QString checkError;
            // A copy larger than the descriptor says is not intact: its transfer stops at the first byte
            // too many, and the file is sent again.
            bool intact =
                EmptyBuffer(*buffer) && client->GetFileContent(remote, buffer.get(), checkError, entry.Size);
            if (intact) {
                const TSrcFileInfo *file = entry.File;
                TLimitedSizeMemStream *stream = buffer.get();
                intact = stream->seek(0) && OffThread([file, stream, &checkError] {
                             return file->VerifyFileStream(stream, checkError);
                         });
            }
            if (intact) {
                WriteLogTimedLine(kAlreadyUploaded + DoubleQuoted(localPath) + kHashAndSizeOk, SkippedAttr);
                FileDone(entry.Size);
                continue;
            }
            if (client->Aborted)
                return StepFailed(kUploadAborted);
            FTPProgressSize = 0;
        }

        SetLabelFile(kUploadingRemote + remote);
        bool uploaded = false;
        if (!entry.File) {
            WriteLogTimedLine(kUploading + DoubleQuoted(entry.RelName) + kArrow +
                                  DoubleQuoted(QLatin1Char('/') + remote),
                              StepAttr);
            uploaded = EmptyBuffer(*buffer) &&
                       buffer->write(descriptor->Script) == descriptor->Script.size() && buffer->seek(0);
            if (!uploaded)
                error = buffer->errorString();
            else
                uploaded = client->UploadStream(buffer.get(), entry.RelName, remote, error);
        } else {
            WriteLogTimedLine(kUploading + DoubleQuoted(localPath) + kArrow +
                                  DoubleQuoted(QLatin1Char('/') + remote),
                              StepAttr);
            // The bytes sent are the ones read through the opening the check used, and they are checked
            // again as they go, so that a file changed or swapped for a link after the check never reaches
            // the server.
            QString found;
            QFile source;
            uploaded = entry.File->OpenFile(FRequest.PreparedUpdateFolder, source, found, error, &local);
            if (uploaded) {
                TVerifyingReader reader(&source, entry.File->Size, entry.File->Hash);
                uploaded = client->UploadStream(&reader, found, remote, error);
            }
        }
        if (!uploaded) {
            return StepFailed(kUploadFail, error);
        }
        FileDone(entry.Size);
    }

    // The list is the one step that makes the update visible to client products, so an abort that came
    // after the last file still keeps it out.
    if (client->Aborted)
        return StepFailed(kUploadAborted);
    WriteLogTimedLine(kUploadingModifiedList + DoubleQuoted(listPath), StepAttr);
    // A new update goes after all earlier ones, never active: activation is a step of its own.
    const QByteArray text = TrimRightBytes(list.Updates) + "\r\n" +
                            TUpdateDescriptorListItem::FormatForWrite(folder, descriptor->UpdateName, false) +
                            "\r\n";
    if (!TUpdateDescriptorList::UploadUpdateslist(client, FRequest.FTPUpdatesFolder, text, error)) {
        return StepFailed(kUploadFail, error);
    }

    SetLabelFile(kAllUploaded);
    Banner(kAllUploaded, SuccessAttr);
    return true;
}

bool TFTPUploadJob::CheckLocalPayloads(const TUpdateDescriptor &ADescriptor)
{
    // The check of the summary page, again: the prepared folder may have changed since.
    const TSrcFilesList *files = &ADescriptor.FilesList;
    const QString folder = FRequest.PreparedUpdateFolder;
    QString error;
    if (OffThread([files, folder, &error] {
            return TFolderForUploadPageLogic::VerifyPreparedFiles(*files, folder, error, 0);
        }))
        return true;
    return StepFailed(kUploadFail, error);
}

bool TFTPUploadJob::DoDeleteUpdate()
{
    TFTPClient *client = FRequest.FTPClient;
    const QString folder = FRequest.UpdateFolder;
    // The name comes from the server's list: it must name one folder inside the updates folder, never the
    // updates folder itself or anything beside it.
    if (!ListedFolderNameValid(folder))
        return false;
    const QString remote = UpdatesFolderPath(folder);

    TUpdateDescriptorList list;
    bool acceptedDamaged = false;
    if (!ReadUpdatesList(list, true, acceptedDamaged))
        return false;

    int index = -1;
    QString error;
    if (const TUpdateDescriptorListItem *item = list.GetItemByFolder(folder, index)) {
        QByteArray text = list.Updates;
        if (item->LineOffset < 0 || item->LineLength < 0 ||
            text.size() < item->LineOffset + item->LineLength) {
            ErrorLog(kInvalidListStructure);
            return false;
        }
        text.remove(item->LineOffset, item->LineLength);
        const QString listPath =
            UpdatesFolderPath(QString::fromLatin1(TUpdateDescriptorList::UpdateslistFileName));
        WriteLogTimedLine(kUploadingModifiedList + DoubleQuoted(listPath), StepAttr);
        FTPTotalSize = TUpdateDescriptorList::FormatUpdateslistForWrite(text).size();
        FileStarted(FTPTotalSize);
        RefreshFTPGauge();
        // The update leaves the list before its files go, so that no client product is sent to a folder
        // that is being emptied.
        if (!TUpdateDescriptorList::UploadUpdateslist(client, FRequest.FTPUpdatesFolder, text, error)) {
            FTPProgressActive = false;
            return StepFailed(kUploadFail, error);
        }
        FTPProgressActive = false;
        FTPProgressSize = 0;
        FTPDoneSize = FTPTotalSize;
        RefreshFTPGauge();
    } else {
        WriteLogTimedLine(kUpdate + DoubleQuoted(folder) + kNotListed, StepAttr);
    }

    switch (client->DirectoryExists(remote, error)) {
    case ftprFalse:
        WriteLogTimedLine(kUpdateFolder + DoubleQuoted(QLatin1Char('/') + remote) + kNotExists, StepAttr);
        break;
    case ftprError:
        ErrorLog(kCheckDirFail + error);
        return false;
    case ftprTrue:
        SetLabelFile(kDeletingFolderLabel);
        WriteLogTimedLine(kDeletingFolder + DoubleQuoted(QLatin1Char('/') + remote), StepAttr);
        if (!client->ClearDir(remote, error) || !client->RemoveDir(remote, error)) {
            ErrorLog(error);
            return false;
        }
        break;
    }
    SetLabelFile(kUpdateRemoved);
    Banner(kUpdateRemoved, SuccessAttr);
    return true;
}

bool TFTPUploadJob::DoDownloadUpdate()
{
    TFTPClient *client = FRequest.FTPClient;
    const QString folder = FRequest.UpdateFolder;
    if (!ListedFolderNameValid(folder))
        return false;
    const QString remoteFolder = UpdatesFolderPath(folder);

    TUpdateDescriptorList list;
    bool ignored = false;
    if (!ReadUpdatesList(list, false, ignored))
        return false;
    int index = -1;
    if (!list.GetItemByFolder(folder, index)) {
        ErrorNote(kUpdate + DoubleQuoted(folder) + kNotListed);
        return false;
    }
    QString error;
    // Only the files are wanted here: the signatures are not checked.
    if (!list.InitDescriptor(client, FRequest.FTPUpdatesFolder, nullptr, nullptr, index, error)) {
        ErrorNote(error);
        return false;
    }
    const TUpdateDescriptor *descriptor = list.GetDescriptor(index);
    if (!descriptor) {
        ErrorNote(kUpdate + DoubleQuoted(folder) + kDescriptorInvalid);
        return false;
    }
    if (!DescriptorReady(*descriptor))
        return false;

    std::vector<TPlanEntry> plan;
    // A descriptor from the server names files of this machine: none may land outside the chosen folder.
    if (!BuildPlan(*descriptor, plan, kDownloadFail))
        return false;
    Banner(kDownloadStarted, StepAttr);

    const QString target = QDir::cleanPath(FRequest.DownloadToFolder);
    if (!QDir().mkpath(target) || !QFileInfo(target).isDir())
        return PrepareDirectoryFailed(target);
    TDownloadFolder local(target);
    if (!local.Open(error))
        return PrepareDirectoryFailed(target, kReasonSeparator + error);
    const TFileAdapter adapter(target);

    // Where every file goes and what is there now, before anything is written: the operator is asked once
    // about every file that would be replaced.
    struct TLocalPlace
    {
        QString Path;     // native
        QString Relative; // native, below the target
        bool Intact = false;
    };
    std::vector<TLocalPlace> places;
    QStringList replaced;
    for (const TPlanEntry &entry : plan) {
        if (client->Aborted)
            return StepFailed(kDownloadAborted);
        TLocalPlace place;
        if (!adapter.MapForCreate(entry.RelName, place.Path, error))
            return StepFailed(kDownloadFail, error);
        if (!RelativeBelow(target, place.Path, place.Relative))
            return StepFailed(kDownloadFail, kOutsideFolder.arg(place.Path, target));
        TDownloadFolder::TPlace now = TDownloadFolder::dpMissing;
        if (!local.Inspect(place.Relative, now, error))
            return StepFailed(kDownloadFail, place.Path + kReasonSeparator + error);
        if (now == TDownloadFolder::dpFile) {
            SetLabelFile(kCheckingLocal + place.Path);
            const TSrcFileInfo *file = entry.File;
            const QByteArray script = descriptor->Script;
            place.Intact = OffThread([file, &target, &place, &script] {
                QFile stream;
                QString ignoredError;
                try {
                    if (!OpenPayloadFileAt(target, place.Relative, stream, ignoredError))
                        return false;
                    if (file)
                        return file->VerifyFileStream(&stream, ignoredError);
                    return stream.size() == script.size() && stream.readAll() == script;
                } catch (...) {
                    return false;
                }
            });
        }
        if (now != TDownloadFolder::dpMissing && !place.Intact)
            replaced << place.Path;
        places.push_back(place);
    }
    if (!replaced.isEmpty()) {
        QString question = kReplaceQuestion.arg(replaced.size()).arg(target) + kLineEnd;
        for (qsizetype i = 0; i < replaced.size() && i < kReplaceListed; ++i)
            question += kLineEnd + DoubleQuoted(replaced.at(i));
        if (replaced.size() > kReplaceListed)
            question += kLineEnd + kReplaceMore.arg(replaced.size() - kReplaceListed);
        question += kLineEnd + kLineEnd + kReplaceThem;
        if (!FView || !FView->AskReplaceFiles(question)) {
            ErrorNote(kAbortedByUser);
            return false;
        }
    }

    for (size_t i = 0; i < plan.size(); ++i) {
        const TPlanEntry &entry = plan[i];
        const TLocalPlace &place = places[i];
        if (client->Aborted)
            return StepFailed(kDownloadAborted);
        FileStarted(entry.Size);
        const QString remote = remoteFolder + QLatin1Char('/') + RemoteRelative(entry.RelName);
        if (entry.File && place.Intact) {
            WriteLogTimedLine(kAlreadyDownloaded + DoubleQuoted(QLatin1Char('/') + remote) + kHashAndSizeOk,
                              SkippedAttr);
            FileDone(entry.Size);
            continue;
        }

        SetLabelFile(kDownloadingLocal + place.Path);
        WriteLogTimedLine(kDownloading + DoubleQuoted(QLatin1Char('/') + remote) + kArrow +
                              DoubleQuoted(place.Path),
                          StepAttr);
        // The file is written under a temporary name beside its place and takes the place only once it
        // matches the descriptor: a server that ends a transfer early, or serves another file, leaves no
        // file that claims to be complete.
        TDownloadFolder::TPendingFile output;
        error.clear();
        bool written = local.BeginWrite(place.Relative, output, error);
        if (written && !entry.File)
            written = output.File.write(descriptor->Script) == descriptor->Script.size();
        else if (written) {
            // The descriptor gives the size: a server that sends more is stopped at the first byte too
            // many, so that the folder never holds more of it than the update's own file.
            written = client->GetFileContent(remote, &output.File, error, entry.Size);
            if (!written && client->LastTransferTooLarge())
                error = place.Path + kReasonSeparator + QString::fromLatin1(FileSizeDoesNotMatchText);
        }
        if (!written && error.isEmpty())
            error = output.File.errorString();
        if (written && entry.File) {
            const TSrcFileInfo *file = entry.File;
            QFile *stream = &output.File;
            QString reason;
            written = OffThread([file, stream, &reason] {
                return stream->seek(0) && file->VerifyFileStream(stream, reason);
            });
            if (!written)
                error = place.Path + kReasonSeparator + reason;
        }
        if (written) {
            TDownloadFolder::TPendingFile *pending = &output;
            written = OffThread([pending, &error] { return pending->Commit(error); });
            if (!written)
                error = place.Path + kReasonSeparator + error;
        }
        if (!written) {
            output.Cancel();
            return error.isEmpty() ? StepFailed(kDownloadFail) : StepFailed(kDownloadFail, error);
        }
        FileDone(entry.Size);
    }

    SetLabelFile(kAllDownloaded);
    Banner(kAllDownloaded, SuccessAttr);
    return true;
}
