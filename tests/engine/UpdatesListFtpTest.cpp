/*
 * Runs the updates list code against a live FTP server and compares the results with the bytes on
 * the server's disk. A typical test uploads a body without its checksum block, reads the stored
 * file from disk, then downloads it into a TUpdateDescriptorList and checks items, errors and the
 * fatal flag. The edit tests change a copy of the downloaded text using the line offsets kept in
 * the list items, then upload the result. The replacement tests repeat uploads on servers with and
 * without rename-over and count FTP commands to prove which path was taken.
 */
#include "CodePage.h"
#include "DescriptorSamples.h"
#include "FtpClientTestSupport.h"
#include "UpdateslistChecks.h"
#include "update/DescriptorList.h"

#include <functional>

namespace {

// Has no line break of its own: bodies that add lines start their next part with "\r\n".
const QByteArray kHeader = "QX updates list ver #1.00";
const QString kFolder = QStringLiteral("upd");
const QString kListFile = QStringLiteral("upd/updateslist");

// The updates list against a real FTP server (pyftpdlib) serving a temporary folder; the files on the
// server are looked at directly on its disk.
class UpdatesListFtp : public FtpServerTest
{
protected:
    // The folder is made directly on disk, so the tests start with an existing but empty "upd" and
    // no list in it.
    void SetUp() override
    {
        StartServer();
        ASSERT_TRUE(QDir().mkpath(Disk(kFolder)));
        FClient = std::make_unique<TFTPClient>(Settings());
    }

    // Every list we write is checked by Python from the file as it lies on the server.
    void ExpectListChecksOnServer() const
    {
        // An empty string from the Python check means it found nothing wrong; otherwise the string
        // is shown as the failure text.
        EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kListFile)));
    }

    // ABody goes in without a [CHECKSUM] block, which the upload adds. A failed ASSERT_TRUE leaves
    // only this helper, so the calling test carries on after it.
    void Upload(const QByteArray &ABody)
    {
        QString error;
        ASSERT_TRUE(TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kFolder, ABody, error))
            << error.toStdString();
        ExpectListChecksOnServer();
    }

    // AFatal is cleared before the call, so a true seen afterwards was set by this download and is
    // not left over from the caller's initial value.
    bool Download(TUpdateDescriptorList &AList, QString &AError, bool &AFatal, const QString &APath = kFolder)
    {
        AFatal = false;
        return AList.Download(FClient.get(), APath, AError, AFatal);
    }

    std::unique_ptr<TFTPClient> FClient;
};

TEST_F(UpdatesListFtp, EmptyFolderHasNoListUntilAnEmptyOneIsUploaded)
{
    TUpdateDescriptorList list;
    QString error;
    bool fatal = false;
    EXPECT_FALSE(Download(list, error, fatal));
    EXPECT_TRUE(fatal);
    // Only the start is compared, because the text after the 550 code is the server's own wording.
    EXPECT_TRUE(error.startsWith(QStringLiteral("FTP get \"upd/updateslist\" FAIL: 550")))
        << error.toStdString();
    EXPECT_EQ(error, list.Error);

    Upload(QByteArray());
    // An empty body is stored as a list holding just the header, byte for byte what formatting
    // kHeader alone gives.
    EXPECT_EQ(TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader), ReadDisk(kListFile));
    // The folder is given with a trailing slash here and without one above; both must lead to the
    // same file.
    ASSERT_TRUE(Download(list, error, fatal, kFolder + QLatin1Char('/'))) << error.toStdString();
    EXPECT_FALSE(fatal);
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(QString(), list.Error);
    // Updates keeps the list text without the checksum block, with the header line ended by CRLF.
    EXPECT_EQ(kHeader + "\r\n", list.Updates);
}

