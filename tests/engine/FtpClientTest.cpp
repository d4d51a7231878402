/*
 * Drives the FTP client against a real server process and compares three views of the outcome: the
 * result with its error text, the server's folder on disk, and the server's log of connections and
 * commands. Names passed to the client are relative to the server's root, and Disk turns the same
 * name into a local path. A command connects by itself when there is no connection, so many tests
 * never call Connect. A test that needs special server switches must stop the running server
 * before it starts another. The listing tests run twice, once with MLST support on the server and
 * once without.
 */
#include "FtpClientTestSupport.h"

#include "net/CurlRunner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

using testsupport::ServerProcess;

// Each test gets its own server with the default switches, so the log and the folder hold nothing
// from another test.
class FtpClient : public FtpServerTest
{
protected:
    void SetUp() override { StartServer(); }
};

TEST_F(FtpClient, ConnectReadsFeaturesSwitchesToUtf8AndKeepsOneConnection)
{
    TFTPClient client(Settings());
    QString error;
    ASSERT_TRUE(client.Connect(error)) << error.toStdString();
    EXPECT_TRUE(client.HasMlst());
    EXPECT_EQ(ftpencUtf8, client.Encoding);
    // ReadDir fills the record it is given. The empty name stands for the server's root.
    TFTPFolderInfo root(QString(), QDateTime(), nullptr);
    ASSERT_TRUE(client.ReadDir(QString(), &root, error)) << error.toStdString();
    ASSERT_TRUE(client.ForceDir(QStringLiteral("x"), error)) << error.toStdString();
    EXPECT_EQ(ftprTrue, client.DirectoryExists(QStringLiteral("x"), error));
    // Has to come before the log is read, because QUIT is one of the commands expected in it.
    client.Close();
    const QStringList log = CommandLog();
    // Connect, ReadDir, ForceDir and DirectoryExists all ran, yet only one connection was opened,
    // so commands reuse the open one.
    EXPECT_EQ(1, log.count(QStringLiteral("CONNECT"))) << log.join(QLatin1Char(' ')).toStdString();
    for (const char *command : {"CMD TYPE", "CMD FEAT", "CMD OPTS", "CMD CWD", "CMD MLSD", "CMD QUIT"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(command))) << command;
}

