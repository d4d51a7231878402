/*
 * Runs TFTPUploadJob from its static helpers (size text, folder name, percentage, captions) up to
 * whole uploads, deletes and downloads against a local FTP server process. A TRecordingView stands
 * in for the dialog: it collects log lines, labels and percentages and hands out the answers
 * prepared for the job's questions. What a run did is then judged from three sides: the view, the
 * files below the server's root, and the commands the server logged. Since that log grows over a
 * whole test, tests with an earlier run remember its length first and look at the later entries.
 * Fixtures that need a slow or misbehaving server override the hooks that start it.
 */
#include "FTPJobFixture.h"
#include "FileSizeLimit.h"

#include <QLocale>
#include <QMap>
#include <QTimer>

#include <csignal>

using namespace ftpjobtest;

namespace {

struct TByteSizeCase
{
    qint64 Size;
    const char *Text;
    // GoogleTest finds this friend through the argument's type and uses it to show the parameter
    // when a case fails. Without it the struct would appear as a row of raw bytes.
    friend void PrintTo(const TByteSizeCase &C, std::ostream *AOut) { *AOut << C.Size; }
};

class FTPJobByteSize : public ::testing::TestWithParam<TByteSizeCase>
{
};

TEST_P(FTPJobByteSize, ScalesByThousandTwentyFourAndDropsZeroDecimals)
{
    // The default locale belongs to the whole process and another test switches it to German, so
    // each case sets it instead of relying on the order of the tests. The expected texts need the
    // C locale's decimal point.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(QString::fromLatin1(GetParam().Text), TFTPUploadJob::FormatByteSize(GetParam().Size));
}

INSTANTIATE_TEST_SUITE_P(Table, FTPJobByteSize,
                         ::testing::Values(TByteSizeCase{0, "0 B"}, TByteSizeCase{512, "512 B"},
                                           TByteSizeCase{1023, "1023 B"}, TByteSizeCase{1024, "1 kB"},
                                           TByteSizeCase{1536, "1.50 kB"}, TByteSizeCase{1100, "1.07 kB"},
                                           TByteSizeCase{1048575, "1024 kB"}, TByteSizeCase{1048576, "1 MB"},
                                           TByteSizeCase{1073741824LL * 5 / 2, "2.50 GB"},
                                           TByteSizeCase{1099511627776LL, "1 TB"},
                                           TByteSizeCase{1125899906842624LL, "1024 TB"},
                                           TByteSizeCase{1125899906842624LL * 3, "3072 TB"}));

// German puts a comma before the decimals and a point between groups of thousands. The values of
// 1024 and 3072 TB are there for the second part: with grouping they would read "1.024 TB" and
// "3.072 TB".
TEST(FTPJobByteSizeLocale, UsesTheLocaleDecimalSeparatorWithoutGrouping)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QStringLiteral("1,50 kB"), TFTPUploadJob::FormatByteSize(1536));
    EXPECT_EQ(QStringLiteral("1024 TB"), TFTPUploadJob::FormatByteSize(1125899906842624LL));
    EXPECT_EQ(QStringLiteral("1,50 TB"), TFTPUploadJob::FormatByteSize(1099511627776LL * 3 / 2));
    EXPECT_EQ(QStringLiteral("3072 TB"), TFTPUploadJob::FormatByteSize(1125899906842624LL * 3));
    // Puts the process-wide locale back for the tests that follow. The checks above are EXPECTs,
    // which let the test go on after a failure, so this line is reached in that case too.
    QLocale::setDefault(QLocale::c());
}

struct TFolderNameCase
{
    const char *Timestamp;
    const char *Folder; // null: the timestamp does not parse
    // The quotes make the empty timestamp visible in a failure message.
    friend void PrintTo(const TFolderNameCase &C, std::ostream *AOut) { *AOut << '"' << C.Timestamp << '"'; }
};

class FTPJobFolderName : public ::testing::TestWithParam<TFolderNameCase>
{
};

