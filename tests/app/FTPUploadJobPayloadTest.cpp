#include "FTPJobFixture.h"

#include "ScriptedPrompt.h"
#include "dialogs/FTPUploadDlg.h"
#include "pages/FolderForUploadPageLogic.h"

#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

// Both ends of the FTP job are held to the descriptor: an upload sends only payloads that match it, and a
// download commits only files that match it, inside the chosen folder and nowhere else.

using namespace ftpjobtest;

namespace {

// Every file below ARoot (links as links) with its bytes or its link target.
QMap<QString, QByteArray> Snapshot(const QString &ARoot)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(ARoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(ARoot).relativeFilePath(path);
        if (info.isSymLink())
            files.insert(name, "-> " + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            files.insert(name, "<dir>");
        else
            files.insert(name, ReadFile(path));
    }
    return files;
}

QString NativeName(const QString &ARelName)
{
    return QString(ARelName).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// ---- Uploads: what goes to the server is what was prepared and checked -------------------------------

struct TLocalChangeCase
{
    const char *Name;
    const char *Reason; // how the red line ends
    // Changes the prepared payload APath (a copy of its old bytes is at ACopy).
    std::function<void(const QString &APath, const QString &ACopy)> Change;
    friend void PrintTo(const TLocalChangeCase &C, std::ostream *AOut) { *AOut << C.Name; }
};

class FtpJobChangedPayload : public FtpJobTest, public ::testing::WithParamInterface<TLocalChangeCase>
{
};

TEST_P(FtpJobChangedPayload, NothingIsUploaded)
{
    // The language file: stored as it is, so its bytes are the payload's.
    QString relName;
    for (const auto &file : FDescriptor.FilesList.List)
        if (file->FileName.endsWith(QStringLiteral("de.txt")))
            relName = file->FileName;
    ASSERT_FALSE(relName.isEmpty());
    const QString payload = FOut + QLatin1Char('/') + NativeName(relName);
    const QString copy = FWork.filePath(QStringLiteral("copy-of-payload"));
    ASSERT_TRUE(QFile::copy(payload, copy));
    GetParam().Change(payload, copy);
    const QByteArray listBefore = ReadFile(Disk(kList));

    TRecordingView view;
    EXPECT_FALSE(RunUpload(view)) << view.Dump();
    EXPECT_TRUE(view.Has(QStringLiteral("Upload FAIL : ") + payload + QStringLiteral(" : ") +
                             QString::fromLatin1(GetParam().Reason),
                         kRed))
        << view.Dump();
    EXPECT_EQ(QStringList(), Changes());
    EXPECT_EQ(listBefore, ReadFile(Disk(kList)));
    EXPECT_FALSE(QFileInfo::exists(ServerFolder()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtpJobChangedPayload,
    ::testing::Values(TLocalChangeCase{"Truncated", "File size does not match",
                                       [](const QString &APath, const QString &) {
                                           QFile file(APath);
                                           ASSERT_TRUE(file.resize(file.size() - 1));
                                       }},
                      TLocalChangeCase{"ModifiedSameSize", "Hash does not match",
                                       [](const QString &APath, const QString &ACopy) {
                                           QByteArray bytes = ReadFile(ACopy);
                                           bytes[0] = char(bytes[0] ^ 1);
                                           WriteFile(APath, bytes);
                                       }},
                      // The link points at the very bytes that were prepared: it is refused for being a link.
                      TLocalChangeCase{"ReplacedByALink", "File is a link",
                                       [](const QString &APath, const QString &ACopy) {
                                           ASSERT_TRUE(QFile::remove(APath));
                                           ASSERT_TRUE(QFile::link(ACopy, APath));
                                       }},
                      // Nobody ever writes to the FIFO: a job that opened it for reading would wait for ever.
                      TLocalChangeCase{"ReplacedByAFifo", "File is not a regular file",
                                       [](const QString &APath, const QString &) {
                                           ASSERT_TRUE(QFile::remove(APath));
                                           ASSERT_EQ(0, mkfifo(QFile::encodeName(APath).constData(), 0644));
                                       }},
                      TLocalChangeCase{"ReplacedByAFolder", "File not exists",
                                       [](const QString &APath, const QString &) {
                                           ASSERT_TRUE(QFile::remove(APath));
                                           ASSERT_TRUE(QDir().mkpath(APath));
                                       }}),
    [](const ::testing::TestParamInfo<TLocalChangeCase> &AInfo) { return std::string(AInfo.param.Name); });

// Every step of a payload's path in the prepared folder (each folder on the way and the file itself) crossed
// with what may stand there instead of what was prepared: the check of the summary page and the check of
// the job refuse it alike, before anything on the server changes.
struct TPathStepCase
{
    const char *Name;
    const char *Step; // below the prepared folder
    enum TKind
    {
        Link, // a link to an identical copy
        Fifo,
        Swapped // a file where a folder was, a folder where the file was
    } Kind;
    const char *Reason; // what the refusal ends with; empty: any refusal
    friend void PrintTo(const TPathStepCase &C, std::ostream *AOut) { *AOut << C.Name; }
};

class FtpJobPayloadPathStep : public FtpJobTest, public ::testing::WithParamInterface<TPathStepCase>
{
};

TEST_P(FtpJobPayloadPathStep, IsRefusedByThePageAndTheJobBeforeAnyChange)
{
    const QString place = FOut + QLatin1Char('/') + QString::fromLatin1(GetParam().Step);
    const QString copy = FWork.filePath(QStringLiteral("copy"));
    const bool folder = QFileInfo(place).isDir();
    ASSERT_TRUE(QFileInfo::exists(place));
    if (folder) {
        ASSERT_TRUE(QDir().rename(place, copy));
    } else {
        ASSERT_TRUE(QFile::copy(place, copy));
        ASSERT_TRUE(QFile::remove(place));
    }
    switch (GetParam().Kind) {
    case TPathStepCase::Link:
        ASSERT_TRUE(QFile::link(copy, place));
        break;
    case TPathStepCase::Fifo:
        ASSERT_EQ(0, mkfifo(QFile::encodeName(place).constData(), 0644));
        break;
    case TPathStepCase::Swapped:
        if (folder)
            WriteFile(place, "a file where a folder was");
        else
            ASSERT_TRUE(QDir().mkpath(place));
        break;
    }
    const QString reason = QString::fromLatin1(GetParam().Reason);

    QString error;
    EXPECT_FALSE(TFolderForUploadPageLogic::VerifyPreparedFiles(FDescriptor.FilesList, FOut, error, 1));
    EXPECT_TRUE(error.endsWith(reason)) << error.toStdString();

    const QByteArray listBefore = ReadFile(Disk(kList));
    TRecordingView view;
    EXPECT_FALSE(RunUpload(view)) << view.Dump();
    EXPECT_EQ(1, view.Count(QStringLiteral("Upload FAIL : "), kRed)) << view.Dump();
    EXPECT_TRUE(view.Log.back().Text.endsWith(reason)) << view.Dump();
    EXPECT_EQ(QStringList(), Changes());
    EXPECT_EQ(listBefore, ReadFile(Disk(kList)));
    EXPECT_FALSE(QFileInfo::exists(ServerFolder()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtpJobPayloadPathStep,
    ::testing::Values(TPathStepCase{"FolderIsALink", "bin", TPathStepCase::Link, "Folder \"bin\" is a link"},
                      TPathStepCase{"FolderIsAFifo", "bin", TPathStepCase::Fifo, ""},
                      TPathStepCase{"FolderIsAFile", "bin", TPathStepCase::Swapped, ""},
                      TPathStepCase{"NestedFolderIsALink", "bin/lang", TPathStepCase::Link,
                                    "Folder \"bin/lang\" is a link"},
                      TPathStepCase{"NestedFolderIsAFifo", "bin/lang", TPathStepCase::Fifo, ""},
                      TPathStepCase{"NestedFolderIsAFile", "bin/lang", TPathStepCase::Swapped, ""},
                      TPathStepCase{"FileIsALink", "bin/lang/de.txt", TPathStepCase::Link, "File is a link"},
                      TPathStepCase{"FileIsAFifo", "bin/lang/de.txt", TPathStepCase::Fifo,
                                    "File is not a regular file"},
                      TPathStepCase{"FileIsAFolder", "bin/lang/de.txt", TPathStepCase::Swapped, ""}),
    [](const ::testing::TestParamInfo<TPathStepCase> &AInfo) { return std::string(AInfo.param.Name); });

// ---- Downloads: only files that match the descriptor, only inside the chosen folder --------------------

class FtpJobDownloadTest : public FtpJobTest
{
protected:
    void SetUp() override
    {
        FtpJobTest::SetUp();
        if (HasFatalFailure())
            return;
        TRecordingView upload;
        ASSERT_TRUE(RunUpload(upload)) << upload.Dump();
        FTarget = FWork.filePath(QStringLiteral("downloads"));
        for (const auto &file : FDescriptor.FilesList.List)
            if (file->FileName.endsWith(QStringLiteral("de.txt")))
                FLanguage = NativeName(file->FileName);
        ASSERT_FALSE(FLanguage.isEmpty());
    }

    bool RunDownload(TRecordingView &AView)
    {
        TFTPUploadJob job(&AView);
        job.Init(TFTPJobRequest::Download(FClient.get(), FFolder, kUpdates, FTarget));
        return RunJob(job);
    }

    QString FTarget;
    QString FLanguage; // the language file's path below the update folder
};

// A server that ends the transfer of the language file half way with 226 and gives no size for it.
class FtpJobShortTransferTest : public FtpJobDownloadTest
{
protected:
    void StartJobServer() override
    {
        StartFaultyServer(QStringLiteral("short-retr"), {QStringLiteral("--name"), QStringLiteral("de.txt")});
    }
};

TEST_F(FtpJobShortTransferTest, ACutFileFailsTheDownloadAndIsNotKept)
{
    TRecordingView view;
    EXPECT_FALSE(RunDownload(view));
    const QString local = FTarget + QLatin1Char('/') + FLanguage;
    EXPECT_TRUE(view.Has(
        QStringLiteral("Download FAIL : ") + local + QStringLiteral(" : File size does not match"), kRed))
        << view.Dump();
    EXPECT_FALSE(Tree(FTarget).contains(FLanguage)) << Tree(FTarget).join(QLatin1Char(' ')).toStdString();
    // Nothing half-written is left beside it either.
    for (const QString &name : Tree(FTarget))
        EXPECT_FALSE(QFileInfo(name).fileName().startsWith(QLatin1Char('.'))) << name.toStdString();
}

// A server that sends more than the descriptor's size of a payload: after the file, more bytes, or bytes
// for ever; its SIZE answer refused, larger than the file, or the file's own. The download stops at the
// first byte too many, so that no folder of this machine ever holds more than the file's size of it.
struct TLongRetrCase
{
    const char *Name;
    const char *SizeReply;
    const char *Extra; // "0": for ever
    friend void PrintTo(const TLongRetrCase &C, std::ostream *AOut) { *AOut << C.Name; }
};

constexpr qint64 kLongExtra = 64 * 1024 * 1024;

class FtpJobLongTransfer : public FtpJobDownloadTest, public ::testing::WithParamInterface<TLongRetrCase>
{
protected:
    void StartJobServer() override
    {
        StartFaultyServer(QStringLiteral("long-retr"),
                          {QStringLiteral("--name"), QStringLiteral("de.txt"), QStringLiteral("--size-reply"),
                           QString::fromLatin1(GetParam().SizeReply), QStringLiteral("--extra"),
                           QString::fromLatin1(GetParam().Extra)});
    }

    // The size of the largest file below AFolder now whose name holds AName (any file for an empty one).
    static qint64 LargestFile(const QString &AFolder, const QString &AName)
    {
        qint64 largest = 0;
        QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.fileName().contains(AName))
                largest = std::max(largest, info.size());
        }
        return largest;
    }

    // Runs AJob while watching the largest file of AFolder and the gauge; a job that lets a file grow far
    // past the payload is stopped, so that a fault never fills the disk.
    bool RunWatched(TFTPUploadJob &AJob, TRecordingView &AView, const QString &AFolder, const QString &AName,
                    qint64 APayload)
    {
        FLargest = 0;
        FGaugePassedTotal = false;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            FLargest = std::max(FLargest, LargestFile(AFolder, AName));
            if (FLargest > APayload + 1024 * 1024)
                AJob.Abort();
        });
        AView.OnGauge = [&] {
            if (AJob.FTPDoneSize + AJob.FTPProgressSize > AJob.FTPTotalSize)
                FGaugePassedTotal = true;
        };
        sampler.start(1);
        const bool result = RunJob(AJob);
        sampler.stop();
        FLargest = std::max(FLargest, LargestFile(AFolder, AName));
        AView.OnGauge = nullptr;
        return result;
    }

    // The bytes the server handed out for the payload, per transfer.
    QList<qint64> Sent() const
    {
        QList<qint64> sent;
        for (const QString &line : CommandLog())
            if (line.startsWith(QStringLiteral("SENT de.txt ")))
                sent << line.section(u' ', 2).toLongLong();
        return sent;
    }

    qint64 PayloadSize() const
    {
        for (const auto &file : FDescriptor.FilesList.List)
            if (file->FileName.endsWith(QStringLiteral("de.txt")))
                return file->Size;
        return -1;
    }

    qint64 FLargest = 0;
    bool FGaugePassedTotal = false;
};

TEST_P(FtpJobLongTransfer, ADownloadStopsAtTheDescriptorsSize)
{
    const qint64 size = PayloadSize();
    ASSERT_GT(size, 0);
    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Download(FClient.get(), FFolder, kUpdates, FTarget));
    EXPECT_FALSE(RunWatched(job, view, FTarget, QStringLiteral("de.txt"), size));
    const QString local = FTarget + QLatin1Char('/') + FLanguage;
    EXPECT_TRUE(view.Has(
        QStringLiteral("Download FAIL : ") + local + QStringLiteral(" : File size does not match"), kRed))
        << view.Dump();
    EXPECT_LE(FLargest, size) << "the largest file the download folder held";
    EXPECT_FALSE(FGaugePassedTotal) << view.SizeText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(local));
    for (const QString &name : Tree(FTarget))
        EXPECT_FALSE(QFileInfo(name).fileName().startsWith(QLatin1Char('.'))) << name.toStdString();
    for (const qint64 sent : Sent())
        EXPECT_LT(sent, kLongExtra / 2) << "the transfer was not stopped";
}