TEST_F(FtpClient, WrongPasswordFailsWithTheServerReplyAndNoSecret)
{
    TFTPServerSettings settings = Settings();
    settings.FTPPass = QStringLiteral("wrong-Pa55");
    TFTPClient client(settings);
    QString error;
    EXPECT_FALSE(client.Connect(error));
    // 530 is the FTP reply for "not logged in". The text after the prefix comes from the server,
    // and the password that was sent must not appear in it.
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: 530"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("wrong-Pa55")));
    // Every operation connects first and fails with the connect error.
    EXPECT_FALSE(client.DeleteFile(QStringLiteral("a"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL"))) << error.toStdString();
}

TEST_F(FtpClient, UnreachableServerIsAnErrorNotAnAnswer)
{
    TFTPServerSettings settings = Settings();
    // The server from SetUp keeps running on its own port. Only the settings point to a port where
    // nothing is expected to listen.
    settings.FTPPort = QString::number(ServerProcess::FreePort());
    TFTPClient client(settings);
    QString error;
    // The answer has three values. A failed connection must give ftprError and not ftprFalse, or a
    // caller would take an unreachable server for a missing folder.
    EXPECT_EQ(ftprError, client.DirectoryExists(QStringLiteral("a"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP connect FAIL: "))) << error.toStdString();
}

TEST_F(FtpClient, ForceDirCreatesEveryMissingLevelAfterOneCwdTestEach)
{
    // Level a is there beforehand, so only b and c have to be created, which gives the two MKD
    // commands counted below. The slash at the end of the requested path adds no level.
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("a"))));
    TFTPClient client(Settings());
    QString error;
    ASSERT_TRUE(client.ForceDir(QStringLiteral("a/b/c/"), error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Disk(QStringLiteral("a/b/c"))).isDir());
    // A snapshot of the log so far. The search goes from the deepest level upwards, and 1 CWD for
    // the connect plus 3 levels with 2 CWD each makes 7.
    const QStringList log = CommandLog();
    EXPECT_EQ(2, log.count(QStringLiteral("CMD MKD")));
    // The connect's CWD, one test each for c, b and a (a "no such folder" is not asked twice), each followed
    // by the return to the root.
    EXPECT_EQ(7, log.count(QStringLiteral("CMD CWD")));
    // An existing folder is found by the first CWD, an empty name at once.
    ASSERT_TRUE(client.ForceDir(QStringLiteral("a/b"), error));
    ASSERT_TRUE(client.ForceDir(QString(), error));
    // Still 2 over the whole log, so neither of the last two calls tried to create anything.
    EXPECT_EQ(2, CommandLog().count(QStringLiteral("CMD MKD")));
}

TEST_F(FtpClient, ForceDirFailsWhenAFileBlocksThePath)
{
    MakeFile(QStringLiteral("a"), "file");
    TFTPClient client(Settings());
    QString error;
    EXPECT_FALSE(client.ForceDir(QStringLiteral("a/b"), error));
    // Only the leading 5, a permanent failure, is compared, which leaves the exact reply code to
    // the server.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Create folder fail \"a/b\" : 5"))) << error.toStdString();
}

TEST_F(FtpClient, UploadsAndDownloadsFilesAndStreamsByteForByte)
{
    QByteArray payload;
    // A factor of 7 runs through all 256 byte values in each stretch of 256 bytes, and i / 256
    // shifts the next stretch by one: i = 0 gives 0, i = 256 gives 1793, which is 1 modulo 256. A
    // lost or swapped block therefore changes the content.
    for (int i = 0; i < 300000; ++i)
        payload.append(static_cast<char>(i * 7 + i / 256));
    payload.append("\r\n\n\r"); // binary mode: line ends stay as they are
    const QString local = FDir.path() + QStringLiteral("/local.bin");
    {
        // The inner scope closes the file, which flushes its buffer, before the client opens it
        // for the upload.
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(payload);
    }
    qint64 lastCount = 0;
    // The callback gets a running byte count, so its last value must be the full size: 300000
    // bytes plus the 4 line-end bytes.
    TFTPClient client(Settings(), [&](TFTPClient *, qint64 ACount, bool &) { lastCount = ACount; });
    QString error;
    // The folder has to exist first, because an upload creates no folders.
    ASSERT_TRUE(client.ForceDir(QStringLiteral("up/dir with blanks"), error)) << error.toStdString();
    ASSERT_TRUE(client.UploadFile(local, QStringLiteral("up/dir with blanks/ž file.bin"), error))
        << error.toStdString();
    EXPECT_EQ(payload, ReadDisk(QStringLiteral("up/dir with blanks/ž file.bin")));
    EXPECT_EQ(payload.size(), lastCount);
    // Another client finds the same bytes under the same name.
    EXPECT_TRUE(FtplibRetrieve(FServer.Port(), QStringLiteral("tester"), QStringLiteral("secret"),
                               QStringLiteral("/up/dir with blanks/ž file.bin")) == payload);

    // A stream is sent from its start, whatever its position.
    QBuffer stream;
    stream.setData("stream content");
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // Sending from here would leave only " content" on the server.
    stream.seek(6);
    ASSERT_TRUE(client.UploadStream(&stream, QStringLiteral("memory"), QStringLiteral("up/s.txt"), error));
    EXPECT_EQ("stream content", ReadDisk(QStringLiteral("up/s.txt")));

    // The download lands at the stream's current position.
    QBuffer target;
    ASSERT_TRUE(target.open(QIODevice::ReadWrite));
    // Leaves the position at 7, so the downloaded bytes must follow these without overwriting
    // them.
    target.write("prefix:");
    ASSERT_TRUE(client.GetFileContent(QStringLiteral("up/dir with blanks/ž file.bin"), &target, error))
        << error.toStdString();
    EXPECT_EQ(QByteArray("prefix:") + payload, target.data());
}

// The first command of a fresh client connects first and learns the server's character set; the names of
// that command are written in it too.
TEST_F(FtpClient, FirstCommandOfAFreshClientWritesNamesInTheServersCharacterSet)
{
    // These letters lie outside Latin-1, so a name sent in the wrong character set would not match
    // the file on disk.
    const QString name = QStringLiteral("čaj řád.txt");
    const QString path = QStringLiteral("žluv/") + name;
    // Creates the folder the cases work in. This file is also the only one that may be left at the
    // end, so a copy stored under a garbled name would be noticed there.
    MakeFile(QStringLiteral("žluv/keep"), "k");
    struct TCase
    {
        const char *What;
        std::function<bool(TFTPClient &, QString &)> Run;
        const char *OnDisk; // expected content of the file afterwards, or nullptr when it must be gone
    };
    // The order matters, since the cases share one file: the upload creates it, the next three
    // need it and put it back under its name, and the last one deletes it.
    const TCase cases[] = {
        {"upload",
         [&](TFTPClient &AClient, QString &AError) {
             QBuffer stream;
             stream.setData("fresh");
             stream.open(QIODevice::ReadOnly);
             return AClient.UploadStream(&stream, QStringLiteral("m"), path, AError);
         },
         "fresh"},
        {"exists",
         [&](TFTPClient &AClient, QString &AError) {
             return AClient.FileDirExists(path, AError) == ftprTrue;
         },
         "fresh"},
        {"download",
         [&](TFTPClient &AClient, QString &AError) {
             QBuffer target;
             target.open(QIODevice::ReadWrite);
             return AClient.GetFileContent(path, &target, AError) && target.data() == "fresh";
         },
         "fresh"},
        {"rename there and back",
         [&](TFTPClient &AClient, QString &AError) {
             if (!AClient.RenameFile(path, QStringLiteral("žluv/x.txt"), AError))
                 return false;
             // The way back needs a new client, because the first one has already learned the
             // character set and would no longer test a first command.
             TFTPClient second(Settings());
             return second.RenameFile(QStringLiteral("žluv/x.txt"), path, AError);
         },
         "fresh"},
        {"delete", [&](TFTPClient &AClient, QString &AError) { return AClient.DeleteFile(path, AError); },
         nullptr},
    };
    for (const TCase &test : cases) {
        // Made anew for each case and never connected explicitly, so the case's own command has to
        // open the connection.
        TFTPClient client(Settings());
        QString error;
        EXPECT_TRUE(test.Run(client, error)) << test.What << ": " << error.toStdString();
        EXPECT_EQ(ftpencUtf8, client.Encoding) << test.What;
        if (test.OnDisk)
            EXPECT_EQ(QByteArray(test.OnDisk), ReadDisk(path)) << test.What;
        else
            EXPECT_FALSE(QFile::exists(Disk(path))) << test.What;
    }
    EXPECT_EQ(QStringList({QStringLiteral("keep")}),
              QDir(Disk(QStringLiteral("žluv"))).entryList(QDir::Files));
}

TEST_F(FtpClient, TransferFailuresNameTheFileAndTheReason)
{
    TFTPClient client(Settings());
    QString error;
    // A local file that cannot be opened is reported as "Upload file fail" with its local path,
    // while failures of the transfer itself start with "FTP put" or "FTP get".
    EXPECT_FALSE(client.UploadFile(FDir.path() + QStringLiteral("/missing.bin"), QStringLiteral("x"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Upload file fail \"") + FDir.path())) << error.toStdString();

    QBuffer target;
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    EXPECT_FALSE(client.GetFileContent(QStringLiteral("nothing.bin"), &target, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP get \"nothing.bin\" FAIL: 550"))) << error.toStdString();

    QBuffer source;
    source.setData("x");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The message names the source by the label passed in, "mem", and not by the remote path. The
    // missing folders must not be created on the way.
    EXPECT_FALSE(
        client.UploadStream(&source, QStringLiteral("mem"), QStringLiteral("no/such/folder/x"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP put \"mem\" FAIL: 5"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("no"))));
}

// A source that fails after its first bytes.
class TFailingSource : public QIODevice
{
public:
    // Opened at once, since the client is handed a device that is ready to read.
    TFailingSource() { open(QIODevice::ReadOnly); }
    // A sequential device cannot be rewound and has no size known in advance, so the failure shows
    // up only when reading.
    bool isSequential() const override { return true; }

protected:
    // The first call delivers at most 10 bytes, which gets the transfer going. Each later call
    // returns -1, the sign for an error, where 0 would only mean that no data is there at the
    // moment.
    qint64 readData(char *AData, qint64 AMax) override
    {
        if (FSent) {
            setErrorString(QStringLiteral("disk gone"));
            return -1;
        }
        FSent = true;
        // The buffer may be smaller than 10 bytes, so AMax has to limit the count.
        const qint64 count = std::min<qint64>(AMax, 10);
        std::fill_n(AData, count, 'x');
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool FSent = false;
};

TEST_F(FtpClient, UnreadableSourceFailsTheUploadWithItsReason)
{
    TFTPClient client(Settings());
    TFailingSource source;
    QString error;
    EXPECT_FALSE(client.UploadStream(&source, QStringLiteral("src"), QStringLiteral("cut.bin"), error));
    // The reason is the device's own error string, not the transfer error that the broken-off
    // upload leads to.
    EXPECT_EQ(QStringLiteral("Upload file fail \"src\" : disk gone"), error);
    // The part the server got does not stay under the final name.
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("cut.bin"))));
    // The connection is still usable.
    EXPECT_EQ(ftprFalse, client.FileDirExists(QStringLiteral("nothing"), error)) << error.toStdString();
}

