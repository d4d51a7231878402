#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>

// The one door to libcurl. A TCurlRunner owns one easy handle (one client: the HTTP client of a download, or
// the FTP client with its control connection) and one multi handle that keeps the client's connections open
// between transfers. Perform() is synchronous for its caller but keeps the calling thread's Qt event loop
// running while it waits (the multi handle is polled in short steps with event processing in between), so
// the window stays responsive and an "Abort" button handler can call Abort().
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
    // Receives response bytes; false stops the transfer (WriteRefused() then tells so).
    using TWriteHandler = std::function<bool(const char *AData, qsizetype ACount)>;
    // Fills up to AMax bytes of upload data; returns the count, 0 at the end, -1 to stop the transfer.
    using TReadHandler = std::function<qint64(char *ABuffer, qsizetype AMax)>;
    // Transfer progress; false stops the transfer as an abort.
    using TProgressHandler = std::function<bool(qint64 ADownloadTotal, qint64 ADownloadNow,
                                                qint64 AUploadTotal, qint64 AUploadNow)>;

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

    void SetWriteHandler(TWriteHandler AHandler);
    void SetReadHandler(TReadHandler AHandler);
    void SetProgressHandler(TProgressHandler AHandler);

    // Texts (passwords) that must never show in an error text: they are replaced by "***".
    void SetSecrets(const QStringList &ASecrets) { FSecrets = ASecrets; }

    // Runs the transfer set up on Easy(). False with a readable reason (no credentials in it) when libcurl
    // reports a failure, the transfer was aborted, the time-out passed, or another transfer of this runner is
    // still running (a nested call from the event loop).
    bool Perform(QString &ErrorDesc);

    // Stops the running transfer as soon as the event loop returns to Perform(); callable from any thread.
    void Abort();
    bool Busy() const { return FBusy; }

    // About the last Perform().
    int LastResult() const { return FLastResult; }
    bool WasAborted() const { return FAborted; }
    bool WriteRefused() const { return FWriteRefused; }
    long ResponseCode() const;

    // Replaces the secrets in a text (for texts the caller composes from server replies).
    QString Redact(const QString &AText) const;

private:
    static size_t WriteCallback(char *AData, size_t ASize, size_t ACount, void *ARunner);
    static size_t ReadCallback(char *ABuffer, size_t ASize, size_t ACount, void *ARunner);
    static int ProgressCallback(void *ARunner, curl_off_t ADlTotal, curl_off_t ADlNow, curl_off_t AUlTotal,
                                curl_off_t AUlNow);
    static CURLcode SslCtxCallback(CURL *AEasy, void *ASslCtx, void *ARunner);
    void ApplyBaseOptions();

    CURL *FEasy = nullptr;
    CURLM *FMulti = nullptr;
    const TQXSslContext *FTls = nullptr;
    TWriteHandler FWriteHandler;
    TReadHandler FReadHandler;
    TProgressHandler FProgressHandler;
    QStringList FSecrets;
    std::unique_ptr<char[]> FErrorBuffer;
    std::atomic<bool> FAbortRequested = false;
    std::shared_ptr<bool> FAlive;
    bool FBusy = false;
    bool FAborted = false;
    bool FWriteRefused = false;
    int FLastResult = 0;
};
