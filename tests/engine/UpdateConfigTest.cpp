/*
 * Checks how TQXUpdateConfiguration reads an update configuration, first from bytes in memory and
 * then over local connections. The parser tests give a text to ReadDocument, or set a value
 * directly, and look at the fields and the signature minimum. The download tests share a fixture
 * that keeps the document in a folder from which a test server can give it out; they compare the
 * object, the error text and, with the recording proxy, the logged requests.
 */
#include "update/UpdateConfig.h"

#include "net/TlsSettings.h"
#include "qxconfig/ServerRequest.h"

#include "RecordingProxy.h"
#include "ServerProcess.h"
#include "TestPaths.h"
#include "TestPki.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const QByteArray Header = "QX update configuration ver #1.00\r\n";

} // namespace

// The one reading of the value, for activation and for the reports: no minimum only when there is no value; a
// value that is not a whole number is refused, never read as "no minimum" nor as another number.
TEST(UpdateConfiguration, MinimumFailsClosed)
{
    // Apart from the empty text, only plain ASCII digits pass. Leading zeros are allowed, so "007"
    // gives 7, while a sign, a space, a base prefix or a decimal point makes the value invalid.
    // 2147483647 is the largest 32-bit int; one more has to be refused, not wrapped to a negative
    // number.
    const struct
    {
        const char *Value;
        bool Ok;
        int Minimum;
    } cases[] = {
        {"", true, 0},
        {"0", true, 0},
        {"2", true, 2},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"two", false, 0},
        {"2.0", false, 0},
        {"-1", false, 0},
        {"+2", false, 0},
        {"2147483648", false, 0},
        {"99999999999", false, 0},
        {"0x2", false, 0},
        {"2 ", false, 0},
        {" 2", false, 0},
        {"+3", false, 0},
        {"-0", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"-", false, 0},
        {"2a", false, 0},
        {"1 2", false, 0},
        {"\xd9\xa3", false, 0}, // an Arabic-Indic digit
    };
    for (const auto &c : cases) {
        TQXUpdateConfiguration config;
        config.MinUpdateScriptSignatures = QString::fromUtf8(c.Value);
        // No row expects -99, so the comparison below shows that the call writes the minimum on
        // both paths: a refused value such as "two" has to leave 0 here.
        int minimum = -99;
        QString error;
        EXPECT_EQ(c.Ok, config.GetMinUpdateScriptSignatures(minimum, error)) << c.Value;
        EXPECT_EQ(c.Minimum, minimum) << c.Value;
        EXPECT_EQ(c.Ok ? QString()
                       : QStringLiteral("the update configuration value MinUpdateScriptSignatures \"") +
                             QString::fromUtf8(c.Value) +
                             QStringLiteral("\" is not a whole number from 0 to 2147483647"),
                  error)
            << c.Value;
    }
}

TEST(UpdateConfiguration, NewObjectIsNotDownloaded)
{
    TQXUpdateConfiguration config;
    EXPECT_EQ(config.DownloadError, TQXUpdateConfiguration::NotDownloadedText);
    EXPECT_TRUE(config.QXServer.isEmpty());
    // Without a value there is no minimum to read; activation refuses such an object for its download error.
    int number = -1;
    QString error;
    EXPECT_TRUE(config.GetMinUpdateScriptSignatures(number, error)) << error.toStdString();
    EXPECT_EQ(number, 0);
}

TEST(UpdateConfiguration, ReadsEntriesAndSkipsComments)
{
    // The text mixes CR LF with bare LF, and keys in different letter case. A repeated key
    // replaces the earlier value: the minimum goes from 1 to 2, and the empty
    // ServerFtpsDefaultPath gives way to the last line. That line is split at its first equals
    // sign, so its value keeps the second one. Unknown keys and lines without an equals sign don't
    // make the read fail.
    const QByteArray text = Header + "  UpdateAddressForVarquex = https://upd.example/q  \r\n"
                                     "uploadftpsaddressforvarquexupdatescreator=ftp.example\n"
                                     "serverftpsmode=passive\r\n"
                                     "ServerFtpsDefaultPath=\r\n"
                                     "#MinUpdateScriptSignatures=3\r\n"
                                     "// MinUpdateScriptSignatures=4\r\n"
                                     "* MinUpdateScriptSignatures=5\r\n"
                                     "=MinUpdateScriptSignatures\r\n"
                                     "MinUpdateScriptSignatures = 1\r\n"
                                     "\r\n"
                                     "OtherKey=x\r\n"
                                     "no equals here\r\n"
                                     "MinUpdateScriptSignatures = 2\r\n"
                                     "ServerFtpsDefaultPath=updates/q=1\r\n";
    TQXUpdateConfiguration config;
    QString error;
    ASSERT_TRUE(config.ReadDocument(text, error));
    EXPECT_EQ(config.UpdateURL, "https://upd.example/q");
    EXPECT_EQ(config.FtpServer, "ftp.example");
    EXPECT_EQ(config.FtpMode, "passive");
    EXPECT_EQ(config.FtpDefaultPath, "updates/q=1");
    int number = 0;
    ASSERT_TRUE(config.GetMinUpdateScriptSignatures(number, error)) << error.toStdString();
    EXPECT_EQ(number, 2);
}

