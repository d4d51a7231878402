/*
 * Runs the FTP client through FTP, SOCKS and HTTP proxies that stand in front of a plain FTP
 * server started for each test. A test starts its proxy into FProxy, fills in the proxy fields of
 * the settings and hands them to ExpectWorkingSession, which makes a folder and then sends, lists
 * and fetches one file. The logs of the proxy and of the server then show which host, user and
 * transfer mode arrived. Refusal cases build a client of their own and expect Connect to fail.
 */
#include "FtpClientTestSupport.h"

#include <QBuffer>

namespace {

using testsupport::ServerProcess;
namespace ftpservers = testsupport::ftpservers;

// Every connection kind through a real proxy in front of the test's own plain FTP server.
class FtpProxy : public FtpServerTest
{
protected:
    // A fatal failure recorded in here makes gtest skip the test body.
    void SetUp() override { StartServer(); }

    // Uploads, lists and downloads one file through the client; the server's folder shows the upload.
    void ExpectWorkingSession(const TFTPServerSettings &ASettings)
    {
        // The ASSERT macros leave only this helper, so a caller's loop goes on with its next
        // connection type after a failure. No Connect call is made here; the first operation goes
        // to a fresh client.
        TFTPClient client(ASettings);
        QString error;
        ASSERT_TRUE(client.ForceDir(QStringLiteral("via proxy"), error)) << error.toStdString();
        QBuffer source;
        source.setData("through the proxy");
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ASSERT_TRUE(
            client.UploadStream(&source, QStringLiteral("m"), QStringLiteral("via proxy/f.txt"), error))
            << error.toStdString();
        // Read from the server's folder and not through the client, so that a fault in the upload
        // cannot be hidden by a matching fault in the download.
        EXPECT_EQ("through the proxy", ReadDisk(QStringLiteral("via proxy/f.txt")));
        TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
        ASSERT_TRUE(client.ReadDir(QStringLiteral("via proxy"), &folder, error)) << error.toStdString();
        ASSERT_EQ(1u, folder.Files.size());
        // The uploaded text has 7 + 1 + 3 + 1 + 5 = 17 bytes.
        EXPECT_EQ(17, folder.Files[0]->Size);
        QBuffer target;
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        ASSERT_TRUE(client.GetFileContent(QStringLiteral("via proxy/f.txt"), &target, error))
            << error.toStdString();
        EXPECT_EQ("through the proxy", target.data());
    }

