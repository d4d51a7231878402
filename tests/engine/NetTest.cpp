/*
 * Runs the HTTP client against real server processes on 127.0.0.1. The fixture creates
 * certificates and documents in a temporary folder and sets the extra CA file, which is shared by
 * the whole process and cleared after each test. A test calls Start to launch a server and get its
 * base URL, then Fetch to make one request with a new client, and checks result, data and error
 * text. Tests about aborting, progress and proxies use the client or its TCurlRunner directly,
 * relying on Qt events being handled while a transfer runs.
 */
#include "net/QXIcsUtils.h"

#include "ServerProcess.h"
#include "TestPki.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The size limit handed to Get, 1048576 bytes. A document of exactly this size is accepted, and
// one byte more is too large.
constexpr qint64 MaxDoc = 1024 * 1024;

// One PKI and one folder of documents per test; servers are started by the tests that need them.
class NetTest : public testing::Test
{
protected:
    // The order counts: the folder must exist before the PKI is made in it, and ca.pem must exist
    // before it is set as the extra CA file. A fatal failure here makes GoogleTest skip the test
    // body, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FPki = FDir.filePath("pki");
        FRoot = FDir.filePath("root");
        QString error;
        ASSERT_TRUE(MakeTestPki(FPki, error)) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(FRoot));
        WriteDoc("doc.txt", "Hello product server\r\n");
        SetQXExtraCaFile(FPki + "/ca.pem");
    }
    // The setting outlives the fixture, whereas the folder with ca.pem is deleted along with it.
    // Left in place, the path would make transfers in later tests fail.
    void TearDown() override { SetQXExtraCaFile(QString()); }

    void WriteDoc(const QString &AName, const QByteArray &AData)
    {
        // The QFile closes and flushes when the function returns, so the document is on disk
        // before a server is asked for it.
        QFile f(FRoot + "/" + AName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AData);
    }

    // An empty ACert selects plain HTTP, any other value HTTPS with that certificate. The caller
    // owns the server and has to keep it alive while the returned URL is in use. The check is an
    // EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a value.
    QString Start(ServerProcess &AServer, const QString &ACert, const QStringList &AArgs = {})
    {
        QString error;
        EXPECT_TRUE(StartProductServer(AServer, FRoot, FPki, ACert, AArgs, error)) << error.toStdString();
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(ACert.isEmpty() ? "http" : "https")
            .arg(AServer.Port());
    }

    TQXSslHttpCli::TGetResult Fetch(const QString &AUrl, QByteArray &AData, QString &AError,
                                    qint64 ATimeoutMs = 10000)
    {
        // A new context and client for each call, so no client state carries over from one request
        // to the next. The extra CA file has to be set before calling.
        TQXSslContext context;
        context.QXInit();
        TQXSslHttpCli client(&context);
        client.SetTimeoutMs(ATimeoutMs);
        return client.Get(AUrl, AData, MaxDoc, AError);
    }

    QTemporaryDir FDir;
    QString FPki;
    QString FRoot;
};

} // namespace

TEST_F(NetTest, HttpsWithTrustedChainIsRead)
{
    ServerProcess server;
    const QString base = Start(server, "server");
    QByteArray data;
    QString error;
    ASSERT_EQ(Fetch(base + "/doc.txt", data, error), TQXSslHttpCli::grOK) << error.toStdString();
    EXPECT_EQ(data, "Hello product server\r\n");
}

TEST_F(NetTest, PlainHttpWorksWithoutCertificates)
{
    // Undoes the setting from SetUp, so the success below doesn't depend on any extra CA.
    SetQXExtraCaFile(QString());
    ServerProcess server;
    const QString base = Start(server, QString());
    QByteArray data;
    QString error;
    ASSERT_EQ(Fetch(base + "/doc.txt", data, error), TQXSslHttpCli::grOK) << error.toStdString();
    EXPECT_EQ(data, "Hello product server\r\n");
}

// The parameter is the certificate name that Start passes to the server. The CA file from SetUp
// stays set, so the refusal has to come from the certificate presented.
class NetRefusedCertificateTest : public NetTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(NetRefusedCertificateTest, CertificateIsRefused)
{
    ServerProcess server;
    const QString base = Start(server, GetParam());
    QByteArray data;
    QString error;
    EXPECT_EQ(Fetch(base + "/doc.txt", data, error), TQXSslHttpCli::grFailed);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tls, NetRefusedCertificateTest,
                         testing::Values("wronghost", "expired", "unknownca"));

TEST_F(NetTest, TestCaIsNotTrustedWithoutTheExtraCaFile)
{
    // The server uses the same certificate as the successful HTTPS test. The missing CA file is
    // the only difference, and so the cause of the failure.
    SetQXExtraCaFile(QString());
    ServerProcess server;
    const QString base = Start(server, "server");
    QByteArray data;
    QString error;
    EXPECT_EQ(Fetch(base + "/doc.txt", data, error), TQXSslHttpCli::grFailed);
}

