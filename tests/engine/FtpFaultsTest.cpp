/*
 * Runs the FTP client against local servers started with a chosen fault and compares the returned
 * result, the exact error text, the files on the server's disk and the commands it logged. A test
 * first starts the server, then places files under its root, and only then makes a client, whose
 * settings carry the server's port. Operations that may have to wait run inside Probed, which
 * measures event-loop stalls, and several are also timed. The last group applies the same scheme
 * to replacing the updates list, which goes through a temporary copy and a rename.
 */
#include "FtpClientTestSupport.h"
#include "QtPrinters.h"
#include "net/CurlRunner.h"
#include "net/TlsSettings.h"
#include "update/DescriptorList.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <functional>

// The FTP client against servers that misbehave: every call ends within its time-outs, the event loop never
// stalls, and what the server holds afterwards is what the error says.

namespace {

using testsupport::ServerProcess;

class FtpFaults : public FtpServerTest
{
protected:
    // The short time-outs keep a fault's wait to seconds. A client that needs other values changes
    // them after this call, before its first command.
    std::unique_ptr<TFTPClient> NewClient(TFTPServerSettings ASettings)
    {
        auto client = std::make_unique<TFTPClient>(ASettings);
        UseShortTimeouts(*client);
        return client;
    }
    // Settings() reads the port from FServer, so a server has to be started before this is called.
    std::unique_ptr<TFTPClient> NewClient() { return NewClient(Settings()); }
};

// One way to hit a listing limit. Mlsd selects the listing command: when false, the server starts
// with --no-mlst and the error speaks of "dir" instead of "mlsd". ByBytes selects which of the two
// limits is set low.
struct TListingLimitCase
{
    const char *Name;
    bool Mlsd;
    bool ByBytes;
};

class FtpEndlessListing : public FtpFaults, public ::testing::WithParamInterface<TListingLimitCase>
{
};

TEST_P(FtpEndlessListing, StopsAtTheLimitAndTheClientGoesOn)
{
    const TListingLimitCase &test = GetParam();
    StartFaultyServer(QStringLiteral("endless-listing"),
                      test.Mlsd ? QStringList() : QStringList{QStringLiteral("--no-mlst")});
    MakeFile(QStringLiteral("f.txt"), "x");
    auto client = NewClient();
    // The limit that is not being tested is put out of reach, so that the other one trips first:
    // 262144 bytes against 1000000 entries, or 2000 entries against 64 MiB. The expected text
    // names the number, so both have to change together.
    client->ListLimits.MaxBytes = test.ByBytes ? 256 * 1024 : 64 * 1024 * 1024;
    client->ListLimits.MaxEntries = test.ByBytes ? 1000000 : 2000;
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    // An entry from before the call. It shows that a failed ReadDir leaves the folder empty, with
    // neither old entries nor the part read so far.
    folder.AddFile(QStringLiteral("stale"), 1, QDateTime());
    QString error;
    EXPECT_FALSE(Probed("endless listing", [&] { return client->ReadDir(QString(), &folder, error); }));
    const QString expected =
        QString::fromLatin1(test.Mlsd ? "FTP mlsd FAIL: " : "FTP dir FAIL: ") +
        (test.ByBytes ? QStringLiteral("the listing is larger than 262144 bytes; reading it was stopped")
                      : QStringLiteral("the listing holds more than 2000 entries; reading it was stopped"));
    EXPECT_EQ(expected, error);
    EXPECT_TRUE(folder.Files.empty());
    // The same client goes on with the next command.
    EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("f.txt"), error)) << error.toStdString();
}

// Name becomes the suffix of the test's name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FtpEndlessListing,
                         ::testing::Values(TListingLimitCase{"MlsdEntries", true, false},
                                           TListingLimitCase{"MlsdBytes", true, true},
                                           TListingLimitCase{"ListEntries", false, false},
                                           TListingLimitCase{"ListBytes", false, true}),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(FtpFaults, UploadWhoseFinalReplyNeverComesFailsAfterTheReplyTimeoutAndLeavesNoFile)
{
    StartFaultyServer(QStringLiteral("stall-after-stor"));
    auto client = NewClient();
    QBuffer source;
    source.setData("payload");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Probed("stall after STOR", [&] {
        return client->UploadStream(&source, QStringLiteral("m"), QStringLiteral("stalled.txt"), error);
    }));
    // The wait itself is 1500 ms; the rest of the bound leaves time to connect beforehand and to
    // remove the file afterwards.
    EXPECT_LT(clock.elapsed(), 9000);
    EXPECT_EQ((QStringLiteral("FTP put \"m\" FAIL: ") + TCurlRunner::StalledText(1500)).toStdString(),
              error.toStdString());
    // The upload is not known to be whole: it does not stay under its final name.
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("stalled.txt"))));
    // The failure path has to release the lock as well, or the client would still count as busy
    // after the call returned.
    EXPECT_FALSE(client->FtpCommandLock);
}

