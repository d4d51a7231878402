/*
 * Checks how the configuration download is tried over a list of attempts: through the proxy with
 * the account name as given, then directly, then through the proxy with the name respelled. The
 * planning tests look at that list alone; the others run it against local servers and compare the
 * request log, the attempt count and the last error. A transport failure or error status leads to
 * the next attempt, while a received but unacceptable document, or a missing trust anchor, ends
 * the run. The anchor file, extra CA file and time limit are process-wide settings, which the
 * fixture sets and puts back.
 */
#include "qxconfig/QXConfigUtils.h"

#include "Watchdog.h"
#include "net/TlsSettings.h"

#include "OpenSslCli.h"
#include "RecordingProxy.h"
#include "ServerProcess.h"
#include "TestPaths.h"
#include "TestPki.h"
#include "TinyProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

struct TPlanCase
{
    const char *Name;
    const char *User;
    std::vector<const char *> ProxyUsers; // the proxy attempts after the first one and the direct one
};

void PrintTo(const TPlanCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

// The name is split at the first @, else at the first backslash, else at the first slash, and the
// two parts are put together in the two other notations. In a@b@c the account is a and the domain
// b@c, which gives b@c/a and b@c\a. In a/b\c the backslash wins: domain a/b, account c, so c@a/b
// and a/b/c. An empty account is kept, as in corp/. A name with no separator adds no attempts.
const TPlanCase PlanCases[] = {
    {"PlainName", "operator", {}},
    {"Empty", "", {}},
    {"Backslash", "corp\\operator", {"operator@corp", "corp/operator"}},
    {"At", "operator@corp", {"corp/operator", "corp\\operator"}},
    {"Slash", "corp/operator", {"operator@corp", "corp\\operator"}},
    {"AtFirst", "@corp", {"corp/", "corp\\"}},
    {"FirstAtCounts", "a@b@c", {"b@c/a", "b@c\\a"}},
    {"AtBeatsBackslash", "dom\\a@b", {"b/dom\\a", "b\\dom\\a"}},
    {"FirstBackslashCounts", "a\\b\\c", {"b\\c@a", "a/b\\c"}},
    {"BackslashBeatsSlash", "a/b\\c", {"c@a/b", "a/b/c"}},
};

// Has no fixture behind it, because planning needs neither keys nor servers.
class QXAttemptPlanTest : public testing::TestWithParam<TPlanCase>
{
};

// The product server's documents, signed by a trust anchor made for the test, and the servers around them.
class QXServerRequestTest : public testing::Test
{
protected:
    // Lays out what a successful download needs: a document signed by the anchor key in the served
    // folder, the anchor's public key in the file the product reads, and the key text expected at
    // the end. Tests then spoil one of these.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.filePath("root");
        ASSERT_TRUE(QDir().mkpath(FRoot));
        QString error;
        const QString anchorKey = FDir.filePath("anchor.pem");
        const QString listKey = FDir.filePath("list.pem");
        ASSERT_TRUE(MakeRsaKey(anchorKey, 2048, error)) << error.toStdString();
        ASSERT_TRUE(MakeRsaKey(listKey, 2048, error)) << error.toStdString();
        QByteArray anchorPem, modulus, exponent;
        ASSERT_TRUE(RsaPublicPemPkcs1(anchorKey, anchorPem, error));
        ASSERT_TRUE(RsaModulusExponentHex(listKey, modulus, exponent, error));
        ASSERT_TRUE(SignedQXConfig(
            anchorKey, "QXSERVERURL=https://qx.example\r\nREGPUBLICKEY=" + modulus + ";" + exponent + "\r\n",
            FGoodDoc, error));
        BuildSshRsaKeyText(modulus, exponent, FExpectedKeyText);
        WriteFile(FDir.filePath("anchor.pub.pem"), anchorPem);
        SetQXTrustAnchorFile(FDir.filePath("anchor.pub.pem"));
        WriteFile(FRoot + "/qxconfig_bin.php", FGoodDoc);
        FLog = FDir.filePath("requests.log");
        SetQXServerRequestTimeoutMs(10000);
    }
    // Runs after a failed test too, so the process-wide settings do not leak into the tests that
    // follow.
    void TearDown() override
    {
        SetQXTrustAnchorFile(QString());
        SetQXExtraCaFile(QString());
        SetQXServerRequestTimeoutMs(QXDefaultRequestTimeoutMs);
    }

    // A failed ASSERT leaves just this function, not the calling test. The file is closed, and its
    // bytes written out, when f goes out of scope, so a server can read it right after the call.
    static void WriteFile(const QString &AName, const QByteArray &AData)
    {
        QFile f(AName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(AData);
    }

    // Takes the certificate text that LoadExtraCaFile reads in the CA file tests.
    QByteArray FPemSeen;

    QStringList LogLines() const { return testsupport::ReadLogLines(FLog); }

    // Starts the recording proxy; it also answers direct requests, so one log shows the order of all.
    int StartRecorder(ServerProcess &AServer, int AProxyStatus, int ADirectStatus)
    {
        // The password contains a colon, the character that also separates name and password in
        // Basic authentication, so a split at the wrong colon would show in the log.
        return testsupport::StartRecordingProxy(AServer, FLog, FRoot, AProxyStatus, ADirectStatus,
                                                "Pr0xy:Pass");
    }

    // Runs the verification-keys download's first step over the attempts, counting them.
    bool Download(const TServerSettings &ASettings, TQXConfig &AConfig, QString &AError, int &AAttempts)
    {
        // Starts from zero at each call, since a test may download more than once.
        AAttempts = 0;
        return RunQXServerRequest(
            ASettings,
            [&](TQXSslHttpCli &AClient, QString &ErrorDesc) {
                // Counted before the request, so attempts that fail or never reach the network are
                // included. The returned result tells RunQXServerRequest whether to go on.
                ++AAttempts;
                return DownloadQXConfig(AClient, ASettings.Server, AConfig, ErrorDesc);
            },
            AError);
    }

    QTemporaryDir FDir;
    QString FRoot;
    QString FLog;
    QByteArray FGoodDoc;
    QByteArray FExpectedKeyText;
};

} // namespace

