#pragma once

#include "Config.h"
#include "ftp/FtpEntries.h"
#include "ftp/FtpReplies.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

#include <curl/curl.h>

class TCurlRunner;
class TQXSslContext;
class TFTPClient;

// Progress of a transfer: the bytes moved so far. Setting AAbort stops the transfer.
using TFTPProgressEvent = std::function<void(TFTPClient *ASender, qint64 ACount, bool &AAbort)>;

// How listings and names are encoded on the wire: the single-byte code page, or UTF-8 once the server
// switched to it (OPTS UTF8 ON).
enum TFTPEncoding
{
    ftpencAnsi,
    ftpencUtf8
};

// How long the client waits. Commands that move no file end after their own time-out; transfers have none as
// a whole, but every command, transfers included, fails once the server has sent and taken nothing for
// ReplyMs.
struct TFTPTimeouts
{
    int CommandMs = 15000; // connect, TYPE, FEAT, OPTS, CWD, MKD, SIZE
    int ListMs = 120000;   // MLSD, LIST, MLST
    int ReplyMs = 60000;   // the longest silence of the server
    int QuitMs = 5000;
    int RetryDelayMs = 100; // before the one retry of ForceDir and ClearDir
};

// The most a folder listing may hold; past either limit the listing stops with an error.
struct TFTPListLimits
{
    qint64 MaxBytes = 64 * 1024 * 1024;
    qint64 MaxEntries = 500000;
};

// The FTP/FTPS client of the update server. Every command runs synchronously for the caller while the event
// loop keeps running; one control connection is kept open and reused between commands. Remote paths are
// relative to the server's root, use "/" and have no leading "/"; an empty path names the root.
class TFTPClient
{
public:
    static const char *const OtherCommandInProgressText; // "Other ftp command in progress"
    static const char *const InvalidNameText;            // "Invalid name"
    static const char *const ActiveTlsUnsupportedText;   // active data connections with TLS refused

    TFTPClient(const TFTPServerSettings &ASettings, TFTPProgressEvent AOnProgress64 = {});
    ~TFTPClient();
    TFTPClient(const TFTPClient &) = delete;
    TFTPClient &operator=(const TFTPClient &) = delete;

    bool Connect(QString &ErrorDesc);
    // QUIT, only when connected; the result is ignored.
    void Close();
    bool Connected() const { return FConnected; }

    bool ReadDir(const QString &APath, TFTPFolderInfo *AFolder, QString &ErrorDesc);
    bool ForceDir(const QString &ADirName, QString &ErrorDesc);
    bool UploadFile(const QString &ASrcFileName, const QString &ADstFileName, QString &ErrorDesc);
    bool UploadStream(QIODevice *ASrcStream, const QString &ASrcName, const QString &ADstFileName,
                      QString &ErrorDesc);
    // With AMaxSize of 0 or more (the size a descriptor gives the file), a server that announces or sends
    // more bytes than that is stopped at once: the download fails as soon as the first byte too many arrives,
    // so that a file that cannot be the expected one never fills the target, and LastTransferTooLarge() says
    // so.
    bool GetFileContent(const QString &AFileName, QIODevice *FS, QString &ErrorDesc, qint64 AMaxSize = -1);
    bool DeleteFile(const QString &AFileName, QString &ErrorDesc);
    bool RenameFile(const QString &AOldFileName, const QString &ANewFileName, QString &ErrorDesc);
    bool RemoveDir(const QString &ADirName, QString &ErrorDesc);
    bool ClearDir(const QString &ADirName, QString &ErrorDesc);
    TFTPBoolResult FileDirExists(const QString &AFileDirName, QString &ErrorDesc);
    TFTPBoolResult DirectoryExists(const QString &ADirName, QString &ErrorDesc);
    TFTPBoolResult IsDirectoryEmpty(const QString &ADirName, QString &ErrorDesc);