    // A log that cannot be opened gives an empty string, so the caller's contains check fails and
    // reports it.
    QString ProxyLog() const
    {
        QFile file(FDir.path() + QStringLiteral("/proxy.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // gtest builds a new fixture for every test, so no proxy is shared between tests. As a member
    // of the derived class it is destroyed before the inherited folder and server.
    ServerProcess FProxy;
};

TEST_F(FtpProxy, FtpProxyLearnsTheServerFromTheUserNameInBothModes)
{
    QString error;
    ASSERT_TRUE(ftpservers::StartScript(FProxy, QStringLiteral("ftp_proxy.py"),
                                        {QStringLiteral("--log"), FDir.path() + QStringLiteral("/proxy.log")},
                                        error))
        << error.toStdString();
    // Both modes use one proxy and one server, so the logs read after the loop hold the traces of
    // both sessions.
    for (const TFTPConnectionType type : {ftpctProxyPassive, ftpctProxyActive}) {
        TFTPServerSettings settings = Settings(type);
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = QString::number(FProxy.Port());
        ExpectWorkingSession(settings);
    }
    EXPECT_TRUE(
        ProxyLog().contains(QStringLiteral("LOGIN tester 127.0.0.1 ") + QString::number(FServer.Port())))
        << ProxyLog().toStdString();
    const QStringList log = CommandLog();
    // PORT belongs to active transfers and PASV to passive ones, so the two lines together show
    // that both modes reached the server.
    EXPECT_TRUE(log.contains(QStringLiteral("CMD PORT")));
    EXPECT_TRUE(log.contains(QStringLiteral("CMD PASV")));
}

TEST_F(FtpProxy, Socks5WithUserAndPassword)
{
    int port = 0;
    QString error;
    // This starter hands the port back through an out parameter; after StartScript it is asked
    // from FProxy.Port() instead.
    if (!ftpservers::StartMicrosocks(FProxy, QStringLiteral("sockuser"), QStringLiteral("sockpass"), port,
                                     error))
        FAIL() << error.toStdString(); // a proxy the install script provides must run
    TFTPServerSettings settings = Settings(ftpctSocks5Passive);
    settings.ProxyServer = QStringLiteral("127.0.0.1");
    settings.ProxyPort = QString::number(port);
    settings.ProxyUser = QStringLiteral("sockuser");
    settings.ProxyPass = QStringLiteral("sockpass");
    ExpectWorkingSession(settings);

    // Only the password differs from the session that worked, so the refusal can be put down to
    // it. The text occurs nowhere else, so finding it in the error would mean that the client had
    // put it there.
    settings.ProxyPass = QStringLiteral("Wr0ngSockPass");
    TFTPClient client(settings);
    EXPECT_FALSE(client.Connect(error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: "))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Wr0ngSockPass")));
}

TEST_F(FtpProxy, Socks4AndSocks4ACarryTheUserIdAndTheHostAsEachExpects)
{
    QString error;
    ASSERT_TRUE(ftpservers::StartScript(FProxy, QStringLiteral("socks4_proxy.py"),
                                        {QStringLiteral("--user"), QStringLiteral("sockid"),
                                         QStringLiteral("--log"), FDir.path() + QStringLiteral("/proxy.log")},
                                        error))
        << error.toStdString();
    for (const TFTPConnectionType type : {ftpctSocks4Passive, ftpctSocks4APassive}) {
        TFTPServerSettings settings = Settings(type);
        settings.FTPServer = QStringLiteral("localhost");
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = QString::number(FProxy.Port());
        settings.ProxyUser = QStringLiteral("sockid");
        ExpectWorkingSession(settings);
    }
    const QString log = ProxyLog();
    EXPECT_TRUE(log.contains(QStringLiteral("CONNECT4 127.0.0.1 ") + QString::number(FServer.Port()) +
                             QStringLiteral(" sockid")))
        << log.toStdString();
    // SOCKS 4A leaves the name to the proxy.
    EXPECT_TRUE(log.contains(QStringLiteral("CONNECT4A localhost ") + QString::number(FServer.Port()) +
                             QStringLiteral(" sockid")))
        << log.toStdString();

    TFTPServerSettings settings = Settings(ftpctSocks4Passive);
    settings.ProxyServer = QStringLiteral("127.0.0.1");
    settings.ProxyPort = QString::number(FProxy.Port());
    // The proxy was started for the id sockid, so this one must be turned down. SOCKS 4 has no
    // password, which leaves the id as the thing to check.
    settings.ProxyUser = QStringLiteral("someone else");
    TFTPClient client(settings);
    EXPECT_FALSE(client.Connect(error));
}

// One row of the tunnel tests: the method set in the client, the password it is given and whether
// the tunnel should open. The user name is the same in each row.
struct THttpAuthCase
{
    TFTPHttpTunnelAuthType Auth;
    const char *Password;
    bool Works;
};

// Builds names such as BasicWorks and BasicRefused. gtest needs unique names within a suite, and
// the suffix is what parts the two Basic rows.
std::string CaseName(const THttpAuthCase &ACase)
{
    // Indexed by the enum value, so the order must follow TFTPHttpTunnelAuthType. A new value
    // there needs an entry here, or the index runs past the end.
    const char *names[] = {"Detect", "None", "Basic", "Digest", "Ntlm"};
    return std::string(names[ACase.Auth]) + (ACase.Works ? "Works" : "Refused");
}

// gtest finds this overload through the namespace of the type and prints the case name in its
// messages; without it the raw bytes of the struct would appear.
void PrintTo(const THttpAuthCase &ACase, std::ostream *AOut)
{
    *AOut << CaseName(ACase);
}

// WithParamInterface adds only the parameter to a fixture that already derives from
// ::testing::Test. TestWithParam would bring in a second Test base.
class FtpHttpTunnel : public FtpProxy, public ::testing::WithParamInterface<THttpAuthCase>
{
};

TEST_P(FtpHttpTunnel, TunnelAuthenticatesAsConfigured)
{
    int port = 0;
    QString error;
    if (!ftpservers::StartTinyproxy(FProxy, FDir.path(), QStringLiteral("proxyuser"),
                                    QStringLiteral("proxypass"), port, error))
        FAIL() << error.toStdString(); // a proxy the install script provides must run
    TFTPServerSettings settings = Settings(ftpctHttpProxyPassive);
    settings.ProxyServer = QStringLiteral("127.0.0.1");
    settings.ProxyPort = QString::number(port);
    settings.ProxyUser = QStringLiteral("proxyuser");
    settings.ProxyPass = QString::fromLatin1(GetParam().Password);
    settings.HttpAuthType = GetParam().Auth;
    if (GetParam().Works) {
        ExpectWorkingSession(settings);
        return;
    }
    TFTPClient client(settings);
    EXPECT_FALSE(client.Connect(error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: "))) << error.toStdString();
    EXPECT_FALSE(error.contains(QString::fromLatin1(GetParam().Password)));
    // The proxy has to stop the client before it gets to the FTP server, so not a single command
    // may be logged there.
    EXPECT_TRUE(CommandLog().isEmpty());
}

// The None row has the right password and still must fail, which shows that the password alone
// does not open the tunnel when authentication is switched off.
INSTANTIATE_TEST_SUITE_P(Auth, FtpHttpTunnel,
                         ::testing::Values(THttpAuthCase{ftphtatBasic, "proxypass", true},
                                           THttpAuthCase{ftphtatDetect, "proxypass", true},
                                           THttpAuthCase{ftphtatBasic, "Wr0ngProxyPass", false},
                                           THttpAuthCase{ftphtatNone, "proxypass", false}),
                         [](const auto &AInfo) { return CaseName(AInfo.param); });

struct TSquidCase
{
    const char *Scheme;
    TFTPHttpTunnelAuthType Auth;
    const char *Password;
    bool Works;
};

std::string SquidCaseName(const TSquidCase &ACase)
{
    // Indexed by the same enum as the array in CaseName, so the two must change together.
    const char *names[] = {"Detect", "None", "Basic", "Digest", "Ntlm"};
    return std::string(ACase.Scheme) + "Proxy" + names[ACase.Auth] + (ACase.Works ? "Works" : "Refused");
}

void PrintTo(const TSquidCase &ACase, std::ostream *AOut)
{
    *AOut << SquidCaseName(ACase);
}

class FtpHttpTunnelSquid : public FtpProxy, public ::testing::WithParamInterface<TSquidCase>
{
};

TEST_P(FtpHttpTunnelSquid, DigestAndNtlmTunnelsAuthenticate)
{
    int port = 0;
    QString error;
    // The scheme sets the authentication that this Squid is started with; the client's method
    // comes separately from Auth, so the two can be made to disagree.
    if (!ftpservers::StartSquid(FProxy, FDir.path(), QString::fromLatin1(GetParam().Scheme),
                                QStringLiteral("proxyuser"), QStringLiteral("proxypass"), port, error))
        FAIL() << error.toStdString(); // a proxy the install script provides must run
    TFTPServerSettings settings = Settings(ftpctHttpProxyPassive);
    settings.ProxyServer = QStringLiteral("127.0.0.1");
    settings.ProxyPort = QString::number(port);
    settings.ProxyUser = QStringLiteral("proxyuser");
    settings.ProxyPass = QString::fromLatin1(GetParam().Password);
    settings.HttpAuthType = GetParam().Auth;
    if (GetParam().Works) {
        ExpectWorkingSession(settings);
        return;
    }
    TFTPClient client(settings);
    EXPECT_FALSE(client.Connect(error));
    EXPECT_FALSE(error.contains(QString::fromLatin1(GetParam().Password)));
    EXPECT_TRUE(CommandLog().isEmpty());
}

// Basic with the right password must fail at the digest proxy, so a fixed method is not quietly
// swapped for the one the proxy wants. Detect succeeds at the same proxy because there the choice
// is left to the client.
INSTANTIATE_TEST_SUITE_P(Auth, FtpHttpTunnelSquid,
                         ::testing::Values(TSquidCase{"digest", ftphtatDigest, "proxypass", true},
                                           TSquidCase{"digest", ftphtatDetect, "proxypass", true},
                                           TSquidCase{"digest", ftphtatDigest, "Wr0ngProxyPass", false},
                                           TSquidCase{"digest", ftphtatBasic, "proxypass", false},
                                           TSquidCase{"ntlm", ftphtatNtlm, "proxypass", true}),
                         [](const auto &AInfo) { return SquidCaseName(AInfo.param); });

} // namespace
