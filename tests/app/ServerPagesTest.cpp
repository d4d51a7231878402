// The product-server and FTP connection pages against real servers: the HTTPS product server with a test CA,
// tinyproxy in front of it, pyftpdlib, vsftpd with TLS and microsocks in front of pyftpdlib.
#include "FTPFolderPage.h"
#include "FtpTestServers.h"
#include "LatencyProbe.h"
#include "MainFormFixture.h"
#include "ProgressDlgEx.h"
#include "TestPki.h"
#include "TinyProxy.h"
#include "net/TlsSettings.h"
#include "qxconfig/ServerRequest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::ServerProcess;
using testsupport::TLatencyProbe;
namespace ftpservers = testsupport::ftpservers;

// The proposals checked below come from here: the host, the passive mode and the path. No port and
// no user are given, so the page has to show port 21 and an empty user.
const QByteArray ConfigText = "QX update configuration ver #1.00\r\n"
                              "UpdateAddressForVarquex = https://updates.example/client\r\n"
                              "UploadFtpsAddressForVarquexUpdatesCreator = ftp.example\r\n"
                              "ServerFtpsMode = passive\r\n"
                              "ServerFtpsDefaultPath = /updates/client/\r\n"
                              "MinUpdateScriptSignatures = 2\r\n";

// Presses "Abort" of the wait dialog that is open after ADelayMs.
void AbortWaitDialogAfter(int ADelayMs)
{
    // Pressing "Next" does not return while the wait dialog is open, so the click has to come from
    // a timer served by that dialog's event loop. The test has no pointer to the dialog and
    // searches the top-level windows for it. There is no second try: if the dialog is not open yet
    // when the time is up, nothing is pressed.
    QTimer::singleShot(ADelayMs, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<TProgressFormEx *>(widget);
            if (dialog && dialog->isVisible() && dialog->btCancel->isEnabled())
                dialog->btCancel->click();
        }
    });
}

// Gives each test its own temporary directory and certificates. The servers are started only by
// the tests that need them, through the helpers below, and the page helpers reach into the form of
// the base fixture.
class ServerPages : public testsupport::TMainFormFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, but TearDown is still called.
        ASSERT_TRUE(Work.isValid());
        Pki = Work.filePath(QStringLiteral("pki"));
        QString error;
        ASSERT_TRUE(testsupport::MakeTestPki(Pki, error)) << error.toStdString();
        // The CA file and the timeout are settings outside the fixture and would last into later
        // tests, so TearDown has to put both back.
        SetQXExtraCaFile(Pki + QStringLiteral("/ca.pem"));
        SetQXServerRequestTimeoutMs(10000);
    }
    void TearDown() override
    {
        SetQXExtraCaFile(QString());
        SetQXServerRequestTimeoutMs(QXDefaultRequestTimeoutMs);
    }

    // The HTTPS product server with the update configuration (or with what AExtra makes of it).
    QString StartProductServer(const QStringList &AExtra = {})
    {
        const QString root = Work.filePath(QStringLiteral("qxroot"));
        QDir().mkpath(root);
        QFile file(root + QStringLiteral("/varquexupdatecnf"));
        // The checks in this helper are EXPECT and not ASSERT, because an ASSERT can only be used
        // in a function that returns nothing. After a failure the helper goes on and returns an
        // address anyway. Truncating lets a test call it again in the same directory.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ConfigText);
        file.close();
        QString error;
        EXPECT_TRUE(
            testsupport::StartProductServer(Product, root, Pki, QStringLiteral("server"), AExtra, error))
            << error.toStdString();
        // The port is asked for after the start, so a test that starts the server again must also
        // use the new address.
        return QStringLiteral("https://localhost:%1").arg(Product.Port());
    }

    TQXServerPage &QXPage() { return *Form().PageQXServer; }
    TFTPSettingsPage &FtpPage() { return *Form().PageFTPSettings; }
    QTreeWidget *FtpTree() { return Form().PageFTPFolder->FTPTreeView; }

    // The FTP page filled as the operator would for a direct connection.
    void FillFtpPage(const QString &AHost, int APort, const QString &AUser, const QString &APassword,
                     TFTPConnectionType AKind = ftpctDirectPassive, TFTPSSLType ATls = ftpsslTypeNone,
                     const QString &APath = QString())
    {
        // The page is opened first and the inputs are set afterwards, so that the values from the
        // settings do not overwrite them.
        OpenPage(wpFTPSettings, wpQXServer);
        FtpPage().edFtpServer->setText(AHost);
        FtpPage().edFtpPort->setText(QString::number(APort));
        FtpPage().edFtpUser->setText(AUser);
        FtpPage().edFtpPass->setText(APassword);
        FtpPage().edFtpPath->setText(APath);
        // The enum values serve as positions in the combo boxes, so the entries there must keep
        // the order of the enums. Choosing the kind also switches the proxy inputs, which is why
        // callers fill those only after this helper.
        FtpPage().cbFtpConnectionType->setCurrentIndex(AKind);
        FtpPage().cbFtpSSLType->setCurrentIndex(ATls);
    }

    // pyftpdlib serving a small tree for "tester" / "secret".
    int StartPyFtpd(const QStringList &AExtra = {})
    {
        const QString root = Work.filePath(QStringLiteral("ftproot"));
        // The folders are nested three deep so that a test can start either at the root or at
        // "updates/client" and still find "2025".
        for (const char *folder : {"updates/client/2024", "updates/client/2025", "other"})
            QDir(root).mkpath(QString::fromLatin1(folder));
        QString error;
        EXPECT_TRUE(ftpservers::StartPyFtpd(Ftp, root, AExtra, error)) << error.toStdString();
        return Ftp.Port();
    }

    bool Framed(QWidget *AControl) { return Form().InvalidValues.HasFrame(AControl); }
    QString Joined() const { return Prompt.Texts().join(QStringLiteral(" | ")); }

    // Members are destroyed in reverse order, so the server objects go before the directory that
    // holds their files.
    QTemporaryDir Work;
    QString Pki;
    ServerProcess Product;
    ServerProcess Ftp;
};