    // Stops the running command (the "Abort" button); callable from the event loop while a command waits.
    void Abort();
    // While one lives, Abort() cuts no command of the client: two commands that must not be parted (deleting
    // a file and renaming its replacement into place) finish together. The caller's own abort flag still
    // stops its work before the next step; time-outs still end a command.
    class TAbortShield
    {
    public:
        explicit TAbortShield(TFTPClient &AClient) : FClient(AClient), FBefore(AClient.FAbortShielded)
        {
            FClient.FAbortShielded = true;
        }
        ~TAbortShield() { FClient.FAbortShielded = FBefore; }
        TAbortShield(const TAbortShield &) = delete;
        TAbortShield &operator=(const TAbortShield &) = delete;

    private:
        TFTPClient &FClient;
        bool FBefore;
    };

    // Path routines ("/" as separator).
    static void AdjustPathToFTP(QString &APath);
    static QString GetPathAdjustedToFTP(const QString &APath);
    static QString IncludeTrailingPathDelimiter(const QString &APath);
    static QString ExcludeTrailingPathDelimiter(const QString &APath);
    static QString ExtractFilePath(const QString &AFileName);
    static QString ExtractFileName(const QString &AFileName);

    // Whether the last failed command was refused by the server for good (a 5xx reply), as opposed to a
    // transient refusal or no answer at all (a lost connection, a time-out, an abort).
    bool LastRefusedPermanently() const { return FLastFailure == TFailure::Refused && FLastReplyCode >= 500; }
    // Whether the last command sent a raw command that begins with ACommandStart ("RNTO "): after a lost
    // connection, whether the server may have done it.
    bool LastCommandSent(const QByteArray &ACommandStart) const
    {
        return FindExchange(ACommandStart) != nullptr;
    }

    // Whether the last download was stopped for bringing more bytes than the size it was allowed.
    bool LastTransferTooLarge() const { return FTooLarge; }

    // Whether the server offered MLST in its FEAT answer (known once connected).
    bool HasMlst() const { return FHasMlst; }

    TFTPServerSettings Settings;
    std::unique_ptr<TQXSslContext> SslContext;
    std::unique_ptr<TCurlRunner> FTP;
    TFTPEncoding Encoding = ftpencAnsi;
    TFTPProgressEvent OnProgress64;
    bool Aborted = false;         // for the caller's progress handling; the client never changes it
    bool FRefreshingNode = false; // a tree operation is running
    bool FtpCommandLock = false;  // a command is running
    TFTPTimeouts Timeouts;
    TFTPListLimits ListLimits;

private:
    enum class TFailure
    {
        None,
        Refused,   // the server answered no
        Transport, // no answer: connection, time-out, TLS, abort
        Local,     // nothing was sent: a name that cannot be written, a setting that cannot work
        Busy       // another command runs
    };

    // One command sent on the control connection and the replies that followed it (the greeting has no
    // command).
    struct TExchange
    {
        QByteArray Command;
        QList<TFTPReply> Replies;
        // The reply that ends the command (the last one, after any preliminary 1xx reply); null when none.
        const TFTPReply *Final() const;
    };

    using TSetup = std::function<void()>;
    // Runs one labelled command with its time-out (0 for none): the lock, the transfer and the error text
    // "<label> FAIL: <reason>" (FLastReason holds the reason alone).
    // AQuotes: the raw commands the transfer sends (without the library's "*" prefix); a refusal of any of
    // them fails the command.
    bool RunCommand(const QString &ALabel, int ATimeoutMs, QString &ErrorDesc, const TSetup &ASetup,
                    const QList<QByteArray> &AQuotes = {});
    // A command that sends the given raw commands after the login and transfers nothing.
    bool RunQuote(const QString &ALabel, int ATimeoutMs, const QList<QByteArray> &ACommands,
                  QString &ErrorDesc);
    bool EnsureConnected(QString &ErrorDesc);
    // Waits between retries with the event loop running; no command may start meanwhile.
    void RetryPause();

