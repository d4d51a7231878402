#pragma once

#include "Config.h"
#include "FtpTestServers.h"
#include "ftp/FtpUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

    TFTPServerSettings Settings(TFTPConnectionType AType = ftpctDirectPassive) const
    {
        TFTPServerSettings settings;
        ClearFTPServerSettings(settings);
        settings.FTPServer = QStringLiteral("127.0.0.1");
        settings.FTPPort = QString::number(FServer.Port());
        settings.FTPUser = QStringLiteral("tester");
        settings.FTPPass = QStringLiteral("secret");
        settings.ConnectionType = AType;
        return settings;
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
