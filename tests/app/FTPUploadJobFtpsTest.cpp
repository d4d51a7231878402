// The FTP job against vsftpd over TLS (explicit and implicit), a server that lists with LIST only and keeps
// cut files: upload, download and delete, checked on the server's disk and in its protocol log.

#include "FTPJobFixture.h"

#include "net/TlsSettings.h"

using namespace ftpjobtest;

namespace {

namespace ftpservers = testsupport::ftpservers;

// Has no leading slash, since Disk() appends it to the server's root folder. The server's log
// shows the same place as "/pub/updates".
const QString kPubUpdates = QStringLiteral("pub/updates");

// The commands vsftpd logged, as sent ("STOR /pub/updates/x").
QStringList VsftpdCommands(const QString &ALogFile)
{
    // Capture 1 is the second quoted part: from FTP command: Client "c", "STOR /a" it takes STOR
    // /a. The log is read whole on each call and its order is kept, so a count taken earlier can
    // serve as an offset into a later result.
    static const QRegularExpression command(QStringLiteral("FTP command: Client \"[^\"]*\", \"([^\"]*)\""));
    QStringList commands;
    const QString log = QString::fromUtf8(ReadFile(ALogFile));
    auto it = command.globalMatch(log);
    while (it.hasNext())
        commands << it.next().captured(1);
    return commands;
}

// Keeps the commands that alter the server, in their order. The space after each verb demands an
// argument and a whole word, and no command can match two verbs, so none is listed twice.
QStringList Changing(const QStringList &ACommands)
{
    QStringList changes;
    for (const QString &c : ACommands)
        for (const char *verb : {"STOR ", "DELE ", "MKD ", "RMD ", "RNFR ", "RNTO "})
            if (c.startsWith(QLatin1String(verb)))
                changes << c;
    return changes;
}

class FtpJobVsftpd : public ::testing::TestWithParam<TFTPSSLType>
{
protected:
    // A fatal failure here makes the framework skip the test body, yet TearDown still runs. The
    // steps build on each other: certificates before the server, the prepared update before its
    // folder name, and the port before the client's settings.
    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid());
        const QString ca = FWork.filePath(QStringLiteral("ca"));
        ASSERT_TRUE(QDir().mkpath(ca));
        QString error;
        ASSERT_TRUE(testsupport::MakeTestCa(ca, FCa, error)) << error.toStdString();
        // The setting belongs to no object and would outlive this test, which is why TearDown
        // empties it again.
        SetQXExtraCaFile(FCa.CaFile);

        FSrc = FWork.filePath(QStringLiteral("src"));
        FOut = FWork.filePath(QStringLiteral("prepared"));
        // An ASSERT inside a helper leaves only that helper; this wrapper makes its failure stop
        // the set-up as well.
        ASSERT_NO_FATAL_FAILURE(MakeSourceTree(FSrc, 300 * 1024));
        ASSERT_NO_FATAL_FAILURE(Prepare(FSrc, FOut, QStringLiteral("TLS update"), true, FDescriptor));
        ASSERT_TRUE(TFTPUploadJob::UpdateFolderName(FDescriptor.Timestamp, FFolder));