TEST_P(FTPJobFolderName, IsTheTimestampInSeventeenDigits)
{
    // This start value matches none of the expected names, so a call that reports success without
    // writing a name fails the comparison below.
    QString folder = QStringLiteral("unchanged");
    const bool ok = TFTPUploadJob::UpdateFolderName(QString::fromLatin1(GetParam().Timestamp), folder);
    // For a timestamp that must not parse, the returned flag is the whole check; the test makes no
    // promise about what is left in the output string.
    if (!GetParam().Folder) {
        EXPECT_FALSE(ok);
        return;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(QString::fromLatin1(GetParam().Folder), folder);
    EXPECT_EQ(17, folder.size());
}

// The seventeen digits are 4 for the year, 2 each for month, day, hour, minute and second, and 3
// for the milliseconds. Missing parts at the end become zeros, so a bare date gives
// "20261217000000000", and the year 0999 keeps its leading zero. Dates and hours that don't exist
// (30 February, 24:00) are refused, as are a blank in place of the slash and a name that is
// already in digits.
INSTANTIATE_TEST_SUITE_P(Table, FTPJobFolderName,
                         ::testing::Values(TFolderNameCase{"2026.12.17/10:11:12:013", "20261217101112013"},
                                           TFolderNameCase{"2026.01.02/03:04:05:006", "20260102030405006"},
                                           TFolderNameCase{"2026.12.17/23:59:59", "20261217235959000"},
                                           TFolderNameCase{"2026.12.17", "20261217000000000"},
                                           TFolderNameCase{"0999.03.04/05:06:07:089", "09990304050607089"},
                                           TFolderNameCase{"2026.02.30/10:11:12:013", nullptr},
                                           TFolderNameCase{"2026.12.17 10:11:12:013", nullptr},
                                           TFolderNameCase{"2026.12.17/24:00:00:000", nullptr},
                                           TFolderNameCase{"", nullptr},
                                           TFolderNameCase{"20261217101112013", nullptr}));

// 999 of 1000 is 99.9 percent and must show 99, so that 100 appears only when everything is done.
// A total of zero gives 0 instead of a division by zero, and a negative amount gives 0 as well. In
// the last case 2^62 of 2^63 - 1 is just over one half, but 2^62 x 100 doesn't fit into 64 bits,
// so multiplying first would give nonsense.
TEST(FTPJobNumbers, GaugePercentIsTruncatedSixtyFourBitAndCapped)
{
    EXPECT_EQ(0, TFTPUploadJob::GaugePercent(0, 100));
    EXPECT_EQ(0, TFTPUploadJob::GaugePercent(100, 0));
    EXPECT_EQ(0, TFTPUploadJob::GaugePercent(-5, 100));
    EXPECT_EQ(99, TFTPUploadJob::GaugePercent(999, 1000));
    EXPECT_EQ(100, TFTPUploadJob::GaugePercent(1000, 1000));
    EXPECT_EQ(100, TFTPUploadJob::GaugePercent(1500, 1000)) << "a transfer that sends more than planned";
    EXPECT_EQ(50, TFTPUploadJob::GaugePercent(qint64(1) << 62, std::numeric_limits<qint64>::max()))
        << "no overflow of done x 100";
}

TEST(FTPJobNumbers, UpdateFolderNamesAreOnePlainName)
{
    // CheckUpdateFolderName returns an empty string for a usable name and a non-empty one for a
    // refusal. The refused names hold a path separator, a dot folder, a drive colon, nothing but
    // blanks, or a line break, which on an FTP control connection would end one command and begin
    // another.
    EXPECT_EQ(QString(), TFTPUploadJob::CheckUpdateFolderName(QStringLiteral("20261217101112013")));
    for (const char *bad : {"", " ", ".", "..", "a/b", "..\\x", "/abs", "x\r\ny", "c:x"})
        EXPECT_NE(QString(), TFTPUploadJob::CheckUpdateFolderName(QString::fromLatin1(bad))) << bad;
}

TEST(FTPJobCaptions, FollowTheJob)
{
    // One job object takes three requests in turn, so the captions must come from the latest Init
    // and not from the construction. Neither a view nor a client is given, so Run at the end must
    // cope with both being null.
    TFTPUploadJob job(nullptr);
    job.Init(TFTPJobRequest::Upload(nullptr, nullptr, QString(), QString()));
    EXPECT_EQ(QStringLiteral("FTP upload update files"), job.Caption());
    EXPECT_EQ(QStringLiteral("Retry upload"), job.RetryCaption());
    job.Init(TFTPJobRequest::Delete(nullptr, QString(), QString()));
    EXPECT_EQ(QStringLiteral("FTP delete update"), job.Caption());
    EXPECT_EQ(QStringLiteral("Retry delete"), job.RetryCaption());
    job.Init(TFTPJobRequest::Download(nullptr, QString(), QString(), QString()));
    EXPECT_EQ(QStringLiteral("FTP download update files"), job.Caption());
    EXPECT_EQ(QStringLiteral("Retry download"), job.RetryCaption());
    // Without a client or folders the job ends at once, silently.
    EXPECT_FALSE(job.Run());
    EXPECT_FALSE(job.OperationSucc);
}

// ---- Upload -------------------------------------------------------------------------------------------

TEST_F(FtpJobTest, FirstUploadPublishesPayloadsThenScriptThenTheListWithTheUpdateInactive)
{
    TRecordingView view;
    ASSERT_TRUE(RunUpload(view)) << view.Dump();

    // What lies on the server is what was prepared, byte for byte, and every zip passes unzip -t.
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
    EXPECT_EQ(QStringList(), FailingZips(ServerFolder()));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
    TUpdateDescriptorList list;
    QString error;
    bool fatal = false;
    // The list is read back with the application's own parser as well as with the separate Python
    // check above, so an error shared by writer and reader would still be noticed by the latter.
    ASSERT_TRUE(list.ReadUpdateslist(ReadFile(Disk(kList)), kList, error, fatal)) << error.toStdString();
    ASSERT_EQ(1, list.Count());
    EXPECT_EQ(FFolder, list.GetItem(0)->Folder);
    EXPECT_FALSE(list.GetItem(0)->Active) << "published inactive";
    EXPECT_EQ(QStringLiteral("Job update \u017e"), list.GetItem(0)->Description);

    // The server received the payloads, then "script", then the list (complete under a temporary name, then
    // renamed over the old one).
    const QStringList changes = Changes();
    const QString target = QLatin1Char('/') + kUpdates + QLatin1Char('/') + FFolder;
    qsizetype rename = -1;
    // An ASSERT inside a helper leaves only the helper. This wrapper ends the test as well, so
    // that the code below doesn't go on with "rename" still at -1.
    ASSERT_NO_FATAL_FAILURE(ExpectPublishingOrder(changes, target, QStringLiteral("/upd"),
                                                  FDescriptor.FilesList.Count(), rename));
    EXPECT_EQ(rename, changes.size() - 1 - changes.mid(rename + 1).size())
        << "nothing after the list but clean-up";
    // Once the new list has its final name, the commands allowed here are deletions of its
    // temporary copies. A payload or descriptor sent at this point would mean that the list had
    // named an update that was not complete yet.
    for (const QString &later : changes.mid(rename + 1))
        EXPECT_TRUE(later.startsWith(QStringLiteral("DELE /upd/updateslist.upload"))) << later.toStdString();

    // The log, step by step.
    const QStringList texts = view.Texts();
    EXPECT_EQ(QStringLiteral("Retrieving updates list"), texts.value(0));
    EXPECT_TRUE(view.Has(QStringLiteral("Checking destination folder"), kBlack));
    EXPECT_TRUE(view.Has(QStringLiteral("Upload started"), kBlack));
    EXPECT_TRUE(
        view.Has(QStringLiteral("Uploading \"script\" -> \"") + target + QStringLiteral("/script\""), kBlack))
        << view.Dump();
    EXPECT_TRUE(view.Has(QStringLiteral("Uploading \"") + FOut + QStringLiteral("/bin/app.exe.zip\" -> \"") +
                             target + QStringLiteral("/bin/app.exe.zip\""),
                         kBlack))
        << view.Dump();
    EXPECT_TRUE(view.Has(QStringLiteral("Uploading modified updates list \"upd/updateslist\""), kBlack));
    // The closing block is three lines long, ruler, text, ruler, and mid() below counts back from
    // the end, so a shorter log has to stop the test here.
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(QStringList({QStringLiteral("=============================="),
                           QStringLiteral("All files are uploaded"),
                           QStringLiteral("==============================")}),
              texts.mid(texts.size() - 3));
    EXPECT_EQ(kGreen, view.Log.back().Color);
    for (const TLogLine &line : view.Log)
        EXPECT_TRUE(line.Timed) << line.Text.toStdString();
    // value() gives an empty string for an index outside the list, so a run without labels fails
    // the comparison instead of reading out of bounds. The same form is used for the last label
    // throughout.
    EXPECT_EQ(QStringLiteral("All files are uploaded"), view.Labels.value(view.Labels.size() - 1));
    EXPECT_TRUE(view.Labels.contains(QStringLiteral("Retrieving updates list...")));
    EXPECT_TRUE(view.Labels.contains(QStringLiteral("Checking destination folder...")));
    EXPECT_TRUE(view.Labels.contains(QStringLiteral("Uploading : ") + target + QStringLiteral("/script")));
    ASSERT_FALSE(view.Percents.empty());
    EXPECT_EQ(100, view.Percents.back());
    // The planned amount is the descriptor plus the payloads; the updates list sent afterwards is
    // not part of it. At the end both halves of the size text must show this same sum.
    qint64 total = FDescriptor.Script.size();
    for (const auto &file : FDescriptor.FilesList.List)
        total += file->Size;
    EXPECT_EQ(TFTPUploadJob::FormatByteSize(total) + QStringLiteral(" / ") +
                  TFTPUploadJob::FormatByteSize(total),
              view.SizeText);
}

TEST_F(FtpJobTest, RepeatedUploadFindsEveryPayloadIntactAndSendsOnlyTheScript)
{
    TRecordingView first;
    const QByteArray emptyList = ReadFile(Disk(kList));
    ASSERT_TRUE(RunUpload(first)) << first.Dump();
    const QByteArray listBefore = ReadFile(Disk(kList));
    // With the update still listed, the job would refuse the second run outright, as FtpJobListed
    // checks. Putting the empty list back leaves the files in place and makes the update unlisted
    // again.
    WriteFile(Disk(kList), emptyList); // the first run ended before its list step
    const qsizetype changesBefore = Changes().size();

    TRecordingView view;
    ASSERT_TRUE(RunUpload(view)) << view.Dump();
    EXPECT_EQ(FDescriptor.FilesList.Count(), view.Count(QStringLiteral("Already uploaded \""), kGrey))
        << view.Dump();
    EXPECT_TRUE(view.Has(QStringLiteral("Already uploaded \"") + FOut +
                             QStringLiteral("/bin/lang/de.txt\", hash and size OK"),
                         kGrey))
        << view.Dump();
    EXPECT_EQ(listBefore, ReadFile(Disk(kList))) << "the list names the update as the first run would have";
    const QString target = QStringLiteral("/upd/") + FFolder;
    // As these are the first two changes of the second run, no payload was stored ahead of the
    // descriptor. Removing the old descriptor first also means that a run cut off in between
    // leaves no descriptor that might not fit the payloads.
    EXPECT_EQ(QStringList({QStringLiteral("DELE ") + target + QStringLiteral("/script"),
                           QStringLiteral("STOR ") + target + QStringLiteral("/script")}),
              Changes().mid(changesBefore, 2))
        << "the old, unlisted descriptor goes first, then the new one is sent";
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
}

TEST_F(FtpJobTest, ADamagedPayloadOnTheServerIsSentAgain)
{
    TRecordingView first;
    const QByteArray emptyList = ReadFile(Disk(kList));
    ASSERT_TRUE(RunUpload(first)) << first.Dump();
    WriteFile(Disk(kList), emptyList); // the first run ended before its list step
    // The file is changed on the server's disk, not through FTP, so the change doesn't show up in
    // the command log. The job has to find it by checking the file itself.
    WriteFile(ServerFolder() + QStringLiteral("/bin/lang/de.txt"), "Deutsch?\r\n");
    TRecordingView view;
    ASSERT_TRUE(RunUpload(view)) << view.Dump();
    // All payloads but the damaged one must be recognised as intact; a job that simply sent
    // everything again would also end with equal trees, so the count is what tells the two apart.
    EXPECT_EQ(FDescriptor.FilesList.Count() - 1, view.Count(QStringLiteral("Already uploaded \""), kGrey));
    const QString remote = QStringLiteral("/upd/") + FFolder + QStringLiteral("/bin/lang/de.txt");
    EXPECT_TRUE(view.Labels.contains(QStringLiteral("Checking : ") + remote));
    EXPECT_TRUE(view.Has(QStringLiteral("Uploading \"") + FOut + QStringLiteral("/bin/lang/de.txt\" -> \"") +
                             remote + QLatin1Char('"'),
                         kBlack))
        << view.Dump();
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
}

struct TUnwantedCase
{
    const char *Name;
    const char *Extra; // relative to the update folder; a trailing "/" makes a folder
    // "%1" is filled in with the name of the update folder when the test runs, since that name is
    // not known to the table.
    const char *Message;
    friend void PrintTo(const TUnwantedCase &C, std::ostream *AOut) { *AOut << C.Extra; }
};

class FtpJobUnwanted : public FtpJobTest, public ::testing::WithParamInterface<TUnwantedCase>
{
};

TEST_P(FtpJobUnwanted, ContentTheUpdateDoesNotExplainStopsTheUploadBeforeAnyChange)
{
    const QString extra = QString::fromLatin1(GetParam().Extra);
    if (extra.endsWith(QLatin1Char('/')))
        ASSERT_TRUE(QDir().mkpath(ServerFolder() + QLatin1Char('/') + extra));
    else
        WriteFile(ServerFolder() + QLatin1Char('/') + extra, "left over");
    // A payload already in place does not count.
    ASSERT_TRUE(QDir().mkpath(ServerFolder() + QStringLiteral("/bin/lang")));
    ASSERT_TRUE(QFile::copy(FOut + QStringLiteral("/bin/lang/de.txt"),
                            ServerFolder() + QStringLiteral("/bin/lang/de.txt")));
    const QByteArray listBefore = ReadFile(Disk(kList));

    TRecordingView view;
    EXPECT_FALSE(RunUpload(view));
    EXPECT_TRUE(view.Has(QString::fromLatin1(GetParam().Message).arg(FFolder), kRed)) << view.Dump();
    // The log's size is unsigned, so with fewer than two lines size() - 2 would wrap round to a
    // huge index. The ASSERT ends the test before that.
    ASSERT_GE(view.Log.size(), 2u);
    EXPECT_EQ(QString(), view.Log[view.Log.size() - 2].Text) << "an empty red line before the note";
    EXPECT_FALSE(view.Log.back().Timed);
    EXPECT_EQ(QStringList(), Changes()) << "the server is left untouched";
    EXPECT_EQ(listBefore, ReadFile(Disk(kList)));
}

// Folders on the way to a payload don't count: in "bin/lang/old/" only "old" is unwanted, which
// makes 1. In the last case "bin" and "bin/lang" belong to the update, while "BIN" and the "x"
// inside it make 2. That case needs a file system that keeps "BIN" and "bin" apart.
INSTANTIATE_TEST_SUITE_P(
    Table, FtpJobUnwanted,
    ::testing::Values(TUnwantedCase{"ExtraFile", "bin/notes.txt", "1 unwanted files found in \"/upd/%1\""},
                      TUnwantedCase{"ExtraFolder", "bin/lang/old/",
                                    "1 unwanted folders found in \"/upd/%1\""},
                      // Names are matched ignoring case, and only one of two twins can be the update's
                      // own: the other is unwanted with what it holds.
                      TUnwantedCase{"CaseTwin", "BIN/x/", "2 unwanted folders found in \"/upd/%1\""}),
    [](const ::testing::TestParamInfo<TUnwantedCase> &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(FtpJobTest, AnOlderUpdateThanTheNewestListedIsRefused)
{
    // A folder name is a timestamp with fixed places, so names sort by time. With the year 9999
    // this one lies after the update under test, whatever date that has.
    const QByteArray newer = "99991231235959999";
    // FormatUpdateslistForWrite gives the text a valid checksum. The run is therefore refused for
    // the order of the updates and doesn't stop earlier to ask about a damaged list.
    WriteFile(Disk(kList),
              TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n!" + newer + "   Later\r\n"));
    const QByteArray listBefore = ReadFile(Disk(kList));
    TRecordingView view;
    EXPECT_FALSE(RunUpload(view));
    const QStringList texts = view.Texts();
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(
        QStringList({QString(), QStringLiteral("There is already a newer update \"99991231235959999\"."),
                     QStringLiteral("Adding an older update \"") + FFolder + QLatin1Char('"'),
                     QStringLiteral("would break the ascending order of updates.")}),
        texts.mid(texts.size() - 4));
    EXPECT_EQ(kRed, view.Log.back().Color);
    // The label shows the step that ended the job, not the reading of the list before it.
    EXPECT_EQ(QStringLiteral("There is already a newer update \"99991231235959999\"."),
              view.Labels.value(view.Labels.size() - 1));
    EXPECT_EQ(QStringList(), Changes());
    EXPECT_EQ(listBefore, ReadFile(Disk(kList)));
}

// A listed update is published: the job refuses to upload it again before any change, whether it is
// active or not and whether or not the operator accepted a damaged list, so its "script" is never deleted.
struct TListedCase
{
    const char *Name;
    const char *Line; // the update's line; "%F" is its folder
    bool Damaged;     // the list's checksum is broken and the operator goes on with it
    friend void PrintTo(const TListedCase &C, std::ostream *AOut) { *AOut << C.Name; }
};

class FtpJobListed : public FtpJobTest, public ::testing::WithParamInterface<TListedCase>
{
};

TEST_P(FtpJobListed, IsNeverUploadedAgainAndKeepsItsScript)
{
    TRecordingView first;
    ASSERT_TRUE(RunUpload(first)) << first.Dump();
    const QByteArray line = QByteArray(GetParam().Line).replace("%F", FFolder.toLatin1());
    QByteArray list = TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n" + line + "\r\n");
    // Changing one letter of the description after the checksum was made breaks the checksum but
    // leaves the folder name readable. The job can still see that the update is listed, even
    // though the operator accepted the damage.
    if (GetParam().Damaged)
        list.replace("Job", "job");
    WriteFile(Disk(kList), list);
    // What the server holds now (the old descriptor on it differs from the one the job would send).
    WriteFile(ServerFolder() + QStringLiteral("/script"), "the published descriptor");
    // Taken after the test has put its own list and descriptor in place, so the comparison at the
    // end covers exactly what the job under test found. Names and bytes are compared separately:
    // the first shows added or removed files, the second changed ones.
    const QStringList filesBefore = Tree(FRoot);
    QMap<QString, QByteArray> bytesBefore;
    for (const QString &name : filesBefore)
        bytesBefore.insert(name, ReadFile(Disk(name)));
    const qsizetype changesBefore = Changes().size();

    TRecordingView view;
    // The damaged list makes the job ask whether to go on. The answer is yes, so that the refusal
    // comes from the listed update and not from the operator.
    if (GetParam().Damaged)
        view.Answers = {true};
    EXPECT_FALSE(RunUpload(view));
    EXPECT_TRUE(view.Has(QStringLiteral("This update is already listed in \"upd/updateslist\""), kRed))
        << view.Dump();
    EXPECT_EQ(QStringList(), Changes().mid(changesBefore));
    EXPECT_EQ(filesBefore, Tree(FRoot));
    for (const QString &name : filesBefore)
        EXPECT_EQ(bytesBefore.value(name), ReadFile(Disk(name))) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FtpJobListed,
                         ::testing::Values(TListedCase{"Inactive", "!%F   Job update", false},
                                           TListedCase{"Active", "%F   Job update", false},
                                           TListedCase{"InADamagedList", "%F   Job update", true}),
                         [](const ::testing::TestParamInfo<TListedCase> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

// Only the server's word that a folder is missing makes it absent: a folder of the update (its own folder
// or one below it) that is there and cannot be listed stops the upload before any change, whatever the
// refusal says.
struct TRefusedFolderCase
{
    const char *Name;
    const char *Folder; // below the update folder; empty for the update folder itself
    const char *Reply;
    friend void PrintTo(const TRefusedFolderCase &C, std::ostream *AOut) { *AOut << C.Name; }
};

class FtpJobRefusedFolder : public FtpJobTest, public ::testing::WithParamInterface<TRefusedFolderCase>
{
protected:
    // The faulty server is told a single folder name, not a path, so "bin/lang" is passed on as
    // "lang", and an empty case stands for the update folder itself. FFolder must already be set
    // when this hook runs.
    void StartJobServer() override
    {
        const QString folder = QString::fromLatin1(GetParam().Folder);
        StartFaultyServer(QStringLiteral("refuse-list"),
                          {QStringLiteral("--name"), folder.isEmpty() ? FFolder : folder.section(u'/', -1),
                           QStringLiteral("--reply"), QString::fromLatin1(GetParam().Reply)});
    }
};

TEST_P(FtpJobRefusedFolder, StopsTheUploadBeforeAnyChange)
{
    const QString folder = QString::fromLatin1(GetParam().Folder);
    // For the case "bin/lang" this is "unchecked.bin" inside that folder; for an empty one it lies
    // directly in the update folder. Writing it also makes sure that the folder exists, so the
    // refusal really hides something: a job that took the refused folder for a missing one would
    // carry on and publish beside this file.
    const QString unchecked = ServerFolder() + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder) +
                              QStringLiteral("/unchecked.bin");
    WriteFile(unchecked, "nobody checked this");
    const QStringList before = Tree(FRoot);
    const QByteArray listBefore = ReadFile(Disk(kList));

    TRecordingView view;
    EXPECT_FALSE(RunUpload(view)) << view.Dump();
    EXPECT_FALSE(view.Has(QStringLiteral("All files are uploaded"), kGreen)) << view.Dump();
    // Looks at the commands themselves, because comparing the trees would miss a change that was
    // undone later, such as a folder made and removed again.
    EXPECT_TRUE(CommandLog()
                    .filter(QRegularExpression(QStringLiteral("^CMD (STOR|MKD|DELE|RNFR|RNTO|RMD|APPE)")))
                    .isEmpty())
        << CommandLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(before, Tree(FRoot));
    EXPECT_EQ(listBefore, ReadFile(Disk(kList)));
    EXPECT_EQ(QByteArray("nobody checked this"), ReadFile(unchecked));
}

// The replies mix temporary (4xx) and permanent (5xx) refusals. 550 matters most: servers also use
// it for a folder that doesn't exist, so the code alone can't tell "missing" from "forbidden". The
// cases repeat this at the update folder, one level below it and two levels below it.
INSTANTIATE_TEST_SUITE_P(
    Table, FtpJobRefusedFolder,
    ::testing::Values(
        TRefusedFolderCase{"Own550PermissionDenied", "", "550 Permission denied."},
        TRefusedFolderCase{"Own550NotAllowed", "", "550 Not allowed to list this folder."},
        TRefusedFolderCase{"Own450", "", "450 Folder busy, try again later."},
        TRefusedFolderCase{"Own421", "", "421 Service not available, closing control connection."},
        TRefusedFolderCase{"Own500", "", "500 Command not understood."},
        TRefusedFolderCase{"Own501", "", "501 Syntax error in parameters."},
        TRefusedFolderCase{"Own553", "", "553 Requested action not taken."},
        TRefusedFolderCase{"Sub550PermissionDenied", "bin", "550 Permission denied."},
        TRefusedFolderCase{"Sub450", "bin", "450 Folder busy, try again later."},
        TRefusedFolderCase{"Sub421", "bin", "421 Service not available, closing control connection."},
        TRefusedFolderCase{"Sub500", "bin", "500 Command not understood."},
        TRefusedFolderCase{"Nested550PermissionDenied", "bin/lang", "550 Permission denied."},
        TRefusedFolderCase{"Nested450", "bin/lang", "450 Folder busy, try again later."}),
    [](const ::testing::TestParamInfo<TRefusedFolderCase> &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(FtpJobTest, ANewUpdateGoesAfterTheListedOnesWhoseLinesStayAsTheyWere)
{
    const QByteArray body =
        kHeader + "\r\n# kept comment\r\n20000101000000000   First\r\n!20000202000000000\r\n\r\n";
    WriteFile(Disk(kList), TUpdateDescriptorList::FormatUpdateslistForWrite(body));
    TRecordingView view;
    ASSERT_TRUE(RunUpload(view)) << view.Dump();
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
    // The bytes are compared, not the parsed entries, so a lost comment or a rewritten old line
    // would show. The new line follows directly after the last listed one and starts with "!"
    // because it is inactive. Its description is written in the ANSI code page, which is why the
    // expected text converts the last letter instead of using UTF-8.
    EXPECT_EQ(TUpdateDescriptorList::FormatUpdateslistForWrite(
                  kHeader + "\r\n# kept comment\r\n20000101000000000   First\r\n!20000202000000000\r\n!" +
                  FFolder.toLatin1() + "   Job update " + codepage::ToAnsi(QStringLiteral("\u017e")) +
                  "\r\n"),
              ReadFile(Disk(kList)));
}

TEST_F(FtpJobTest, ADamagedListIsUsedOnlyWhenTheOperatorSaysSo)
{
    QByteArray damaged =
        TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n!20000101000000000\r\n");
    damaged[damaged.indexOf('!')] = ' '; // activated by hand without a fresh checksum
    WriteFile(Disk(kList), damaged);

    TRecordingView refused;
    refused.Answers = {false};
    EXPECT_FALSE(RunUpload(refused));
    ASSERT_EQ(1, refused.Questions.size());
    EXPECT_EQ(QStringLiteral("Invalid updateslist checksum\n\nDo you want continute with this updateslist?"),
              refused.Questions[0]);
    EXPECT_TRUE(refused.Has(QStringLiteral("Invalid updateslist checksum"), kRed));
    EXPECT_TRUE(refused.Has(QStringLiteral("Aborted by user"), kRed));
    EXPECT_EQ(QStringLiteral("Aborted by user"), refused.Labels.value(refused.Labels.size() - 1));
    EXPECT_EQ(QStringList(), Changes());
    // Refusing must not repair anything either: the list stays damaged on the server, so the next
    // run asks the same question again.
    EXPECT_EQ(damaged, ReadFile(Disk(kList)));

    TRecordingView accepted;
    accepted.Answers = {true};
    ASSERT_TRUE(RunUpload(accepted)) << accepted.Dump();
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList))) << "sealed with a fresh checksum";
    TUpdateDescriptorList list;
    QString error;
    bool fatal = false;
    ASSERT_TRUE(list.ReadUpdateslist(ReadFile(Disk(kList)), kList, error, fatal)) << error.toStdString();
    ASSERT_EQ(2, list.Count());
    // The change made by hand survives: with the "!" gone the old update counts as active, and the
    // new list carries that state under a valid checksum. Accepting a damaged list thus means
    // accepting its content as it stands.
    EXPECT_TRUE(list.GetItem(0)->Active);
    EXPECT_FALSE(list.GetItem(1)->Active);
}

TEST_F(FtpJobTest, ErrorsOfTheDescriptorEndTheJobBeforeTheServerIsAsked)
{
    FDescriptor.ErrorProcess = QStringLiteral("Unknown command in line 7");
    TRecordingView view;
    EXPECT_FALSE(RunUpload(view));
    EXPECT_TRUE(view.Has(QStringLiteral("Unknown command in line 7"), kRed));
    // RETR is the command that would fetch the updates list. Its absence shows that the descriptor
    // is checked before the job reads anything from the server.
    EXPECT_TRUE(CommandLog().filter(QStringLiteral("CMD RETR")).isEmpty());

    FDescriptor.ErrorProcess.clear();
    const QByteArray script = FDescriptor.Script;
    FDescriptor.Script.clear();
    TRecordingView empty;
    EXPECT_FALSE(RunUpload(empty));
    EXPECT_TRUE(empty.Has(QStringLiteral("Update descriptor is empty"), kRed));
    // Put back so that the timestamp is the one thing wrong in the last part; otherwise the empty
    // descriptor would already end the job, with a message.
    FDescriptor.Script = script;

    // A descriptor without a readable timestamp names no folder: nothing is done.
    FDescriptor.Timestamp = QStringLiteral("yesterday");
    TRecordingView silent;
    EXPECT_FALSE(RunUpload(silent));
    EXPECT_TRUE(silent.Log.empty());
    EXPECT_TRUE(CommandLog().filter(QStringLiteral("CMD RETR")).isEmpty());
}

TEST_F(FtpJobTest, PayloadNamesThatLeaveTheUpdateFolderAreRefusedBeforeAnyChange)
{
    // Some names leave the folder at once and one does so on the way: "bin\..\..\x.zip" enters
    // "bin", returns, and then climbs one level above the update folder. "script" stays inside but
    // is the place of the descriptor, which a payload there would collide with.
    for (const char *bad :
         {"..\\outside.zip", "\\rooted.zip", "C:\\drive.zip", "bin\\..\\..\\x.zip", "script"}) {
        // Each bad name gets a descriptor of its own, freshly parsed from the good script, so no
        // change carries over to the next turn. The name is replaced after parsing, which leaves
        // the job's own check as the one that has to refuse it.
        TUpdateDescriptor descriptor;
        QString error;
        ASSERT_TRUE(descriptor.RefreshInfo(FDescriptor.Script, nullptr, nullptr, error));
        ASSERT_TRUE(descriptor.ProcessScript(nullptr, error));
        descriptor.FilesList.List[0]->FileName = QString::fromLatin1(bad);
        TRecordingView view;
        TFTPUploadJob job(&view);
        job.Init(TFTPJobRequest::Upload(FClient.get(), &descriptor, FOut, kUpdates));
        EXPECT_FALSE(RunJob(job));
        EXPECT_TRUE(view.Has(QStringLiteral("Upload FAIL : ") + QString::fromLatin1(bad), kRed))
            << view.Dump();
        EXPECT_EQ(QStringLiteral("Upload FAIL"), view.Labels.value(view.Labels.size() - 1));
    }
    EXPECT_EQ(QStringList(), Changes());
}

TEST_F(FtpJobTest, TheFtpPasswordNeverReachesTheLog)
{
    TFTPServerSettings settings = Settings();
    settings.FTPPass = QStringLiteral("Wr0ng-Pa55word");
    // The client keeps the settings it was built with, so a wrong password needs a new client, and
    // the short timeouts have to be set on it again.
    FClient = std::make_unique<TFTPClient>(settings);
    UseShortTimeouts(*FClient);
    TRecordingView view;
    EXPECT_FALSE(RunUpload(view));
    // Without a log line the loops below would pass without having looked at anything.
    EXPECT_FALSE(view.Log.empty());
    for (const TLogLine &line : view.Log)
        EXPECT_FALSE(line.Text.contains(QStringLiteral("Wr0ng-Pa55word"))) << line.Text.toStdString();
    for (const QString &label : view.Labels)
        EXPECT_FALSE(label.contains(QStringLiteral("Wr0ng-Pa55word")));
}

// ---- Delete -------------------------------------------------------------------------------------------

TEST_F(FtpJobTest, DeleteRewritesTheListBeforeTheFolderGoes)
{
    TRecordingView upload;
    ASSERT_TRUE(RunUpload(upload)) << upload.Dump();
    // The upload before this has already renamed a list into place and named the update folder
    // many times. Cutting the log here keeps those commands out of the order check below.
    const qsizetype before = Changes().size();

    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Delete(FClient.get(), FFolder, kUpdates));
    ASSERT_TRUE(RunJob(job)) << view.Dump();
    EXPECT_FALSE(QFileInfo::exists(ServerFolder()));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
    EXPECT_EQ(TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n"), ReadFile(Disk(kList)));

    const QStringList changes = Changes().mid(before);
    const qsizetype rename = changes.indexOf(QStringLiteral("RNTO /upd/updateslist"));
    ASSERT_GE(rename, 0) << changes.join(QLatin1Char('\n')).toStdString();
    // Each command that names the update folder has to come after the rename that puts the new
    // list in place. If the connection broke between the two steps, an unlisted folder would
    // remain, which is harmless to readers of the list; the other order could leave a listed
    // update without its files.
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (changes[i].contains(FFolder)) {
            EXPECT_GT(i, rename) << changes[i].toStdString();
        }
    }
    EXPECT_TRUE(changes.contains(QStringLiteral("RMD /upd/") + FFolder));
    EXPECT_TRUE(view.Has(QStringLiteral("Uploading modified updates list \"upd/updateslist\""), kBlack));
    EXPECT_TRUE(
        view.Has(QStringLiteral("Deleting update folder \"/upd/") + FFolder + QLatin1Char('"'), kBlack));
    // The last log line is the closing ruler, so the message itself is the last but one.
    EXPECT_EQ(QStringLiteral("Update is removed"), view.Texts().value(view.Texts().size() - 2));
    EXPECT_EQ(kGreen, view.Log.back().Color);
    EXPECT_EQ(100, view.Percents.back());
}

TEST_F(FtpJobTest, DeletingAnUnlistedUpdateWhoseFolderIsMissingSucceeds)
{
    TRecordingView view;
    TFTPUploadJob job(&view);
    // A well-formed name that is neither in the list nor on the disk, the same state that a
    // completed delete leaves behind. Deleting again therefore succeeds, and as there is no line
    // to take out, the list is not rewritten either.
    job.Init(TFTPJobRequest::Delete(FClient.get(), QStringLiteral("20000101000000000"), kUpdates));
    ASSERT_TRUE(RunJob(job)) << view.Dump();
    EXPECT_TRUE(
        view.Has(QStringLiteral("Update \"20000101000000000\" is not listed in updates list"), kBlack));
    EXPECT_TRUE(view.Has(QStringLiteral("Update folder \"/upd/20000101000000000\" not exists"), kBlack));
    EXPECT_TRUE(view.Has(QStringLiteral("Update is removed"), kGreen));
    EXPECT_EQ(QStringList(), Changes());
}

TEST_F(FtpJobTest, DeleteAndDownloadRefuseFolderNamesThatAreNotOneName)
{
    // A bait for "../keep": seen from the updates folder, that name leads to this one beside it.
    ASSERT_TRUE(QDir().mkpath(Disk(QStringLiteral("keep/me"))));
    for (const char *bad : {"..", ".", "a/b", "../keep", "x\r\nDELE y"}) {
        TRecordingView view;
        TFTPUploadJob job(&view);
        job.Init(TFTPJobRequest::Delete(FClient.get(), QString::fromLatin1(bad), kUpdates));
        EXPECT_FALSE(RunJob(job));
        // The same view serves both jobs of a turn and is not cleared in between, so the count is
        // 1 after the delete and 2 after the download.
        EXPECT_EQ(1, view.Count(QStringLiteral("Invalid update folder \""), kRed)) << view.Dump();
        job.Init(TFTPJobRequest::Download(FClient.get(), QString::fromLatin1(bad), kUpdates,
                                          FWork.filePath("dl")));
        EXPECT_FALSE(RunJob(job));
        EXPECT_EQ(2, view.Count(QStringLiteral("Invalid update folder \""), kRed)) << view.Dump();
    }
    // The server has not received a single command, not even a login: the name is checked before
    // the job connects.
    EXPECT_TRUE(CommandLog().isEmpty()) << CommandLog().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(Disk(QStringLiteral("keep/me"))));
}

// ---- Download -----------------------------------------------------------------------------------------

TEST_F(FtpJobTest, DownloadCopiesThePublishedUpdateAndLaterOnlyWhatIsMissingOrDamaged)
{
    TRecordingView upload;
    ASSERT_TRUE(RunUpload(upload)) << upload.Dump();
    const QString target = FWork.filePath(QStringLiteral("downloads/here"));

    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Download(FClient.get(), FFolder, kUpdates, target));
    ASSERT_TRUE(RunJob(job)) << view.Dump();
    EXPECT_EQ(QString(), DiffTrees(ServerFolder(), target));
    EXPECT_EQ(QStringList(), FailingZips(target));
    EXPECT_TRUE(view.Has(QStringLiteral("Download started"), kBlack));
    EXPECT_TRUE(view.Has(QStringLiteral("Downloading \"/upd/") + FFolder + QStringLiteral("/script\" -> \"") +
                             target + QStringLiteral("/script\""),
                         kBlack))
        << view.Dump();
    EXPECT_EQ(QStringLiteral("All files are downloaded"), view.Labels.value(view.Labels.size() - 1));
    EXPECT_EQ(kGreen, view.Log.back().Color);

    // A damaged file and a missing one are fetched again; "script" always is. Only the damaged file is
    // replaced, and the operator is asked about it first.
    WriteFile(target + QStringLiteral("/bin/lang/de.txt"), "Deutsch?\r\n");
    ASSERT_TRUE(QFile::remove(target + QStringLiteral("/bin/app.exe.zip")));
    const qsizetype before = CommandLog().filter(QStringLiteral("CMD RETR")).size();
    view.Clear();
    view.ReplaceAnswers = {true};
    // The job runs a second time without a new Init, so it has to keep its request and start again
    // from the beginning.
    ASSERT_TRUE(RunJob(job)) << view.Dump();
    ASSERT_EQ(1, view.ReplaceQuestions.size());
    // "script" is fetched again too, but the copy in the folder equals the published one, so it is
    // not named as a file to be replaced. The missing zip replaces nothing either, which leaves
    // one file in the question.
    EXPECT_EQ(QStringLiteral("The download would replace 1 file(s) in \"") + target +
                  QStringLiteral("\" that differ from the update:\r\n\r\n\"") + target +
                  QStringLiteral("/bin/lang/de.txt\"\r\n\r\nReplace them?"),
              view.ReplaceQuestions.first());
    EXPECT_EQ(QString(), DiffTrees(ServerFolder(), target));
    // The damaged payload and the missing one are the two that are not reported as already there.
    // Together with "script" they make the three downloads counted next.
    EXPECT_EQ(FDescriptor.FilesList.Count() - 2, view.Count(QStringLiteral("Already downloaded \""), kGrey));
    EXPECT_EQ(3, view.Count(QStringLiteral("Downloading \""), kBlack)) << view.Dump();
    // The list, the descriptor and the two payloads.
    EXPECT_EQ(4, CommandLog().filter(QStringLiteral("CMD RETR")).size() - before);
}

TEST_F(FtpJobTest, ADownloadThatCannotBeWrittenWholeFailsAndKeepsTheOldFile)
{
    TRecordingView upload;
    ASSERT_TRUE(RunUpload(upload)) << upload.Dump();
    const QString target = FWork.filePath(QStringLiteral("dl"));
    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Download(FClient.get(), FFolder, kUpdates, target));
    // A complete first download leaves all payloads intact, so in the second run "script" is the
    // one file that has to be written, and the failure can be put down to it.
    ASSERT_TRUE(RunJob(job)) << view.Dump();

    // "script" is fetched every time; now the file system refuses it past a few bytes, as a full disk would.
    const QString script = target + QStringLiteral("/script");
    WriteFile(script, "old");
    view.Clear();
    view.ReplaceAnswers = {true};
    {
        // The limit is held by an object in a block of its own, so that it ends with the block and
        // doesn't get in the way of the checks below.
        const testsupport::TFileSizeLimit limit(64);
        EXPECT_FALSE(RunJob(job)) << view.Dump();
    }
    EXPECT_EQ(QByteArray("old"), ReadFile(script));
    EXPECT_EQ(QStringLiteral("Download FAIL"), view.Labels.value(view.Labels.size() - 1)) << view.Dump();
    // The payloads lie in subfolders, so "script" is the one file at the top. A cut copy left
    // there under another visible name would show up in this list.
    EXPECT_EQ(QStringList{QStringLiteral("script")}, QDir(target).entryList(QDir::Files));
}

