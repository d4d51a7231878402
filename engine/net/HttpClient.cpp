/*
 * Fetches one document per call over HTTP or HTTPS into a caller's buffer with a size limit. Proxy
 * settings and the time limit are only stored when they are set; the next Get() reads them, so a
 * change takes effect from that request on. Get() starts from reset options, checks the address
 * and proxy values, sets up the transfer and blocks in the runner's Perform() while a write
 * handler fills the buffer. Afterwards it takes the handler and the options off the runner again,
 * so nothing of one request carries over to the next.
 */
#include "net/HttpClient.h"

#include "net/TlsSettings.h"

#include <QUrl>

namespace {

const char *const UnsupportedSchemeText = "Only http and https addresses are supported";
const char *const InvalidProxyPortText = "Invalid proxy port";
const char *const InvalidAddressText = "The address holds control characters";

// True for values 0 to 31 and for 127; a space (32) and everything from 128 up pass. "a\r\nb" is
// caught at the CR, value 13.
bool HasControlCharacter(const QString &AText)
{
    for (const QChar c : AText) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}
// A long because curl_easy_setopt() takes its numbers as variadic arguments and reads this one as
// a long.
constexpr long MaxRedirects = 20;

} // namespace

TQXSslHttpCli::TQXSslHttpCli(const TQXSslContext *AContext) : FContext(AContext)
{
    FRunner.ApplyTls(FContext);
}

void TQXSslHttpCli::SetProxy(const QString &AServer, const QString &APort, const QString &AUser,
                             const QString &APass)
{
    FProxyServer = AServer;
    FProxyPort = APort;
    FProxyUser = AUser;
    FProxyPass = APass;
}

// AData holds bytes only after grOK; every other result leaves it empty. On grTooLarge, ErrorDesc
// is just what Perform() wrote, so callers should go by the result.
TQXSslHttpCli::TGetResult TQXSslHttpCli::Get(const QString &AUrl, QByteArray &AData, qint64 AMaxSize,
                                             QString &ErrorDesc)
{
    AData.clear();
    // A request started from the event loop while this client waits must not touch the running one.
    if (FRunner.Busy()) {
        ErrorDesc = QString::fromLatin1(TCurlRunner::BusyText);
        return grFailed;
    }
    CURL *easy = FRunner.Easy();
    FRunner.ResetOptions();
    FRunner.ApplyTls(FContext);

    // The scheme decides where redirects may lead: never from https down to http.
    const QString scheme = AUrl.section(QLatin1Char(':'), 0, 0).toLower();
    if (scheme == QLatin1String("https"))
        FRunner.SetProtocols("http,https", "https");
    else if (scheme == QLatin1String("http"))
        FRunner.SetProtocols("http,https", "http,https");
    else {
        ErrorDesc = QString::fromLatin1(UnsupportedSchemeText);
        return grFailed;
    }
    // A line break in an address or proxy setting must never reach the request as a header of its own.
    if (HasControlCharacter(AUrl) || HasControlCharacter(FProxyServer)) {
        ErrorDesc = QString::fromLatin1(InvalidAddressText);
        return grFailed;
    }
    // The credentials are checked only with a proxy server set, because they are not handed to
    // libcurl otherwise.
    if (!FProxyServer.isEmpty() &&
        (!TCurlRunner::CheckCredential(FProxyUser, QStringLiteral("proxy user name"), ErrorDesc) ||
         !TCurlRunner::CheckCredential(FProxyPass, QStringLiteral("proxy password"), ErrorDesc)))
        return grFailed;

    const QByteArray url = AUrl.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    // Without this, a 404 page would arrive as a successful document.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    FRunner.SetTimeoutMs(FTimeoutMs);

    const QByteArray proxyServer = FProxyServer.toUtf8();
    const QByteArray proxyUser = FProxyUser.toUtf8();
    const QByteArray proxyPass = FProxyPass.toUtf8();
    if (!FProxyServer.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyServer.constData());
        // A blank port leaves the choice to libcurl: a port within the server text, or else its
        // default. " 8080 " is read as 8080, while "0", "65536" and "80a" are refused.
        if (!FProxyPort.trimmed().isEmpty()) {
            bool ok = false;
            const int port = FProxyPort.trimmed().toInt(&ok);
            if (!ok || port < 1 || port > 65535) {
                ErrorDesc = QString::fromLatin1(InvalidProxyPortText);
                return grFailed;
            }
            curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(port));
        }
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        if (!FProxyUser.isEmpty() || !FProxyPass.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPass.constData());
        }
    }
    FRunner.SetSecrets(FProxyPass.isEmpty() ? QStringList() : QStringList{FProxyPass});

    bool tooLarge = false;
    // Runs on the transfer's thread while this call waits in Perform(), so AData and tooLarge are
    // not used from both sides at once. The size is checked before appending: with a limit of 100
    // and 90 bytes held, a chunk of 10 is taken, and one of 20 stops the transfer.
    FRunner.SetWriteHandler([&](const char *AChunk, qsizetype ACount) {
        if (AData.size() + ACount > AMaxSize) {
            tooLarge = true;
            return false;
        }
        AData.append(AChunk, ACount);
        return true;
    });
    const bool ok = FRunner.Perform(ErrorDesc);
    // The handler refers to a local variable and to the caller's buffer, so the runner must not
    // keep it past this call.
    FRunner.SetWriteHandler(nullptr);
    // The options keep pointers to this call's buffers: drop them before they go out of scope.
    FRunner.ResetOptions();
    if (ok)
        return grOK;
    // Perform() returns false for a refused chunk as for any other failure; only this flag tells
    // them apart.
    if (tooLarge) {
        AData.clear();
        return grTooLarge;
    }
    AData.clear();
    return grFailed;
}