TEST_F(FtpFaults, AbortEndsAWaitForTheFinalReplyAtOnce)
{
    StartFaultyServer(QStringLiteral("stall-after-stor"));
    auto client = NewClient();
    // With a minute to wait for the reply, only Abort can end the upload within the 5 seconds
    // checked below.
    client->Timeouts.ReplyMs = 60000;
    QBuffer source;
    source.setData("payload");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString error;
    QElapsedTimer clock;
    clock.start();
    // The timer fires while UploadStream is still waiting, which works because that call keeps the
    // event loop running. The lambda refers to the local client, so it must fire before the test
    // ends.
    QTimer::singleShot(300, [&] { client->Abort(); });
    EXPECT_FALSE(Probed("abort while waiting for the final reply", [&] {
        return client->UploadStream(&source, QStringLiteral("m"), QStringLiteral("stalled.txt"), error);
    }));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(QStringLiteral("FTP put \"m\" FAIL: ") + QString::fromLatin1(TCurlRunner::AbortedText), error);
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("stalled.txt"))));
}

// Reply code 226 means success in FTP, so only its text tells that entries are missing. ReadDir
// has to look at that text, fail, and hand back no partial listing that a caller could take for
// the whole folder.
TEST_F(FtpFaults, ListingTheServerSaysItCutShortIsAnError)
{
    StartFaultyServer(QStringLiteral("truncated-listing"));
    MakeFile(QStringLiteral("d/a"), "a");
    MakeFile(QStringLiteral("d/b"), "b");
    auto client = NewClient();
    QString error;
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    EXPECT_FALSE(
        Probed("truncated listing", [&] { return client->ReadDir(QStringLiteral("d"), &folder, error); }));
    EXPECT_EQ(
        QStringLiteral("FTP mlsd FAIL: the server left entries out of the listing (226 Options: -l Output "
                       "truncated to 2 matches)"),
        error);
    EXPECT_TRUE(folder.Files.empty());
    // What was listed is there all the same.
    EXPECT_EQ(ftprFalse, client->IsDirectoryEmpty(QStringLiteral("d"), error)) << error.toStdString();
    // A folder whose listing always says it left entries out is never reported as cleared.
    EXPECT_FALSE(client->ClearDir(QStringLiteral("d"), error));
    // ClearDir passes on the reason found by the listing, with its own operation and folder name
    // in front.
    EXPECT_TRUE(error.startsWith(QStringLiteral("ClearDir fail \"d\" : the server left entries out")))
        << error.toStdString();
}

TEST_F(FtpFaults, RefusalOfClearTextSessionsIsReportedInTheServersWords)
{
    StartFaultyServer(QStringLiteral("refuse-clear-text"));
    auto client = NewClient();
    QString error;
    EXPECT_FALSE(Probed("421 refusal", [&] { return client->Connect(error); }));
    EXPECT_EQ(
        QStringLiteral("FTP connect FAIL: 421 Sorry, cleartext sessions and weak ciphers are not accepted on "
                       "this server. Please reconnect using TLS security mechanisms."),
        error);
}

TEST_F(FtpFaults, ServerThatOffersOnlyTls10IsRefusedWithTheReason)
{
    const QString caDir = FDir.path() + QStringLiteral("/ca");
    ASSERT_TRUE(QDir().mkpath(caDir));
    testsupport::TTestCa ca;
    QString error;
    ASSERT_TRUE(testsupport::MakeTestCa(caDir, ca, error)) << error.toStdString();
    StartFaultyServer(QStringLiteral("tls10-only"),
                      {QStringLiteral("--cert"), ca.ServerCert, QStringLiteral("--key"), ca.ServerKey});
    // Makes the test authority known to the client, so that an unknown certificate issuer cannot
    // be the reason for the failure and the TLS version is what remains.
    SetQXExtraCaFile(ca.CaFile);
    TFTPServerSettings settings = Settings();
    settings.FTPServer = QStringLiteral("localhost");
    // Implicit TLS begins with the handshake, before any FTP command, so Connect meets the version
    // problem first.
    settings.SSLType = ftpsslTypeImplicit;
    auto client = NewClient(settings);
    EXPECT_FALSE(Probed("TLS 1.0 server", [&] { return client->Connect(error); }));
    // The setting belongs to the process, not to this client. It is taken back before the text is
    // checked, so that later tests start without this authority.
    SetQXExtraCaFile(QString());
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("FTP connect FAIL: The server offers only an outdated TLS version")))
        << error.toStdString();
}