TEST_F(FtpClient, DeleteRenameAndRemoveChangeTheServerFolder)
{
    MakeFile(QStringLiteral("d/one.txt"), "1");
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("empty"))));
    TFTPClient client(Settings());
    QString error;
    ASSERT_TRUE(client.RenameFile(QStringLiteral("d/one.txt"), QStringLiteral("d/two words.txt"), error))
        << error.toStdString();
    EXPECT_EQ("1", ReadDisk(QStringLiteral("d/two words.txt")));
    ASSERT_TRUE(client.DeleteFile(QStringLiteral("d/two words.txt"), error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("d/two words.txt"))));
    ASSERT_TRUE(client.RemoveDir(QStringLiteral("empty"), error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("empty"))));

    EXPECT_FALSE(client.DeleteFile(QStringLiteral("d/gone.txt"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Delete file fail \"d/gone.txt\" : 550")))
        << error.toStdString();
    EXPECT_FALSE(client.RenameFile(QStringLiteral("gone"), QStringLiteral("new"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Rename file fail \"gone\" -> \"new\" : 550")))
        << error.toStdString();
    // Creates the folder along with the file. RemoveDir does not empty a folder first, so the
    // server refuses this one; ClearDir is the call that removes contents.
    MakeFile(QStringLiteral("full/x"), "x");
    EXPECT_FALSE(client.RemoveDir(QStringLiteral("full"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Remove dir fail \"full\" : 5"))) << error.toStdString();
}

