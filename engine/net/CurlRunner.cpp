#include "net/CurlRunner.h"

#include "CodePage.h"
#include "WinPath.h"
#include "net/TlsSettings.h"

#include <QCoreApplication>

#include <chrono>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// libcurl's global state is set up once for the process and never torn down while it runs.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How often the worker looks at an abort or a stall while libcurl has nothing to do.
constexpr int WorkerPollMs = 100;

// What the TLS library says when a server offers only protocol versions or signatures that are no longer
// accepted (TLS 1.0 and 1.1 sign their handshake with SHA-1).
bool IsOutdatedTls(const QString &AText)
{
    static const char *const markers[] = {"legacy sigalg disallowed", "unsupported protocol",
                                          "no protocols available", "alert protocol version",
                                          "version too low"};
    for (const char *marker : markers)
        if (AText.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

const char *const TCurlRunner::AbortedText = "Transfer aborted";
const char *const TCurlRunner::BusyText = "Another transfer of this connection is in progress";
const char *const TCurlRunner::CredentialLineBreakText =
    "The %1 contains a line break or a NUL character; it was not sent, and nothing was sent to the server";

bool TCurlRunner::CheckCredential(const QString &AValue, const QString &AField, QString &ErrorDesc)
{
    if (!winpath::HasLineBreakOrNul(AValue))
        return true;
    ErrorDesc = QString::fromLatin1(CredentialLineBreakText).arg(AField);
    return false;
}

QString TCurlRunner::StalledText(qint64 AMs)
{
    return QStringLiteral("The server stopped responding: nothing was received or sent for %1 s")
        .arg(QString::number(static_cast<double>(AMs) / 1000.0, 'g', 3));
}

TCurlRunner::TCurlRunner()
    : FErrorBuffer(new char[CURL_ERROR_SIZE + 1]()), FAlive(std::make_shared<bool>(true))
{
    InitCurlOnce();
    FEasy = curl_easy_init();
    FMulti = curl_multi_init();
    // A client speaks over one connection at a time: a new one ends the one before it, so that a connection
    // the runner dropped is never taken up again.
    if (FMulti)
        curl_multi_setopt(FMulti, CURLMOPT_MAXCONNECTS, 1L);
    ApplyBaseOptions();
}

TCurlRunner::~TCurlRunner()
{
    *FAlive = false;
    if (FWorker.joinable()) {
        // Destroyed from the event loop while a transfer runs: end it and wait for the worker.
        FAbortRequested = true;
        ShutdownSockets();
        if (FMulti)
            curl_multi_wakeup(FMulti);
        {
            std::lock_guard lock(FMutex);
            FProgressAnswer = false;
            FProgressPending = false;
        }
        FChanged.notify_all();
        FWorker.join();
    }
    // A connection still open says no goodbye: a server that stopped answering must not hold the caller up
    // here (the FTP client sends its QUIT before it lets the runner go).
    ShutdownSockets();
    if (FEasy)
        curl_easy_cleanup(FEasy);
    if (FMulti)
        curl_multi_cleanup(FMulti);
}

void TCurlRunner::ApplyBaseOptions()
{
    if (!FEasy)
        return;
    curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FEasy, CURLOPT_ERRORBUFFER, FErrorBuffer.get());
    // Proxies come from the settings only: an empty proxy disables the environment's proxy variables, an
    // empty no-proxy list keeps no_proxy from being read.
    curl_easy_setopt(FEasy, CURLOPT_PROXY, "");
    curl_easy_setopt(FEasy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(FEasy, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    curl_easy_setopt(FEasy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(FEasy, CURLOPT_FOLLOWLOCATION, 0L);
    // Verification is on whether or not a TLS context was applied.
    curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(FEasy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FEasy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(FEasy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // The extra roots go into each connection's own store, never into a store shared between transfers.
    curl_easy_setopt(FEasy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &TCurlRunner::WriteCallback);
    curl_easy_setopt(FEasy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(FEasy, CURLOPT_READFUNCTION, &TCurlRunner::ReadCallback);
    curl_easy_setopt(FEasy, CURLOPT_READDATA, this);
    curl_easy_setopt(FEasy, CURLOPT_XFERINFOFUNCTION, &TCurlRunner::ProgressCallback);
    curl_easy_setopt(FEasy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(FEasy, CURLOPT_NOPROGRESS, 0L);
    // The runner knows every socket it opens, so that Abort() can end any wait on them.
    curl_easy_setopt(FEasy, CURLOPT_OPENSOCKETFUNCTION, &TCurlRunner::OpenSocketCallback);
    curl_easy_setopt(FEasy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(FEasy, CURLOPT_CLOSESOCKETFUNCTION, &TCurlRunner::CloseSocketCallback);
    curl_easy_setopt(FEasy, CURLOPT_CLOSESOCKETDATA, this);
    if (FTls) {
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_FUNCTION, &TCurlRunner::SslCtxCallback);
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_DATA, this);
    }
    if (FTraceHandler) {
        curl_easy_setopt(FEasy, CURLOPT_DEBUGFUNCTION, &TCurlRunner::DebugCallback);
        curl_easy_setopt(FEasy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(FEasy, CURLOPT_VERBOSE, 1L);
    }
}

void TCurlRunner::ResetOptions()
{
    if (!FEasy || FBusy)
        return;
    curl_easy_reset(FEasy);
    FStallTimeoutMs = 0;
    ApplyBaseOptions();
}

void TCurlRunner::SetProtocols(const char *AProtocols, const char *ARedirectProtocols)
{
    if (!FEasy || FBusy)
        return;
    curl_easy_setopt(FEasy, CURLOPT_PROTOCOLS_STR, AProtocols);
    curl_easy_setopt(FEasy, CURLOPT_REDIR_PROTOCOLS_STR, ARedirectProtocols);
}

void TCurlRunner::ApplyTls(const TQXSslContext *AContext)
{
    if (FBusy)
        return;
    FTls = AContext;
    if (!FEasy)
        return;
    if (FTls) {
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_FUNCTION, &TCurlRunner::SslCtxCallback);
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_DATA, this);
    } else {
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_FUNCTION, nullptr);
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_DATA, nullptr);
    }
}

void TCurlRunner::SetTimeoutMs(qint64 AMs)
{
    if (FEasy && !FBusy)
        curl_easy_setopt(FEasy, CURLOPT_TIMEOUT_MS, static_cast<long>(AMs > 0 ? AMs : 0));
}

void TCurlRunner::SetStallTimeoutMs(qint64 AMs)
{
    if (!FBusy)
        FStallTimeoutMs = AMs > 0 ? AMs : 0;
}

void TCurlRunner::SetWriteHandler(TWriteHandler AHandler)
{
    if (FBusy)
        return;
    FWriteHandler = std::move(AHandler);
}

void TCurlRunner::SetReadHandler(TReadHandler AHandler)
{
    if (FBusy)
        return;
    FReadHandler = std::move(AHandler);
}

void TCurlRunner::SetProgressHandler(TProgressHandler AHandler)
{
    if (FBusy)
        return;
    FProgressHandler = std::move(AHandler);
}

void TCurlRunner::SetTraceHandler(TTraceHandler AHandler)
{
    if (FBusy)
        return;
    FTraceHandler = std::move(AHandler);
    if (!FEasy)
        return;
    curl_easy_setopt(FEasy, CURLOPT_DEBUGFUNCTION, FTraceHandler ? &TCurlRunner::DebugCallback : nullptr);
    curl_easy_setopt(FEasy, CURLOPT_DEBUGDATA, FTraceHandler ? this : nullptr);
    curl_easy_setopt(FEasy, CURLOPT_VERBOSE, FTraceHandler ? 1L : 0L);
}

qint64 TCurlRunner::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TCurlRunner::MarkMoved()
{
    FLastMoveMs = NowMs();
}

bool TCurlRunner::CheckStalled()
{
    if (FStalled)
        return true;
    if (FStallTimeoutMs > 0 && NowMs() - FLastMoveMs > FStallTimeoutMs)
        FStalled = true;
    return FStalled;
}

size_t TCurlRunner::WriteCallback(char *AData, size_t ASize, size_t ACount, void *ARunner)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    const size_t total = ASize * ACount;
    if (total > 0)
        self->MarkMoved();
    if (!self->FWriteHandler)
        return total;
    if (!self->FWriteHandler(AData, static_cast<qsizetype>(total))) {
        self->FWriteRefused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return total;
}

size_t TCurlRunner::ReadCallback(char *ABuffer, size_t ASize, size_t ACount, void *ARunner)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    if (!self->FReadHandler)
        return 0;
    const qint64 count = self->FReadHandler(ABuffer, static_cast<qsizetype>(ASize * ACount));
    if (count < 0)
        return CURL_READFUNC_ABORT;
    return static_cast<size_t>(count);
}

int TCurlRunner::ProgressCallback(void *ARunner, curl_off_t ADlTotal, curl_off_t ADlNow, curl_off_t AUlTotal,
                                  curl_off_t AUlNow)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    if (self->FAbortRequested)
        return 1;
    const TProgress now{ADlTotal, ADlNow, AUlTotal, AUlNow};
    if (!(now == self->FSeen)) {
        self->FSeen = now;
        self->MarkMoved();
        if (self->FProgressHandler) {
            // The caller's handler runs on the caller's thread; the transfer waits for its answer.
            std::unique_lock lock(self->FMutex);
            self->FProgress = now;
            self->FProgressPending = true;
            self->FChanged.notify_all();
            self->FChanged.wait(lock, [self] { return !self->FProgressPending || self->FAbortRequested; });
            if (self->FAbortRequested || !self->FProgressAnswer)
                return 1;
            lock.unlock();
            // However long the handler took, the server is not to blame for it.
            self->MarkMoved();
        }
    }
    return self->CheckStalled() ? 1 : 0;
}

int TCurlRunner::DebugCallback(CURL *, curl_infotype AType, char *AData, size_t ASize, void *ARunner)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    if (AType != CURLINFO_HEADER_IN && AType != CURLINFO_HEADER_OUT)
        return 0;
    if (AType == CURLINFO_HEADER_IN)
        self->MarkMoved();
    if (!self->FTraceHandler)
        return 0;
    // Usually one line per call; split anyway so that every line reaches the handler on its own.
    QByteArrayView rest(AData, static_cast<qsizetype>(ASize));
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        self->FTraceHandler(AType == CURLINFO_HEADER_OUT, line);
    }
    return 0;
}

