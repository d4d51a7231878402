#pragma once

// What the FTP job tests share: a prepared update made by the real generator, an updates folder on a real
// FTP server, and a view that records what the job shows.

#include "../engine/FtpClientTestSupport.h"
#include "../engine/TemplateBuilders.h"

#include "CodePage.h"
#include "FTPUploadJob.h"
#include "PythonChecks.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "UpdateslistChecks.h"
#include "script/Generator.h"
#include "update/UpdateUtils.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <deque>

namespace ftpjobtest {

const QString kUpdates = QStringLiteral("upd");
const QString kList = QStringLiteral("upd/updateslist");
const QByteArray kHeader = "QX updates list ver #1.00";

using testsupport::AddChild;
using testsupport::AddCopy;
using testsupport::ReadFile;
using testsupport::Tree;
using testsupport::WriteFile;

// "diff -r": empty when both trees hold the same files with the same bytes, else what diff says.
inline QString DiffTrees(const QString &A, const QString &B)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), A, B});
    if (!diff.waitForFinished(60000))
        return QStringLiteral("diff did not finish");
    if (diff.exitStatus() == QProcess::NormalExit && diff.exitCode() == 0)
        return QString();
    return QString::fromLocal8Bit(diff.readAllStandardOutput() + diff.readAllStandardError());
}

// `unzip -t` of every ".zip" below ARoot: the names that fail.
inline QStringList FailingZips(const QString &ARoot)
{
    QStringList failing;
    int tested = 0;
    for (const QString &name : Tree(ARoot)) {
        if (!name.endsWith(QLatin1String(".zip")))
            continue;
        ++tested;
        if (testsupport::UnzipTest(ARoot + QLatin1Char('/') + name) != 0)
            failing << name;
    }
    if (tested == 0)
        failing << QStringLiteral("<no zip payload>");
    return failing;
}

// The order of an upload among the changes a server received: every payload of the update folder ATarget
// before its "script", "script" before the list's upload under a temporary name, and that before the rename
// over the list in AListFolder. ARename is the index of the rename.
inline void ExpectPublishingOrder(const QStringList &AChanges, const QString &ATarget,
                                  const QString &AListFolder, int APayloads, qsizetype &ARename)
{
    const qsizetype script = AChanges.indexOf(QStringLiteral("STOR ") + ATarget + QStringLiteral("/script"));
    const qsizetype listUpload =
        AChanges.indexOf(QStringLiteral("STOR ") + AListFolder + QStringLiteral("/updateslist.upload"));
    ARename = AChanges.indexOf(QStringLiteral("RNTO ") + AListFolder + QStringLiteral("/updateslist"));
    ASSERT_GE(script, 0) << AChanges.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(script, listUpload);
    EXPECT_LT(listUpload, ARename);
    int payloads = 0;
    for (qsizetype i = 0; i < AChanges.size(); ++i) {
        if (AChanges[i].startsWith(QStringLiteral("STOR ") + ATarget + QLatin1Char('/')) && i != script) {
            ++payloads;
            EXPECT_LT(i, script) << AChanges[i].toStdString();
        }
    }
    EXPECT_EQ(APayloads, payloads);
}

// A product tree: an executable and a language file (stored zipped), a small file (stored as it is) and,
// when ABigBytes is given, that many random bytes that zip cannot shrink.
inline void MakeSourceTree(const QString &ARoot, qint64 ABigBytes)
{
    QDir().mkpath(ARoot + QStringLiteral("/bin/lang"));
    ASSERT_TRUE(QFile::copy(testsupport::DataFile(QStringLiteral("generator/app.exe")),
                            ARoot + QStringLiteral("/bin/app.exe")));
    WriteFile(ARoot + QStringLiteral("/bin/lang/en.txt"), QByteArray(3000, 'e') + "\r\nend\r\n");
    WriteFile(ARoot + QStringLiteral("/bin/lang/de.txt"), "Deutsch\r\n");
    if (ABigBytes > 0) {
        QByteArray big(ABigBytes, '\0');
        QRandomGenerator random(24);
        for (char &c : big)
            c = char(random.generate() & 0xFF);
        WriteFile(ARoot + QStringLiteral("/data/big.bin"), big);
    }
}