TEST_P(FtpJobLongTransfer, TheCheckBeforeAnUploadStopsAtTheDescriptorsSizeAndSendsTheFileAgain)
{
    const qint64 size = PayloadSize();
    ASSERT_GT(size, 0);
    // The first upload ended before its list step: the payloads are on the server, the update unlisted.
    WriteFile(Disk(kList), TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader));
    // The job's transfer buffer spills into the temporary folder: a folder of the test's own here.
    const QString temp = FWork.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    TRecordingView view;
    TFTPUploadJob job(&view);
    job.Init(TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates));
    const bool uploaded = RunWatched(job, view, temp, QString(), size);
    qputenv("TMPDIR", oldTemp);
    EXPECT_TRUE(uploaded) << view.Dump();
    EXPECT_TRUE(view.Has(QStringLiteral("Uploading \"") + FOut + QLatin1Char('/') + FLanguage +
                             QStringLiteral("\" -> \"/upd/") + FFolder + QLatin1Char('/') + FLanguage +
                             QLatin1Char('"'),
                         kBlack))
        << view.Dump();
    EXPECT_LE(FLargest, size) << "the largest file the temporary folder held";
    EXPECT_FALSE(FGaugePassedTotal) << view.SizeText.toStdString();
    for (const qint64 sent : Sent())
        EXPECT_LT(sent, kLongExtra / 2) << "the transfer was not stopped";
    EXPECT_EQ(QString(), DiffTrees(FOut, ServerFolder()));
}