CURLcode TCurlRunner::SslCtxCallback(CURL *, void *ASslCtx, void *ARunner)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    if (!self->FTls || !self->FTls->ApplyTo(static_cast<ssl_ctx_st *>(ASslCtx)))
        return CURLE_SSL_CERTPROBLEM;
    return CURLE_OK;
}

curl_socket_t TCurlRunner::OpenSocketCallback(void *ARunner, curlsocktype, curl_sockaddr *AAddress)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    const int fd = ::socket(AAddress->family, AAddress->socktype | SOCK_CLOEXEC, AAddress->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    std::lock_guard lock(self->FSocketsMutex);
    self->FSockets.insert(fd);
    return fd;
}

int TCurlRunner::CloseSocketCallback(void *ARunner, curl_socket_t ASocket)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    // Under the lock, so that Abort() never shuts down a number the system has already given to another
    // file.
    std::lock_guard lock(self->FSocketsMutex);
    self->FSockets.erase(ASocket);
    return ::close(ASocket);
}

void TCurlRunner::ShutdownSockets()
{
    std::lock_guard lock(FSocketsMutex);
    for (const curl_socket_t fd : FSockets)
        ::shutdown(fd, SHUT_RDWR);
}

long TCurlRunner::ResponseCode() const
{
    long code = 0;
    if (FEasy && !FBusy)
        curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QStringList TCurlRunner::SecretForms(const QString &ASecret)
{
    // A password goes out as UTF-8, but a server may echo it in the single-byte code page, and its replies
    // are decoded as UTF-8, in the code page or as Latin-1 depending on the state of the session: every
    // text the secret can turn into is blanked.
    QStringList forms{ASecret};
    QList<QByteArray> encoded{ASecret.toUtf8()};
    QByteArray ansi;
    if (codepage::TryToAnsi(ASecret, ansi))
        encoded.append(ansi);
    for (const QByteArray &bytes : encoded)
        forms << QString::fromUtf8(bytes) << codepage::FromAnsi(bytes) << QString::fromLatin1(bytes);
    forms.removeDuplicates();
    forms.removeAll(QString());
    return forms;
}

QString TCurlRunner::Redact(const QString &AText) const
{
    QString text = AText;
    for (const QString &secret : FSecrets) {
        if (secret.isEmpty())
            continue;
        for (const QString &form : SecretForms(secret))
            text = RedactForm(text, form);
    }
    return text;
}

QString TCurlRunner::RedactForm(const QString &AText, const QString &AForm)
{
    QString text = AText;
    if (AForm.size() >= LongSecretLength)
        return text.replace(AForm, QStringLiteral("***"));
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(AForm, from);
        if (at < 0)
            break;
        const qsizetype end = at + AForm.size();
        const bool wordStart = at == 0 || !text.at(at - 1).isLetterOrNumber();
        const bool wordEnd = end >= text.size() || !text.at(end).isLetterOrNumber();
        if (wordStart && wordEnd) {
            text.replace(at, AForm.size(), QStringLiteral("***"));
            from = at + 3;
        } else {
            from = at + 1;
        }
    }
    return text;
}

