/*
 * Runs the FTP client and the updates list against a live pure-ftpd process started anew for each
 * test. A test first calls Start with the server options it needs, then NewClient, because the
 * settings take their port from the started server. Disk gives the place of a server path in the
 * local file system, so tests can prepare, remove or inspect files without going through the
 * client being tested.
 */
#include "CodePage.h"
#include "FtpClientTestSupport.h"
#include "net/TlsSettings.h"
#include "update/DescriptorList.h"

#include <QBuffer>

#include <unistd.h>

// pure-ftpd, the third real server: it offers UTF8 in FEAT but refuses to switch, cuts long listings short,
// and drops a session whose current folder went away.

namespace {

namespace ftpservers = testsupport::ftpservers;

class PureFtpd : public ::testing::Test
{
protected:
    // Has to run before Settings or NewClient, since FPort is 0 until the server is started. A
    // failed ASSERT in here ends this function, not the test that called it.
    void Start(const ftpservers::TPureFtpdOptions &AOptions = {})
    {
        ASSERT_TRUE(FDir.isValid());
        FWork = FDir.path() + QStringLiteral("/pure");
        ASSERT_TRUE(QDir().mkpath(FWork));
        QString error;
        ASSERT_TRUE(ftpservers::StartPureFtpd(FServer, FWork, AOptions, FPort, error)) << error.toStdString();
    }

    TFTPServerSettings Settings() const { return TesterFtpSettings(FPort); }

    std::unique_ptr<TFTPClient> NewClient(const TFTPServerSettings &ASettings)
    {
        auto client = std::make_unique<TFTPClient>(ASettings);
        UseShortTimeouts(*client);
        return client;
    }
    std::unique_ptr<TFTPClient> NewClient() { return NewClient(Settings()); }

    // Takes the same relative path as the client calls, so one string names a file on both sides.
    QString Disk(const QString &ARelative) const { return FWork + QStringLiteral("/root/") + ARelative; }

    // Files the server's user ("nobody") may delete.
    void MakeFiles(const QString &AFolder, int ACount)
    {
        ASSERT_TRUE(QDir().mkpath(Disk(AFolder)));
        // Deleting a file needs write access to its folder, so the folder changes owner as well as
        // the files. Parents created by mkpath on the way keep their owner, so a nested folder
        // needs its parent made by a call of its own first. Changing the owner requires the test
        // to run with root rights.
        ASSERT_EQ(0, ::chown(QFile::encodeName(Disk(AFolder)).constData(), 65534, 65534));
        for (int i = 0; i < ACount; ++i) {
            const QString name = Disk(AFolder + QStringLiteral("/f%1.zip").arg(i, 3, 10, QLatin1Char('0')));
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
            ASSERT_EQ(0, ::chown(QFile::encodeName(name).constData(), 65534, 65534));
        }
    }

    bool Upload(TFTPClient &AClient, const QString &AName, const QByteArray &AData, QString &AError)
    {
        QBuffer source;
        source.setData(AData);
        source.open(QIODevice::ReadOnly);
        return AClient.UploadStream(&source, QStringLiteral("m"), AName, AError);
    }

