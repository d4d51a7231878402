/*
 * Runs the FTP client against a vsftpd that requires TLS, with a certificate authority made anew
 * for each test. SetUp registers that CA as the client's extra CA file, StartVsftpd starts the
 * server in the mode a test asks for, and Settings then builds matching client settings from the
 * port it got. The tests cover a full round of file operations, CA files that must not be read,
 * certificates that must not be accepted and a login without TLS.
 */
#include "Config.h"
#include "FtpTestServers.h"
#include "Watchdog.h"
#include "ftp/FtpUtils.h"
#include "net/TlsSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ServerProcess;
namespace ftpservers = testsupport::ftpservers;

// vsftpd with TLS (explicit or implicit), a test CA made for the test, LIST listings and no UTF-8. When
// vsftpd is missing or cannot start, every test fails with the reason.
class FtpsServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FCaDir = FDir.path() + QStringLiteral("/ca");
        ASSERT_TRUE(QDir().mkpath(FCaDir));
        QString error;
        ASSERT_TRUE(testsupport::MakeTestCa(FCaDir, FCa, error)) << error.toStdString();
        SetQXExtraCaFile(FCa.CaFile);
    }

    // The CA path is held outside the fixture and would outlive it, pointing into a folder that is
    // gone by the next test. gtest calls TearDown even after a failure in SetUp or in the test
    // body.
    void TearDown() override { SetQXExtraCaFile(QString()); }

    // Separate from SetUp because each test picks its own mode and certificate. The assertion in
    // here leaves only this method, so callers wrap the call in ASSERT_NO_FATAL_FAILURE. It must
    // run before Settings, as FPort is 0 until then.
    void StartVsftpd(bool AImplicit, bool AWrongHost = false)
    {
        ftpservers::TVsftpdOptions options;
        options.ImplicitTls = AImplicit;
        // Certificate and key switch together, because a private key fits only its own
        // certificate.
        options.CertFile = AWrongHost ? FCa.WrongHostCert : FCa.ServerCert;
        options.KeyFile = AWrongHost ? FCa.WrongHostKey : FCa.ServerKey;
        FServerDir = FDir.path() + QStringLiteral("/server");
        QString error;
        ASSERT_TRUE(ftpservers::StartVsftpd(FServer, FServerDir, options, FPort, error))
            << error.toStdString();
    }

    TFTPServerSettings Settings(TFTPSSLType AType) const
    {
        TFTPServerSettings settings;
        ClearFTPServerSettings(settings);
        // This is also the name that the server's certificate has to match.
        settings.FTPServer = QStringLiteral("localhost");
        settings.FTPPort = QString::number(FPort);
        settings.FTPUser = QStringLiteral("anonymous");
        settings.SSLType = AType;
        return settings;
    }

    QString Disk(const QString &ARelative) const { return FServerDir + QStringLiteral("/root/") + ARelative; }

    // Declared before FServer, so the server object is destroyed first and the folder it works in
    // afterwards.
    QTemporaryDir FDir;
    QString FCaDir;
    QString FServerDir;
    testsupport::TTestCa FCa;
    ServerProcess FServer;
    int FPort = 0;
};

class FtpsModes : public FtpsServerTest, public ::testing::WithParamInterface<TFTPSSLType>
{
};

