/*
 * Runs a request against the product server as a planned series of direct and proxied attempts.
 * RunQXServerRequest takes the plan from PlanQXServerAttempts and hands a new client to the
 * caller's callback for each attempt. The callback's result steers the loop: success or refusal
 * ends it, a client error moves on. GetQXServerDocument and DownloadQXConfig do the work inside
 * one attempt and answer in the same terms. The time-out is shared by the whole process.
 */
#include "qxconfig/ServerRequest.h"

#include "net/TlsSettings.h"
#include "qxconfig/QXVerify.h"

#include <atomic>

namespace {

// Atomic, so that it can be set and read from different threads without a lock.
std::atomic<qint64> RequestTimeoutMs = QXDefaultRequestTimeoutMs;

} // namespace

QList<TQXServerAttempt> PlanQXServerAttempts(const TServerSettings &AQXServer)
{
    if (AQXServer.ProxyServer.isEmpty())
        return {TQXServerAttempt{false, QString()}};
    const QString user = AQXServer.ProxyUser;
    QList<TQXServerAttempt> attempts{{true, user}, {false, QString()}};
    const qsizetype at = user.indexOf(QLatin1Char('@'));
    const qsizetype backslash = user.indexOf(QLatin1Char('\\'));
    const qsizetype slash = user.indexOf(QLatin1Char('/'));
    // The first separator found in the order "@", "\", "/" decides the split. "bob@corp" adds
    // "corp/bob" and "corp\bob"; "corp\bob" adds "bob@corp" and "corp/bob".
    if (at >= 0) {
        const QString name = user.left(at);
        const QString domain = user.mid(at + 1);
        attempts.append({true, domain + QLatin1Char('/') + name});
        attempts.append({true, domain + QLatin1Char('\\') + name});
    } else if (backslash >= 0) {
        attempts.append({true, user.mid(backslash + 1) + QLatin1Char('@') + user.left(backslash)});
        attempts.append({true, user.left(backslash) + QLatin1Char('/') + user.mid(backslash + 1)});
    } else if (slash >= 0) {
        attempts.append({true, user.mid(slash + 1) + QLatin1Char('@') + user.left(slash)});
        attempts.append({true, user.left(slash) + QLatin1Char('\\') + user.mid(slash + 1)});
    }
    return attempts;
}

qint64 QXServerRequestTimeoutMs()
{
    return RequestTimeoutMs;
}

void SetQXServerRequestTimeoutMs(qint64 AMs)
{
    // Zero or a negative value brings the default back.
    RequestTimeoutMs = AMs > 0 ? AMs : QXDefaultRequestTimeoutMs;
}

void TQXRequestAbort::Abort()
{
    // The flag is set before the client is stopped, so the loop finds it set once the attempt
    // returns.
    FAborted = true;
    if (FClient)
        FClient->Runner().Abort();
}

bool RunQXServerRequest(const TServerSettings &AQXServer, const TQXAttemptProc &AAttempt, QString &ErrorDesc,
                        TQXRequestAbort *AAbort)
{
    if (AQXServer.Server.isEmpty()) {
        ErrorDesc = QString::fromLatin1(QXUndefinedServerText);
        return false;
    }
    // Lives outside the loop because every client is given its address.
    TQXSslContext context;
    context.QXInit();
    for (const TQXServerAttempt &attempt : PlanQXServerAttempts(AQXServer)) {
        // Catches an abort that came before the first attempt or between two, when no client was
        // registered.
        if (AAbort && AAbort->Aborted()) {
            ErrorDesc = QString::fromLatin1(TCurlRunner::AbortedText);
            return false;
        }
        TQXSslHttpCli client(&context);
        if (attempt.ViaProxy)
            client.SetProxy(AQXServer.ProxyServer, AQXServer.ProxyPort, attempt.ProxyUser,
                            AQXServer.ProxyPass);
        else
            client.ClearProxy();
        client.SetTimeoutMs(QXServerRequestTimeoutMs());
        if (AAbort)
            AAbort->SetClient(&client);
        const TQXAttemptResult result = AAttempt(client, ErrorDesc);
        // The client is destroyed at the end of this pass; a pointer left behind would make a
        // later Abort() reach a dead object.
        if (AAbort)
            AAbort->SetClient(nullptr);
        // An aborted attempt ends the request, whatever the attempt made of it.
        if (AAbort && AAbort->Aborted()) {
            ErrorDesc = QString::fromLatin1(TCurlRunner::AbortedText);
            return false;
        }
        switch (result) {
        case qxarSuccess:
            return true;
        case qxarFailed:
            return false;
        case qxarRaised:
            // Leaves the switch, not the loop: the next planned attempt follows, and after the
            // last one ErrorDesc still holds what that attempt wrote.
            break;
        }
    }
    return false;
}

TQXAttemptResult GetQXServerDocument(TQXSslHttpCli &AClient, const QString &AUrl, QByteArray &AData,
                                     const char *AEmptyText, const char *AInvalidText, QString &ErrorDesc)
{
    switch (AClient.Get(AUrl, AData, QXServerDocumentLimit, ErrorDesc)) {
    case TQXSslHttpCli::grFailed:
        return qxarRaised;
    case TQXSslHttpCli::grTooLarge:
        ErrorDesc = QString::fromLatin1(AInvalidText);
        return qxarFailed;
    case TQXSslHttpCli::grOK:
        break;
    }
    if (AData.isEmpty()) {
        ErrorDesc = QString::fromLatin1(AEmptyText);
        return qxarFailed;
    }
    return qxarSuccess;
}

TQXAttemptResult DownloadQXConfig(TQXSslHttpCli &AClient, const QString &AServer, TQXConfig &AConfig,
                                  QString &ErrorDesc)
{
    AConfig = TQXConfig();
    // Without the trust anchor no product configuration can be accepted: say so instead of "invalid".
    QByteArray anchor;
    // Tested before the GET, so no request is sent without an anchor. The result is qxarFailed
    // because another route to the server would not change a local file.
    if (!LoadQXTrustAnchor(anchor, ErrorDesc))
        return qxarFailed;
    QByteArray text;
    const TQXAttemptResult result =
        GetQXServerDocument(AClient, AServer + QString::fromLatin1(QXConfigPath), text,
                            QXEmptyConfigStreamText, QXInvalidConfigStreamText, ErrorDesc);
    if (result != qxarSuccess)
        return result;
    if (!GetQXVerifyKey(text, anchor, AConfig)) {
        ErrorDesc = QString::fromLatin1(QXInvalidConfigResponseText);
        return qxarFailed;
    }
    return qxarSuccess;
}