TEST_F(ServerPages, LeavingTheProductServerPageProposesTheFtpConnectionOfItsUpdateConfiguration)
{
    const QString server = StartProductServer();
    OpenPage(wpQXServer, wpQXServer);
    // The spaces around the address must be removed: the settings are compared with the bare
    // address further down.
    QXPage().edQXServer->setText(QStringLiteral("  ") + server + QStringLiteral(" "));
    TLatencyProbe probe;
    probe.Start();
    // Returns only after the download has ended, so the probe around it measures how well the UI
    // thread kept responding during the wait.
    Form().btNextClick();
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs);

    ASSERT_EQ(Form().CurrentPage(), wpFTPSettings) << Joined().toStdString();
    EXPECT_TRUE(Prompt.Messages().empty()) << Joined().toStdString();
    EXPECT_EQ(Form().State().Settings.QXServer.Server, server);
    EXPECT_EQ(FtpPage().edFtpServer->text(), QStringLiteral("ftp.example"));
    // The configuration names no port, so this is the default for FTP.
    EXPECT_EQ(FtpPage().edFtpPort->text(), QStringLiteral("21"));
    EXPECT_EQ(FtpPage().edFtpPath->text(), QStringLiteral("/updates/client/"));
    EXPECT_EQ(FtpPage().cbFtpConnectionType->currentText(), QStringLiteral("Direct - Passive"));
    EXPECT_EQ(FtpPage().cbFtpSSLType->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(FtpPage().edFtpUser->text().isEmpty());
    EXPECT_EQ(FtpPage().NotebookFtpProxy->currentIndex(), TFTPSettingsPage::ppNone);
}