void TCurlRunner::RunTransfer()
{
    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(FMulti, FEasy) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        snprintf(FErrorBuffer.get(), CURL_ERROR_SIZE, "%s", "The transfer cannot be started");
    } else {
        for (;;) {
            int running = 0;
            const CURLMcode mc = curl_multi_perform(FMulti, &running);
            if (mc != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                snprintf(FErrorBuffer.get(), CURL_ERROR_SIZE, "%s", curl_multi_strerror(mc));
                break;
            }
            bool done = false;
            int queued = 0;
            while (CURLMsg *msg = curl_multi_info_read(FMulti, &queued)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == FEasy) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            if (FAbortRequested || CheckStalled()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_poll(FMulti, nullptr, 0, WorkerPollMs, nullptr);
        }
        curl_multi_remove_handle(FMulti, FEasy);
    }
    {
        std::lock_guard lock(FMutex);
        FResult = result;
        FDone = true;
    }
    FChanged.notify_all();
}

bool TCurlRunner::Perform(QString &ErrorDesc)
{
    if (FBusy) {
        ErrorDesc = QString::fromLatin1(BusyText);
        return false;
    }
    FAborted = false;
    FWriteRefused = false;
    FLastResult = CURLE_OK;
    if (!FEasy || !FMulti) {
        FLastResult = CURLE_FAILED_INIT;
        ErrorDesc = QStringLiteral("The transfer library cannot be initialised");
        return false;
    }
    if (FTls && !FTls->Error().isEmpty()) {
        FLastResult = CURLE_SSL_CACERT_BADFILE;
        ErrorDesc = FTls->Error();
        return false;
    }
    curl_easy_setopt(FEasy, CURLOPT_FRESH_CONNECT, FFreshConnect ? 1L : 0L);
    FFreshConnect = false;
    FErrorBuffer[0] = '\0';
    FAbortRequested = false;
    FStalled = false;
    FDone = false;
    FProgressPending = false;
    FProgressAnswer = true;
    FResult = CURLE_OK;
    FSeen = TProgress();
    MarkMoved();
    FBusy = true;
    const std::shared_ptr<bool> alive = FAlive;
    FWorker = std::thread(&TCurlRunner::RunTransfer, this);
    // Events are handled at least once per transfer, so that a run of short commands never keeps the loop
    // from running either.
    for (bool done = false; !done;) {
        bool deliver = false;
        TProgress progress;
        {
            std::unique_lock lock(FMutex);
            FChanged.wait_for(lock, std::chrono::milliseconds(PollStepMs),
                              [this] { return FDone || FProgressPending; });
            if (FProgressPending) {
                deliver = true;
                progress = FProgress;
            } else {
                done = FDone;
            }
        }
        if (deliver) {
            const bool go =
                !FProgressHandler || FProgressHandler(progress.DownloadTotal, progress.DownloadNow,
                                                      progress.UploadTotal, progress.UploadNow);
            if (!*alive) {
                // The runner was destroyed by the handler; nothing of it may be touched any more.
                ErrorDesc = QString::fromLatin1(AbortedText);
                return false;
            }
            {
                std::lock_guard lock(FMutex);
                FProgressAnswer = go;
                FProgressPending = false;
            }
            FChanged.notify_all();
            if (!go)
                Abort();
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!*alive) {
            // The runner was destroyed from the event loop; nothing of it may be touched any more.
            ErrorDesc = QString::fromLatin1(AbortedText);
            return false;
        }
    }
    FWorker.join();
    const CURLcode result = FResult;
    FBusy = false;
    FLastResult = result;
    if (result == CURLE_OK)
        return true;

    if (FAbortRequested || FStalled || result == CURLE_OPERATION_TIMEDOUT) {
        // The library may keep a connection whose reply is still to come; it must never be used again.
        ShutdownSockets();
    }
    if (FAbortRequested) {
        FAborted = true;
        ErrorDesc = QString::fromLatin1(AbortedText);
        return false;
    }
    if (FStalled) {
        ErrorDesc = StalledText(FStallTimeoutMs);
        return false;
    }
    QString text = QString::fromUtf8(FErrorBuffer.get()).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(result));
    if ((result == CURLE_SSL_CONNECT_ERROR || result == CURLE_SSL_CIPHER) && IsOutdatedTls(text))
        text =
            QStringLiteral("The server offers only an outdated TLS version (TLS 1.0 or 1.1 with SHA-1 "
                           "signatures), which is not accepted; the server must allow TLS 1.2 or later (") +
            text + QLatin1Char(')');
    ErrorDesc = Redact(text);
    return false;
}

void TCurlRunner::DropConnections()
{
    if (FBusy)
        return;
    ShutdownSockets();
    // The library may still take the shut connection for a live one: the next transfer opens its own.
    FFreshConnect = true;
}

void TCurlRunner::Abort()
{
    if (!FBusy)
        return;
    FAbortRequested = true;
    ShutdownSockets();
    if (FMulti)
        curl_multi_wakeup(FMulti);
    {
        // Taken once so that a worker between its check and its wait cannot miss the news.
        std::lock_guard lock(FMutex);
    }
    FChanged.notify_all();
}