TEST_F(UpdatesListFtp, ReadsActiveAndInactiveUpdatesWithTheirDescriptors)
{
    const QByteArray sample = testsupport::SampleDescriptor();
    MakeFile(QStringLiteral("upd/20260101000000000/script"), sample);
    QByteArray renamed = sample;
    renamed.replace("Name=Update 7", "Name=Update 8");
    // QByteArray::replace does nothing when the text is not found, so this stops the test if the
    // sample no longer contains that name.
    ASSERT_NE(sample, renamed);
    MakeFile(QStringLiteral("upd/20260202000000000/script"), renamed);
    MakeFile(QStringLiteral("upd/20260303000000000/payload.zip"), "no descriptor beside me");
    MakeFile(QStringLiteral("upd/20260404000000000/script"), sample + "[SIGNATURE]\r\nID=x\r\n");
    // Covers an active line, inactive ones marked "!", a comment, and an entry without a
    // description. The comment is not an item, so five lines after the header give four items and
    // "Fourth" has index 3.
    Upload(kHeader + "\r\n20260101000000000   First\r\n!20260202000000000   Second\r\n# between\r\n"
                     "!20260303000000000\r\n!20260404000000000   Fourth\r\n");

    TUpdateDescriptorList list;
    QString error;
    bool fatal = true;
    ASSERT_TRUE(Download(list, error, fatal)) << error.toStdString();
    ASSERT_EQ(4, list.Count());
    EXPECT_TRUE(list.GetItem(0)->Active);
    EXPECT_FALSE(list.GetItem(1)->Active);
    EXPECT_EQ(QStringLiteral("Second"), list.GetItem(1)->Description);
    // Downloading the list does not fetch descriptors; the pointer stays null until InitDescriptor
    // is called for that index.
    EXPECT_EQ(nullptr, list.GetDescriptor(0));

    // The call returns true even for indexes 2 and 3, whose descriptor is absent or damaged. Those
    // faults are found in the descriptor's ErrorRefresh, so one bad update does not stop the loop.
    for (int i = 0; i < list.Count(); ++i)
        ASSERT_TRUE(list.InitDescriptor(FClient.get(), kFolder, nullptr, nullptr, i, error))
            << error.toStdString();
    for (int i = 0; i < 2; ++i) {
        const TUpdateDescriptor *descriptor = list.GetDescriptor(i);
        ASSERT_NE(nullptr, descriptor);
        EXPECT_EQ(QString(), descriptor->ErrorRefresh) << i;
        EXPECT_EQ(QString(), descriptor->ErrorProcess) << i;
        EXPECT_EQ(i == 0 ? sample : renamed, descriptor->Script);
        EXPECT_EQ(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), descriptor->UpdateID);
        EXPECT_FALSE(descriptor->FilesList.Count() == 0) << "the update script was checked";
    }
    EXPECT_EQ(QStringLiteral("Update 7 \u010d"), list.GetDescriptor(0)->UpdateName);
    EXPECT_EQ(QStringLiteral("Update 8 \u010d"), list.GetDescriptor(1)->UpdateName);
    // A listed folder without a descriptor keeps the download error in its own descriptor.
    const TUpdateDescriptor *missing = list.GetDescriptor(2);
    ASSERT_NE(nullptr, missing);
    EXPECT_TRUE(missing->ErrorRefresh.startsWith(
        QStringLiteral("FTP get \"upd/20260303000000000/script\" FAIL: 550")))
        << missing->ErrorRefresh.toStdString();
    EXPECT_TRUE(missing->Script.isEmpty());
    // A damaged signature block is a read error of that descriptor; its script is checked anyway.
    const TUpdateDescriptor *damaged = list.GetDescriptor(3);
    ASSERT_NE(nullptr, damaged);
    EXPECT_EQ(QStringLiteral("Missing [END] for [SIGNATURE]"), damaged->ErrorRefresh);
    EXPECT_EQ(2, damaged->FilesList.Count());

    // One descriptor read again picks up what changed on the server, and its old errors go.
    MakeFile(QStringLiteral("upd/20260303000000000/script"), sample);
    ASSERT_TRUE(list.InitDescriptor(FClient.get(), kFolder, nullptr, nullptr, 2, error))
        << error.toStdString();
    EXPECT_EQ(QString(), list.GetDescriptor(2)->ErrorRefresh);
    EXPECT_EQ(sample, list.GetDescriptor(2)->Script);
    // With four items, 4 is the first index past the end; together with -1 it checks both bounds.
    EXPECT_FALSE(list.InitDescriptor(FClient.get(), kFolder, nullptr, nullptr, 4, error));
    EXPECT_EQ(QStringLiteral("Invalid index"), error);
    EXPECT_FALSE(list.InitDescriptor(FClient.get(), kFolder, nullptr, nullptr, -1, error));
    EXPECT_EQ(QStringLiteral("Invalid index"), error);
}