TEST_F(FtpJobTest, DownloadOfAnUnlistedUpdateEndsAtOnce)
{
    TRecordingView view;
    TFTPUploadJob job(&view);
    const QString target = FWork.filePath(QStringLiteral("dl"));
    job.Init(TFTPJobRequest::Download(FClient.get(), QStringLiteral("20000101000000000"), kUpdates, target));
    EXPECT_FALSE(RunJob(job));
    EXPECT_TRUE(view.Has(QStringLiteral("Update \"20000101000000000\" is not listed in updates list"), kRed));
    EXPECT_EQ(QStringLiteral("Update \"20000101000000000\" is not listed in updates list"),
              view.Labels.value(view.Labels.size() - 1));
    // The target folder is not even created: the job looks the update up in the list before it
    // touches the local disk.
    EXPECT_FALSE(QFileInfo::exists(target));
}

struct TBadDescriptorCase
{
    const char *Name;
    const char *Payload;
    const char *Message; // the red line
    friend void PrintTo(const TBadDescriptorCase &C, std::ostream *AOut) { *AOut << C.Payload; }
};

class FtpJobBadDownload : public FtpJobTest, public ::testing::WithParamInterface<TBadDescriptorCase>
{
};

TEST_P(FtpJobBadDownload, APublishedDescriptorNeverWritesOutsideTheChosenFolder)
{
    const QString folder = QStringLiteral("20000101000000000");
    // The real descriptor with its first payload renamed.
    QByteArray script = FDescriptor.Script;
    const QByteArray original = codepage::ToAnsi(FDescriptor.FilesList.List[0]->FileName);
    // The script holds file names in the ANSI code page, so the name is converted before the
    // search. If it were not found, replace() would change nothing and the test would run with a
    // perfectly good descriptor.
    ASSERT_TRUE(script.contains(original));
    script.replace(original, GetParam().Payload);
    const QString payload = QString::fromLatin1(GetParam().Payload);
    // The payload is put on the server so that the download can't fail merely because the file is
    // missing. For the name "script" this is left out, as the descriptor itself is written to that
    // place next.
    if (payload != QStringLiteral("script"))
        WriteFile(Disk(kUpdates + QLatin1Char('/') + folder + QLatin1Char('/') + payload), "payload");
    WriteFile(Disk(kUpdates + QLatin1Char('/') + folder + QStringLiteral("/script")), script);
    WriteFile(Disk(kList), TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader + "\r\n!" +
                                                                            folder.toLatin1() + "\r\n"));
    const QString target = FWork.filePath(QStringLiteral("deep/dl"));
    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Download(FClient.get(), folder, kUpdates, target));
    EXPECT_FALSE(RunJob(job));
    // Counts red lines that contain the message, because the job may put more text around it.
    // Exactly one is wanted: the refusal must be reported, and reported once.
    int found = 0;
    for (const TLogLine &line : view.Log)
        found += line.Color == kRed && line.Text.contains(QString::fromLatin1(GetParam().Message)) ? 1 : 0;
    EXPECT_EQ(1, found) << view.Dump();
    // The label names the refusal, not a step before it.
    const QString label = view.Labels.value(view.Labels.size() - 1);
    const QString message = QString::fromLatin1(GetParam().Message);
    // The label may be shorter than the log line: "Download FAIL" is accepted for "Download FAIL :
    // script" because the message begins with it. An empty label has to be ruled out separately,
    // since any text begins with the empty string.
    EXPECT_TRUE(!label.isEmpty() && (label.contains(message) || message.startsWith(label)))
        << label.toStdString();
    // The chosen folder is "deep/dl", so "..\outside.zip" would end up in "deep". Looking at the
    // tree of "deep" covers both the chosen folder and the place just above it.
    EXPECT_EQ(QStringList(), Tree(FWork.filePath(QStringLiteral("deep"))));
    EXPECT_FALSE(QFileInfo::exists(FWork.filePath(QStringLiteral("deep/outside.zip"))));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtpJobBadDownload,
    ::testing::Values(TBadDescriptorCase{"Parent", "..\\outside.zip",
                                         "File name can't contain . or .. folder"},
                      TBadDescriptorCase{"DescriptorName", "script", "Download FAIL : script"}),
    [](const ::testing::TestParamInfo<TBadDescriptorCase> &AInfo) { return std::string(AInfo.param.Name); });