TEST_F(ServerPages, AStoredFtpServerStaysButTheConfigurationMustStillBeRead)
{
    // The server runs but answers 404 for the configuration, which makes it a failed download and
    // not a failed connection.
    const QString server =
        StartProductServer({QStringLiteral("--status"), QStringLiteral("/varquexupdatecnf=404")});
    // A stored server means that no proposal is needed, yet the first "Next" must still fail,
    // because the configuration itself could not be read.
    Form().State().Settings.FTPServer.FTPServer = QStringLiteral("ftp.stored");
    Form().State().Settings.FTPServer.FTPPort = QStringLiteral("2121");
    OpenPage(wpQXServer, wpQXServer);
    QXPage().edQXServer->setText(server);
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpQXServer);
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1);
    EXPECT_TRUE(Prompt.Texts(mtError)[0].startsWith(
        QStringLiteral("Download update configuration from \"%1\" fail").arg(server)))
        << Joined().toStdString();

    // The same process object is used again, so the first server has to be stopped before the
    // second one starts.
    Product.Stop();
    const QString good = StartProductServer();
    QXPage().edQXServer->setText(good);
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpFTPSettings) << Joined().toStdString();
    // The good configuration names ftp.example, but it must not replace what was stored before.
    EXPECT_EQ(FtpPage().edFtpServer->text(), QStringLiteral("ftp.stored"));
    EXPECT_EQ(FtpPage().edFtpPort->text(), QStringLiteral("2121"));
}

TEST_F(ServerPages, ThePageChecksFrameTheFirstBadInput)
{
    OpenPage(wpQXServer, wpQXServer);
    QXPage().edQXServer->setText(QStringLiteral("https://qx.example"));
    QXPage().chbQXUseProxy->click();
    EXPECT_TRUE(QXPage().gbQXProxy->isEnabled());
    QXPage().edQXProxyServer->setText(QStringLiteral("proxy"));
    // One above the highest port allowed, which is 65534.
    QXPage().edQXProxyPort->setText(QStringLiteral("65535"));
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpQXServer);
    EXPECT_TRUE(Framed(QXPage().edQXProxyPort));
    // Typing into the input removes its frame.
    QXPage().edQXProxyPort->setText(QStringLiteral("3128"));
    EXPECT_FALSE(Framed(QXPage().edQXProxyPort));

    // Everything needed is given except the password, so the password input is the first bad one.
    FillFtpPage(QStringLiteral("ftp.example"), 21, QStringLiteral("op"), QString());
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpFTPSettings);
    EXPECT_TRUE(Framed(FtpPage().edFtpPass));
    // Messages collect over the whole test, so the list holds the one from the product server page
    // followed by the one from the FTP page.
    EXPECT_EQ(Prompt.Texts(mtError), QStringList({QStringLiteral("Port must be number 1..65534"),
                                                  QStringLiteral("FTP password is not specified")}));
    // The inputs are checked before a client is made, so a bad one causes no connection attempt.
    EXPECT_FALSE(Form().State().FTPClient);
}

