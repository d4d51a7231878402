#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

// The one door to libcurl. A TCurlRunner owns one easy handle (one client: the HTTP client of a download, or
// the FTP client with its control connection) and one multi handle that keeps the client's connections open
// between transfers. Perform() is synchronous for its caller but keeps the calling thread's Qt event loop
// running while it waits: the transfer itself runs on a worker thread of the runner (the handles are used by
// that one thread while it runs, and by the caller's thread only between transfers), and the caller's thread
// handles its events in steps of at most PollStepMs. An "Abort" button handler can therefore call Abort() at
// any moment, even while libcurl waits inside one call for a server's reply: Abort() shuts the runner's
// sockets down, which ends every wait at once.
//
// Every runner starts with the options that hold for all of the tool's transfers: no proxy unless the caller
// sets one (proxy environment variables are never read), no signals, and, once ApplyTls() was called,
// verified TLS. Callers set their transfer's own options on Easy() between transfers; while a transfer runs
// (Busy()), the setters of the runner change nothing, so a handler called from the event loop cannot disturb
// it.

class TQXSslContext;

class TCurlRunner
{
public:
    // Receives response bytes; false stops the transfer (WriteRefused() then tells so). Runs on the
    // transfer's thread while the caller waits in Perform(): it may touch only what the caller leaves alone
    // until Perform() returns (the target buffer or file of the transfer).
    using TWriteHandler = std::function<bool(const char *AData, qsizetype ACount)>;
    // Fills up to AMax bytes of upload data; returns the count, 0 at the end, -1 to stop the transfer. Runs
    // on the transfer's thread, like the write handler.
    using TReadHandler = std::function<qint64(char *ABuffer, qsizetype AMax)>;
    // Transfer progress, on the caller's thread (the transfer waits until it returns); false stops the
    // transfer as an abort. It may run the event loop's work: a second transfer of the runner is refused.
    using TProgressHandler = std::function<bool(qint64 ADownloadTotal, qint64 ADownloadNow,
                                                qint64 AUploadTotal, qint64 AUploadNow)>;
    // Every protocol line exchanged with the server, without its line end (AOutgoing: a command sent;
    // otherwise a reply line received). Runs on the transfer's thread, like the write handler.
    using TTraceHandler = std::function<void(bool AOutgoing, QByteArrayView ALine)>;

    static constexpr int PollStepMs = 10;
    static const char *const AbortedText;
    static const char *const BusyText;

    TCurlRunner();
    ~TCurlRunner();
    TCurlRunner(const TCurlRunner &) = delete;
    TCurlRunner &operator=(const TCurlRunner &) = delete;

    // The easy handle, for the transfer's own options. Null only when libcurl could not create it.
    CURL *Easy() const { return FEasy; }

    // Puts every option back to the runner's starting state (connections stay open). The TLS context, the
    // handlers and the secrets stay set.
    void ResetOptions();
    // Limits the protocols of the transfer and of the redirects it may follow ("http,https", "ftp,ftps").
    void SetProtocols(const char *AProtocols, const char *ARedirectProtocols);
    // Verified TLS for every connection of this runner (peer and host name, the context's roots and depth).
    // The context must outlive the runner's transfers. Null removes nothing: verification stays on.
    void ApplyTls(const TQXSslContext *AContext);
    // The longest a transfer may take as a whole; 0 for no limit.
    void SetTimeoutMs(qint64 AMs);
    // The longest a transfer may go on without a byte received or sent (data or reply lines); 0 for no
    // limit. A transfer that stalls for longer fails with StalledText.
    void SetStallTimeoutMs(qint64 AMs);

    void SetWriteHandler(TWriteHandler AHandler);
    void SetReadHandler(TReadHandler AHandler);
    void SetProgressHandler(TProgressHandler AHandler);
    void SetTraceHandler(TTraceHandler AHandler);

    // Texts (passwords) that must never show in an error text: they are replaced by "***".
    void SetSecrets(const QStringList &ASecrets) { FSecrets = ASecrets; }

    // Refuses a user name, password or account that holds CR, LF or NUL: such a value would end the command
    // it travels in, and the rest would reach the server as a command of its own. AField names the setting
    // in the message ("FTP account"); the value itself never shows.
    static bool CheckCredential(const QString &AValue, const QString &AField, QString &ErrorDesc);
    static const char *const CredentialLineBreakText; // "The %1 contains a line break or ..."