// ---- Interruptions ------------------------------------------------------------------------------------

// A slow server and a payload that takes a while to send.
class FtpJobSlowTest : public FtpJobTest
{
protected:
    // The size of this payload and the throttled server together keep the transfer running long
    // enough for a timer to catch it half way.
    qint64 BigPayloadBytes() const override { return 1024 * 1024; }
    QStringList ServerOptions() const override
    {
        return {QStringLiteral("--log-args"), QStringLiteral("--throttle"), QStringLiteral("100000")};
    }
    int ServerSilenceMs() const override { return 20000; }
};

TEST_F(FtpJobSlowTest, AnAbortInTheMiddleOfAPayloadLeavesTheListAsItWasAndARetryFinishes)
{
    const QByteArray listBefore = ReadFile(Disk(kList));
    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates));
    // The operator presses "Abort" once the big payload has begun to arrive.
    const QString big = ServerFolder() + QStringLiteral("/data/big.bin.zip");
    bool aborted = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A new QFileInfo is made at each tick because an existing one may keep the size it read
        // before. The size is 0 while the file doesn't exist, so this waits for the first bytes to
        // arrive. The flag keeps the timer from aborting a second time.
        if (!aborted && QFileInfo(big).size() > 0) {
            aborted = true;
            job.Abort();
        }
    });
    watch.start(2);
    EXPECT_FALSE(RunJob(job)) << view.Dump();
    watch.stop();
    // Without this check, a run that failed for some other reason before the big payload began
    // would look like a successful abort.
    ASSERT_TRUE(aborted);
    EXPECT_TRUE(FClient->Aborted);
    EXPECT_EQ(QStringLiteral("Upload FAIL"), view.Labels.last());
    EXPECT_EQ(kRed, view.Log.back().Color);
    EXPECT_TRUE(view.Log.back().Text.startsWith(QStringLiteral("Upload FAIL : "))) << view.Dump();
    EXPECT_EQ(listBefore, ReadFile(Disk(kList))) << "the list is not touched";
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
    EXPECT_FALSE(QFileInfo::exists(big)) << "the client removes what it cut off";
    EXPECT_FALSE(QFileInfo::exists(ServerFolder() + QStringLiteral("/script")))
        << "the descriptor comes last";
    EXPECT_LT(view.Percents.back(), 100);

    // The retry (on a server that is fast again) starts from the beginning: the files sent whole are found
    // intact, the one that was cut off is sent.
    FServer.Stop();
    ASSERT_NO_FATAL_FAILURE(StartServer({QStringLiteral("--log-args")}));
    // The old client has been aborted and belongs to the server that was just stopped, so the
    // retry gets a new one. The request has to be made again as well, because it holds a pointer
    // to the client.
    NewClient();
    view.Clear();
    job.Init(TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates));
    ASSERT_TRUE(RunJob(job)) << view.Dump();
    // All payloads but the cut one are found intact, which holds as long as the big payload is the
    // last one sent: any payload after it would not have reached the server before the abort.
    EXPECT_EQ(FDescriptor.FilesList.Count() - 1, view.Count(QStringLiteral("Already uploaded \""), kGrey))
        << view.Dump();
    EXPECT_TRUE(view.Has(QStringLiteral("Uploading \"") + FOut +
                             QStringLiteral("/data/big.bin.zip\" -> \"/upd/") + FFolder +
                             QStringLiteral("/data/big.bin.zip\""),
                         kBlack))
        << view.Dump();
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
    EXPECT_EQ(QStringList(), FailingZips(ServerFolder()));
}