TEST_F(FtpClient, ClearDirEmptiesTheWholeSubtreeButKeepsTheFolder)
{
    MakeFile(QStringLiteral("u/a.zip"), "a");
    MakeFile(QStringLiteral("u/sub/b.zip"), "b");
    MakeFile(QStringLiteral("u/sub/deeper/c d.zip"), "c");
    // A folder without files needs its own removal, since deleting files alone would leave it
    // behind.
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("u/empty"))));
    MakeFile(QStringLiteral("other/keep.txt"), "k");
    TFTPClient client(Settings());
    QString error;
    ASSERT_TRUE(client.ClearDir(QStringLiteral("u"), error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Disk(QStringLiteral("u"))).isDir());
    // Hidden entries are included, because a leftover name starting with a dot would otherwise
    // pass as an empty folder.
    EXPECT_TRUE(
        QDir(Disk(QStringLiteral("u"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ("k", ReadDisk(QStringLiteral("other/keep.txt")));
    // A missing folder is an error here, not a folder that is already empty.
    EXPECT_FALSE(client.ClearDir(QStringLiteral("missing"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FtpClient, EmptyNamesAreRefusedWithoutConnecting)
{
    TFTPClient client(Settings());
    QString error;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Names made of blanks or tabs count as empty, just like a name of no characters.
    EXPECT_FALSE(client.DeleteFile(QStringLiteral("  "), error));
    EXPECT_EQ(QStringLiteral("Name not specified"), error);
    EXPECT_FALSE(client.RemoveDir(QString(), error));
    EXPECT_EQ(QStringLiteral("Name not specified"), error);
    EXPECT_FALSE(client.UploadStream(&buffer, QStringLiteral("m"), QStringLiteral(" "), error));
    EXPECT_EQ(QStringLiteral("Name not specified"), error);
    EXPECT_FALSE(client.GetFileContent(QString(), &buffer, error));
    EXPECT_EQ(QStringLiteral("Name not specified"), error);
    EXPECT_EQ(ftprError, client.FileDirExists(QString(), error));
    EXPECT_EQ(QStringLiteral("Name not specified"), error);
    // The old name is checked first, and each of the two names has its own message, so the caller
    // knows which one is missing.
    EXPECT_FALSE(client.RenameFile(QString(), QStringLiteral("b"), error));
    EXPECT_EQ(QStringLiteral("Old name not specified"), error);
    EXPECT_FALSE(client.RenameFile(QStringLiteral("a"), QStringLiteral("\t"), error));
    EXPECT_EQ(QStringLiteral("New name not specified"), error);
    EXPECT_FALSE(client.Connected());
    // Not even a CONNECT is logged, so the names have to be checked before the client opens a
    // connection.
    EXPECT_TRUE(CommandLog().isEmpty());
}

TEST_F(FtpClient, NamesWithLineBreaksOrNulNeverReachTheServer)
{
    MakeFile(QStringLiteral("victim"), "v");
    TFTPClient client(Settings());
    QString error;
    // Connecting beforehand puts the setup commands into the snapshot below. Otherwise a command
    // that connects first would change the log even if the name was refused.
    ASSERT_TRUE(client.Connect(error));
    const QStringList before = CommandLog();
    // An FTP command ends at its line break, so the first name would reach the server as two
    // commands, the second one deleting "victim". A NUL would end the name early wherever it is
    // handled as a C string.
    const QString names[] = {QStringLiteral("x\r\nDELE /victim"), QStringLiteral("x\nDELE /victim"),
                             QStringLiteral("x") + QChar(0) + QStringLiteral("y")};
    QBuffer buffer;
    buffer.setData("data");
    buffer.open(QIODevice::ReadOnly);
    for (const QString &name : names) {
        EXPECT_FALSE(client.DeleteFile(name, error));
        EXPECT_EQ(QString::fromLatin1(TFTPClient::InvalidNameText), error);
        EXPECT_FALSE(client.ForceDir(name, error));
        EXPECT_EQ(QString::fromLatin1(TFTPClient::InvalidNameText), error);
        EXPECT_FALSE(client.RenameFile(QStringLiteral("victim"), name, error));
        EXPECT_FALSE(client.UploadStream(&buffer, QStringLiteral("m"), name, error));
        EXPECT_EQ(ftprError, client.DirectoryExists(name, error));
        TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
        EXPECT_FALSE(client.ReadDir(name, &folder, error));
    }
    // Comparing whole logs also catches harmless commands and a new connection, not only a
    // deletion.
    EXPECT_EQ(before, CommandLog());
    EXPECT_EQ("v", ReadDisk(QStringLiteral("victim")));
}

TEST_F(FtpClient, ExistenceAnswersComeOnlyFromServerReplies)
{
    MakeFile(QStringLiteral("f.txt"), "x");
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("dir"))));
    TFTPClient client(Settings());
    QString error;
    EXPECT_EQ(ftprTrue, client.FileDirExists(QStringLiteral("f.txt"), error)) << error.toStdString();
    EXPECT_EQ(ftprTrue, client.FileDirExists(QStringLiteral("dir"), error)) << error.toStdString();
    EXPECT_EQ(ftprFalse, client.FileDirExists(QStringLiteral("nope"), error));
    EXPECT_EQ(ftprTrue, client.DirectoryExists(QStringLiteral("dir"), error));
    // The folder test is answered by CWD, which fails for a file, so an existing file gives
    // ftprFalse here but ftprTrue from FileDirExists.
    EXPECT_EQ(ftprFalse, client.DirectoryExists(QStringLiteral("f.txt"), error));
    EXPECT_EQ(ftprFalse, client.DirectoryExists(QStringLiteral("nope"), error));
    // The server's reply is kept in the error text even though the answer is a plain "no".
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP cwd FAIL: 550"))) << error.toStdString();

    // A server that went away is no "does not exist".
    FServer.Stop();
    // The connection was open until now, so the client has to notice the loss and then also fail
    // to reconnect.
    EXPECT_EQ(ftprError, client.FileDirExists(QStringLiteral("f.txt"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ftprError, client.DirectoryExists(QStringLiteral("dir"), error));
    EXPECT_EQ(ftprError, client.IsDirectoryEmpty(QStringLiteral("dir"), error));
}

TEST_F(FtpClient, SecondCommandDuringATransferIsRefusedAndAbortStopsTheTransfer)
{
    // SetUp has started a server without a speed limit, and it has to give way to the slow one.
    FServer.Stop();
    // More than the loopback socket buffers hold, sent slowly: the transfer is still running when the
    // events below arrive.
    StartServer({QStringLiteral("--throttle"), QStringLiteral("1048576")});
    const QByteArray payload(24 * 1024 * 1024, 'p');
    QString nestedError;
    // Starts as true, so the check for false also fails if the callback never ran. The null
    // pointer in self serves the same purpose.
    bool nestedResult = true;
    int calls = 0;
    TFTPClient *self = nullptr;
    TFTPClient client(Settings(), [&](TFTPClient *ASender, qint64 ACount, bool &) {
        self = ASender;
        // The counter goes up only once bytes have moved, and only the first such call acts.
        // Without this limit each progress call would try another deletion and start another
        // timer.
        if (ACount > 0 && ++calls == 1) {
            // A click during the transfer: its command is refused, the transfer goes on; later "Abort".
            nestedResult = ASender->DeleteFile(QStringLiteral("other"), nestedError);
            // The timer needs a running event loop to fire, so this works only if the client goes
            // on handling events while UploadStream waits. The abort then comes from outside the
            // progress callback.
            QTimer::singleShot(300, [ASender] { ASender->Abort(); });
        }
    });
    MakeFile(QStringLiteral("other"), "o");
    QBuffer source;
    source.setData(payload);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(client.UploadStream(&source, QStringLiteral("big"), QStringLiteral("big.bin"), error));
    // Bounds the whole call, so an abort that is noticed very late fails the test as well.
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_EQ(&client, self);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(QString::fromLatin1(TFTPClient::OtherCommandInProgressText), nestedError);
    EXPECT_EQ(QStringLiteral("FTP put \"big\" FAIL: ") + QString::fromLatin1(TCurlRunner::AbortedText),
              error);
    // The refused deletion must not have been carried out, neither at once nor after the transfer.
    EXPECT_EQ("o", ReadDisk(QStringLiteral("other")));
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("big.bin"))));
    // An abort has to release the lock too, or each later command would be refused as if the
    // transfer were still running.
    EXPECT_FALSE(client.FtpCommandLock);
    // The client is usable again afterwards.
    EXPECT_TRUE(client.DeleteFile(QStringLiteral("other"), error)) << error.toStdString();
}

// The parameter says whether the server offers MLST. Without it the client has to fall back to
// LIST, and the same expectations then run against the other way of reading a folder.
class FtpListing : public FtpServerTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
            StartServer();
        else
            StartServer({QStringLiteral("--no-mlst")});
    }
};

