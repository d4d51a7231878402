#include "net/CurlRunner.h"

#include "net/TlsSettings.h"

#include <QCoreApplication>

#include <mutex>

namespace {

// libcurl's global state is set up once for the process and never torn down while it runs.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

const char *const TCurlRunner::AbortedText = "Transfer aborted";
const char *const TCurlRunner::BusyText = "Another transfer of this connection is in progress";

TCurlRunner::TCurlRunner()
    : FErrorBuffer(new char[CURL_ERROR_SIZE + 1]()), FAlive(std::make_shared<bool>(true))
{
    InitCurlOnce();
    FEasy = curl_easy_init();
    FMulti = curl_multi_init();
    ApplyBaseOptions();
}

TCurlRunner::~TCurlRunner()
{
    *FAlive = false;
    if (FMulti && FEasy && FBusy)
        curl_multi_remove_handle(FMulti, FEasy);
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
    if (FTls) {
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_FUNCTION, &TCurlRunner::SslCtxCallback);
        curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_DATA, this);
    }
}

void TCurlRunner::ResetOptions()
{
    if (!FEasy || FBusy)
        return;
    curl_easy_reset(FEasy);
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

size_t TCurlRunner::WriteCallback(char *AData, size_t ASize, size_t ACount, void *ARunner)
{
    auto *self = static_cast<TCurlRunner *>(ARunner);
    const size_t total = ASize * ACount;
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
    if (self->FProgressHandler && !self->FProgressHandler(ADlTotal, ADlNow, AUlTotal, AUlNow)) {
        self->FAbortRequested = true;
        return 1;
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

long TCurlRunner::ResponseCode() const
{
    long code = 0;
    if (FEasy)
        curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QString TCurlRunner::Redact(const QString &AText) const
{
    QString text = AText;
    for (const QString &secret : FSecrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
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
    FErrorBuffer[0] = '\0';
    FAbortRequested = false;
    if (curl_multi_add_handle(FMulti, FEasy) != CURLM_OK) {
        FLastResult = CURLE_FAILED_INIT;
        ErrorDesc = QStringLiteral("The transfer cannot be started");
        return false;
    }
    FBusy = true;
    const std::shared_ptr<bool> alive = FAlive;
    CURLcode result = CURLE_OK;
    bool done = false;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(FMulti, &running);
        if (mc != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            snprintf(FErrorBuffer.get(), CURL_ERROR_SIZE, "%s", curl_multi_strerror(mc));
            break;
        }
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(FMulti, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == FEasy) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (FAbortRequested) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(FMulti, nullptr, 0, PollStepMs, nullptr);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!*alive) {
            // The runner was destroyed from the event loop; nothing of it may be touched any more.
            ErrorDesc = QString::fromLatin1(AbortedText);
            return false;
        }
        if (FAbortRequested) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    curl_multi_remove_handle(FMulti, FEasy);
    FBusy = false;
    FLastResult = result;
    if (result == CURLE_OK)
        return true;

    if (result == CURLE_ABORTED_BY_CALLBACK && FAbortRequested) {
        FAborted = true;
        ErrorDesc = QString::fromLatin1(AbortedText);
        return false;
    }
    QString text = QString::fromUtf8(FErrorBuffer.get()).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(result));
    ErrorDesc = Redact(text);
    return false;
}

void TCurlRunner::Abort()
{
    FAbortRequested = true;
    if (FMulti)
        curl_multi_wakeup(FMulti);
}