// A server frozen in the middle of a transfer (SIGSTOP): the transfer fails once no byte has moved for the
// reply time-out.
class FtpFrozenServer : public FtpFaults, public ::testing::WithParamInterface<bool>
{
protected:
    // Lets the server run again even if an assertion ended the test while it was stopped; a
    // stopped process does not act on a normal termination signal. A process id of 0 is skipped,
    // because kill with 0 signals the test's own process group.
    void TearDown() override
    {
        if (const qint64 pid = FServer.ProcessId())
            ::kill(static_cast<pid_t>(pid), SIGCONT);
    }
};

TEST_P(FtpFrozenServer, TransferFailsWhenNoByteMovesForTheReplyTimeout)
{
    const bool upload = GetParam();
    // The throttle and the 4 MiB payload keep the transfer unfinished when the first progress call
    // arrives, so the freeze falls in the middle of it.
    StartServer({QStringLiteral("--throttle"), QStringLiteral("262144")});
    const QByteArray payload(4 * 1024 * 1024, 'f');
    MakeFile(QStringLiteral("big.bin"), payload);
    const pid_t pid = static_cast<pid_t>(FServer.ProcessId());
    // Checked before the id is used: SIGSTOP sent to 0 would stop the test program itself.
    ASSERT_GT(pid, 0);
    bool frozen = false;
    // Progress callback, called during the transfer. It refers to locals, which are declared
    // before the client and so outlive it.
    TFTPClient client(Settings(), [&](TFTPClient *, qint64 ACount, bool &) {
        // A count of 0 can come before any data has moved. Waiting for a positive count puts the
        // freeze after the start of the transfer, and the flag makes it happen once.
        if (ACount > 0 && !frozen) {
            frozen = true;
            ::kill(pid, SIGSTOP);
        }
    });
    UseShortTimeouts(client);
    QBuffer buffer;
    if (upload)
        buffer.setData(payload);
    ASSERT_TRUE(buffer.open(upload ? QIODevice::ReadOnly : QIODevice::WriteOnly));
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Probed(upload ? "frozen server, upload" : "frozen server, download", [&] {
        return upload ? client.UploadStream(&buffer, QStringLiteral("big"), QStringLiteral("up.bin"), error)
                      : client.GetFileContent(QStringLiteral("big.bin"), &buffer, error);
    }));
    // Shows that the transfer really began; without this, a failure before the first byte could
    // pass for a stall.
    EXPECT_TRUE(frozen);
    EXPECT_LT(clock.elapsed(), 12000);
    const QString expected =
        QString::fromLatin1(upload ? "FTP put \"big\" FAIL: " : "FTP get \"big.bin\" FAIL: ") +
        TCurlRunner::StalledText(1500);
    // Only the start is compared, so further text after the reason is allowed.
    EXPECT_TRUE(error.startsWith(expected)) << error.toStdString();
    ::kill(pid, SIGCONT);
}

// Bool() yields false and true; true stands for the upload.
INSTANTIATE_TEST_SUITE_P(Directions, FtpFrozenServer, ::testing::Bool(),
                         [](const auto &AInfo) { return AInfo.param ? "Upload" : "Download"; });

