// The demo of scripts/demo-servers.sh as the tool meets it: the servers it starts answer with the values it
// prints, the tool's own files (trust anchor, extra CA file) lie where the tool reads them for the demo's
// configuration folder, its product documents and keys pass the tool's checks, and a signal stops every
// server and removes the demo's folder.

#include "QtPrinters.h"

#include "AppPaths.h"
#include "FtpTestServers.h"
#include "TestPaths.h"
#include "ftp/FtpUtils.h"
#include "net/TlsSettings.h"
#include "qxconfig/QXVerify.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/UpdateConfig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using testsupport::ServerProcess;

// A value the demo printed, found by a pattern with one group; empty when it printed none.
QString Printed(const QString &AOutput, const QString &APattern)
{
    return QRegularExpression(APattern).match(AOutput).captured(1);
}

bool PortAnswers(int APort)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(APort));
    return socket.waitForConnected(1000);
}

// Keeps the process's view of the tool's configuration folder as it was.
class TConfigFolderGuard
{
public:
    TConfigFolderGuard()
        : FXdg(qgetenv("XDG_CONFIG_HOME")), FHadXdg(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          FName(QCoreApplication::applicationName())
    {
    }
    ~TConfigFolderGuard()
    {
        if (FHadXdg)
            qputenv("XDG_CONFIG_HOME", FXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCoreApplication::setApplicationName(FName);
        SetQXExtraCaFile(QString());
        SetQXTrustAnchorFile(QString());
    }

private:
    QByteArray FXdg;
    bool FHadXdg;
    QString FName;
};

TEST(DemoServers, ServeWhatTheyPrintToTheToolAndStopOnASignal)
{
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral("bash"),
               {testsupport::SourceDir() + QStringLiteral("/scripts/demo-servers.sh")});
    ASSERT_TRUE(demo.waitForStarted(10000));
    QString output;
    QDeadlineTimer deadline(180000);
    while (!output.contains(QStringLiteral("Ctrl+C stops")) && !deadline.hasExpired() &&
           demo.state() == QProcess::Running) {
        demo.waitForReadyRead(200);
        output += QString::fromUtf8(demo.readAll());
    }
    demo.waitForReadyRead(500);
    output += QString::fromUtf8(demo.readAll());
    ASSERT_TRUE(output.contains(QStringLiteral("Ctrl+C stops"))) << output.toStdString();

    const QString work = Printed(output, QStringLiteral("removes (/\\S+)\\."));
    const QString config = Printed(output, QStringLiteral("XDG_CONFIG_HOME=(\\S+) "));
    const int productPort = Printed(output, QStringLiteral("https://127\\.0\\.0\\.1:(\\d+)")).toInt();
    const QString ftpPort = Printed(output, QStringLiteral("port (\\d+), user demo, password"));
    const QString ftpPassword = Printed(output, QStringLiteral("user demo, password (\\S+), SSL type None"));
    const QString keyPassword = Printed(output, QStringLiteral("key password: (\\S+)"));
    const QString keyFile = Printed(output, QStringLiteral("\"Load Private Key\" (\\S+\\.ppk)"));
    ASSERT_FALSE(work.isEmpty() || config.isEmpty() || ftpPort.isEmpty() || ftpPassword.isEmpty() ||
                 keyPassword.isEmpty() || keyFile.isEmpty() || productPort == 0)
        << output.toStdString();
    EXPECT_TRUE(config.startsWith(work));

    {
        // The tool started with the demo's configuration folder finds its files there.
        TConfigFolderGuard guard;
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        QCoreApplication::setApplicationName(QStringLiteral("ZADovuDaruzavArorare"));
        SetQXTrustAnchorFile(QString());
        EXPECT_TRUE(UseAppFolderExtraCaFile());
        EXPECT_EQ(QXExtraCaFile().toStdString(),
                  (AppFolder() + QStringLiteral("extra-ca.pem")).toStdString());
        EXPECT_TRUE(QFile::exists(QXTrustAnchorFile())) << QXTrustAnchorFile().toStdString();
        EXPECT_TRUE(QXTrustAnchorFile().startsWith(config));

        TServerSettings server;
        server.Server = QStringLiteral("https://127.0.0.1:%1").arg(productPort);
        TUpdateVerifyKeys keys;
        QString error;
        ASSERT_TRUE(keys.Download(server, error)) << error.toStdString();
        EXPECT_EQ(keys.KeysError.toStdString(), "");
        EXPECT_EQ(keys.Keys.size(), 2u);
        TQXUpdateConfiguration configuration;
        ASSERT_TRUE(configuration.Download(server, error)) << error.toStdString();
        int minimum = 0;
        EXPECT_TRUE(configuration.GetMinUpdateScriptSignatures(minimum, error)) << error.toStdString();
        EXPECT_EQ(minimum, 2);
        EXPECT_EQ(configuration.FtpServer.toStdString(), "127.0.0.1");
        EXPECT_EQ(configuration.FtpDefaultPath.toStdString(), "updates");

        // The demo key opens with the printed password and is one the product server lists.
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TScKey key;
        QString comment;
        ASSERT_TRUE(key.ImportFrom(file.readAll(), keyPassword, comment, error)) << error.toStdString();
        EXPECT_NE(keys.GetKeyByID(key.KeyID()), nullptr);

        // The FTP servers take the printed logins.
        TFTPServerSettings ftp;
        ClearFTPServerSettings(ftp);
        ftp.FTPServer = QStringLiteral("127.0.0.1");
        ftp.FTPPort = ftpPort;
        ftp.FTPUser = QStringLiteral("demo");
        ftp.FTPPass = ftpPassword;
        TFTPClient plain(ftp);
        EXPECT_EQ(plain.DirectoryExists(QStringLiteral("updates"), error), ftprTrue) << error.toStdString();
        if (testsupport::ftpservers::CanRunVsftpd()) {
            ftp.FTPServer = QStringLiteral("localhost");
            ftp.FTPPort = Printed(output, QStringLiteral("SSL type TLS on port (\\d+)"));
            ftp.FTPUser = QStringLiteral("anonymous");
            ftp.FTPPass = QStringLiteral("demo");
            ftp.SSLType = ftpsslTypeAuthTls;
            TFTPClient tls(ftp);
            EXPECT_EQ(tls.DirectoryExists(QStringLiteral("pub/updates"), error), ftprTrue)
                << error.toStdString();
        }
    }

    // Ctrl+C: every server stops and the demo's folder goes.
    ASSERT_EQ(::kill(pid_t(demo.processId()), SIGINT), 0);
    ASSERT_TRUE(demo.waitForFinished(30000)) << "the demo did not stop";
    output += QString::fromUtf8(demo.readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("Demo servers stopped"))) << output.toStdString();
    EXPECT_FALSE(QDir(work).exists()) << work.toStdString();
    EXPECT_FALSE(PortAnswers(productPort));
    EXPECT_FALSE(PortAnswers(ftpPort.toInt()));
}

} // namespace