// Page "Prepare Update": the generator stores the payloads of ASrc in AOut and writes the descriptor,
// which is read and checked into ADescriptor and saved as "script" beside the payloads.
inline void Prepare(const QString &ASrc, const QString &AOut, const QString &AName, bool ABig,
                    TUpdateDescriptor &ADescriptor)
{
    TScript script;
    script.Name = AName;
    script.Description = QStringLiteral("Published by the job tests");
    script.SetNewID();
    auto *core = AddChild<TBlockInfo>(&script);
    core->Name = QStringLiteral("core");
    core->Description = QStringLiteral("Core");
    AddCopy(core, QStringLiteral("bin\\app.exe"), QStringLiteral("bin"));
    AddCopy(core, QStringLiteral("bin\\lang\\*.txt"), QStringLiteral("bin\\lang"));
    if (ABig)
        AddCopy(&script, QStringLiteral("data\\big.bin"), QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(AOut));
    TSrcDirInfo src;
    InitSrcDirInfo(src, ASrc + u'/');
    QString text, error;
    TElement *failed = nullptr;
    ASSERT_EQ(CreateUpdateScript(script, QStringLiteral("C:\\t\\job.stf"), src, AOut + u'/', QString(), text,
                                 error, failed),
              sprOK)
        << error.toStdString();
    QByteArray ansi;
    ASSERT_TRUE(codepage::TryToAnsi(text, ansi));
    ADescriptor.Clear();
    ASSERT_TRUE(ADescriptor.RefreshInfo(ansi, nullptr, nullptr, error)) << error.toStdString();
    ASSERT_TRUE(ADescriptor.ProcessScript(nullptr, error)) << error.toStdString();
    WriteFile(AOut + QStringLiteral("/script"), ADescriptor.Script);
}

// One line of the job's log: its text without the time stamp, whether it had one, and its colour.
struct TLogLine
{
    QString Text;
    bool Timed = false;
    quint32 Color = 0;
};

constexpr quint32 kBlack = 0x000000;
constexpr quint32 kGreen = 0x008000;
constexpr quint32 kRed = 0xFF0000;
constexpr quint32 kGrey = 0x808080;