    // Options every command starts from: address, login, connection kind, TLS mode, time-outs.
    void PrepareTransfer(const QByteArray &AUrlPath);
    QByteArray UrlFor(const QByteArray &ARemotePath) const;
    bool CheckAddress(QString &ErrorDesc) const;
    // Refuses user, password, account and the proxy's credentials when one holds CR, LF or NUL.
    bool CheckCredentials(QString &ErrorDesc) const;
    bool UsesProxy() const;
    bool UsesTls() const;
    bool UsesActiveMode() const;
    // "/" + APath in the wire encoding; refuses CR, LF and NUL.
    bool RemoteName(const QString &APath, QByteArray &AName, QString &ErrorDesc);
    // Refuses a name with CR, LF or NUL before anything is sent, connects when needed, then writes
    // "/" + APath as RemoteName does.
    bool ConnectedName(const QString &APath, QByteArray &AName, QString &ErrorDesc);
    QString DecodeReply(const QByteArray &AText) const;
    void OnTrace(bool AOutgoing, QByteArrayView ALine);
    // The exchange of the given command in the last transfer, or null.
    const TExchange *FindExchange(const QByteArray &ACommandStart) const;
    const TFTPReply *LastReply() const;

    // Lists a folder into AFolder; ATruncated tells that the server said it left entries out.
    bool ListFolder(const QString &APath, TFTPFolderInfo *AFolder, bool &ATruncated, QString &ErrorDesc);
    bool ListInto(const QByteArray &ARemote, bool AMlsd, QByteArray &AListing, bool &ATruncated,
                  QString &ErrorDesc);
    // A download (AUpload false) with AMaxSize of 0 or more stops at the first byte past it.
    bool Transfer(const QString &ALabel, const QByteArray &ARemote, QIODevice *ADevice, bool AUpload,
                  QString &ErrorDesc, qint64 AMaxSize = -1);
    // The steps of the operations below, with the reason of a failure alone (the operations put their own
    // words in front).
    bool ForceDirSteps(const QString &AName, QString &AReason);
    bool ClearDirSteps(const QString &AName, QString &AReason);
    bool DeleteStep(const QString &AName, QString &AReason);
    bool RemoveDirStep(const QString &AName, QString &AReason);
    // Enters the folder and goes back to the root, so that the server never keeps a current folder that
    // someone may remove.
    bool CwdTest(const QString &ALabel, const QByteArray &ARemote, QString &ErrorDesc);
    TFTPBoolResult ExistsAnswer(bool AOk) const;
    // After a transfer that succeeded: whether its replies kept in step with its commands. The connection is
    // kept only when that is known.
    bool CheckInStep();
    // Whether the last refusal says the name is missing (a 550 that says so in words).
    bool LastSaidNotFound() const;
    // The answer of an existence test: a refusal counts as "absent" only when the server said the name is
    // missing; after any other permanent refusal the parent folder's listing decides.
    TFTPBoolResult ExistsResult(bool AOk, const QString &AName, bool AFolderOnly, QString &ErrorDesc);
    // Wraps the reason of a failed step in the operation's own words; errors of the connect, of the name and
    // of the lock stay as they are.
    QString OperationError(const QString &APrefix, const QString &AErrorDesc) const;

    bool FConnected = false;
    bool FHasMlst = false;
    bool FAbortShielded = false;
    TFailure FLastFailure = TFailure::None;
    QString FLastReason; // why the last command failed, without its label
    int FLastReplyCode = 0;
    // Filled on the transfer's thread while a command runs, read after it.
    QList<TExchange> FExchanges;
    TFTPReplyReader FReplyReader;
    bool FLocalReadFailed = false; // the running upload could not read its source
    bool FTooLarge = false;        // the last download brought more than it was allowed
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    struct TSlistDeleter
    {
        void operator()(curl_slist *AList) const { curl_slist_free_all(AList); }
    };
    std::unique_ptr<curl_slist, TSlistDeleter> FSyncQuote;
};