TEST(UpdateConfiguration, HeaderDecides)
{
    struct TCase
    {
        QByteArray Text;
        bool Ok;
        const char *Error;
    };
    // The header must be the whole first line. Its line end may be missing, but a space on either
    // side or a blank line above gives the header error. A text that is empty, or ends at once
    // because it starts with a zero byte, gives the content error instead.
    const TCase cases[] = {
        {"qx UPDATE configuration ver #1.00", true, ""},
        {Header, true, ""},
        {"QX update configuration ver #1.00 \r\nFtpMode=x", false, TQXUpdateConfiguration::InvalidHeaderText},
        {" QX update configuration ver #1.00\r\n", false, TQXUpdateConfiguration::InvalidHeaderText},
        {"QX update configuration ver #1.01\r\n", false, TQXUpdateConfiguration::InvalidHeaderText},
        {"\r\n" + Header, false, TQXUpdateConfiguration::InvalidHeaderText},
        {QByteArray("\0", 1) + Header, false, TQXUpdateConfiguration::InvalidContentText},
        {"", false, TQXUpdateConfiguration::InvalidContentText},
    };
    for (const TCase &c : cases) {
        TQXUpdateConfiguration config;
        // Shows what happens to old fields: a refused text leaves them alone, while an accepted
        // one, here just a header without entries, clears them.
        config.FtpMode = "kept";
        QString error;
        EXPECT_EQ(config.ReadDocument(c.Text, error), c.Ok) << c.Text.constData();
        if (!c.Ok) {
            EXPECT_EQ(error, c.Error) << c.Text.constData();
            EXPECT_EQ(config.FtpMode, "kept");
        } else {
            EXPECT_TRUE(config.FtpMode.isEmpty());
        }
    }
}

TEST(UpdateConfiguration, ZeroByteEndsTheDocument)
{
    // The length is needed because the literal holds a zero byte: 23 bytes for the first line, 1
    // for the zero byte and 29 for the second line make 53. Without it the array would stop at the
    // zero byte and the second entry wouldn't reach the parser. A changed literal needs a new
    // count.
    const QByteArray text =
        Header + QByteArray("ServerFtpsMode=active\r\n\0MinUpdateScriptSignatures=2\r\n", 53);
    TQXUpdateConfiguration config;
    QString error;
    ASSERT_TRUE(config.ReadDocument(text, error));
    EXPECT_EQ(config.FtpMode, "active");
    EXPECT_TRUE(config.MinUpdateScriptSignatures.isEmpty());
}

namespace {

class UpdateConfigurationDownload : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.filePath("root");
        FLog = FDir.filePath("requests.log");
        ASSERT_TRUE(QDir().mkpath(FRoot));
        Serve(Header + "ServerFtpsMode=passive\r\nMinUpdateScriptSignatures=2\r\n");
        SetQXServerRequestTimeoutMs(10000);
    }
    // The CA file and the timeout are set outside the fixture object and would outlast it.
    // GoogleTest calls this even when the test body stopped at a failed assertion, so later tests
    // start from the defaults.
    void TearDown() override
    {
        SetQXExtraCaFile(QString());
        SetQXServerRequestTimeoutMs(QXDefaultRequestTimeoutMs);
    }

    // Replaces the whole document. The file name is the path the client asks for, and QFile closes
    // the file on return, so the text is on disk before a request reads it.
    void Serve(const QByteArray &AText)
    {
        QFile f(FRoot + "/varquexupdatecnf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(AText);
    }

    QStringList LogLines() const { return testsupport::ReadLogLines(FLog); }

    // The first status answers requests through the proxy, the second direct ones. The password is
    // the one the tests put in their settings, hence password-ok in the log.
    int StartRecorder(ServerProcess &AServer, int AProxyStatus, int ADirectStatus)
    {
        return testsupport::StartRecordingProxy(AServer, FLog, FRoot, AProxyStatus, ADirectStatus, "pw");
    }

    QTemporaryDir FDir;
    QString FRoot;
    QString FLog;
};

} // namespace