TEST_P(FtpListing, ReadDirReadsSortedFoldersAndFilesWithSizes)
{
    MakeFile(QStringLiteral("top/b file.zip"), "12345");
    // An empty file has to be listed with size 0 and not be left out.
    MakeFile(QStringLiteral("top/a.zip"), "");
    MakeFile(QStringLiteral("top/Čierny.txt"), "xy");
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("top/zeta"))));
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("top/alpha dir"))));
    ASSERT_TRUE(QFile::link(Disk(QStringLiteral("top/a.zip")), Disk(QStringLiteral("top/link"))));
    TFTPClient client(Settings());
    QString error;
    TFTPFolderInfo folder(QStringLiteral("top"), QDateTime(), nullptr);
    // An entry from before the call must disappear, since ReadDir replaces the contents of the
    // record.
    folder.AddFile(QStringLiteral("stale"), 1, QDateTime());
    ASSERT_TRUE(client.ReadDir(QStringLiteral("top"), &folder, error)) << error.toStdString();
    EXPECT_EQ(GetParam(), client.HasMlst());
    QStringList folders, files;
    for (const auto &f : folder.Folders)
        folders << f->Name;
    for (const auto &f : folder.Files)
        files << f->Name + QLatin1Char('=') + QString::number(f->Size);
    EXPECT_EQ((QStringList{QStringLiteral("alpha dir"), QStringLiteral("zeta")}), folders);
    // pyftpdlib lists a link as what it points to in MLSD; LIST shows it as a link, which is skipped.
    QStringList expected{QStringLiteral("a.zip=0"), QStringLiteral("b file.zip=5"),
                         QStringLiteral("Čierny.txt=2")};
    if (GetParam())
        expected.insert(2, QStringLiteral("link=0"));
    // Sorted with the client's own comparison, so the place of "Čierny.txt" follows that rule and
    // not the order in which the server or the file system returns names.
    QStringList sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end(),
              [](const QString &a, const QString &b) { return TFTPFolderInfo::CompareNames(a, b) < 0; });
    EXPECT_EQ(sortedExpected, files);
    // Subfolders point back to the record that was passed in, so that record has to stay alive and
    // in place while they are used.
    EXPECT_EQ(&folder, folder.Folders[0]->Parent);
    // The time is checked only for MLSD, which sends it as a separate fact; for LIST nothing is
    // demanded of it.
    if (GetParam()) {
        EXPECT_TRUE(folder.Files[0]->Modified.isValid());
    }
}

