// The report of a descriptor of thousands of files on page "Sign Script": it is written while the window
// keeps its event loop (no stall above 100 ms while the update is prepared and signed), and it is exactly the
// report that one plain pass of the report's text through a cursor gives: the same text, fonts, colours and
// tab stops.

#include "DescriptorReport.h"
#include "BackgroundJob.h"
#include "CodePage.h"
#include "DescriptorReportLogic.h"
#include "LatencyProbe.h"
#include "MainFormFixture.h"
#include "RichEditUtils.h"
#include "SignatureDlg.h"
#include "script/Conditions.h"
#include "script/Generator.h"
#include "signature/ScKey.h"
#include "update/Descriptor.h"

#include "UpdateFixtures.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>

using namespace testsupport;

namespace {

constexpr int kFiles = 3000;
constexpr int kFolders = 6;

// The report written in one pass through a cursor into a document of its own, the memo's defaults taken.
class TPlainReportSink final : public TDescriptorReportSink
{
public:
    TPlainReportSink(const QTextEdit *AMemo, QTextDocument *ADocument) : FMemo(AMemo), FCursor(ADocument)
    {
        FCursor.movePosition(QTextCursor::End);
    }
    void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) override
    {
        QString text = AText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        FCursor.insertText(text, RichEditCharFormat(AFontAttr));
    }
    void SetTabStops(const QString &AStops) override
    {
        if (AStops.isEmpty())
            return;
        QTextBlockFormat format = FCursor.blockFormat();
        format.setTabPositions(RichEditTabPositions(FMemo, AStops));
        FCursor.setBlockFormat(format);
    }

private:
    const QTextEdit *FMemo;
    QTextCursor FCursor;
};

void WritePlainReport(const QTextEdit *AMemo, QTextDocument &ADocument, TUpdateDescriptor &ADescriptor)
{
    TPlainReportSink sink(AMemo, &ADocument);
    WriteDescriptorReportText(sink, &ADescriptor);
}

// Everything the operator sees of a document, a line per paragraph: its tab stops, then each run of text with
// its font and colour.
QStringList Dump(const QTextDocument &ADocument)
{
    QStringList lines;
    for (QTextBlock block = ADocument.begin(); block.isValid(); block = block.next()) {
        QString line;
        for (const QTextOption::Tab &tab : block.blockFormat().tabPositions())
            line += QStringLiteral("<tab %1 %2>").arg(tab.position).arg(int(tab.type));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QFont font = format.font();
            line += QStringLiteral("[%1 %2 %3%4 %5]")
                        .arg(font.family())
                        .arg(font.pointSize())
                        .arg(font.bold() ? QStringLiteral("B") : QString())
                        .arg(font.italic() ? QStringLiteral("I") : QString())
                        .arg(format.foreground().color().name()) +
                    fragment.text();
        }
        lines << line;
    }
    return lines;
}