// A server whose listings never end: the update folder cannot be looked at.
class FtpJobEndlessListingTest : public FtpJobTest
{
protected:
    void StartJobServer() override { StartFaultyServer(QStringLiteral("endless-listing")); }
};

TEST_F(FtpJobEndlessListingTest, AFolderThatCannotBeListedForAnyOtherReasonThanItsAbsenceStopsTheUpload)
{
    // The listing has no end, so the client's limit on entries is what finishes it. The low number
    // lets that happen quickly.
    FClient->ListLimits.MaxEntries = 2000;
    TRecordingView view;
    EXPECT_FALSE(RunUpload(view));
    EXPECT_EQ(QStringLiteral("Checking destination folder FAIL"), view.Labels.last());
    ASSERT_FALSE(view.Log.empty());
    EXPECT_TRUE(view.Log.back().Text.startsWith(QStringLiteral("Checking destination folder FAIL : ")))
        << view.Dump();
    EXPECT_EQ(kRed, view.Log.back().Color);
    EXPECT_TRUE(CommandLog()
                    .filter(QRegularExpression(QStringLiteral("^CMD (STOR|MKD|DELE|RNFR|RNTO|RMD)")))
                    .isEmpty())
        << "what the folder holds is not known, so nothing is changed";
}

// A server that takes a part of the new updates list and then nothing more, so that the test can stop it
// while the list goes up.
class FtpJobListStopTest : public FtpJobTest
{
protected:
    void StartJobServer() override
    {
        StartFaultyServer(QStringLiteral("stall-upload"),
                          {QStringLiteral("--name"), QStringLiteral("updateslist.upload")});
    }
};

