#pragma once

#include "Config.h"
#include "FtpTestServers.h"
#include "LatencyProbe.h"
#include "ftp/FtpUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

// Waits of a few seconds, so that a fault shows quickly.
inline void UseShortTimeouts(TFTPClient &AClient)
{
    AClient.Timeouts.CommandMs = 4000;
    AClient.Timeouts.ListMs = 6000;
    AClient.Timeouts.ReplyMs = 1500;
    AClient.Timeouts.QuitMs = 1000;
}

// The test servers' user "tester" / "secret" on 127.0.0.1 at APort.
inline TFTPServerSettings TesterFtpSettings(int APort, TFTPConnectionType AType = ftpctDirectPassive)
{
    TFTPServerSettings settings;
    ClearFTPServerSettings(settings);
    settings.FTPServer = QStringLiteral("127.0.0.1");
    settings.FTPPort = QString::number(APort);
    settings.FTPUser = QStringLiteral("tester");
    settings.FTPPass = QStringLiteral("secret");
    settings.ConnectionType = AType;
    return settings;
}

using testsupport::AllowedStallMs;

// Runs AWork under the event-loop latency probe, prints the worst stall and checks that no call kept the
// event loop from running for longer than the window allows.
template <typename TWork>
auto Probed(const char *AWhat, TWork AWork)
{
    testsupport::TLatencyProbe probe;
    probe.Start();
    auto result = AWork();
    probe.Stop();
    std::cout << "[  PROBE   ] " << AWhat << ": worst event-loop stall " << probe.WorstStallMs() << " ms ("
              << probe.RawWorstStallMs() << " ms with the machine's load)" << std::endl;
    EXPECT_LE(probe.WorstStallMs(), AllowedStallMs) << AWhat;
    return result;
}

// A file as Python's ftplib (an FTP client nobody here wrote) downloads it from a plain FTP server.
inline QByteArray FtplibRetrieve(int APort, const QString &AUser, const QString &APass, const QString &APath)
{
    static const char *const script = "import ftplib, sys\n"
                                      "f = ftplib.FTP(encoding='utf-8')\n"
                                      "f.connect('127.0.0.1', int(sys.argv[1]), timeout=20)\n"
                                      "f.login(sys.argv[2], sys.argv[3])\n"
                                      "chunks = []\n"
                                      "f.retrbinary('RETR ' + sys.argv[4], chunks.append)\n"
                                      "sys.stdout.buffer.write(b''.join(chunks))\n"
                                      "f.quit()\n";
    QProcess python;
    python.start(testsupport::Python(), {QStringLiteral("-c"), QString::fromLatin1(script),
                                         QString::number(APort), AUser, APass, APath});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QByteArray("<ftplib failed>");
    return python.readAllStandardOutput();
}

// A plain FTP server (pyftpdlib) of the test's own, on a free port, serving a temporary folder.
class FtpServerTest : public ::testing::Test
{
protected:
    void StartServer(const QStringList &AExtra = {})
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.path() + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(FRoot));
        FLog = FDir.path() + QStringLiteral("/commands.log");
        QString error;
        ASSERT_TRUE(testsupport::ftpservers::StartPyFtpd(
            FServer, FRoot, QStringList{QStringLiteral("--log"), FLog} + AExtra, error))
            << error.toStdString();
    }

    // The misbehaving server of tests/servers/ftp_faults.py instead.
    void StartFaultyServer(const QString &AFault, const QStringList &AExtra = {})
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.path() + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(FRoot));
        FLog = FDir.path() + QStringLiteral("/commands.log");
        QString error;
        ASSERT_TRUE(testsupport::ftpservers::StartFaultyFtpd(
            FServer, FRoot, AFault, QStringList{QStringLiteral("--log"), FLog} + AExtra, error))
            << error.toStdString();
    }

    TFTPServerSettings Settings(TFTPConnectionType AType = ftpctDirectPassive) const
    {
        return TesterFtpSettings(FServer.Port(), AType);
    }

    QString Disk(const QString &ARelative) const { return FRoot + QLatin1Char('/') + ARelative; }

    void MakeFile(const QString &ARelative, const QByteArray &AContent) const
    {
        QDir().mkpath(QFileInfo(Disk(ARelative)).absolutePath());
        QFile file(Disk(ARelative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AContent);
    }

    QByteArray ReadDisk(const QString &ARelative) const
    {
        QFile file(Disk(ARelative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The commands the server received, one per line ("CONNECT", "CMD STOR", ...).
    QStringList CommandLog() const
    {
        QFile file(FLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir FDir;
    QString FRoot;
    QString FLog;
    testsupport::ServerProcess FServer;
};