TEST_F(UpdatesListFtp, DamagedChecksumIsNotFatal)
{
    QByteArray text = TUpdateDescriptorList::FormatUpdateslistForWrite(
        kHeader + "\r\n20260101000000000\r\n!20260202000000000\r\n");
    // The header has no "!", so the first one found marks the second update. Writing a blank over
    // it keeps the text length, and the line still parses, now as active.
    text[text.indexOf('!')] = ' '; // activated by hand, without a fresh checksum
    MakeFile(kListFile, text);
    TUpdateDescriptorList list;
    QString error;
    bool fatal = true;
    EXPECT_FALSE(Download(list, error, fatal));
    EXPECT_FALSE(fatal);
    EXPECT_EQ(QStringLiteral("Invalid updateslist checksum"), error);
    EXPECT_EQ(error, list.Error);
    ASSERT_EQ(2, list.Count());
    EXPECT_TRUE(list.GetItem(1)->Active);

    // Accepting the damaged list and writing it back seals it again.
    Upload(list.Updates);
    EXPECT_TRUE(Download(list, error, fatal)) << error.toStdString();
}

TEST_F(UpdatesListFtp, WrongHeaderIsFatal)
{
    MakeFile(kListFile, "QX updates list ver #2.00\r\n20260101000000000\r\n[CHECKSUM]\r\n");
    TUpdateDescriptorList list;
    QString error;
    bool fatal = false;
    EXPECT_FALSE(Download(list, error, fatal));
    EXPECT_TRUE(fatal);
    EXPECT_EQ(QStringLiteral("File \"upd/updateslist\" has invalid header"), error);
    EXPECT_EQ(0, list.Count());
}