TEST_F(FtpJobListStopTest, AServerStoppedWhileTheListGoesUpKeepsTheOldListAndARetryFinishes)
{
    // The list is made long so that its transfer can be caught half way. Each of the 200 lines
    // takes 46 to 48 bytes, 9490 in all, which the size check below relies on. The numbers have
    // the same width and rise by one, so the lines are in ascending order, as the job demands of a
    // list it adds to.
    QByteArray body = kHeader + "\r\n";
    for (int i = 0; i < 200; ++i)
        body += QByteArray("!2000") + QByteArray::number(10000000000LL + i) + "   An older update, number " +
                QByteArray::number(i) + "\r\n";
    WriteFile(Disk(kList), TUpdateDescriptorList::FormatUpdateslistForWrite(body));
    const QByteArray listBefore = ReadFile(Disk(kList));
    ASSERT_GT(listBefore.size(), 9000);

    // The server goes away for good while the new list is arriving.
    const QString temp = Disk(QStringLiteral("upd/updateslist.upload"));
    const qint64 pid = FServer.ProcessId();
    // This must hold before the process is killed: kill() with 0 would hit the test's own process
    // group, and with -1 every process it may signal. SIGKILL can't be caught, so the server gets
    // no chance to finish or tidy up the file it is receiving.
    ASSERT_GT(pid, 0);
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!stopped && QFileInfo(temp).size() > 0) {
            stopped = true;
            ::kill(pid_t(pid), SIGKILL);
        }
    });
    watch.start(2);

    TRecordingView view;
    EXPECT_FALSE(RunUpload(view));
    watch.stop();
    // Shows that the failure came from the killed server and not from an earlier step that never
    // got as far as sending the list.
    ASSERT_TRUE(stopped) << view.Dump();
    FServer.Stop();
    EXPECT_EQ(QStringLiteral("Upload FAIL"), view.Labels.last());
    EXPECT_TRUE(view.Log.back().Text.startsWith(QStringLiteral("Upload FAIL : "))) << view.Dump();
    EXPECT_EQ(kRed, view.Log.back().Color);
    EXPECT_EQ(listBefore, ReadFile(Disk(kList))) << "the list client products read is the old one, whole";
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
    EXPECT_LT(QFileInfo(temp).size(), listBefore.size() + 40) << "only the temporary copy was cut";

    // The server comes back (on another port); the retry finds every file and writes the list.
    ASSERT_NO_FATAL_FAILURE(StartServer({QStringLiteral("--log-args")}));
    NewClient();
    TRecordingView retry;
    ASSERT_TRUE(RunUpload(retry)) << retry.Dump();
    // The list goes up last, so all payloads had arrived before the server was killed, and none is
    // sent again.
    EXPECT_EQ(FDescriptor.FilesList.Count(), retry.Count(QStringLiteral("Already uploaded \""), kGrey));
    EXPECT_EQ(QString(), testsupport::PythonUpdateslistCheck(Disk(kList)));
    TUpdateDescriptorList list;
    QString error;
    bool fatal = false;
    ASSERT_TRUE(list.ReadUpdateslist(ReadFile(Disk(kList)), kList, error, fatal)) << error.toStdString();
    // The 200 older updates plus the new one; as the new one is added at the end, it has index
    // 200.
    ASSERT_EQ(201, list.Count());
    EXPECT_EQ(FFolder, list.GetItem(200)->Folder);
    EXPECT_FALSE(list.GetItem(200)->Active);
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the temporary copy is gone once the list is in place";
}

} // namespace