TEST_P(FtpsModes, EveryOperationRunsOverVerifiedTls)
{
    ASSERT_NO_FATAL_FAILURE(StartVsftpd(GetParam() == ftpsslTypeImplicit));
    TFTPClient client(Settings(GetParam()));
    QString error;
    ASSERT_TRUE(client.Connect(error)) << error.toStdString();
    // Pins down what this test is about. If the server offered MLST or UTF-8, the checks below
    // could pass by another path than listings and single-byte names.
    EXPECT_FALSE(client.HasMlst());
    EXPECT_EQ(ftpencAnsi, client.Encoding);
    ASSERT_TRUE(client.ForceDir(QStringLiteral("pub/updates/2024 01"), error)) << error.toStdString();
    QBuffer source;
    // 200000 bytes and the 3 of the tail make the 200003 expected from the listing below. The tail
    // differs from the filling, so a lost end shows up in the comparison.
    source.setData(QByteArray(200000, 'z') + "end");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(
        client.UploadStream(&source, QStringLiteral("m"), QStringLiteral("pub/updates/2024 01/a.zip"), error))
        << error.toStdString();
    // A file that cannot be opened gives an empty array, so a missing upload shows as a mismatch.
    EXPECT_EQ(source.data(), [&] {
        QFile f(Disk(QStringLiteral("pub/updates/2024 01/a.zip")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // The server knows no UTF-8: names go in the single-byte code page.
    source.seek(0);
    // The first upload left the buffer at its end; without the rewind this one would find nothing
    // to send.
    ASSERT_TRUE(
        client.UploadStream(&source, QStringLiteral("m"), QStringLiteral("pub/updates/Žltý kôň.txt"), error))
        << error.toStdString();
    // The accented part is spelled as raw bytes, since a QString path would be encoded for the
    // file system once more. In Windows-1250 Ž is 8E, ý is FD, ô is F4 and ň is F2. The check uses
    // access for the same reason, as it takes the bytes as they are.
    const QByteArray ansiName =
        QFile::encodeName(Disk(QStringLiteral("pub/updates/"))) + "\x8Elt\xFD k\xF4\xF2.txt";
    EXPECT_EQ(0, ::access(ansiName.constData(), F_OK));

    TFTPFolderInfo folder(QStringLiteral("pub/updates"), QDateTime(), nullptr);
    ASSERT_TRUE(client.ReadDir(QStringLiteral("pub/updates"), &folder, error)) << error.toStdString();
    ASSERT_EQ(1u, folder.Folders.size());
    EXPECT_EQ(QStringLiteral("2024 01"), folder.Folders[0]->Name);
    ASSERT_EQ(1u, folder.Files.size());
    // The name has to come back from the listing through the same code page in which it was sent.
    EXPECT_EQ(QStringLiteral("Žltý kôň.txt"), folder.Files[0]->Name);
    EXPECT_EQ(200003, folder.Files[0]->Size);

    QBuffer target;
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    ASSERT_TRUE(client.GetFileContent(QStringLiteral("pub/updates/2024 01/a.zip"), &target, error))
        << error.toStdString();
    EXPECT_EQ(source.data(), target.data());

    // The result has three values: an entry that is not there gives ftprFalse, while ftprError
    // stands for a question that could not be answered. Whether a missing folder is empty is such
    // a question.
    EXPECT_EQ(ftprTrue, client.FileDirExists(QStringLiteral("pub/updates/2024 01/a.zip"), error));
    EXPECT_EQ(ftprTrue, client.FileDirExists(QStringLiteral("pub/updates/2024 01"), error));
    EXPECT_EQ(ftprFalse, client.FileDirExists(QStringLiteral("pub/updates/none"), error));
    EXPECT_EQ(ftprError, client.IsDirectoryEmpty(QStringLiteral("pub/missing"), error));
    // The move takes the archive out of the tree, so ClearDir is left with an empty subfolder and
    // the file with the accented name.
    ASSERT_TRUE(
        client.RenameFile(QStringLiteral("pub/updates/2024 01/a.zip"), QStringLiteral("pub/b.zip"), error))
        << error.toStdString();
    EXPECT_TRUE(QFile::exists(Disk(QStringLiteral("pub/b.zip"))));
    ASSERT_TRUE(client.ClearDir(QStringLiteral("pub/updates"), error)) << error.toStdString();
    EXPECT_TRUE(QDir(Disk(QStringLiteral("pub/updates"))).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpsModes,
                         ::testing::Values(ftpsslTypeAuthTls, ftpsslTypeAuthSsl, ftpsslTypeImplicit),
                         [](const auto &AInfo) {
                             return AInfo.param == ftpsslTypeAuthTls   ? "AuthTls"
                                    : AInfo.param == ftpsslTypeAuthSsl ? "AuthSsl"
                                                                       : "Implicit";
                         });

// The extra CA file is read at every TLS set-up the way the start reads it: a link, a FIFO or a file above
// the limit put in its place later is refused at once with the reason, and no connection is made.
enum class TCaEntry
{
    Link,
    Fifo,
    TooLarge,
};

// Name ends up in a gtest name, where only letters, digits and underscores may stand. ReasonPart
// is searched for within the error, so it can leave out the parts that vary, such as the path.
struct TCaRefusalCase
{
    const char *Name;
    TCaEntry Entry;
    const char *ReasonPart;
};

const TCaRefusalCase kCaRefusalCases[] = {
    {"link", TCaEntry::Link, "is a symbolic link, which is not followed"},
    {"fifo", TCaEntry::Fifo, "is not a regular file"},
    {"too_large", TCaEntry::TooLarge, "files of this kind are read up to 16 MiB"},
};

// Puts the entry in place of the CA file: a link to the real one, a FIFO, or a sparse file above the limit.
void ReplaceCaFile(const QString &ACaFile, const QString &AFolder, TCaEntry AEntry)
{
    // The real file moves aside first because symlink and mkfifo both fail on a path that exists.
    // The registered path stays the same; only what stands there changes.
    const QString real = AFolder + QStringLiteral("/real-ca.pem");
    ASSERT_TRUE(QFile::rename(ACaFile, real));
    const QByteArray native = QFile::encodeName(ACaFile);
    switch (AEntry) {
    case TCaEntry::Link:
        // The target is an intact CA file, so a client that followed the link would connect and
        // fail the test.
        ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), native.constData()), 0);
        break;
    case TCaEntry::Fifo:
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
    case TCaEntry::TooLarge: {
        // The copy still begins with the valid certificate, which leaves the size, one byte above
        // the limit, as the ground for refusal. Lengthening by truncate adds a hole, so hardly any
        // disk space is used.
        ASSERT_TRUE(QFile::copy(real, ACaFile));
        ASSERT_EQ(::truncate(native.constData(), MaxExtraCaFileSize + 1), 0);
        break;
    }
    }
}

class FtpsCaFileRefused : public FtpsServerTest,
                          public ::testing::WithParamInterface<std::tuple<TFTPSSLType, TCaRefusalCase>>
{
};

TEST_P(FtpsCaFileRefused, AtConnectWithTheReasonAndWithoutWaiting)
{
    const auto &[type, c] = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartVsftpd(type == ftpsslTypeImplicit));
    // SetUp registered the path while the good file still stood there, so only a read made after
    // this point can meet the replacement.
    ASSERT_NO_FATAL_FAILURE(ReplaceCaFile(FCa.CaFile, FCaDir, c.Entry));
    // Opening a FIFO for reading normally blocks until a writer comes, and here none does. The
    // watchdog bounds such a wait.
    testsupport::TWatchdog watchdog(60);
    TFTPClient client(Settings(type));
    QString error;
    EXPECT_FALSE(client.Connect(error));
    EXPECT_TRUE(error.contains(QStringLiteral("Cannot read the CA file"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.ReasonPart))) << error.toStdString();
}

// Two modes and three entries give six tests, with names such as explicit_fifo and
// implicit_too_large.
INSTANTIATE_TEST_SUITE_P(Cases, FtpsCaFileRefused,
                         ::testing::Combine(::testing::Values(ftpsslTypeAuthTls, ftpsslTypeImplicit),
                                            ::testing::ValuesIn(kCaRefusalCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == ftpsslTypeImplicit ? "implicit_"
                                                                                              : "explicit_") +
                                    std::get<1>(info.param).Name;
                         });

TEST_F(FtpsServerTest, CertificateForAnotherHostIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartVsftpd(false, true));
    TFTPClient client(Settings(ftpsslTypeAuthTls));
    QString error;
    EXPECT_FALSE(client.Connect(error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: "))) << error.toStdString();
    // After a refused connection the answer must be an error and not ftprFalse, which a caller
    // would take for a folder known to be missing.
    EXPECT_EQ(ftprError, client.DirectoryExists(QStringLiteral("pub"), error));
}

TEST_F(FtpsServerTest, CertificateOfAnUnknownCaIsRefused)
{
    // Takes back the CA that SetUp registered. The server shows its usual certificate for the
    // right host, so the unknown issuer is what must stop the client.
    SetQXExtraCaFile(QString());
    ASSERT_NO_FATAL_FAILURE(StartVsftpd(false));
    TFTPClient client(Settings(ftpsslTypeAuthTls));
    QString error;
    EXPECT_FALSE(client.Connect(error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: "))) << error.toStdString();
}

TEST_F(FtpsServerTest, PlainLoginIsRefusedByAServerThatRequiresTls)
{
    ASSERT_NO_FATAL_FAILURE(StartVsftpd(false));
    TFTPClient client(Settings(ftpsslTypeNone));
    QString error;
    EXPECT_FALSE(client.Connect(error));
    // 530 is the FTP reply code for a login that was not accepted, so this refusal comes from the
    // server's own answer and not from a failed connection.
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: 530"))) << error.toStdString();
}

} // namespace