        FServerDir = FWork.filePath(QStringLiteral("server"));
        FLog = FWork.filePath(QStringLiteral("vsftpd.log"));
        ftpservers::TVsftpdOptions options;
        // The same parameter sets the client's SSLType below, so both ends agree on the TLS mode.
        options.ImplicitTls = GetParam() == ftpsslTypeImplicit;
        options.CertFile = FCa.ServerCert;
        options.KeyFile = FCa.ServerKey;
        options.ProtocolLogFile = FLog;
        ASSERT_TRUE(ftpservers::StartVsftpd(FServer, FServerDir, options, FPort, error))
            << error.toStdString();
        // The anonymous user writes below "pub" only, as the user vsftpd gives it.
        ASSERT_TRUE(QDir().mkpath(Disk(kPubUpdates)));
        // Every permission bit is set (0777), because mkpath creates the folder as the user
        // running the test, while the server may write under another account.
        ASSERT_TRUE(QFile::setPermissions(
            Disk(kPubUpdates), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        // One older entry is there from the start, so the test can see that publishing and
        // deleting leave other lines alone.
        WriteFile(
            Disk(kPubUpdates + QStringLiteral("/updateslist")),
            TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n20000101000000000   Old\r\n"));

        TFTPServerSettings settings;
        ClearFTPServerSettings(settings);
        settings.FTPServer = QStringLiteral("localhost");
        settings.FTPPort = QString::number(FPort);
        settings.FTPUser = QStringLiteral("anonymous");
        settings.SSLType = GetParam();
        FClient = std::make_unique<TFTPClient>(settings);
        UseShortTimeouts(*FClient);
    }

    void TearDown() override { SetQXExtraCaFile(QString()); }

    // Turns a path as the client sees it into one on this disk: "pub/updates" becomes the
    // "root/pub/updates" folder below the server's own.
    QString Disk(const QString &ARelative) const { return FServerDir + QStringLiteral("/root/") + ARelative; }
    QString ServerFolder() const { return Disk(kPubUpdates + QLatin1Char('/') + FFolder); }

    bool Run(TFTPUploadJob &AJob)
    {
        return Probed("FTP job over TLS", [&] { return AJob.Run(); });
    }

    // Declared first and so destroyed last: the client and the server object go before the folder
    // that holds their files.
    QTemporaryDir FWork;
    testsupport::TTestCa FCa;
    QString FSrc;
    QString FOut;
    QString FFolder;
    QString FServerDir;
    QString FLog;
    TUpdateDescriptor FDescriptor;
    testsupport::ServerProcess FServer;
    int FPort = 0;
    std::unique_ptr<TFTPClient> FClient;
};

// Three jobs run in turn against one server with one client. Each relies on what the one before
// left behind, so a failed run ends the test at once.
TEST_P(FtpJobVsftpd, UploadDownloadAndDeleteOverTls)
{
    const QString list = Disk(kPubUpdates + QStringLiteral("/updateslist"));
    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kPubUpdates));
    ASSERT_TRUE(Run(job)) << view.Dump();
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
    EXPECT_EQ(QStringList(), FailingZips(ServerFolder()));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(list));
    // The old line keeps its place and the new one is added below it, with '!' in front of the
    // folder name.
    EXPECT_EQ(TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n20000101000000000   Old\r\n!" +
                                                               FFolder.toLatin1() + "   TLS update\r\n"),
              ReadFile(list));

    // The server's own log: every payload before "script", "script" before the list, the list last.
    const QString target = QStringLiteral("/pub/updates/") + FFolder;
    qsizetype rename = -1;
    ASSERT_NO_FATAL_FAILURE(ExpectPublishingOrder(Changing(VsftpdCommands(FLog)), target,
                                                  QStringLiteral("/pub/updates"),
                                                  FDescriptor.FilesList.Count(), rename));

    // Download into a fresh folder: the same files.
    const QString target2 = FWork.filePath(QStringLiteral("downloaded"));
    TRecordingView download;
    TFTPUploadJob downloadJob(&download);
    downloadJob.Init(TFTPJobRequest::Download(FClient.get(), FFolder, kPubUpdates, target2));
    ASSERT_TRUE(Run(downloadJob)) << download.Dump();
    // Compared with the server's folder and not with the prepared one, as this checks the download
    // alone.
    EXPECT_EQ(QString(), DiffTrees(ServerFolder(), target2));

    // Delete: the list loses the line before the folder goes.
    const qsizetype before = VsftpdCommands(FLog).size();
    TRecordingView remove;
    TFTPUploadJob deleteJob(&remove);
    deleteJob.Init(TFTPJobRequest::Delete(FClient.get(), FFolder, kPubUpdates));
    ASSERT_TRUE(Run(deleteJob)) << remove.Dump();
    EXPECT_FALSE(QFileInfo::exists(ServerFolder()));
    EXPECT_EQ(TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n20000101000000000   Old\r\n"),
              ReadFile(list));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(list));
    // Skips the commands counted before the delete began: had there been 40, mid(40) would start
    // at the first one after them. The uploads' own renames of the list are thus left out.
    const QStringList deleting = Changing(VsftpdCommands(FLog).mid(before));
    // The list is put in place by a rename, so this command marks the moment when the shortened
    // list becomes visible to readers.
    const qsizetype listed = deleting.indexOf(QStringLiteral("RNTO /pub/updates/updateslist"));
    // indexOf gives -1 when the rename is missing, and every index in the loop below would then
    // count as later; the test must stop here instead.
    ASSERT_GE(listed, 0) << deleting.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QStringLiteral("RMD ") + target, deleting.last());
    for (qsizetype i = 0; i < deleting.size(); ++i) {
        // With the rename at index 2, a DELE inside the folder at index 1 would fail: readers
        // would still see a listed update whose files were already going.
        if (deleting[i].contains(FFolder)) {
            EXPECT_GT(i, listed) << deleting[i].toStdString();
        }
    }
}

// Runs the whole sequence once for each TLS mode. The lambda supplies the last part of the test's
// name, which has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, FtpJobVsftpd, ::testing::Values(ftpsslTypeAuthTls, ftpsslTypeImplicit),
                         [](const ::testing::TestParamInfo<TFTPSSLType> &AInfo) {
                             return std::string(AInfo.param == ftpsslTypeImplicit ? "Implicit" : "Explicit");
                         });

} // namespace