INSTANTIATE_TEST_SUITE_P(Table, FtpJobLongTransfer,
                         ::testing::Values(TLongRetrCase{"SizeRefused", "refuse", "67108864"},
                                           TLongRetrCase{"LargerSizeAnnounced", "larger", "67108864"},
                                           TLongRetrCase{"TrueSizeAnnounced", "true", "67108864"},
                                           TLongRetrCase{"EndlessSizeRefused", "refuse", "0"},
                                           TLongRetrCase{"EndlessTrueSize", "true", "0"}),
                         [](const ::testing::TestParamInfo<TLongRetrCase> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

TEST_F(FtpJobDownloadTest, APublishedFileThatDiffersFromItsDescriptorIsNotKept)
{
    const QString published = ServerFolder() + QLatin1Char('/') + FLanguage;
    QByteArray bytes = ReadFile(published);
    bytes[0] = char(bytes[0] ^ 1);
    WriteFile(published, bytes);
    // An intact copy in the chosen folder is kept and the changed file is not fetched.
    const QString local = FTarget + QLatin1Char('/') + FLanguage;
    WriteFile(local, ReadFile(FOut + QLatin1Char('/') + FLanguage));

    TRecordingView view;
    EXPECT_TRUE(RunDownload(view)) << view.Dump();
    EXPECT_TRUE(view.Has(QStringLiteral("Already downloaded \"/upd/") + FFolder + QLatin1Char('/') +
                             FLanguage + QStringLiteral("\", hash and size OK"),
                         kGrey))
        << view.Dump();
    // Removing the intact copy makes the job fetch the changed file, which is refused.
    ASSERT_TRUE(QFile::remove(local));
    view.Clear();
    EXPECT_FALSE(RunDownload(view));
    EXPECT_TRUE(
        view.Has(QStringLiteral("Download FAIL : ") + local + QStringLiteral(" : Hash does not match"), kRed))
        << view.Dump();
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_EQ(Tree(FTarget), Tree(FOut).filter(QRegularExpression(QStringLiteral("^(?!.*de\\.txt$)"))));
}

TEST_F(FtpJobDownloadTest, FilesThatWouldBeReplacedAreAskedAboutOnceAndNoKeepsEverything)
{
    const QString local = FTarget + QLatin1Char('/') + FLanguage;
    WriteFile(local, "my own changes");
    WriteFile(FTarget + QStringLiteral("/script"), "my own descriptor");
    const QMap<QString, QByteArray> before = Snapshot(FTarget);

    TRecordingView view;
    view.ReplaceAnswers = {false};
    EXPECT_FALSE(RunDownload(view));
    ASSERT_EQ(1, view.ReplaceQuestions.size());
    const QString question = view.ReplaceQuestions.first();
    EXPECT_TRUE(question.startsWith(QStringLiteral("The download would replace 2 file(s) in \"") + FTarget))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QLatin1Char('"') + local + QLatin1Char('"'))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("\"") + FTarget + QStringLiteral("/script\"")))
        << question.toStdString();
    EXPECT_TRUE(view.Has(QStringLiteral("Aborted by user"), kRed)) << view.Dump();
    // The label shows the step that ended the job, not the check before it.
    EXPECT_EQ(QStringLiteral("Aborted by user"), view.Labels.value(view.Labels.size() - 1));
    // Nothing was written: not even the files that are missing.
    EXPECT_EQ(before, Snapshot(FTarget));
    EXPECT_EQ(0, view.Count(QStringLiteral("Downloading \""), kBlack));

    view.Clear();
    view.ReplaceAnswers = {true};
    ASSERT_TRUE(RunDownload(view)) << view.Dump();
    EXPECT_EQ(QString(), DiffTrees(ServerFolder(), FTarget));
}

