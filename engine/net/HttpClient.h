#pragma once

#include "net/CurlRunner.h"

#include <QByteArray>
#include <QString>

class TQXSslContext;

// The HTTP(S) client that fetches the product server's documents: http and https only, redirects followed
// only to https (or from http to http), a status of 400 or more is a failure, proxy authentication chosen by
// libcurl (Basic, Digest, NTLM). Credentials travel in options, never in the address.
class TQXSslHttpCli
{
public:
    enum TGetResult
    {
        grOK,       // the whole document arrived
        grFailed,   // the request failed (connection, time-out, proxy, TLS, HTTP status); see ErrorDesc
        grTooLarge, // the document is larger than the limit; it was not read whole
    };

    // The context must outlive the client; it is bound to every https request.
    explicit TQXSslHttpCli(const TQXSslContext *AContext);

    // A proxy for the following requests; an empty server means a direct connection.
    void SetProxy(const QString &AServer, const QString &APort, const QString &AUser, const QString &APass);
    void ClearProxy() { SetProxy(QString(), QString(), QString(), QString()); }
    // 0 for no limit.
    void SetTimeoutMs(qint64 AMs) { FTimeoutMs = AMs; }

    // GET AUrl into AData (emptied first). A body larger than AMaxSize bytes stops the request with
    // grTooLarge.
    TGetResult Get(const QString &AUrl, QByteArray &AData, qint64 AMaxSize, QString &ErrorDesc);

    TCurlRunner &Runner() { return FRunner; }

private:
    const TQXSslContext *FContext;
    TCurlRunner FRunner;
    QString FProxyServer;
    QString FProxyPort;
    QString FProxyUser;
    QString FProxyPass;
    qint64 FTimeoutMs = 0;
};