// The three ways the wizard changes a list it has read: activation replaces one line in place, deleting an
// update removes its line, uploading a new one appends an inactive line.
struct TEditCase
{
    const char *Name;
    // Returns the whole new list body, not just the changed line, and leaves the list it was given
    // as it is.
    std::function<QByteArray(const TUpdateDescriptorList &)> Edit;
    QByteArray ExpectedBody;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TEditCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TEditCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

// The indented comment and the blank last line are there to show that an edit keeps text which is
// not an item. The blank line also gives Append something to trim.
const QByteArray kThreeUpdates = kHeader +
                                 "\r\n20260101000000000   A\r\n  # comment\r\n!20260202000000000   B\r\n"
                                 "!20260303000000000   C\r\n\r\n";

class UpdatesListFtpEdit : public UpdatesListFtp, public ::testing::WithParamInterface<TEditCase>
{
};

TEST_P(UpdatesListFtpEdit, ChangesExactlyTheEditedLine)
{
    Upload(kThreeUpdates);
    const QByteArray before = ReadDisk(kListFile);
    TUpdateDescriptorList list;
    QString error;
    bool fatal = true;
    ASSERT_TRUE(Download(list, error, fatal)) << error.toStdString();
    // The text must match byte for byte, since the edits below use item offsets as positions in
    // Updates.
    EXPECT_EQ(kThreeUpdates, list.Updates);

    Upload(GetParam().Edit(list));
    const QByteArray after = ReadDisk(kListFile);
    EXPECT_NE(before, after);
    const QByteArray body = GetParam().ExpectedBody;
    // 12 is the length of "[CHECKSUM]\r\n". Including it proves that the block follows the body
    // directly, with nothing added between; the checksum value is left to the Python check.
    EXPECT_EQ(body + "[CHECKSUM]\r\n", after.left(body.size() + 12));
    TUpdateDescriptorList again;
    ASSERT_TRUE(Download(again, error, fatal)) << error.toStdString();
    EXPECT_EQ(body, again.Updates);
}

// LineLength counts the CRLF, so the replacement must bring its own. In kThreeUpdates the second
// update starts at byte 63 and takes 24 bytes; without its "!" the new line takes 23.
QByteArray Activate(const TUpdateDescriptorList &AList)
{
    int index = -1;
    const TUpdateDescriptorListItem *item = AList.GetItemByFolder(QStringLiteral("20260202000000000"), index);
    QByteArray text = AList.Updates;
    const QByteArray line =
        TUpdateDescriptorListItem::FormatForWrite(item->Folder, item->Description, true) + "\r\n";
    return text.replace(item->LineOffset, item->LineLength, line);
}

// Index 2 is the third update, as comments are not counted. It starts at byte 87 and its 24 bytes
// include the CRLF, so removing them leaves no gap and the final blank line stays.
QByteArray Remove(const TUpdateDescriptorList &AList)
{
    const TUpdateDescriptorListItem *item = AList.GetItem(2);
    QByteArray text = AList.Updates;
    return text.remove(item->LineOffset, item->LineLength);
}

// Trailing blanks and line ends are cut first, or the new line would land after the blank one. The
// cast matters where char is signed: a description ending in a byte such as e8 would be negative,
// count as <= 32 and be cut off.
QByteArray Append(const TUpdateDescriptorList &AList)
{
    QByteArray text = AList.Updates;
    while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= 32)
        text.chop(1);
    return text + "\r\n" +
           TUpdateDescriptorListItem::FormatForWrite(QStringLiteral("20260404000000000"),
                                                     QStringLiteral("New \u010d"), false) +
           "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatesListFtpEdit,
    ::testing::Values(
        TEditCase{"Activate", Activate,
                  kHeader + "\r\n20260101000000000   A\r\n  # comment\r\n20260202000000000   B\r\n"
                            "!20260303000000000   C\r\n\r\n"},
        TEditCase{"Remove", Remove,
                  kHeader + "\r\n20260101000000000   A\r\n  # comment\r\n!20260202000000000   B\r\n\r\n"},
        TEditCase{"Append", Append,
                  kHeader + "\r\n20260101000000000   A\r\n  # comment\r\n!20260202000000000   B\r\n"
                            "!20260303000000000   C\r\n!20260404000000000   New \xe8\r\n"}),
    [](const ::testing::TestParamInfo<TEditCase> &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(UpdatesListFtp, ListThatWouldNotReadBackIsNeverUploaded)
{
    Upload(kHeader + "\r\n20260202000000000\r\n");
    const QByteArray before = ReadDisk(kListFile);
    const struct
    {
        QByteArray Body;
        const char *Error;
    } cases[] = {
        {kHeader + "\r\n20260202000000000\r\n20260101000000000\r\n",
         "Invalid updateslist order, line 3, \"20260202000000000\" >= \"20260101000000000\""},
        {kHeader + "\r\n!\r\n", "Invalid updateslist format, line 2 : \"!\""},
        {kHeader + "\r\n2026" + QByteArray(1, '\0') + "\r\n", "Missing updateslist checksum"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kFolder, c.Body, error));
        EXPECT_EQ(QString::fromLatin1(c.Error), error);
    }
    EXPECT_EQ(before, ReadDisk(kListFile));
    // The one STOR belongs to the valid upload at the start, so the refused bodies were not sent
    // even under a temporary name.
    EXPECT_EQ(1, CommandLog().count(QStringLiteral("CMD STOR")));
}

TEST_F(UpdatesListFtp, UploadsTheDescriptorIntoTheUpdateFolder)
{
    const QByteArray sample = testsupport::SampleDescriptor();
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("upd/20260101000000000"))));
    QString error;
    ASSERT_TRUE(TUpdateDescriptorList::UploadDescriptorScript(
        FClient.get(), kFolder + QLatin1Char('/'), QStringLiteral("20260101000000000"), error, sample))
        << error.toStdString();
    EXPECT_EQ(sample, ReadDisk(QStringLiteral("upd/20260101000000000/script")));

    EXPECT_FALSE(TUpdateDescriptorList::UploadDescriptorScript(
        FClient.get(), kFolder, QStringLiteral("20260101000000000"), error, {}));
    EXPECT_EQ(QStringLiteral("Descriptor not assigned"), error);
    // Still one STOR: the empty script is refused before anything is sent, and the descriptor
    // already stored is not overwritten.
    EXPECT_EQ(1, CommandLog().count(QStringLiteral("CMD STOR")));
}