// The view of a job in a test: it records the log, the labels and the gauge, and answers the question about
// a damaged list from a script.
class TRecordingView : public TFTPUploadJobView
{
public:
    void WriteLogText(const QString &AText, const TRichEditFontAttr &AAttr) override
    {
        EXPECT_EQ(QStringLiteral("Segoe UI"), AAttr.Name);
        EXPECT_EQ(9, AAttr.Size);
        FPending += AText;
        FPendingColor = AAttr.Color;
        qsizetype end;
        while ((end = FPending.indexOf(QStringLiteral("\r\n"))) >= 0) {
            static const QRegularExpression stamp(
                QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d/\\d\\d:\\d\\d:\\d\\d:\\d{3} : "));
            TLogLine line;
            line.Text = FPending.left(end);
            line.Color = FPendingColor;
            const QRegularExpressionMatch match = stamp.match(line.Text);
            if (match.hasMatch()) {
                line.Timed = true;
                line.Text = line.Text.mid(match.capturedLength());
            }
            Log.push_back(line);
            FPending = FPending.mid(end + 2);
        }
    }
    void SetLabelFile(const QString &AText) override { Labels << AText; }
    void SetGauge(int APercent, const QString &ASizeText) override
    {
        Percents.push_back(APercent);
        SizeText = ASizeText;
        if (OnGauge)
            OnGauge();
    }
    bool AskContinueWithUpdateslist(const QString &AText) override
    {
        Questions << AText;
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << AText.toStdString();
            return false;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    bool AskReplaceFiles(const QString &AText) override
    {
        ReplaceQuestions << AText;
        if (ReplaceAnswers.empty()) {
            ADD_FAILURE() << "unexpected question: " << AText.toStdString();
            return false;
        }
        const bool answer = ReplaceAnswers.front();
        ReplaceAnswers.pop_front();
        return answer;
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const TLogLine &line : Log)
            texts << line.Text;
        return texts;
    }
    // The log as one text, a line each, for messages on failure.
    std::string Dump() const { return Texts().join(QLatin1Char('\n')).toStdString(); }
    bool Has(const QString &AText, quint32 AColor) const
    {
        for (const TLogLine &line : Log)
            if (line.Text == AText && line.Color == AColor)
                return true;
        return false;
    }
    int Count(const QString &AStart, quint32 AColor) const
    {
        int n = 0;
        for (const TLogLine &line : Log)
            if (line.Text.startsWith(AStart) && line.Color == AColor)
                ++n;
        return n;
    }
    void Clear()
    {
        Log.clear();
        Labels.clear();
        Percents.clear();
        Questions.clear();
        ReplaceQuestions.clear();
    }

    std::vector<TLogLine> Log;
    QStringList Labels;
    std::vector<int> Percents;
    QString SizeText;
    QStringList Questions;
    std::deque<bool> Answers;
    QStringList ReplaceQuestions;
    std::deque<bool> ReplaceAnswers;
    std::function<void()> OnGauge;

private:
    QString FPending;
    quint32 FPendingColor = 0;
};

// A pyftpdlib server with an updates folder holding an empty list, and a prepared update.
class FtpJobTest : public FtpServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid());
        FSrc = FWork.filePath(QStringLiteral("src"));
        FOut = FWork.filePath(QStringLiteral("prepared"));
        ASSERT_NO_FATAL_FAILURE(MakeSourceTree(FSrc, BigPayloadBytes()));
        ASSERT_NO_FATAL_FAILURE(
            Prepare(FSrc, FOut, QStringLiteral("Job update \u017e"), BigPayloadBytes() > 0, FDescriptor));
        ASSERT_TRUE(TFTPUploadJob::UpdateFolderName(FDescriptor.Timestamp, FFolder));
        ASSERT_NO_FATAL_FAILURE(StartJobServer());
        ASSERT_NO_FATAL_FAILURE(
            WriteFile(Disk(kList), TUpdateDescriptorList::FormatUpdateslistForWrite(kHeader)));
        NewClient();
    }

    virtual qint64 BigPayloadBytes() const { return 0; }
    virtual QStringList ServerOptions() const { return {QStringLiteral("--log-args")}; }
    virtual void StartJobServer() { StartServer(ServerOptions()); }

    // The longest the server may stay silent in the middle of a transfer (a throttled server pauses for
    // seconds at a time).
    virtual int ServerSilenceMs() const { return 0; }

    void NewClient()
    {
        FClient = std::make_unique<TFTPClient>(Settings());
        UseShortTimeouts(*FClient);
        FClient->Timeouts.ReplyMs = std::max(FClient->Timeouts.ReplyMs, ServerSilenceMs());
    }

    // Runs a job under the latency probe.
    bool RunJob(TFTPUploadJob &AJob)
    {
        return Probed("FTP job", [&] { return AJob.Run(); });
    }
    bool RunUpload(TRecordingView &AView)
    {
        TFTPUploadJob job(&AView);
        job.Init(TFTPJobRequest::Upload(FClient.get(), &FDescriptor, FOut, kUpdates));
        return RunJob(job);
    }

    // The commands that change something on the server, with their arguments, in the order received.
    QStringList Changes() const
    {
        QStringList changes;
        for (const QString &line : CommandLog()) {
            for (const char *verb :
                 {"CMD STOR ", "CMD DELE ", "CMD MKD ", "CMD RMD ", "CMD RNFR ", "CMD RNTO "})
                if (line.startsWith(QLatin1String(verb)))
                    changes << line.mid(4);
        }
        return changes;
    }

    QString ServerFolder() const { return Disk(kUpdates + QLatin1Char('/') + FFolder); }

    QTemporaryDir FWork;
    QString FSrc;
    QString FOut;
    QString FFolder;
    TUpdateDescriptor FDescriptor;
    std::unique_ptr<TFTPClient> FClient;
};

} // namespace ftpjobtest