TEST_F(NetTest, UnreadableExtraCaFileFailsEveryTransfer)
{
    // The server speaks plain HTTP, which needs no CA at all. The transfer must fail even so, and
    // name the file, so that a wrong path is noticed at once.
    SetQXExtraCaFile(FDir.filePath("missing.pem"));
    ServerProcess server;
    const QString base = Start(server, QString());
    QByteArray data;
    QString error;
    EXPECT_EQ(Fetch(base + "/doc.txt", data, error), TQXSslHttpCli::grFailed);
    EXPECT_TRUE(error.contains("missing.pem")) << error.toStdString();
}

TEST_F(NetTest, ErrorStatusIsAFailure)
{
    ServerProcess server;
    // Two sources of an error status: /nothere has no document and gives 404, while /gone is told
    // to answer 503. The number has to appear in the error text.
    const QString base = Start(server, "server", {"--status", "/gone=503"});
    QByteArray data;
    QString error;
    EXPECT_EQ(Fetch(base + "/nothere", data, error), TQXSslHttpCli::grFailed);
    EXPECT_TRUE(error.contains("404")) << error.toStdString();
    EXPECT_EQ(Fetch(base + "/gone", data, error), TQXSslHttpCli::grFailed);
    EXPECT_TRUE(error.contains("503")) << error.toStdString();
}

TEST_F(NetTest, RedirectFromHttpsToHttpIsRefusedAndHttpToHttpsFollowed)
{
    // Each redirect target is part of the next server's arguments, so the servers must start in
    // this order: plain, then the TLS one that points down to it, then the second plain one that
    // points up to the TLS one.
    ServerProcess plain;
    const QString plainBase = Start(plain, QString());
    ServerProcess tls;
    const QString tlsBase = Start(tls, "server", {"--redirect", "/down=" + plainBase + "/doc.txt"});
    ServerProcess plain2;
    const QString plain2Base = Start(plain2, QString(), {"--redirect", "/up=" + tlsBase + "/doc.txt"});
    QByteArray data;
    QString error;
    EXPECT_EQ(Fetch(tlsBase + "/down", data, error), TQXSslHttpCli::grFailed);
    EXPECT_TRUE(data.isEmpty());
    ASSERT_EQ(Fetch(plain2Base + "/up", data, error), TQXSslHttpCli::grOK) << error.toStdString();
    EXPECT_EQ(data, "Hello product server\r\n");
}

TEST_F(NetTest, OnlyHttpAndHttpsAreFetched)
{
    QByteArray data;
    QString error;
    for (const char *url :
         {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "127.0.0.1/x"}) {
        EXPECT_EQ(Fetch(url, data, error), TQXSslHttpCli::grFailed) << url;
        EXPECT_TRUE(data.isEmpty());
    }
}