TEST_F(ServerPages, AProductServerProxyBecomesTheTunnelOfTheProposedFtpConnection)
{
    const QString server = StartProductServer();
    ServerProcess proxy;
    int proxyPort = 0;
    QString error;
    // The proxy asks for a user and a password of its own; its port comes back through the
    // reference argument.
    ASSERT_TRUE(testsupport::StartTinyproxy(proxy, Work.filePath(QStringLiteral("tinyproxy")),
                                            QStringLiteral("operator"), QStringLiteral("Tiny-Pass"),
                                            proxyPort, error))
        << error.toStdString();
    OpenPage(wpQXServer, wpQXServer);
    QXPage().edQXServer->setText(server);
    QXPage().chbQXUseProxy->click();
    QXPage().edQXProxyServer->setText(QStringLiteral("127.0.0.1"));
    QXPage().edQXProxyPort->setText(QString::number(proxyPort));
    QXPage().edQXProxyUser->setText(QStringLiteral("operator"));
    QXPage().edQXProxyPassword->setText(QStringLiteral("Tiny-Pass"));
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpFTPSettings) << Joined().toStdString();
    // The server could also be reached directly, so arriving on the next page proves nothing about
    // the proxy. Only a CONNECT in its log shows that the request went through it.
    QFile proxyLog(Work.filePath(QStringLiteral("tinyproxy/tinyproxy.log")));
    ASSERT_TRUE(proxyLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(proxyLog.readAll().contains("CONNECT"));

    // The configuration asks for passive mode and the product server was reached through a proxy;
    // together they give this kind. The four proxy values are carried over unchanged.
    EXPECT_EQ(FtpPage().cbFtpConnectionType->currentText(), QStringLiteral("Http Proxy - Passive"));
    EXPECT_EQ(FtpPage().NotebookFtpProxy->currentIndex(), TFTPSettingsPage::ppHttpProxy);
    EXPECT_EQ(FtpPage().edFtpHttpProxyServer->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(FtpPage().edFtpHttpProxyPort->text(), QString::number(proxyPort));
    EXPECT_EQ(FtpPage().cbFtpHttpAuthType->currentText(), QStringLiteral("Detect"));
    EXPECT_EQ(FtpPage().edFtpHttpProxyUser->text(), QStringLiteral("operator"));
    EXPECT_EQ(FtpPage().edFtpHttpProxyPass->text(), QStringLiteral("Tiny-Pass"));
    EXPECT_EQ(FtpPage().edFtpPort->text(), QStringLiteral("21"));
}

TEST_F(ServerPages, AbortingTheConfigurationDownloadStaysOnThePageWithoutAMessage)
{
    // Makes the server slow to answer, so the wait dialog is still open when the abort comes.
    const QString server = StartProductServer({QStringLiteral("--delay"), QStringLiteral("30")});
    OpenPage(wpQXServer, wpQXServer);
    QXPage().edQXServer->setText(server);
    // Must be set before "Next" is pressed, because that call blocks until the dialog has closed.
    AbortWaitDialogAfter(400);
    QElapsedTimer clock;
    clock.start();
    Form().btNextClick();
    // The bound is half the request timeout of 10000 set in SetUp, so a request that merely ran
    // into its timeout would fail here.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(Form().CurrentPage(), wpQXServer);
    // An abort is the operator's own wish, so it leads back to the page without the error that a
    // failed download gives.
    EXPECT_TRUE(Prompt.Messages().empty()) << Joined().toStdString();
}

TEST_F(ServerPages, InitFromTheProductServerReplacesWhatWasTyped)
{
    const QString server = StartProductServer();
    // Each value differs from what the configuration gives, so an input that was not replaced
    // would show. The user and the password have no counterpart there and must come back empty.
    FillFtpPage(QStringLiteral("typed.example"), 2121, QStringLiteral("op"), QStringLiteral("Secret-1"),
                ftpctDirectActive);
    // The FTP page was opened directly, so the address goes into the state, where the button looks
    // for it.
    Form().State().Settings.QXServer.Server = server;
    FtpPage().btFTPSettingsInitFromQX->click();
    EXPECT_TRUE(Prompt.Messages().empty()) << Joined().toStdString();
    EXPECT_EQ(FtpPage().edFtpServer->text(), QStringLiteral("ftp.example"));
    EXPECT_EQ(FtpPage().edFtpPort->text(), QStringLiteral("21"));
    EXPECT_TRUE(FtpPage().edFtpUser->text().isEmpty());
    EXPECT_TRUE(FtpPage().edFtpPass->text().isEmpty());
    EXPECT_EQ(FtpPage().cbFtpConnectionType->currentIndex(), ftpctDirectPassive);

    // With the server gone the button can only report an error. The inputs must keep the values of
    // the first, successful call and not be emptied before the download.
    Product.Stop();
    FtpPage().btFTPSettingsInitFromQX->click();
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1);
    EXPECT_TRUE(Prompt.Texts(mtError)[0].startsWith(QStringLiteral("Download update configuration from")));
    EXPECT_EQ(FtpPage().edFtpServer->text(), QStringLiteral("ftp.example"));
}