TEST_F(FtpFaults, NamesWithLineBreaksAreRefusedBeforeAnythingIsSent)
{
    StartServer();
    // An FTP command ends at the line break, so this name sent as it stands would become two
    // commands, the second one being "DELE /victim".
    const QString bad = QStringLiteral("x\r\nDELE /victim");
    QBuffer buffer;
    buffer.setData("data");
    // Open both ways, because the upload reads from the buffer and the download writes to it.
    buffer.open(QIODevice::ReadWrite);
    // Each entry returns true when the call was not refused. The three questions answer with a
    // three-way result, so they compare with ftprError: a plain "no" would count as not refused
    // and fail the test.
    const std::function<bool(TFTPClient &, QString &)> operations[] = {
        [&](TFTPClient &AClient, QString &AError) {
            TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
            return AClient.ReadDir(bad, &folder, AError);
        },
        [&](TFTPClient &AClient, QString &AError) { return AClient.ForceDir(bad, AError); },
        [&](TFTPClient &AClient, QString &AError) { return AClient.ClearDir(bad, AError); },
        [&](TFTPClient &AClient, QString &AError) {
            return AClient.IsDirectoryEmpty(bad, AError) != ftprError;
        },
        [&](TFTPClient &AClient, QString &AError) {
            return AClient.DirectoryExists(bad, AError) != ftprError;
        },
        [&](TFTPClient &AClient, QString &AError) { return AClient.FileDirExists(bad, AError) != ftprError; },
        [&](TFTPClient &AClient, QString &AError) { return AClient.DeleteFile(bad, AError); },
        [&](TFTPClient &AClient, QString &AError) { return AClient.RemoveDir(bad, AError); },
        [&](TFTPClient &AClient, QString &AError) {
            return AClient.RenameFile(bad, QStringLiteral("y"), AError);
        },
        [&](TFTPClient &AClient, QString &AError) {
            return AClient.UploadStream(&buffer, QStringLiteral("m"), bad, AError);
        },
        [&](TFTPClient &AClient, QString &AError) { return AClient.GetFileContent(bad, &buffer, AError); },
    };
    int index = 0;
    for (const auto &operation : operations) {
        // A new client for each operation, so that Connected() being false shows that the name was
        // checked before a connection was opened.
        TFTPClient client(Settings());
        QString error;
        EXPECT_FALSE(operation(client, error)) << index;
        EXPECT_EQ(QString::fromLatin1(TFTPClient::InvalidNameText), error) << index;
        EXPECT_FALSE(client.Connected()) << index;
        ++index;
    }
    // The log records connections as well as commands, so an empty one means that no client even
    // reached the server.
    EXPECT_TRUE(CommandLog().isEmpty()) << CommandLog().join(QLatin1Char(' ')).toStdString();
}

// The texts of failed operations, as the operator's log shows them: the operation, the name and the reason.
TEST_F(FtpFaults, FailedOperationsSayWhichOperationFailedOnWhatAndWhy)
{
    StartServer();
    // A plain file where ForceDir would need a folder, so "blocking/sub" cannot be created.
    MakeFile(QStringLiteral("blocking"), "file");
    struct TCase
    {
        std::function<bool(TFTPClient &, QString &)> Run;
        // The start of the expected error. Where it ends in "5", any permanent refusal fits, since
        // the exact code is left open; the others demand 550.
        const char *Start;
    };
    const TCase refused[] = {
        {[](TFTPClient &C, QString &E) { return C.DeleteFile(QStringLiteral("gone"), E); },
         "Delete file fail \"gone\" : 550 "},
        {[](TFTPClient &C, QString &E) {
             return C.RenameFile(QStringLiteral("gone"), QStringLiteral("new"), E);
         },
         "Rename file fail \"gone\" -> \"new\" : 550 "},
        {[](TFTPClient &C, QString &E) { return C.RemoveDir(QStringLiteral("gone"), E); },
         "Remove dir fail \"gone\" : 550 "},
        {[](TFTPClient &C, QString &E) { return C.ClearDir(QStringLiteral("gone"), E); },
         "ClearDir fail \"gone\" : 5"},
        {[](TFTPClient &C, QString &E) { return C.ForceDir(QStringLiteral("blocking/sub"), E); },
         "Create folder fail \"blocking/sub\" : 5"},
    };
    for (const TCase &test : refused) {
        TFTPClient client(Settings());
        QString error;
        EXPECT_FALSE(test.Run(client, error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(test.Start))) << error.toStdString();
    }
    // Questions that get no answer: the server is gone after the connect.
    const std::function<TFTPBoolResult(TFTPClient &, QString &)> questions[] = {
        [](TFTPClient &C, QString &E) { return C.FileDirExists(QStringLiteral("q"), E); },
        [](TFTPClient &C, QString &E) { return C.DirectoryExists(QStringLiteral("q"), E); },
        [](TFTPClient &C, QString &E) { return C.IsDirectoryEmpty(QStringLiteral("q"), E); },
    };
    // All clients connect before the one server is stopped, so each question is asked on a session
    // that existed and then broke. Connecting inside the second loop would fail for the later
    // clients before they could ask.
    std::vector<std::unique_ptr<TFTPClient>> clients;
    for (size_t i = 0; i < std::size(questions); ++i) {
        clients.push_back(NewClient());
        QString error;
        ASSERT_TRUE(clients.back()->Connect(error)) << error.toStdString();
    }
    FServer.Stop();
    for (size_t i = 0; i < std::size(questions); ++i) {
        QString error;
        // The answer has to be ftprError and not ftprFalse: a caller told "no" would take the file
        // as absent or the folder as filled.
        EXPECT_EQ(ftprError, questions[i](*clients[i], error));
        // All three questions report under the name FileDirExists, whichever of them was asked.
        EXPECT_TRUE(error.startsWith(QStringLiteral("FileDirExists fail \"q\" : "))) << error.toStdString();
    }
}