TEST_F(UpdateConfigurationDownload, HttpsServerGivesTheConfiguration)
{
    QString error;
    const QString pki = FDir.filePath("pki");
    ASSERT_TRUE(MakeTestPki(pki, error)) << error.toStdString();
    SetQXExtraCaFile(pki + "/ca.pem");
    ServerProcess server;
    ASSERT_TRUE(StartProductServer(server, FRoot, pki, "server", {}, error)) << error.toStdString();
    TServerSettings settings;
    settings.Server = QStringLiteral("https://127.0.0.1:%1").arg(server.Port());
    TQXUpdateConfiguration config;
    ASSERT_TRUE(config.Download(settings, error)) << error.toStdString();
    EXPECT_EQ(config.QXServer, settings.Server);
    EXPECT_TRUE(config.DownloadError.isEmpty());
    EXPECT_EQ(config.FtpMode, "passive");
    int number = 0;
    EXPECT_TRUE(config.GetMinUpdateScriptSignatures(number, error)) << error.toStdString();
    EXPECT_EQ(number, 2);

    // An unknown CA is a raised error: the object is cleared and says where it failed.
    SetQXExtraCaFile(QString());
    // The server still runs and the object still holds the first result, so the empty fields below
    // are the work of this call. A refused ReadDocument keeps old fields; a failed Download
    // doesn't.
    EXPECT_FALSE(config.Download(settings, error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Download update configuration from \"%1\" fail : ").arg(settings.Server)))
        << error.toStdString();
    EXPECT_EQ(config.DownloadError, error);
    EXPECT_TRUE(config.QXServer.isEmpty());
    EXPECT_TRUE(config.FtpMode.isEmpty());
}

TEST_F(UpdateConfigurationDownload, ProxyFailureThenDirectSuccessKeepsTheServer)
{
    ServerProcess recorder;
    // One recorder plays both parts: its port serves as server address and as proxy address. The
    // proxy way answers 502 and the direct way 200, so the download succeeds only if the client
    // tries again without the proxy.
    const int port = StartRecorder(recorder, 502, 200);
    const TServerSettings settings{QStringLiteral("http://127.0.0.1:%1").arg(port), "127.0.0.1",
                                   QString::number(port), "op@corp", "pw"};
    TQXUpdateConfiguration config;
    QString error;
    ASSERT_TRUE(config.Download(settings, error)) << error.toStdString();
    EXPECT_EQ(config.QXServer, settings.Server);
    EXPECT_TRUE(config.DownloadError.isEmpty());
    EXPECT_EQ(config.FtpMode, "passive");
    EXPECT_EQ(LogLines(),
              (QStringList{"PROXY op@corp password-ok /varquexupdatecnf", "DIRECT /varquexupdatecnf"}));
}

TEST_F(UpdateConfigurationDownload, RefusedDocumentEndsWithoutAnotherAttempt)
{
    struct TCase
    {
        QByteArray Text;
        const char *Reason;
    };
    // An empty answer is reported as an empty stream, not with the content error that ReadDocument
    // gives for the same text. The last row is one byte over the limit.
    const TCase cases[] = {
        {"", TQXUpdateConfiguration::EmptyStreamText},
        {"QX update verifykeys ver #1.00\r\n", TQXUpdateConfiguration::InvalidHeaderText},
        {QByteArray("\0\r\n", 3), TQXUpdateConfiguration::InvalidContentText},
        {QByteArray(QXServerDocumentLimit + 1, '#'), TQXUpdateConfiguration::InvalidStreamText},
    };
    for (const TCase &c : cases) {
        Serve(c.Text);
        QFile::remove(FLog);
        ServerProcess recorder;
        // Both ways would answer 200, so a direct attempt would add a second log line. There must
        // be none: a document that arrived and was refused is final, unlike the 502 above.
        const int port = StartRecorder(recorder, 200, 200);
        const TServerSettings settings{QStringLiteral("http://127.0.0.1:%1").arg(port), "127.0.0.1",
                                       QString::number(port), "corp/op", "pw"};
        TQXUpdateConfiguration config;
        QString error;
        EXPECT_FALSE(config.Download(settings, error));
        EXPECT_EQ(error, QStringLiteral("Download update configuration from \"%1\" fail : %2")
                             .arg(settings.Server, QString::fromLatin1(c.Reason)));
        EXPECT_EQ(config.DownloadError, error);
        EXPECT_EQ(LogLines(), QStringList{"PROXY corp/op password-ok /varquexupdatecnf"});
    }
}

TEST_F(UpdateConfigurationDownload, UndefinedServer)
{
    TQXUpdateConfiguration config;
    QString error;
    // Proxy values don't make up for an empty server address. The error is the bare text, without
    // the prefix that names the server.
    EXPECT_FALSE(config.Download(TServerSettings{"", "127.0.0.1", "1", "u", "p"}, error));
    EXPECT_EQ(error, QXUndefinedServerText);
    EXPECT_EQ(config.DownloadError, QXUndefinedServerText);
}