TEST_F(ServerPages, ConnectingReadsTheRemoteTreeAndOpensTheFolderPage)
{
    const int port = StartPyFtpd();
    // The folder chosen earlier; it must be selected in the tree after each of the two connections
    // below.
    Form().State().Settings.FTPUpdatesFolder = QStringLiteral("updates/client/2025");
    // The spaces around the path are removed but the slash at its end stays in the settings. The
    // tree shows the same path in another form, with a slash in front and none at the end.
    FillFtpPage(QStringLiteral("127.0.0.1"), port, QStringLiteral("tester"), QStringLiteral("secret"),
                ftpctDirectPassive, ftpsslTypeNone, QStringLiteral(" updates/client/ "));
    TLatencyProbe probe;
    probe.Start();
    Form().btNextClick();
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs);
    ASSERT_EQ(Form().CurrentPage(), wpFTPFolder) << Joined().toStdString();
    EXPECT_TRUE(Prompt.Messages().empty()) << Joined().toStdString();
    ASSERT_TRUE(Form().State().FTPClient);
    EXPECT_TRUE(Form().State().FTPClient->Connected());
    EXPECT_FALSE(Form().State().FTPClient->Aborted);
    EXPECT_EQ(Form().State().Settings.FTPServer.UpdatesPath, QStringLiteral("updates/client/"));
    // The top item is used without a check for null from here on, so its presence has to be
    // certain.
    ASSERT_EQ(FtpTree()->topLevelItemCount(), 1);
    QTreeWidgetItem *top = FtpTree()->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("<ftp>/updates/client"));
    ASSERT_EQ(top->childCount(), 2);
    // The confirmed updates folder is selected.
    ASSERT_NE(FtpTree()->currentItem(), nullptr);
    EXPECT_EQ(FtpTree()->currentItem()->text(0), QStringLiteral("2025"));

    // Passing the page again connects anew with a new client, made with the new settings (comparing the
    // clients' addresses would not tell: the new one may take the old one's).
    Form().SelectPage(wpFTPSettings, true, false);
    // The second round starts at the server's root, so both the settings and the tree must differ
    // from the first.
    FtpPage().edFtpPath->setText(QStringLiteral("/"));
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpFTPFolder) << Joined().toStdString();
    ASSERT_TRUE(Form().State().FTPClient);
    // Equal to the current settings and different from the former path: together the two lines
    // prove that the client was made anew.
    EXPECT_EQ(Form().State().FTPClient->Settings.UpdatesPath, Form().State().Settings.FTPServer.UpdatesPath);
    EXPECT_NE(Form().State().FTPClient->Settings.UpdatesPath, QStringLiteral("updates/client/"));
    // At the root there is no path to show, so the label is the host.
    EXPECT_EQ(FtpTree()->topLevelItem(0)->text(0), QStringLiteral("127.0.0.1"));
    // From the server's root, the folders on the way to the updates folder are read to select it.
    ASSERT_NE(FtpTree()->currentItem(), nullptr);
    EXPECT_EQ(FtpTree()->currentItem()->text(0), QStringLiteral("2025"));
    // The three steps up from "2025" are "client", "updates" and the top item, so the folders
    // between were read as well.
    EXPECT_EQ(FtpTree()->currentItem()->parent()->parent()->parent(), FtpTree()->topLevelItem(0));
}

// The second click of a double click on "Next" comes while the first one still connects: it is ignored, so
// the wizard connects once and stops on the folder page instead of leaving it at once.
TEST_F(ServerPages, ADoubleClickOnNextConnectsOnceAndOpensTheFolderPage)
{
    // The server writes its connections to this file, which gives a count that does not depend on
    // the form.
    const QString log = Work.filePath(QStringLiteral("ftp.log"));
    const int port = StartPyFtpd({QStringLiteral("--log"), log});
    FillFtpPage(QStringLiteral("127.0.0.1"), port, QStringLiteral("tester"), QStringLiteral("secret"));
    EXPECT_EQ(DoubleClickNext(), wpFTPSettings);
    EXPECT_EQ(Form().CurrentPage(), wpFTPFolder);
    EXPECT_TRUE(Prompt.Messages().empty()) << Joined().toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only lines that consist of CONNECT alone are counted, so other entries containing the word
    // do not matter.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).count(QStringLiteral("CONNECT")), 1);
}