TEST_P(FtpListing, MissingFolderCannotBeListedAndEmptinessIsAnswered)
{
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("empty"))));
    MakeFile(QStringLiteral("full/x"), "x");
    TFTPClient client(Settings());
    QString error;
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    EXPECT_FALSE(client.ReadDir(QStringLiteral("missing"), &folder, error));
    // The message names the command that was used, so the expected prefix depends on the server's
    // abilities.
    EXPECT_TRUE(error.startsWith(GetParam() ? QStringLiteral("FTP mlsd FAIL: 5")
                                            : QStringLiteral("FTP dir FAIL: 550")))
        << error.toStdString();
    // A folder that cannot be listed must not pass for an empty one, or a caller might go on as if
    // there were nothing in it.
    EXPECT_EQ(ftprError, client.IsDirectoryEmpty(QStringLiteral("missing"), error));
    EXPECT_EQ(ftprTrue, client.IsDirectoryEmpty(QStringLiteral("empty"), error)) << error.toStdString();
    EXPECT_EQ(ftprFalse, client.IsDirectoryEmpty(QStringLiteral("full"), error)) << error.toStdString();
    EXPECT_EQ(ftprTrue, client.FileDirExists(QStringLiteral("full/x"), error)) << error.toStdString();
    EXPECT_EQ(ftprTrue, client.FileDirExists(QStringLiteral("full"), error)) << error.toStdString();
    EXPECT_EQ(ftprFalse, client.FileDirExists(QStringLiteral("full/y"), error)) << error.toStdString();
    // The root lists too.
    ASSERT_TRUE(client.ReadDir(QString(), &folder, error)) << error.toStdString();
    // The record was used in the failed call before and now holds just "empty" and "full"; the
    // file inside "full" is not a root entry, as only one level is read.
    EXPECT_EQ(2u, folder.Folders.size());
}