TEST_F(FtpFaults, ActiveModeWithTlsIsRefusedBeforeAnythingIsSentWhereItCannotWork)
{
    StartServer();
    TFTPServerSettings settings = Settings(ftpctDirectActive);
    settings.SSLType = ftpsslTypeAuthTls;
    TFTPClient client(settings);
    QBuffer source;
    source.setData("x");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString error;
    EXPECT_FALSE(client.UploadStream(&source, QStringLiteral("m"), QStringLiteral("active.txt"), error));
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("active.txt"))));
    // Asks the library loaded at run time, which may differ from the headers used to build.
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    // The version is packed with one byte each for major, minor and patch: 7.88.1 is 0x075801 and
    // takes this branch, 8.0.0 is 0x080000 and takes the other.
    if (info->version_num < 0x080000) {
        EXPECT_EQ(QString::fromLatin1(TFTPClient::ActiveTlsUnsupportedText), error);
        EXPECT_TRUE(CommandLog().isEmpty());
    } else {
        // A library that can do it tries: this server speaks no TLS, so the login fails there.
        EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: "))) << error.toStdString();
    }
}

// A short secret such as "sp" also occurs inside ordinary words: blanking it everywhere would turn
// "response" into "re***onse". It is replaced only between non-word characters, so "sp-sp" becomes
// "***-***" while "spsp" stays. The long secret is replaced even inside other text.
TEST(CurlRunnerRedact, ShortSecretsAreBlankedOutOnlyWhereTheyStandAsWords)
{
    TCurlRunner runner;
    runner.SetSecrets({QStringLiteral("sp"), QStringLiteral("Lo0ngSecret")});
    const struct
    {
        const char *Text;
        const char *Redacted;
    } cases[] = {
        {"No response from the server", "No response from the server"},
        {"530 Login failed for sp", "530 Login failed for ***"},
        {"sp: unknown", "***: unknown"},
        {"spsp sp-sp", "spsp ***-***"},
        {"xLo0ngSecretx and Lo0ngSecret", "x***x and ***"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(QString::fromLatin1(test.Redacted), runner.Redact(QString::fromLatin1(test.Text)))
            << test.Text;
}

// Replacing the updates list while the server misbehaves: the list is never left worse than it was, and the
// error says what the server holds.
class UpdatesListFaults : public FtpFaults
{
protected:
    const QString FFolder = QStringLiteral("upd");
    const QString FList = QStringLiteral("upd/updateslist");
    // The new list is uploaded under this name first and then renamed to FList, so the old list
    // stays whole until the new one has arrived.
    const QString FCopy = QStringLiteral("upd/updateslist.upload");
    // Passed through the same formatting that is expected on the server, so that the files on disk
    // can be compared byte for byte.
    const QByteArray FOld = TUpdateDescriptorList::FormatUpdateslistForWrite(
        "QX updates list ver #1.00\r\n20260101000000000   Old\r\n");
    // The text as the caller hands it over; UploadUpdateslist does the formatting. It has to stay
    // declared before FNew, which is initialized from it.
    const QByteArray FNewBody =
        "QX updates list ver #1.00\r\n20260101000000000   Old\r\n!20260202000000000   New\r\n";
    const QByteArray FNew = TUpdateDescriptorList::FormatUpdateslistForWrite(FNewBody);

    bool Replace(TFTPClient &AClient, QString &AError)
    {
        return Probed("updates list under a fault", [&] {
            return TUpdateDescriptorList::UploadUpdateslist(&AClient, FFolder, FNewBody, AError);
        });
    }
};

TEST_F(UpdatesListFaults, ConnectionLostAtTheRenameLeavesTheOldListAndWritesNothingInPlace)
{
    StartFaultyServer(QStringLiteral("drop-at-rnfr"));
    MakeFile(FList, FOld);
    auto client = NewClient();
    QString error;
    EXPECT_FALSE(Replace(*client, error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Rename file fail \"upd/updateslist.upload\" -> \"upd/updateslist\" : ")))
        << error.toStdString();
    // The ending tells the operator that nothing needs repair: the new list did not go in, and the
    // old one is still valid.
    EXPECT_TRUE(error.endsWith(QStringLiteral("; the list on the server is unchanged")))
        << error.toStdString();
    EXPECT_EQ(FOld, ReadDisk(FList));
    // The copy is removed although the connection was lost at the rename, so the clean-up cannot
    // rely on that session.
    EXPECT_FALSE(QFile::exists(Disk(FCopy)));
    // One upload only: the temporary copy; nothing was written over the list.
    EXPECT_EQ(1, CommandLog().count(QStringLiteral("CMD STOR")));
}

// The server carries out the rename but the connection ends before the reply. A lost reply does
// not prove failure, so the result has to come from what the server holds: the new list is in
// place, and the call succeeds.
TEST_F(UpdatesListFaults, RenameWhoseReplyIsLostIsFoundInPlace)
{
    StartFaultyServer(QStringLiteral("drop-after-rnto"));
    MakeFile(FList, FOld);
    auto client = NewClient();
    QString error;
    EXPECT_TRUE(Replace(*client, error)) << error.toStdString();
    EXPECT_EQ(FNew, ReadDisk(FList));
    EXPECT_FALSE(QFile::exists(Disk(FCopy)));
    // One upload means that the lost reply did not make the client send the list again.
    EXPECT_EQ(1, CommandLog().count(QStringLiteral("CMD STOR")));
}

// Order of events: the copy arrives whole, its rename is refused, and the write over the list
// itself breaks off. By then the old list is gone or overwritten, so the copy is the one complete
// version and must not be cleaned up as in the other cases.
TEST_F(UpdatesListFaults, CutUploadInPlaceKeepsTheCompleteNewListAndSaysWhatTheServerHolds)
{
    // The server refuses renames altogether, so the list is written in place, and that upload is cut.
    StartFaultyServer(QStringLiteral("cut-upload"), {QStringLiteral("--name"), QStringLiteral("updateslist"),
                                                     QStringLiteral("--no-rename")});
    MakeFile(FList, FOld);
    auto client = NewClient();
    QString error;
    EXPECT_FALSE(Replace(*client, error));
    // The reported failure is that of the write in place, not the refused rename before it.
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP put \"updateslist\" FAIL: "))) << error.toStdString();
    EXPECT_TRUE(
        error.endsWith(QStringLiteral("; the complete new list is kept as \"upd/updateslist.upload\"")))
        << error.toStdString();
    EXPECT_EQ(FNew, ReadDisk(FCopy));
    // The error names what is there now: a cut list or none at all.
    const QByteArray now = ReadDisk(FList);
    // ReadDisk returns this marker when the file cannot be opened. Either state is accepted, but
    // the error has to match the one found.
    if (now == "<missing>")
        EXPECT_TRUE(error.contains(QStringLiteral("the server holds no list \"upd/updateslist\" any more")))
            << error.toStdString();
    else
        EXPECT_TRUE(error.contains(QStringLiteral("the list on the server is damaged (")))
            << error.toStdString();
}

TEST_F(UpdatesListFaults, ListThatCannotBeReadFirstIsNotReplaced)
{
    StartFaultyServer(QStringLiteral("stall-after-stor"));
    MakeFile(FList, FOld);
    auto client = NewClient();
    // Stopped before the client has connected, so the chosen fault plays no part: the first step,
    // reading the present list, already fails to connect.
    FServer.Stop();
    QString error;
    EXPECT_FALSE(Replace(*client, error));
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("The updates list \"upd/updateslist\" cannot be read before it is "
                                        "replaced (FTP connect FAIL: ")))
        << error.toStdString();
    // Without knowing the present list, the client could not tell what it would overwrite, so it
    // gives up before any upload.
    EXPECT_TRUE(error.endsWith(QStringLiteral("); nothing was changed"))) << error.toStdString();
    // The root folder belongs to the fixture and outlives the server process, so the file can
    // still be read here.
    EXPECT_EQ(FOld, ReadDisk(FList));
}

} // namespace