// The memo shows exactly what one plain pass writes (ACount reports one after the other, the first after
// clearing).
void ExpectPlainReport(QTextEdit *AMemo, TUpdateDescriptor &ADescriptor, int ACount = 1)
{
    QTextDocument plain;
    plain.setDefaultFont(AMemo->document()->defaultFont());
    plain.setDefaultTextOption(AMemo->document()->defaultTextOption());
    plain.setDocumentMargin(AMemo->document()->documentMargin());
    for (int i = 0; i < ACount; ++i)
        WritePlainReport(AMemo, plain, ADescriptor);
    const QStringList expected = Dump(plain);
    const QStringList shown = Dump(*AMemo->document());
    ASSERT_GT(expected.size(), kFiles);
    ASSERT_EQ(shown.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(shown[i], expected[i]) << "paragraph " << i;
    EXPECT_EQ(AMemo->toHtml(), plain.toHtml());
    EXPECT_EQ(AMemo->textCursor().position(), 0);
}

class BigDescriptorReport : public TMainFormFixture
{
protected:
    // Thousands of small files (stored as they are) in a few folders; one folder's copy depends on
    // conditions, so that the listing has its condition colours too.
    static void SetUpTestSuite()
    {
        FWork = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(FWork->isValid());
        FSource = FWork->filePath(QStringLiteral("src/Release"));
        for (int i = 0; i < kFiles; ++i)
            WriteBytes(FSource + QStringLiteral("/dir%1/file%2.txt").arg(i % kFolders).arg(i),
                       QByteArray("payload ") + QByteArray::number(i));
        FKey = std::make_unique<TScKey>();
        QString error;
        ASSERT_TRUE(FKey->Generate(2048, error)) << error.toStdString();
        FDescriptor = std::make_unique<TUpdateDescriptor>();
        FDescriptorText = GenerateBigDescriptor(FWork->filePath(QStringLiteral("given")));
        ASSERT_TRUE(FDescriptor->RefreshInfo(FDescriptorText, nullptr, nullptr, error))
            << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        FDescriptor.reset();
        FKey.reset();
        FWork.reset();
    }

    static void BuildTemplate(TScript &AScript)
    {
        AScript.Clear();
        AScript.Name = QStringLiteral("Big");
        AScript.SetNewID();
        for (int d = 0; d < kFolders; ++d) {
            auto copy = std::make_unique<TCmdCopyFile>(&AScript);
            copy->SourceFullName = QStringLiteral("dir%1\\*.*").arg(d);
            copy->TargetPath = QStringLiteral("dir%1").arg(d);
            copy->AutoCreateDirectory = true;
            if (d == 1) {
                copy->AddCondition(std::make_unique<TConditionIsServer>(false));
                copy->AddCondition(std::make_unique<TConditionIsNotebook>(true));
                copy->Conditions->SetBinding(cbdOR);
            }
            AScript.Add(std::move(copy));
        }
    }

    static QByteArray GenerateBigDescriptor(const QString &AOut)
    {
        TScript script;
        BuildTemplate(script);
        QDir().mkpath(AOut);
        TSrcDirInfo src;
        InitSrcDirInfo(src, FSource + u'/');
        QString text;
        QString error;
        TElement *failed = nullptr;
        EXPECT_EQ(CreateUpdateScript(script, QStringLiteral("big.stf"), src, AOut + u'/', QString(), text,
                                     error, failed),
                  sprOK)
            << error.toStdString();
        return codepage::ToAnsi(text);
    }

    // "Add signature" with the suite's key, the signature dialog answered with it.
    void SignOnThePage()
    {
        Prompt.OnDialog<TSignatureDlgForm>([](TSignatureDlgForm &ADialog) {
            TScKey::TRsaComponents components;
            auto key = std::make_unique<TScKey>();
            QString error;
            EXPECT_TRUE(FKey->GetComponents(components) && key->SetComponents(components, error));
            ADialog.Logic.KeyID = key->KeyID();
            ADialog.Logic.Key = std::move(key);
            return int(mrOk);
        });
        Form().PageSignScript->btUpdateScriptSignClick();
    }

    static inline std::unique_ptr<QTemporaryDir> FWork;
    static inline QString FSource;
    static inline std::unique_ptr<TScKey> FKey;
    static inline std::unique_ptr<TUpdateDescriptor> FDescriptor;
    static inline QByteArray FDescriptorText;
};

TEST_F(BigDescriptorReport, PreparingAndSigningKeepTheWindowResponsiveAndShowTheSameReport)
{
    TWizardState &state = Form().State();
    BuildTemplate(state.Template);
    state.Settings.TemplateFile = FWork->filePath(QStringLiteral("big.stf"));
    state.Settings.SrcFolder = FSource;
    state.Settings.UpdateName = QStringLiteral("Big %SRC_DIR%");
    Form().PageSource->edSourceFolder->setText(FSource);
    Form().PageNotes->edUpdateName->setText(state.Settings.UpdateName);
    OpenPage(wpPrepareUpdate);
    const QString out = FWork->filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    Form().PagePrepareUpdate->edUpdateFolder->setText(out);

    TLatencyProbe probe;
    probe.Start();
    Form().btNextClick();
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs) << "raw " << probe.RawWorstStallMs() << " ms";
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join('\n').toStdString();
    ASSERT_EQ(Form().CurrentPage(), wpSignScript);
    ASSERT_EQ(state.UpdateDescriptor.FilesList.Count(), kFiles);
    QTextEdit *memo = Form().PageSignScript->MemoScript;
    ExpectPlainReport(memo, state.UpdateDescriptor);

    probe.Start();
    SignOnThePage();
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs) << "raw " << probe.RawWorstStallMs() << " ms";
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join('\n').toStdString();
    ASSERT_EQ(state.UpdateDescriptor.Signatures.size(), 1u);
    EXPECT_TRUE(Form().PageSignScript->btUpdateScriptRemoveSignatures->isEnabled());
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Signatures are not verified")));
    ExpectPlainReport(memo, state.UpdateDescriptor);

    // For people: the page with the big report, scrolled into its listing.
    const QByteArray shots = qgetenv("ZAD_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        Form().grab().save(
            QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("page-06-big-report.png")));
    }
}