    // Members are destroyed in reverse order, so the server object goes before the temporary
    // folder it works in.
    QTemporaryDir FDir;
    QString FWork;
    testsupport::ServerProcess FServer;
    int FPort = 0;
};

TEST_F(PureFtpd, ServerThatRefusesUtf8GetsNamesInTheCodePageBothWays)
{
    Start();
    auto client = NewClient();
    QString error;
    ASSERT_TRUE(client->Connect(error)) << error.toStdString();
    EXPECT_TRUE(client->HasMlst());
    // The encoding is settled during Connect: the refused switch leaves the client on the code
    // page although the server lists UTF8.
    EXPECT_EQ(ftpencAnsi, client->Encoding);
    const QString name = QStringLiteral("Žltý kôň.zip");
    ASSERT_TRUE(client->ForceDir(QStringLiteral("upd/č"), error)) << error.toStdString();
    ASSERT_TRUE(Upload(*client, QStringLiteral("upd/č/") + name, "payload", error)) << error.toStdString();
    // On the server's disk the name is in the code page, as it was sent.
    const QByteArray onDisk = QFile::encodeName(Disk(QStringLiteral("upd/"))) +
                              codepage::ToAnsi(QStringLiteral("č/")) + codepage::ToAnsi(name);
    EXPECT_EQ(0, ::access(onDisk.constData(), F_OK));
    // And the listing gives the same name back.
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    ASSERT_TRUE(client->ReadDir(QStringLiteral("upd/č"), &folder, error)) << error.toStdString();
    ASSERT_EQ(1u, folder.Files.size());
    EXPECT_EQ(name, folder.Files[0]->Name);
    // The size of the uploaded text "payload".
    EXPECT_EQ(7, folder.Files[0]->Size);
    EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("upd/č/") + name, error)) << error.toStdString();
    // Clearing has to delete the accented folder and file by their code page names, and it leaves
    // "upd" itself in place, as the next check needs.
    ASSERT_TRUE(client->ClearDir(QStringLiteral("upd"), error)) << error.toStdString();
    EXPECT_EQ(ftprTrue, client->IsDirectoryEmpty(QStringLiteral("upd"), error)) << error.toStdString();
}

TEST_F(PureFtpd, ListingTheServerCutsShortIsAnErrorAndClearDirStillEmptiesTheFolder)
{
    ftpservers::TPureFtpdOptions options;
    options.MaxListed = 20;
    Start(options);
    // With the subfolder this makes 46 entries against a limit of 20, so one listing cannot show
    // them all. The 25 files in the subfolder are over the limit too.
    MakeFiles(QStringLiteral("many"), 45);
    MakeFiles(QStringLiteral("many/sub"), 25);
    auto client = NewClient();
    QString error;
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    EXPECT_FALSE(client->ReadDir(QStringLiteral("many"), &folder, error));
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("FTP mlsd FAIL: the server left entries out of the listing (226")))
        << error.toStdString();
    // A failed listing hands over no entries, so a caller cannot take the part for the whole.
    EXPECT_TRUE(folder.Files.empty());
    // One entry is enough to know that a folder is not empty, so the cut listing gives a plain
    // answer here and not an error.
    EXPECT_EQ(ftprFalse, client->IsDirectoryEmpty(QStringLiteral("many"), error)) << error.toStdString();
    EXPECT_TRUE(Probed("clearing a folder listed in parts", [&] {
        return client->ClearDir(QStringLiteral("many"), error);
    })) << error.toStdString();
    // Looks at the disk, hidden entries included, because a listing from this server could leave
    // something out.
    EXPECT_TRUE(
        QDir(Disk(QStringLiteral("many"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(PureFtpd, FolderRemovedAfterAnExistenceTestDoesNotEndTheSession)
{
    Start();
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("gone/deeper"))));
    auto client = NewClient();
    QString error;
    // The test for existence must not leave the session standing in the tested folder, which is
    // deleted further down.
    EXPECT_EQ(ftprTrue, client->DirectoryExists(QStringLiteral("gone/deeper"), error)) << error.toStdString();
    ASSERT_TRUE(client->ForceDir(QStringLiteral("gone"), error)) << error.toStdString();
    // Removes the folder directly on the disk, so the client learns nothing of it.
    ASSERT_TRUE(QDir(Disk(QStringLiteral("gone"))).removeRecursively());
    TFTPFolderInfo root(QString(), QDateTime(), nullptr);
    ASSERT_TRUE(client->ReadDir(QString(), &root, error)) << error.toStdString();
    EXPECT_TRUE(root.Folders.empty());
    // The listing succeeded and the session is still open, so the removed folder did not cost the
    // connection.
    EXPECT_TRUE(client->Connected());
}

TEST_F(PureFtpd, ClearTextRefusalIsReportedInTheServersWords)
{
    const QString caDir = FDir.path() + QStringLiteral("/ca");
    ASSERT_TRUE(QDir().mkpath(caDir));
    testsupport::TTestCa ca;
    QString error;
    ASSERT_TRUE(testsupport::MakeTestCa(caDir, ca, error)) << error.toStdString();
    const QString both = caDir + QStringLiteral("/both.pem");
    {
        // The inner block closes the combined file before the server is started with it, so the
        // server finds the key and the certificate fully written.
        QFile out(both), cert(ca.ServerCert), key(ca.ServerKey);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && cert.open(QIODevice::ReadOnly) &&
                    key.open(QIODevice::ReadOnly));
        out.write(key.readAll() + cert.readAll());
    }
    ftpservers::TPureFtpdOptions options;
    options.TlsMode = 2;
    options.CertFile = both;
    Start(options);
    auto plain = NewClient();
    // The server answers the connection with 421 before any login, and the client must pass that
    // text on instead of a general failure.
    EXPECT_FALSE(Probed("pure-ftpd 421 refusal", [&] { return plain->Connect(error); }));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: 421 Sorry, cleartext sessions")))
        << error.toStdString();

    // The same server over TLS: the road a new user takes.
    SetQXExtraCaFile(ca.CaFile);
    TFTPServerSettings settings = Settings();
    settings.FTPServer = QStringLiteral("localhost");
    settings.SSLType = ftpsslTypeAuthTls;
    auto tls = NewClient(settings);
    // This client was never told to connect, so ForceDir has to open the TLS session itself.
    ASSERT_TRUE(tls->ForceDir(QStringLiteral("upd/20260101000000000"), error)) << error.toStdString();
    ASSERT_TRUE(Upload(*tls, QStringLiteral("upd/20260101000000000/script"), "script", error))
        << error.toStdString();
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    ASSERT_TRUE(tls->GetFileContent(QStringLiteral("upd/20260101000000000/script"), &target, error))
        << error.toStdString();
    EXPECT_EQ("script", target.data());
    ASSERT_TRUE(TUpdateDescriptorList::UploadUpdateslist(tls.get(), QStringLiteral("upd"),
                                                         "20260101000000000   First\r\n", error))
        << error.toStdString();
    TUpdateDescriptorList list;
    bool fatal = true;
    ASSERT_TRUE(list.Download(tls.get(), QStringLiteral("upd"), error, fatal)) << error.toStdString();
    EXPECT_EQ(1, list.Count());
    // The CA file is a setting outside the client object and would otherwise stay in force for the
    // tests that follow.
    SetQXExtraCaFile(QString());
}

