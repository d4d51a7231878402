#pragma once

#include "Config.h"
#include "ftp/FtpEntries.h"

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

// The FTP/FTPS client of the update server. Every command runs synchronously for the caller while the event
// loop keeps running; one control connection is kept open and reused between commands. Remote paths are
// relative to the server's root, use "/" and have no leading "/"; an empty path names the root.
class TFTPClient
{
public:
    static const char *const OtherCommandInProgressText; // "Other ftp command in progress"
    static const char *const InvalidNameText;            // "Invalid name"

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
    bool GetFileContent(const QString &AFileName, QIODevice *FS, QString &ErrorDesc);
    bool DeleteFile(const QString &AFileName, QString &ErrorDesc);
    bool RenameFile(const QString &AOldFileName, const QString &ANewFileName, QString &ErrorDesc);
    bool RemoveDir(const QString &ADirName, QString &ErrorDesc);
    bool ClearDir(const QString &ADirName, QString &ErrorDesc);
    TFTPBoolResult FileDirExists(const QString &AFileDirName, QString &ErrorDesc);
    TFTPBoolResult DirectoryExists(const QString &ADirName, QString &ErrorDesc);
    TFTPBoolResult IsDirectoryEmpty(const QString &ADirName, QString &ErrorDesc);

    // Stops the running command (the "Abort" button); callable from the event loop while a command waits.
    void Abort();

    // Path routines ("/" as separator).
    static void AdjustPathToFTP(QString &APath);
    static QString GetPathAdjustedToFTP(const QString &APath);
    static QString IncludeTrailingPathDelimiter(const QString &APath);
    static QString ExcludeTrailingPathDelimiter(const QString &APath);
    static QString ExtractFilePath(const QString &AFileName);
    static QString ExtractFileName(const QString &AFileName);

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

private:
    enum class TFailure
    {
        None,
        Refused,
        Transport
    };

    using TSetup = std::function<void()>;
    // Runs one labelled command with its time-out (seconds, 0 for none): the lock, the transfer and the
    // error text "<label> FAIL: <reply>".
    // AQuotes: the raw commands the transfer sends (without the library's "*" prefix); a refusal of any of
    // them fails the command.
    bool RunCommand(const QString &ALabel, int ATimeoutSec, QString &ErrorDesc, const TSetup &ASetup,
                    const QList<QByteArray> &AQuotes = {});
    // A command that sends the given raw commands after the login and transfers nothing.
    bool RunQuote(const QString &ALabel, int ATimeoutSec, const QList<QByteArray> &ACommands,
                  QString &ErrorDesc);
    bool EnsureConnected(QString &ErrorDesc);

    // Options every command starts from: address, login, connection kind, TLS mode.
    void PrepareTransfer(const QByteArray &AUrlPath);
    QByteArray UrlFor(const QByteArray &ARemotePath) const;
    bool CheckAddress(QString &ErrorDesc) const;
    // "/" + APath in the wire encoding; refuses CR, LF and NUL.
    bool RemoteName(const QString &APath, QByteArray &AName, QString &ErrorDesc) const;
    // Refuses a name with CR, LF or NUL before anything is sent, connects when needed, then writes
    // "/" + APath as RemoteName does.
    bool ConnectedName(const QString &APath, QByteArray &AName, QString &ErrorDesc);
    QString DecodeReply(const QByteArray &AText) const;
    bool ListInto(const QByteArray &ARemote, bool AMlsd, QByteArray &AListing, QString &ErrorDesc);
    bool Transfer(const QString &ALabel, const QByteArray &ARemote, QIODevice *ADevice, bool AUpload,
                  QString &ErrorDesc);
    TFTPBoolResult ExistsAnswer(bool AOk, QString &ErrorDesc) const;

    static size_t HeaderCallback(char *AData, size_t ASize, size_t ACount, void *AClient);
    static int TraceCallback(CURL *AEasy, curl_infotype AType, char *AData, size_t ASize, void *AClient);

    bool FConnected = false;
    bool FHasMlst = false;
    TFailure FLastFailure = TFailure::None;
    QByteArray FLastReply; // the last complete reply line of the server
    int FLastReplyCode = 0;
    QList<QByteArray> FReplyLines;    // every reply line of the running command
    QList<QByteArray> FPendingQuotes; // the raw commands of the running command
    QList<QByteArray> FQuoteReplies;  // the final reply line of each of them, in order
    bool FAwaitingQuoteReply = false;
    bool FLocalReadFailed = false; // the running upload could not read its source
};