// A report written after what a memo already holds (without clearing it) comes after it, unchanged.
TEST_F(BigDescriptorReport, AReportWithoutClearingFollowsWhatTheMemoHolds)
{
    QTextEdit memo;
    memo.setLineWrapMode(QTextEdit::NoWrap);
    memo.show();
    WriteDescriptorReport(&memo, FDescriptor.get(), true);
    WriteDescriptorReport(&memo, FDescriptor.get(), false);
    ExpectPlainReport(&memo, *FDescriptor, 2);
}

// A report that another one overtakes (started from a timer or a posted call while the first is written)
// gives way to it: the memo shows the later report whole, and nothing of the earlier one.
struct TOvertakeCase
{
    const char *Name;
    bool WhileWritingIntoTheMemo; // else while the report is written down
};

void PrintTo(const TOvertakeCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class BigDescriptorReportOvertaken : public BigDescriptorReport,
                                     public ::testing::WithParamInterface<TOvertakeCase>
{
protected:
    QTemporaryDir Work;
};

TEST_P(BigDescriptorReportOvertaken, TheLaterReportTakesTheMemo)
{
    QTextEdit memo;
    memo.setLineWrapMode(QTextEdit::NoWrap);
    memo.show();
    const QString smallSource = Work.filePath(QStringLiteral("src"));
    MakeProductTree(smallSource);
    TUpdateDescriptor small;
    QString error;
    ASSERT_TRUE(small.RefreshInfo(GenerateDescriptor(smallSource, Work.filePath(QStringLiteral("out"))),
                                  nullptr, nullptr, error));
    bool overtaken = false;
    const auto overtake = [&] {
        if (overtaken)
            return;
        overtaken = true;
        WriteDescriptorReport(&memo, &small, true);
    };
    if (GetParam().WhileWritingIntoTheMemo)
        QObject::connect(&memo, &QTextEdit::textChanged, &memo, overtake, Qt::QueuedConnection);
    else
        QTimer::singleShot(0, &memo, overtake);
    WriteDescriptorReport(&memo, FDescriptor.get(), true);
    ASSERT_TRUE(overtaken);

    QTextDocument plain;
    plain.setDefaultFont(memo.document()->defaultFont());
    plain.setDocumentMargin(memo.document()->documentMargin());
    WritePlainReport(&memo, plain, small);
    EXPECT_EQ(Dump(*memo.document()), Dump(plain));
}

INSTANTIATE_TEST_SUITE_P(Moments, BigDescriptorReportOvertaken,
                         ::testing::Values(TOvertakeCase{"WhileWrittenDown", false},
                                           TOvertakeCase{"WhileWritingIntoTheMemo", true}),
                         [](const ::testing::TestParamInfo<TOvertakeCase> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

// The work of a job or of slices keeps the loop of the UI thread running, and what it raises reaches the
// caller.
TEST(BackgroundJob, TheLoopRunsWhileAJobWorksAndItsExceptionReachesTheCaller)
{
    TLatencyProbe probe;
    probe.Start();
    bool done = false;
    RunBackgroundJob([&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        done = true;
    });
    probe.Stop();
    EXPECT_TRUE(done);
    EXPECT_GT(probe.Ticks(), 10);
    EXPECT_LT(probe.WorstStallMs(), testsupport::AllowedStallMs);

    EXPECT_THROW(RunBackgroundJob([] { throw std::runtime_error("job failed"); }), std::runtime_error);
}

TEST(BackgroundJob, EventsHaveTheirTurnBetweenSlicesAndAnExceptionEndsThem)
{
    // Each slice waits until a posted call has run since the one before: slices never follow at once.
    int posted = 0;
    int slices = 0;
    RunInSlices([&] {
        EXPECT_EQ(posted, slices);
        ++slices;
        QTimer::singleShot(0, [&posted] { ++posted; });
        return slices == 5;
    });
    EXPECT_EQ(slices, 5);

    slices = 0;
    EXPECT_THROW(RunInSlices([&]() -> bool {
                     if (++slices == 3)
                         throw std::runtime_error("slice failed");
                     return false;
                 }),
                 std::runtime_error);
    EXPECT_EQ(slices, 3);
}

} // namespace