// The generator gives the two runs readable name endings, "Mlsd" and "List", in place of the index
// numbers.
INSTANTIATE_TEST_SUITE_P(MlsdAndList, FtpListing, ::testing::Values(true, false),
                         [](const auto &AInfo) { return AInfo.param ? "Mlsd" : "List"; });

TEST_F(FtpClient, ActiveModeTransfersThroughAPortTheClientOpens)
{
    TFTPClient client(Settings(ftpctDirectActive));
    QString error;
    QBuffer source;
    source.setData("active");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(client.UploadStream(&source, QStringLiteral("m"), QStringLiteral("active.txt"), error))
        << error.toStdString();
    TFTPFolderInfo root(QString(), QDateTime(), nullptr);
    // The listing needs a second data connection, so active mode is tested in both directions:
    // sending and receiving.
    ASSERT_TRUE(client.ReadDir(QString(), &root, error)) << error.toStdString();
    ASSERT_EQ(1u, root.Files.size());
    EXPECT_EQ("active", ReadDisk(QStringLiteral("active.txt")));
    const QStringList log = CommandLog();
    // Either command tells the server which port to connect to, EPRT being the newer form, and the
    // client may pick one. The passive commands must be absent, as they would mean that the client
    // opened the data connection itself.
    EXPECT_TRUE(log.contains(QStringLiteral("CMD EPRT")) || log.contains(QStringLiteral("CMD PORT")));
    EXPECT_FALSE(log.contains(QStringLiteral("CMD EPSV")) || log.contains(QStringLiteral("CMD PASV")));
}