TEST_F(PureFtpd, ServerThatRefusesRenamesGetsTheListWrittenInPlaceAndNoCopyStays)
{
    ftpservers::TPureFtpdOptions options;
    options.NoRename = true;
    Start(options);
    auto client = NewClient();
    QString error;
    ASSERT_TRUE(client->ForceDir(QStringLiteral("upd"), error)) << error.toStdString();
    // The first round creates the list and the second replaces an existing one with a longer text,
    // which without renames means writing over the file in place.
    for (const QByteArray &body : {QByteArray("20260101000000000   A\r\n"),
                                   QByteArray("20260101000000000   A\r\n!20260202000000000   B\r\n")}) {
        ASSERT_TRUE(Probed("updates list on a server without renames", [&] {
            return TUpdateDescriptorList::UploadUpdateslist(client.get(), QStringLiteral("upd"), body, error);
        })) << error.toStdString();
        QFile list(Disk(QStringLiteral("upd/updateslist")));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly));
        // The caller passes bare lines, and the upload adds the heading and the write format, so
        // the expected bytes are built the same way.
        EXPECT_EQ(TUpdateDescriptorList::FormatUpdateslistForWrite("QX updates list ver #1.00\r\n" + body),
                  list.readAll());
        // The list must be the one file in the folder, which shows that no working copy was left
        // behind.
        EXPECT_EQ(QStringList{QStringLiteral("updateslist")},
                  QDir(Disk(QStringLiteral("upd"))).entryList(QDir::Files));
    }
}

} // namespace