TEST_F(ServerPages, AWrongPasswordIsReportedWithoutThePassword)
{
    const int port = StartPyFtpd();
    // The password is unusual enough that finding it in the message could not be chance.
    FillFtpPage(QStringLiteral("127.0.0.1"), port, QStringLiteral("tester"), QStringLiteral("Wr0ng-Secret"));
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpFTPSettings);
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1) << Joined().toStdString();
    const QString text = Prompt.Texts(mtError)[0];
    // 530 is the FTP reply for a failed login. The server's answer is passed on, so the operator
    // can tell a refused login from a server that was not reached.
    EXPECT_TRUE(text.startsWith(QStringLiteral("FTP connect FAIL: 530"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Wr0ng-Secret")));
}

TEST_F(ServerPages, AServerThatNeverGreetsIsAbortedWithoutAMessage)
{
    // Takes connections and says nothing.
    QTcpServer silent;
    // The system completes the connection even though nobody accepts it, so the client gets past
    // connecting and then waits for a greeting that never comes. The port is picked by the system
    // and read below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FillFtpPage(QStringLiteral("127.0.0.1"), silent.serverPort(), QStringLiteral("tester"),
                QStringLiteral("secret"));
    AbortWaitDialogAfter(500);
    TLatencyProbe probe;
    probe.Start();
    QElapsedTimer clock;
    clock.start();
    Form().btNextClick();
    probe.Stop();
    // The abort comes after 500, so the rest of the bound is left for the client to stop its wait
    // and for the dialog to close.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs);
    EXPECT_EQ(Form().CurrentPage(), wpFTPSettings);
    EXPECT_TRUE(Prompt.Messages().empty()) << Joined().toStdString();
    // The client object is kept after the abort, but its Aborted mark must not stay set.
    ASSERT_TRUE(Form().State().FTPClient);
    EXPECT_FALSE(Form().State().FTPClient->Aborted);
}

// Adds a TLS server for FTP to the fixture, with a CA of its own; everything else, including the
// cleanup, is inherited.
class TlsServerPages : public ServerPages
{
protected:
    int StartVsftpd()
    {
        const QString caDir = Work.filePath(QStringLiteral("ca"));
        QDir().mkpath(caDir);
        testsupport::TTestCa ca;
        QString error;
        EXPECT_TRUE(testsupport::MakeTestCa(caDir, ca, error)) << error.toStdString();
        // Takes the place of the CA file named in SetUp, so the client accepts the certificate
        // made here. The inherited TearDown clears it again.
        SetQXExtraCaFile(ca.CaFile);
        ftpservers::TVsftpdOptions options;
        options.CertFile = ca.ServerCert;
        options.KeyFile = ca.ServerKey;
        // Filled in by the start function, so it has no meaning until that call has succeeded.
        int port = 0;
        EXPECT_TRUE(
            ftpservers::StartVsftpd(Vsftpd, Work.filePath(QStringLiteral("vsftpd")), options, port, error))
            << error.toStdString();
        return port;
    }

    ServerProcess Vsftpd;
};

TEST_F(TlsServerPages, ExplicitTlsWithTheTestCaConnects)
{
    const int port = StartVsftpd();
    FillFtpPage(QStringLiteral("localhost"), port, QStringLiteral("anonymous"), QStringLiteral("guest"),
                ftpctDirectPassive, ftpsslTypeAuthTls);
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpFTPFolder) << Joined().toStdString();
    // No path was given, so the tree starts at the root and shows the host name.
    EXPECT_EQ(FtpTree()->topLevelItem(0)->text(0), QStringLiteral("localhost"));
}

TEST_F(TlsServerPages, ActiveModeWithTlsIsRefusedWithTheReason)
{
    const int port = StartVsftpd();
    // The same values as in the test above except for the active kind, so the refusal can only
    // come from joining it with TLS.
    FillFtpPage(QStringLiteral("localhost"), port, QStringLiteral("anonymous"), QStringLiteral("guest"),
                ftpctDirectActive, ftpsslTypeAuthTls);
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpFTPSettings);
    // The whole list is compared: the reason must be the only error, with no second one from a
    // connection attempt.
    EXPECT_EQ(Prompt.Texts(mtError), QStringList(QString::fromLatin1(TFTPClient::ActiveTlsUnsupportedText)));
}

TEST_F(ServerPages, ASocks5ProxyCarriesTheConnection)
{
    const int port = StartPyFtpd();
    ServerProcess socks;
    int socksPort = 0;
    QString error;
    // These names differ from the FTP login, so mixing up the two pairs would make one of the
    // logins fail.
    ASSERT_TRUE(ftpservers::StartMicrosocks(socks, QStringLiteral("sockuser"), QStringLiteral("sockpass"),
                                            socksPort, error))
        << error.toStdString();
    FillFtpPage(QStringLiteral("127.0.0.1"), port, QStringLiteral("tester"), QStringLiteral("secret"),
                ftpctSocks5Passive, ftpsslTypeNone, QStringLiteral("updates"));
    // The SOCKS inputs belong to their own page of the notebook, which the chosen kind must have
    // opened before they are filled.
    EXPECT_EQ(FtpPage().NotebookFtpProxy->currentIndex(), TFTPSettingsPage::ppSocks);
    FtpPage().edFtpSocksServer->setText(QStringLiteral("127.0.0.1"));
    FtpPage().edFtpSocksPort->setText(QString::number(socksPort));
    FtpPage().edFtpSocksUser->setText(QStringLiteral("sockuser"));
    FtpPage().edFtpSocksPass->setText(QStringLiteral("sockpass"));
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpFTPFolder) << Joined().toStdString();
    // The settings have one set of proxy fields for the different kinds; here they must have been
    // filled from the SOCKS inputs.
    EXPECT_EQ(Form().State().Settings.FTPServer.ProxyUser, QStringLiteral("sockuser"));
    EXPECT_EQ(FtpTree()->topLevelItem(0)->text(0), QStringLiteral("<ftp>/updates"));
}

