/*
 * Writes a tinyproxy configuration, starts the proxy with it and waits until the port accepts
 * connections, trying again on another port when it does not.
 */
#include "TinyProxy.h"

#include <QDir>
#include <QFile>

namespace testsupport {

bool StartTinyproxy(ServerProcess &AServer, const QString &ADir, const QString &AUser, const QString &APass,
                    int &AProxyPort, QString &AError)
{
    QDir().mkpath(ADir);
    // A port is free only at the moment FreePort is asked, so each attempt takes a new one and
    // rewrites the configuration for it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        AProxyPort = ServerProcess::FreePort();
        const QString conf = QDir(ADir).filePath(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            AError = QStringLiteral("cannot write ") + conf;
            return false;
        }
        QByteArray text = "Port " + QByteArray::number(AProxyPort) + "\nListen 127.0.0.1\nTimeout 30\n";
        text += "LogFile \"" + QDir(ADir).filePath(QStringLiteral("tinyproxy.log")).toUtf8() + "\"\n";
        text += "LogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n";
        if (!AUser.isEmpty())
            text += "BasicAuth " + AUser.toUtf8() + " " + APass.toUtf8() + "\n";
        f.write(text);
        f.close();
        // With -d tinyproxy stays in the foreground, so AServer holds the proxy's own process and
        // can stop it later.
        if (!AServer.StartDetachedFromOutput(QStringLiteral("tinyproxy"),
                                             {QStringLiteral("-d"), QStringLiteral("-c"), conf}, AError))
            return false;
        if (ServerProcess::WaitForPort(AProxyPort, 10000))
            return true;
        // The failed process has to go before AServer is used for the next attempt.
        AServer.Stop();
    }
    AError = QStringLiteral("tinyproxy did not start");
    return false;
}

} // namespace testsupport
