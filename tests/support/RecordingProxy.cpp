/*
 * Starts the recording proxy script through ServerProcess and reads back the log it writes. The
 * caller keeps the ServerProcess, and the proxy runs only as long as that object does.
 */
#include "RecordingProxy.h"

#include "TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {

int StartRecordingProxy(ServerProcess &AServer, const QString &ALog, const QString &ARoot, int AProxyStatus,
                        int ADirectStatus, const QString &APassword)
{
    QString error;
    const bool started =
        AServer.Start(Python(),
                      {ServersDir() + QStringLiteral("/recording_proxy.py"), QStringLiteral("--log"), ALog,
                       QStringLiteral("--root"), ARoot, QStringLiteral("--proxy-status"),
                       QString::number(AProxyStatus), QStringLiteral("--direct-status"),
                       QString::number(ADirectStatus), QStringLiteral("--password"), APassword},
                      error);
    // A failed start marks the running test as failed but does not end it, so the caller still
    // goes on and has to cope with port 0.
    EXPECT_TRUE(started) << error.toStdString();
    return started ? AServer.Port() : 0;
}

QStringList ReadLogLines(const QString &AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace testsupport