// In the dialog the question is a confirmation whose default answer keeps the files.
TEST_F(FtpJobDownloadTest, TheReplaceQuestionGoesThroughThePromptWithNoAsDefault)
{
    const QString local = FTarget + QLatin1Char('/') + FLanguage;
    WriteFile(local, "my own changes");
    testsupport::TScriptedPrompt prompt;
    prompt.OnDialog<TFTPUploadDlgForm>([&](TFTPUploadDlgForm &form) -> int {
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.JobDone(); }, 60000));
        EXPECT_FALSE(form.OperationSucc());
        form.btClose->click();
        return form.result();
    });
    prompt.AnswerMessage(mrNo);
    EXPECT_FALSE(
        ExecFTPUploadDlg(nullptr, TFTPJobRequest::Download(FClient.get(), FFolder, kUpdates, FTarget)));
    ASSERT_EQ(1u, prompt.Messages().size());
    EXPECT_EQ(mtConfirmation, prompt.Messages()[0].Type);
    EXPECT_EQ(TMsgDlgButtons(mbYes | mbNo), prompt.Messages()[0].Buttons);
    EXPECT_EQ(mbNo, prompt.Messages()[0].DefaultButton);
    EXPECT_TRUE(prompt.Messages()[0].Text.contains(QLatin1Char('"') + local + QLatin1Char('"')));
    EXPECT_EQ(QByteArray("my own changes"), ReadFile(local));
    EXPECT_EQ(QStringList{FLanguage}, Tree(FTarget));
}