TEST(UpdatesListNoClient, EveryCallFailsWithoutTouchingTheList)
{
    const QString expected = QStringLiteral("FTPClient not initialized");
    TUpdateDescriptorList list;
    QString error;
    bool fatal = false;
    ASSERT_TRUE(list.ReadUpdateslist(
        TUpdateDescriptorList::FormatUpdateslistForWrite("QX updates list ver #1.00\r\n1\r\n"), kListFile,
        error, fatal));
    ASSERT_EQ(1, list.Count());
    EXPECT_FALSE(list.InitDescriptor(nullptr, kFolder, nullptr, nullptr, 0, error));
    EXPECT_EQ(expected, error);
    EXPECT_FALSE(
        TUpdateDescriptorList::UploadDescriptorScript(nullptr, kFolder, QStringLiteral("1"), error, "x"));
    EXPECT_EQ(expected, error);
    EXPECT_FALSE(TUpdateDescriptorList::UploadUpdateslist(nullptr, kFolder, {}, error));
    EXPECT_EQ(expected, error);
    // Comes last because a download without a client still empties the list: the one item read
    // above is gone afterwards.
    EXPECT_FALSE(list.Download(nullptr, kFolder, error, fatal));
    EXPECT_TRUE(fatal);
    EXPECT_EQ(expected, error);
    EXPECT_EQ(expected, list.Error);
    EXPECT_EQ(0, list.Count());
}

} // namespace

namespace {

// Replacing the list: the new text goes up under a temporary name and is renamed over the old list; a
// server that refuses to rename over a file gets the old list deleted and the copy renamed into place.
// Either way no temporary file stays.
class UpdatesListFtpReplace : public FtpServerTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        const bool renameOver = GetParam();
        StartServer(renameOver ? QStringList{} : QStringList{QStringLiteral("--no-rename-over")});
        ASSERT_TRUE(QDir().mkpath(Disk(kFolder)));
        FClient = std::make_unique<TFTPClient>(Settings());
    }

    std::unique_ptr<TFTPClient> FClient;
};

TEST_P(UpdatesListFtpReplace, NewListReplacesTheOldAndNoTemporaryFileStays)
{
    const bool renameOver = GetParam();
    const QByteArray bodies[] = {kHeader + "\r\n20260101000000000   A\r\n",
                                 kHeader + "\r\n20260101000000000   A\r\n!20260202000000000   B\r\n"};
    for (const QByteArray &body : bodies) {
        QString error;
        ASSERT_TRUE(TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kFolder, body, error))
            << error.toStdString();
        EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kListFile)));
        EXPECT_TRUE(ReadDisk(kListFile).startsWith(body));
        // Compares the full set of files in the folder, so a leftover under whatever temporary
        // name would fail here.
        EXPECT_EQ(QStringList{QStringLiteral("updateslist")}, QDir(Disk(kFolder)).entryList(QDir::Files));
    }
    const QStringList log = CommandLog();
    // The first list has nothing to replace, so it is renamed into place on both servers; nothing is ever
    // written in place.
    EXPECT_EQ(2, log.count(QStringLiteral("CMD STOR")));
    // Without rename-over the second upload needs two RNTO, one refused and one after the delete,
    // which with the first upload's single one makes 3.
    EXPECT_EQ(renameOver ? 2 : 3, log.count(QStringLiteral("CMD RNTO")));
    // A DELE of each copy's name after the list read back, and on the second server of the old list once.
    EXPECT_EQ(renameOver ? 2 : 3, log.count(QStringLiteral("CMD DELE")));
}

TEST_P(UpdatesListFtpReplace, FailedUploadLeavesTheOldListAsItWas)
{
    const QByteArray old = kHeader + "\r\n20260101000000000   A\r\n";
    QString error;
    ASSERT_TRUE(TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kFolder, old, error))
        << error.toStdString();
    const QByteArray before = ReadDisk(kListFile);
    // A folder in the way of the temporary name makes its upload fail.
    ASSERT_TRUE(QDir().mkpath(Disk(kListFile + QStringLiteral(".upload"))));
    // The extra line is valid and in ascending order, so the format check passes and the failure
    // has to come from the blocked temporary name.
    EXPECT_FALSE(TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kFolder,
                                                          old + "!20260202000000000   B\r\n", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(before, ReadDisk(kListFile));
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdatesListFtpReplace, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &AInfo) {
                             return AInfo.param ? "RenameOver" : "NoRenameOver";
                         });

} // namespace