TEST_F(FtpClient, ConnectionClosedByTheServerIsOpenedAndSetUpAgain)
{
    FServer.Stop();
    // USER, PASS, PWD, TYPE, FEAT, OPTS, CWD: the connection ends right after Connect.
    StartServer({QStringLiteral("--drop-after"), QStringLiteral("7")});
    MakeFile(QStringLiteral("f.txt"), "x");
    TFTPClient client(Settings());
    QString error;
    ASSERT_TRUE(client.Connect(error)) << error.toStdString();
    // Gives the server time to close its side, so the next command meets a connection that is
    // already dead.
    QThread::msleep(400);
    EXPECT_EQ(ftprTrue, client.FileDirExists(QStringLiteral("f.txt"), error)) << error.toStdString();
    ASSERT_TRUE(client.DeleteFile(QStringLiteral("f.txt"), error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Disk(QStringLiteral("f.txt"))));
    const QStringList log = CommandLog();
    // Two in all: the dropped connection and one new one, which then serves both the existence
    // test and the deletion.
    EXPECT_EQ(2, log.count(QStringLiteral("CONNECT")));
    // The new connection was set up like the first one (UTF-8 switched on again).
    EXPECT_EQ(2, log.count(QStringLiteral("CMD OPTS")));
    EXPECT_EQ(ftpencUtf8, client.Encoding);
}

TEST_F(FtpClient, CloseSendsQuitAndTheNextCommandConnectsAgain)
{
    TFTPClient client(Settings());
    QString error;
    ASSERT_TRUE(client.Connect(error));
    client.Close();
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(CommandLog().contains(QStringLiteral("CMD QUIT")));
    // An empty name is accepted here and means the root, which has no entries in this test.
    // FileDirExists, in contrast, refuses an empty name.
    EXPECT_EQ(ftprTrue, client.IsDirectoryEmpty(QStringLiteral(""), error)) << error.toStdString();
    // The log covers the server's whole run: one connection from before Close and one opened by
    // the command after it.
    EXPECT_EQ(2, CommandLog().count(QStringLiteral("CONNECT")));
}

} // namespace