    // Runs the transfer set up on Easy(). False with a readable reason (no credentials in it) when libcurl
    // reports a failure, the transfer was aborted, stalled or timed out, or another transfer of this runner
    // is still running (a nested call from the event loop).
    bool Perform(QString &ErrorDesc);

    // Stops the running transfer at once: its sockets are shut down and Perform() returns AbortedText.
    // Callable from any thread; does nothing between transfers.
    void Abort();
    bool Busy() const { return FBusy; }
    // Ends the connections the runner keeps open, so that the next transfer opens a fresh one (after a
    // failure that left a connection in an unknown state). Does nothing while a transfer runs.
    void DropConnections();

    // About the last Perform().
    int LastResult() const { return FLastResult; }
    bool WasAborted() const { return FAborted; }
    bool WasStalled() const { return FStalled; }
    bool WriteRefused() const { return FWriteRefused; }
    long ResponseCode() const;

    // Replaces the secrets in a text (for texts the caller composes from server replies). A secret of fewer
    // than LongSecretLength characters is replaced only where it stands as a word of its own, so that a short
    // password does not blank letters out of unrelated words.
    QString Redact(const QString &AText) const;
    static constexpr int LongSecretLength = 8;
    // The texts a secret may show as in a server's reply: itself, and its UTF-8 and single-byte code page
    // bytes each read as UTF-8, in the code page and as Latin-1.
    static QStringList SecretForms(const QString &ASecret);

    // The error text of a stalled transfer ("... for N s").
    static QString StalledText(qint64 AMs);

private:
    struct TProgress
    {
        qint64 DownloadTotal = 0;
        qint64 DownloadNow = 0;
        qint64 UploadTotal = 0;
        qint64 UploadNow = 0;
        bool operator==(const TProgress &) const = default;
    };

    static size_t WriteCallback(char *AData, size_t ASize, size_t ACount, void *ARunner);
    static size_t ReadCallback(char *ABuffer, size_t ASize, size_t ACount, void *ARunner);
    static int ProgressCallback(void *ARunner, curl_off_t ADlTotal, curl_off_t ADlNow, curl_off_t AUlTotal,
                                curl_off_t AUlNow);
    static int DebugCallback(CURL *AEasy, curl_infotype AType, char *AData, size_t ASize, void *ARunner);
    static CURLcode SslCtxCallback(CURL *AEasy, void *ASslCtx, void *ARunner);
    static curl_socket_t OpenSocketCallback(void *ARunner, curlsocktype APurpose, curl_sockaddr *AAddress);
    static int CloseSocketCallback(void *ARunner, curl_socket_t ASocket);
    void ApplyBaseOptions();
    static QString RedactForm(const QString &AText, const QString &AForm);
    // The transfer, on the worker thread.
    void RunTransfer();
    // Whether the transfer has stalled (on the worker thread); marks it so.
    bool CheckStalled();
    void MarkMoved();
    void ShutdownSockets();
    static qint64 NowMs();

    CURL *FEasy = nullptr;
    CURLM *FMulti = nullptr;
    const TQXSslContext *FTls = nullptr;
    TWriteHandler FWriteHandler;
    TReadHandler FReadHandler;
    TProgressHandler FProgressHandler;
    TTraceHandler FTraceHandler;
    QStringList FSecrets;
    std::unique_ptr<char[]> FErrorBuffer;
    std::shared_ptr<bool> FAlive;
    std::thread FWorker;

    // Shared by the caller's thread and the worker while a transfer runs.
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FDone = false;
    bool FProgressPending = false;
    bool FProgressAnswer = true;
    TProgress FProgress;
    TProgress FDelivered;
    CURLcode FResult = CURLE_OK;
    std::atomic<bool> FAbortRequested = false;
    std::atomic<bool> FBusy = false;
    std::atomic<bool> FStalled = false;
    std::atomic<qint64> FLastMoveMs = 0;
    qint64 FStallTimeoutMs = 0;
    TProgress FSeen; // worker only: the last counts libcurl reported

    std::mutex FSocketsMutex;
    std::set<curl_socket_t> FSockets;

    bool FFreshConnect = false; // the next transfer opens a new connection
    bool FAborted = false;
    bool FWriteRefused = false;
    int FLastResult = 0;
};