TEST_F(NetTest, ProxyEnvironmentIsIgnored)
{
    // Proxy variables point at a port meant to have no listener, so a client that obeyed them
    // would fail both requests. HTTP_PROXY in capitals is left out because libcurl ignores that
    // spelling.
    const int deadPort = ServerProcess::FreePort();
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(deadPort);
    for (const char *name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
        qputenv(name, proxy);
    qputenv("no_proxy", "");
    ServerProcess plain;
    const QString plainBase = Start(plain, QString());
    ServerProcess tls;
    const QString tlsBase = Start(tls, "server");
    QByteArray data;
    QString error;
    EXPECT_EQ(Fetch(plainBase + "/doc.txt", data, error), TQXSslHttpCli::grOK) << error.toStdString();
    EXPECT_EQ(Fetch(tlsBase + "/doc.txt", data, error), TQXSslHttpCli::grOK) << error.toStdString();
    // The environment belongs to the whole process, so it is cleaned up for the tests that follow.
    for (const char *name :
         {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "no_proxy"})
        qunsetenv(name);
}

TEST_F(NetTest, DocumentOverTheLimitIsNotReadWhole)
{
    WriteDoc("big.bin", QByteArray(MaxDoc + 1, 'x'));
    WriteDoc("limit.bin", QByteArray(MaxDoc, 'y'));
    ServerProcess server;
    const QString base = Start(server, QString());
    QByteArray data;
    QString error;
    // Exceeding the limit has its own result, distinct from grFailed, and hands over no partial
    // data.
    EXPECT_EQ(Fetch(base + "/big.bin", data, error), TQXSslHttpCli::grTooLarge);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(Fetch(base + "/limit.bin", data, error), TQXSslHttpCli::grOK);
    EXPECT_EQ(data.size(), MaxDoc);
}

TEST_F(NetTest, TimeOutEndsTheRequestAndEventsKeepFlowing)
{
    ServerProcess server;
    // The server waits 5 seconds and the client gives up after 500 ms. Ending within 4 seconds
    // proves that the timeout, not the answer, finished the request.
    const QString base = Start(server, QString(), {"--delay", "5"});
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    QByteArray data;
    QString error;
    EXPECT_EQ(Fetch(base + "/doc.txt", data, error, 500), TQXSslHttpCli::grFailed);
    EXPECT_LT(clock.elapsed(), 4000);
    // At 20 ms a tick, 500 ms leave room for about 25. More than 5 shows that events were handled
    // during the transfer, with slack for a slow machine.
    EXPECT_GT(ticks, 5);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(NetTest, AbortFromTheEventLoopStopsTheTransfer)
{
    ServerProcess server;
    const QString base = Start(server, "server", {"--delay", "5"});
    TQXSslContext context;
    context.QXInit();
    TQXSslHttpCli client(&context);
    QString nestedError;
    // Fires while the outer Get below is still waiting for the delayed answer. The lambda may
    // capture locals by reference because that Get doesn't return before it has run.
    QTimer::singleShot(50, [&] {
        // A second request of the same client while the first one runs is refused, not nested.
        QByteArray nested;
        EXPECT_EQ(client.Get(base + "/doc.txt", nested, MaxDoc, nestedError), TQXSslHttpCli::grFailed);
        client.Runner().Abort();
    });
    QElapsedTimer clock;
    clock.start();
    QByteArray data;
    QString error;
    EXPECT_EQ(client.Get(base + "/doc.txt", data, MaxDoc, error), TQXSslHttpCli::grFailed);
    EXPECT_LT(clock.elapsed(), 4000);
    // The two texts keep the cases apart: the outer request reports the abort, the nested one that
    // the client was busy. Afterwards the runner must no longer count as busy.
    EXPECT_EQ(error, TCurlRunner::AbortedText);
    EXPECT_TRUE(client.Runner().WasAborted());
    EXPECT_EQ(nestedError, TCurlRunner::BusyText);
    EXPECT_FALSE(client.Runner().Busy());
}

TEST_F(NetTest, ProxyPasswordNeverShowsInErrors)
{
    const int deadPort = ServerProcess::FreePort();
    TQXSslContext context;
    context.QXInit();
    TQXSslHttpCli client(&context);
    client.SetProxy("127.0.0.1", QString::number(deadPort), "corp\\operator", "Pr0xyS3cret");
    client.SetTimeoutMs(5000);
    QByteArray data;
    QString error;
    EXPECT_EQ(client.Get("http://127.0.0.1:1/doc.txt", data, MaxDoc, error), TQXSslHttpCli::grFailed);
    // An empty error would pass the next check without proving anything, so a message is required
    // first.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains("Pr0xyS3cret"));
    TCurlRunner runner;
    runner.SetSecrets({"Pr0xyS3cret"});
    EXPECT_EQ(runner.Redact("530 Login Pr0xyS3cret rejected"), "530 Login *** rejected");
}

TEST_F(NetTest, ProgressHandlerSeesTheTransferAndCanStopIt)
{
    WriteDoc("big.bin", QByteArray(MaxDoc, 'z'));
    ServerProcess server;
    const QString base = Start(server, QString());
    TQXSslContext context;
    context.QXInit();
    TQXSslHttpCli client(&context);
    qint64 seenTotal = 0;
    client.Runner().SetProgressHandler([&](qint64 ADownloadTotal, qint64 ADownloadNow, qint64, qint64) {
        seenTotal = std::max(seenTotal, ADownloadTotal);
        // Returning false stops the transfer. The handler agrees as long as nothing has arrived
        // and refuses at the first bytes, by which time the total size is known. The limit of
        // twice MaxDoc rules out the size as the reason for the failure.
        return ADownloadNow == 0;
    });
    QByteArray data;
    QString error;
    EXPECT_EQ(client.Get(base + "/big.bin", data, 2 * MaxDoc, error), TQXSslHttpCli::grFailed);
    EXPECT_EQ(error, TCurlRunner::AbortedText);
    EXPECT_EQ(seenTotal, MaxDoc);

    // Removing the handler and repeating the request shows that an abort doesn't stick to the
    // client.
    client.Runner().SetProgressHandler(nullptr);
    EXPECT_EQ(client.Get(base + "/big.bin", data, 2 * MaxDoc, error), TQXSslHttpCli::grOK)
        << error.toStdString();
    EXPECT_EQ(data.size(), MaxDoc);
}

TEST_F(NetTest, RunnerDestroyedFromTheEventLoopEndsItsTransfer)
{
    ServerProcess server;
    const QString base = Start(server, QString(), {"--delay", "5"});
    auto runner = std::make_unique<TCurlRunner>();
    // The plain pointer is needed because the timer resets the unique_ptr while Perform is still
    // running on the object.
    TCurlRunner *raw = runner.get();
    const QByteArray url = (base + "/doc.txt").toUtf8();
    curl_easy_setopt(raw->Easy(), CURLOPT_URL, url.constData());
    QTimer::singleShot(50, [&] { runner.reset(); });
    QElapsedTimer clock;
    clock.start();
    QString error;
    // The object is gone when Perform returns, so raw must not be used from here on. The error
    // text is a local of the test and remains valid.
    EXPECT_FALSE(raw->Perform(error));
    EXPECT_EQ(error, TCurlRunner::AbortedText);
    EXPECT_FALSE(runner);
    EXPECT_LT(clock.elapsed(), 4000);
}