TEST_P(QXAttemptPlanTest, SpellsTheAccountNameEveryWay)
{
    const TPlanCase &c = GetParam();
    const QList<TQXServerAttempt> attempts =
        PlanQXServerAttempts(TServerSettings{"https://qx.example", "proxy", "3128", c.User, "pw"});
    // Two attempts are there for any name, the proxy with the name as given and the direct one.
    // The size is asserted before the list is indexed below.
    ASSERT_EQ(attempts.size(), 2 + qsizetype(c.ProxyUsers.size()));
    EXPECT_TRUE(attempts[0].ViaProxy);
    EXPECT_EQ(attempts[0].ProxyUser, QString::fromUtf8(c.User));
    EXPECT_FALSE(attempts[1].ViaProxy);
    for (size_t i = 0; i < c.ProxyUsers.size(); ++i) {
        EXPECT_TRUE(attempts[2 + i].ViaProxy);
        EXPECT_EQ(attempts[2 + i].ProxyUser, QString::fromUtf8(c.ProxyUsers[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(QXServerRequest, QXAttemptPlanTest, testing::ValuesIn(PlanCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(QXServerRequest, WithoutProxyThereIsOneDirectAttempt)
{
    // An empty proxy server is enough to drop all proxy attempts; the port and the respellable
    // account name change nothing.
    const QList<TQXServerAttempt> attempts =
        PlanQXServerAttempts(TServerSettings{"https://qx.example", "", "3128", "corp\\op", "pw"});
    ASSERT_EQ(attempts.size(), 1);
    EXPECT_FALSE(attempts[0].ViaProxy);
    QString error;
    int calls = 0;
    // With no server set, the error comes back before the callback is run even once.
    EXPECT_FALSE(RunQXServerRequest(
        TServerSettings{}, [&](TQXSslHttpCli &, QString &) { return ++calls, qxarSuccess; }, error));
    EXPECT_EQ(error, QXUndefinedServerText);
    EXPECT_EQ(calls, 0);
}

class QXAttemptOrderTest : public QXServerRequestTest, public testing::WithParamInterface<TPlanCase>
{
};

TEST_P(QXAttemptOrderTest, ProxyDirectAndRespelledAttemptsInOrder)
{
    const TPlanCase &c = GetParam();
    ServerProcess recorder;
    // One port serves as proxy and as product server. The two different error codes make it
    // possible to tell from the error text which attempt came last.
    const int port = StartRecorder(recorder, 502, 503);
    const TServerSettings settings{QStringLiteral("http://127.0.0.1:%1").arg(port), "127.0.0.1",
                                   QString::number(port), QString::fromUtf8(c.User), "Pr0xy:Pass"};
    TQXConfig config;
    QString error;
    int attempts = 0;
    EXPECT_FALSE(Download(settings, config, error, attempts));
    // The last attempt's reason stays: the direct one answers 503, the proxy 502.
    EXPECT_TRUE(error.contains(c.ProxyUsers.empty() ? "503" : "502")) << error.toStdString();
    EXPECT_FALSE(error.contains("Pr0xy:Pass"));
    QStringList expected{
        QStringLiteral("PROXY %1 password-ok /qxconfig_bin.php").arg(QString::fromUtf8(c.User)),
        "DIRECT /qxconfig_bin.php"};
    for (const char *user : c.ProxyUsers)
        expected << QStringLiteral("PROXY %1 password-ok /qxconfig_bin.php").arg(QString::fromUtf8(user));
    EXPECT_EQ(LogLines(), expected);
    // Each attempt makes exactly one logged request.
    EXPECT_EQ(attempts, expected.size());
}

// The numbers are positions in PlanCases, so a row inserted there shifts this selection. Chosen
// are a plain name, one for each separator, and one with an empty account.
INSTANTIATE_TEST_SUITE_P(QXServerRequest, QXAttemptOrderTest,
                         testing::Values(PlanCases[0], PlanCases[2], PlanCases[3], PlanCases[4],
                                         PlanCases[5]),
                         [](const auto &info) { return std::string(info.param.Name); });

// corp\op would allow four attempts; the direct one succeeds, so the two respelled ones must not
// appear in the log.
TEST_F(QXServerRequestTest, ErrorStatusMovesToTheDirectAttempt)
{
    ServerProcess recorder;
    const int port = StartRecorder(recorder, 502, 200);
    const TServerSettings settings{QStringLiteral("http://127.0.0.1:%1").arg(port), "127.0.0.1",
                                   QString::number(port), "corp\\op", "Pr0xy:Pass"};
    TQXConfig config;
    QString error;
    int attempts = 0;
    ASSERT_TRUE(Download(settings, config, error, attempts)) << error.toStdString();
    EXPECT_EQ(config.VerifyQXSignatureKeyData, FExpectedKeyText);
    EXPECT_EQ(LogLines(),
              (QStringList{"PROXY corp\\op password-ok /qxconfig_bin.php", "DIRECT /qxconfig_bin.php"}));
}

TEST_F(QXServerRequestTest, RefusedDocumentEndsTheDownloadAtOnce)
{
    struct TCase
    {
        QByteArray Doc;
        const char *Error;
    };
    QByteArray badSignature = FGoodDoc;
    // Swapping two letters keeps the document well formed, so the signature is the one thing that
    // no longer fits.
    badSignature.replace("qx.example", "qx.exampel");
    const TCase cases[] = {
        {"", QXEmptyConfigStreamText},
        {badSignature, QXInvalidConfigResponseText},
        {"Quexaly Configuration ver #2.00\r\nQXSERVERURL=x\r\n", QXInvalidConfigResponseText},
        {QByteArray(QXServerDocumentLimit + 1, 'x'), QXInvalidConfigStreamText}};
    for (const TCase &c : cases) {
        WriteFile(FRoot + "/qxconfig_bin.php", c.Doc);
        // Each case gets its own recorder and an empty log, so the comparison below sees the
        // requests of this case alone.
        QFile::remove(FLog);
        ServerProcess recorder;
        const int port = StartRecorder(recorder, 200, 200);
        const TServerSettings settings{QStringLiteral("http://127.0.0.1:%1").arg(port), "127.0.0.1",
                                       QString::number(port), "corp\\op", "Pr0xy:Pass"};
        TQXConfig config;
        // The old value must be gone after the failure, or a caller could go on with a key from an
        // earlier download.
        config.VerifyQXSignatureKeyData = "stale";
        QString error;
        int attempts = 0;
        EXPECT_FALSE(Download(settings, config, error, attempts));
        EXPECT_EQ(error, c.Error);
        // The proxy did deliver an answer with status 200, so neither the direct attempt nor a
        // respelled name is tried.
        EXPECT_EQ(attempts, 1);
        EXPECT_TRUE(config.VerifyQXSignatureKeyData.isEmpty());
        EXPECT_EQ(LogLines(), QStringList{"PROXY corp\\op password-ok /qxconfig_bin.php"});
    }
}

// The callback runs once and fails while loading the anchor, before anything is sent. That ends
// the run, although three more attempts were planned.
TEST_F(QXServerRequestTest, MissingTrustAnchorIsReportedBeforeAnyRequest)
{
    SetQXTrustAnchorFile(FDir.filePath("nothere.pem"));
    ServerProcess recorder;
    const int port = StartRecorder(recorder, 200, 200);
    TQXConfig config;
    QString error;
    int attempts = 0;
    EXPECT_FALSE(Download(TServerSettings{QStringLiteral("http://127.0.0.1:%1").arg(port), "127.0.0.1",
                                          QString::number(port), "corp\\op", "Pr0xy:Pass"},
                          config, error, attempts));
    EXPECT_TRUE(error.startsWith(QXKeyNotConfiguredText)) << error.toStdString();
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(QXServerRequestTest, HttpsProductServerDirect)
{
    QString error;
    const QString pki = FDir.filePath("pki");
    ASSERT_TRUE(MakeTestPki(pki, error)) << error.toStdString();
    // The server's certificate comes from a CA made for this test, which the system does not know,
    // so the connection depends on this file.
    SetQXExtraCaFile(pki + "/ca.pem");
    ServerProcess server;
    ASSERT_TRUE(StartProductServer(server, FRoot, pki, "server", {}, error)) << error.toStdString();
    TQXConfig config;
    int attempts = 0;
    ASSERT_TRUE(
        Download(TServerSettings{QStringLiteral("https://127.0.0.1:%1").arg(server.Port()), {}, {}, {}, {}},
                 config, error, attempts))
        << error.toStdString();
    EXPECT_EQ(config.VerifyQXSignatureKeyData, FExpectedKeyText);
    EXPECT_EQ(attempts, 1);
}

// The extra CA file is read at every download the way the start reads it: a link, a FIFO or a file above the
// limit put in its place after the start is refused at once with the reason, directly and through a proxy.
struct TCaRefusalCase
{
    const char *Name;
    const char *Entry; // link, fifo, big
    bool ViaProxy;
    const char *ReasonPart;
};

class QXServerCaFileRefused : public QXServerRequestTest, public ::testing::WithParamInterface<TCaRefusalCase>
{
};

TEST_P(QXServerCaFileRefused, AtEveryDownloadWithTheReasonAndWithoutWaiting)
{
    const TCaRefusalCase &c = GetParam();
    QString error;
    const QString pki = FDir.filePath("pki");
    ASSERT_TRUE(MakeTestPki(pki, error)) << error.toStdString();
    const QString caFile = FDir.filePath("extra-ca.pem");
    ASSERT_TRUE(QFile::copy(pki + "/ca.pem", caFile));
    // Shows that the file is accepted at first, so the later refusal comes from what is put in its
    // place.
    ASSERT_TRUE(LoadExtraCaFile(caFile, FPemSeen, error)) << error.toStdString();
    SetQXExtraCaFile(caFile);
    ServerProcess server;
    ASSERT_TRUE(StartProductServer(server, FRoot, pki, "server", {}, error)) << error.toStdString();
    ServerProcess proxy;
    int proxyPort = 0;
    if (c.ViaProxy) {
        ASSERT_TRUE(StartTinyproxy(proxy, FDir.filePath("tinyproxy"), QString(), QString(), proxyPort, error))
            << error.toStdString();
    }
    const QByteArray native = QFile::encodeName(caFile);
    // The name must be free first: symlink and mkfifo fail on an existing entry, and QFile::copy
    // does not overwrite.
    ASSERT_EQ(::unlink(native.constData()), 0);
    const std::string entry = c.Entry;
    if (entry == "link") {
        // The link leads to the valid CA file, so being a link is the sole ground for refusal.
        ASSERT_EQ(::symlink(QFile::encodeName(pki + "/ca.pem").constData(), native.constData()), 0);
    } else if (entry == "fifo") {
        // Nobody writes to the FIFO, so a plain blocking open for reading would wait forever.
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    } else {
        ASSERT_TRUE(QFile::copy(pki + "/ca.pem", caFile));
        // Lengthens the copy with zero bytes to one byte above the limit; the valid certificate
        // still stands at its start.
        ASSERT_EQ(::truncate(native.constData(), MaxExtraCaFileSize + 1), 0);
    }
    // Started after the servers are up, so that it watches over the download itself.
    testsupport::TWatchdog watchdog(60);
    TQXConfig config;
    int attempts = 0;
    const QString url = QStringLiteral("https://127.0.0.1:%1").arg(server.Port());
    EXPECT_FALSE(Download(c.ViaProxy ? TServerSettings{url, "127.0.0.1", QString::number(proxyPort), {}, {}}
                                     : TServerSettings{url, {}, {}, {}, {}},
                          config, error, attempts));
    // The error has a common beginning and a reason that depends on the entry; both must reach the
    // caller, through the proxy as well as directly.
    EXPECT_TRUE(error.contains(QStringLiteral("Cannot read the CA file"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.ReasonPart))) << error.toStdString();
    EXPECT_TRUE(config.VerifyQXSignatureKeyData.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QXServerCaFileRefused,
    ::testing::Values(
        TCaRefusalCase{"direct_link", "link", false, "is a symbolic link, which is not followed"},
        TCaRefusalCase{"direct_fifo", "fifo", false, "is not a regular file"},
        TCaRefusalCase{"direct_too_large", "big", false, "files of this kind are read up to 16 MiB"},
        TCaRefusalCase{"proxy_link", "link", true, "is a symbolic link, which is not followed"},
        TCaRefusalCase{"proxy_fifo", "fifo", true, "is not a regular file"},
        TCaRefusalCase{"proxy_too_large", "big", true, "files of this kind are read up to 16 MiB"}),
    [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// A failed TLS check is a transport failure, so the direct attempt follows. It meets the same
// certificate and fails too; op has no separator, which leaves it at two attempts.
TEST_F(QXServerRequestTest, WrongHostNameIsRefusedAndTheNextAttemptFollows)
{
    QString error;
    const QString pki = FDir.filePath("pki");
    ASSERT_TRUE(MakeTestPki(pki, error)) << error.toStdString();
    SetQXExtraCaFile(pki + "/ca.pem");
    ServerProcess server;
    ASSERT_TRUE(StartProductServer(server, FRoot, pki, "wronghost", {}, error)) << error.toStdString();
    ServerProcess proxy;
    const QString proxyDir = FDir.filePath("tinyproxy");
    int proxyPort = 0;
    ASSERT_TRUE(StartTinyproxy(proxy, proxyDir, QString(), QString(), proxyPort, error))
        << error.toStdString();
    TQXConfig config;
    int attempts = 0;
    EXPECT_FALSE(Download(TServerSettings{QStringLiteral("https://127.0.0.1:%1").arg(server.Port()),
                                          "127.0.0.1", QString::number(proxyPort), "op", "pw"},
                          config, error, attempts));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(config.VerifyQXSignatureKeyData.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(QXServerRequestTest, RealProxyWithBasicAuthentication)
{
    QString error;
    const QString pki = FDir.filePath("pki");
    ASSERT_TRUE(MakeTestPki(pki, error)) << error.toStdString();
    SetQXExtraCaFile(pki + "/ca.pem");
    ServerProcess server;
    ASSERT_TRUE(StartProductServer(server, FRoot, pki, "server", {"--log", FLog}, error))
        << error.toStdString();
    ServerProcess proxy;
    int proxyPort = 0;
    ASSERT_TRUE(StartTinyproxy(proxy, FDir.filePath("tinyproxy"), "operator", "Tiny-Pass", proxyPort, error))
        << error.toStdString();
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(server.Port());

    TQXConfig config;
    int attempts = 0;
    ASSERT_TRUE(
        Download(TServerSettings{base, "127.0.0.1", QString::number(proxyPort), "operator", "Tiny-Pass"},
                 config, error, attempts))
        << error.toStdString();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(config.VerifyQXSignatureKeyData, FExpectedKeyText);
    QFile proxyLog(FDir.filePath("tinyproxy/tinyproxy.log"));
    ASSERT_TRUE(proxyLog.open(QIODevice::ReadOnly));
    // An https address is reached through a CONNECT tunnel, so this entry proves that the download
    // did not bypass the proxy.
    EXPECT_TRUE(proxyLog.readAll().contains("CONNECT"));

    // A wrong password is refused by the proxy; the direct attempt gets the document.
    ASSERT_TRUE(Download(TServerSettings{base, "127.0.0.1", QString::number(proxyPort), "operator", "wrong"},
                         config, error, attempts))
        << error.toStdString();
    EXPECT_EQ(attempts, 2);
    // The log covers both downloads and has one line for each: the attempt with the wrong password
    // was stopped at the proxy and never reached the server.
    EXPECT_EQ(LogLines(), (QStringList{"GET /qxconfig_bin.php", "GET /qxconfig_bin.php"}));
}

TEST_F(QXServerRequestTest, TimeOutIsARaisedError)
{
    QString error;
    ServerProcess server;
    ASSERT_TRUE(StartProductServer(server, FRoot, QString(), QString(), {"--delay", "5"}, error))
        << error.toStdString();
    // Far below the server's delay, so each attempt ends by the time limit and not by an answer.
    SetQXServerRequestTimeoutMs(300);
    TQXConfig config;
    int attempts = 0;
    QElapsedTimer clock;
    clock.start();
    // The slow server stands in as the proxy too, so the proxy attempt and the direct one both
    // time out.
    EXPECT_FALSE(Download(TServerSettings{QStringLiteral("http://127.0.0.1:%1").arg(server.Port()),
                                          "127.0.0.1", QString::number(server.Port()), "op", "pw"},
                          config, error, attempts));
    EXPECT_EQ(attempts, 2);
    // Two limits of 300 ms make about 600 ms; the wide margin allows for a slow machine.
    EXPECT_LT(clock.elapsed(), 4000);
    // Leaving out the first letter matches the word with a capital or a small t.
    EXPECT_TRUE(error.contains("imeout") || error.contains("timed out")) << error.toStdString();
}