TEST_F(ServerPages, TheConnectionKindShowsOnlyTheInputsItUses)
{
    OpenPage(wpFTPSettings, wpQXServer);
    // Kinds of the same family share one page. SOCKS 4 and 4A know a user but no password, so only
    // the SOCKS 5 row expects that input to be shown.
    const struct
    {
        TFTPConnectionType Kind;
        int Page;
        bool SocksPassword;
    } cases[] = {
        {ftpctDirectActive, TFTPSettingsPage::ppNone, false},
        {ftpctProxyPassive, TFTPSettingsPage::ppProxy, false},
        {ftpctSocks4Passive, TFTPSettingsPage::ppSocks, false},
        {ftpctSocks4APassive, TFTPSettingsPage::ppSocks, false},
        {ftpctSocks5Passive, TFTPSettingsPage::ppSocks, true},
        {ftpctHttpProxyPassive, TFTPSettingsPage::ppHttpProxy, false},
    };
    for (const auto &c : cases) {
        FtpPage().cbFtpConnectionType->setCurrentIndex(c.Kind);
        EXPECT_EQ(FtpPage().NotebookFtpProxy->currentIndex(), c.Page) << c.Kind;
        if (c.Page == TFTPSettingsPage::ppSocks) {
            // Asks whether the input would show if its page did, so the answer does not depend on
            // the form being on the screen.
            EXPECT_EQ(FtpPage().edFtpSocksPass->isVisibleTo(FtpPage().NotebookFtpProxy->currentWidget()),
                      c.SocksPassword)
                << c.Kind;
        }
    }
    // The last row of the table left the HTTP proxy page open, and the checks on its inputs rely
    // on that. Without authentication both inputs are hidden; choosing another kind brings them
    // back.
    FtpPage().cbFtpHttpAuthType->setCurrentIndex(ftphtatNone);
    EXPECT_FALSE(FtpPage().edFtpHttpProxyUser->isVisibleTo(FtpPage().NotebookFtpProxy->currentWidget()));
    EXPECT_FALSE(FtpPage().edFtpHttpProxyPass->isVisibleTo(FtpPage().NotebookFtpProxy->currentWidget()));
    FtpPage().cbFtpHttpAuthType->setCurrentIndex(ftphtatNtlm);
    EXPECT_TRUE(FtpPage().edFtpHttpProxyUser->isVisibleTo(FtpPage().NotebookFtpProxy->currentWidget()));

    // A stored SOCKS 4 connection brings its user but never a password.
    TFTPServerSettings stored;
    // Gives the fields not set below a known value, as the page is filled from the whole struct.
    ClearFTPServerSettings(stored);
    stored.ConnectionType = ftpctSocks4Passive;
    stored.ProxyServer = QStringLiteral("socks");
    stored.ProxyUser = QStringLiteral("u");
    // A password that SOCKS 4 cannot use; it must be dropped when the settings are shown.
    stored.ProxyPass = QStringLiteral("p");
    FtpPage().ShowFTPSettings(stored);
    EXPECT_EQ(FtpPage().edFtpSocksUser->text(), QStringLiteral("u"));
    EXPECT_TRUE(FtpPage().edFtpSocksPass->text().isEmpty());
    // The connection uses no HTTP proxy, so no authentication kind is selected and the choice made
    // a few lines above must be gone.
    EXPECT_EQ(FtpPage().cbFtpHttpAuthType->currentIndex(), -1);
}

} // namespace