// Links already in the chosen folder: never followed, and nothing outside the folder changes.
struct TLinkCase
{
    const char *Name;
    const char *Link;   // its place below the chosen folder ("%L" is the language file's place)
    const char *Target; // below the outside folder
    bool
        Succeeds; // a link at a file's own place is replaced (after the question); a linked folder is refused
    friend void PrintTo(const TLinkCase &C, std::ostream *AOut) { *AOut << C.Name; }
};

class FtpJobDownloadLinks : public FtpJobDownloadTest, public ::testing::WithParamInterface<TLinkCase>
{
};

TEST_P(FtpJobDownloadLinks, NothingOutsideTheFolderChanges)
{
    const QString outside = FWork.filePath(QStringLiteral("outside"));
    WriteFile(outside + QStringLiteral("/victim.txt"), "not yours");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/lang")));
    WriteFile(outside + QStringLiteral("/lang/de.txt"), "not yours either");
    const QMap<QString, QByteArray> outsideBefore = Snapshot(outside);

    const QString link =
        FTarget + QLatin1Char('/') + QString::fromLatin1(GetParam().Link).replace("%L", FLanguage);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
    ASSERT_TRUE(QFile::link(outside + QLatin1Char('/') + QString::fromLatin1(GetParam().Target), link));

    TRecordingView view;
    view.ReplaceAnswers = {true};
    EXPECT_EQ(GetParam().Succeeds, RunDownload(view)) << view.Dump();
    EXPECT_EQ(outsideBefore, Snapshot(outside));
    if (GetParam().Succeeds) {
        ASSERT_EQ(1, view.ReplaceQuestions.size());
        EXPECT_TRUE(view.ReplaceQuestions.first().contains(QLatin1Char('"') + link + QLatin1Char('"')));
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QString(), DiffTrees(ServerFolder(), FTarget));
    } else {
        EXPECT_TRUE(view.ReplaceQuestions.isEmpty());
        EXPECT_EQ(1, view.Count(QStringLiteral("Download FAIL : "), kRed)) << view.Dump();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FtpJobDownloadLinks,
                         ::testing::Values(TLinkCase{"LinkedSubfolder", "bin", "", false},
                                           TLinkCase{"LinkedNestedFolder", "bin/lang", "lang", false},
                                           TLinkCase{"LinkAtAPayload", "%L", "victim.txt", true},
                                           TLinkCase{"DanglingLinkAtAPayload", "%L", "new.txt", true},
                                           TLinkCase{"LinkAtTheDescriptor", "script", "victim.txt", true}),
                         [](const ::testing::TestParamInfo<TLinkCase> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

} // namespace
