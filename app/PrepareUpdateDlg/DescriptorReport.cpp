#include "DescriptorReport.h"

#include "BackgroundJob.h"
#include "DescriptorReportLogic.h"
#include "RichEditUtils.h"
#include "update/Descriptor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A report (or a document to free) of fewer paragraphs is done in one go: it takes a few milliseconds.
constexpr qsizetype kParagraphsInOneGo = 2000;
// Paragraphs of the report per signature, about.
constexpr qsizetype kParagraphsPerSignature = 12;
// How long one slice of the report may write into the control before the window's events get their turn;
// laying out what it wrote comes on top.
constexpr qint64 kSliceNs = 5 * 1000 * 1000;

qsizetype ReportParagraphs(const TUpdateDescriptor *ADescriptor)
{
    if (!ADescriptor)
        return 0;
    return ADescriptor->DescriptorLines.size() +
           qsizetype(ADescriptor->Signatures.size()) * kParagraphsPerSignature;
}

// The report as runs of text in their fonts and the tab stops between them, written down first and written
// into a document afterwards, at once or a slice at a time. The report of a descriptor of thousands of files
// takes a while to check and to write down, and the control lays out every paragraph it gets: such a report
// is written down on a thread of its own, and goes into the control's document in slices, each in one edit
// block, so that it is laid out as it comes in short steps.
class TRecordedReport final : public TDescriptorReportSink
{
public:
    explicit TRecordedReport(int ALogicalDpiX) : FDpiX(ALogicalDpiX) {}

    void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) override
    {
        QString text = AText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        FRuns.push_back({std::move(text), FontIndex(AFontAttr), {}});
    }

    void SetTabStops(const QString &AStops) override
    {
        if (AStops.isEmpty())
            return;
        FRuns.push_back({QString(), kTabStops, RichEditTabPositions(FDpiX, AStops)});
    }

    // Writes the runs from the next one on at the cursor until ASliceNs have passed; true when all are
    // written. Runs on the UI thread.
    bool WriteSlice(QTextCursor &ACursor, qint64 ASliceNs)
    {
        if (FFormats.size() != FFonts.size()) {
            // A report uses a handful of fonts over and over.
            FFormats.clear();
            for (const TRichEditFontAttr &font : FFonts)
                FFormats.push_back(RichEditCharFormat(font));
        }
        QElapsedTimer slice;
        slice.start();
        ACursor.beginEditBlock();
        const auto endBlock = qScopeGuard([&ACursor] { ACursor.endEditBlock(); });
        while (FNext < FRuns.size()) {
            const TRun &run = FRuns[FNext++];
            if (run.Font == kTabStops) {
                QTextBlockFormat format = ACursor.blockFormat();
                format.setTabPositions(run.Tabs);
                ACursor.setBlockFormat(format);
            } else {
                ACursor.insertText(run.Text, FFormats[size_t(run.Font)]);
            }
            if (slice.nsecsElapsed() >= ASliceNs)
                break;
        }
        return FNext >= FRuns.size();
    }

private:
    static constexpr int kTabStops = -1;

    struct TRun
    {
        QString Text;
        int Font; // index into FFonts, or kTabStops
        QList<QTextOption::Tab> Tabs;
    };

    int FontIndex(const TRichEditFontAttr &AFontAttr)
    {
        for (size_t i = 0; i < FFonts.size(); ++i) {
            if (FFonts[i] == AFontAttr)
                return int(i);
        }
        FFonts.push_back(AFontAttr);
        return int(FFonts.size() - 1);
    }

    int FDpiX;
    std::vector<TRichEditFontAttr> FFonts;
    std::vector<TRun> FRuns;
    // Made on the UI thread, which uses them.
    std::vector<QTextCharFormat> FFormats;
    size_t FNext = 0;
};

} // namespace

void WriteDescriptorReport(QTextEdit *AMemo, TUpdateDescriptor *ADescriptor, bool AClear)
{
    if (!AMemo)
        return;
    // The window's events may run while the report is written; the memo may go with them.
    const QPointer<QTextEdit> memo = AMemo;
    const bool updates = AMemo->updatesEnabled();
    AMemo->setUpdatesEnabled(false);
    const auto finish = qScopeGuard([memo, updates] {
        if (!memo)
            return;
        QTextCursor cursor = memo->textCursor();
        cursor.movePosition(QTextCursor::Start);
        memo->setTextCursor(cursor);
        memo->verticalScrollBar()->setValue(0);
        memo->horizontalScrollBar()->setValue(0);
        memo->setUpdatesEnabled(updates);
        memo->update();
    });

    // With AClear the memo gets a fresh document with its defaults. The control frees a document it made
    // itself; one made here belongs to the memo and goes now.
    std::unique_ptr<QTextDocument> previous;
    if (AClear) {
        QTextDocument *shown = AMemo->document();
        auto *fresh = new QTextDocument(AMemo);
        fresh->setDefaultFont(shown->defaultFont());
        fresh->setDefaultTextOption(shown->defaultTextOption());
        fresh->setDocumentMargin(shown->documentMargin());
        // The memo is read-only: what the report writes is never undone.
        fresh->setUndoRedoEnabled(false);
        const QPointer<QTextDocument> old = shown;
        AMemo->setDocument(fresh);
        if (old && old->parent() == AMemo) {
            old->setParent(nullptr);
            previous.reset(old);
        }
    }
    const QPointer<QTextDocument> document = AMemo->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    TRecordedReport report(AMemo->logicalDpiX());

    if (ReportParagraphs(ADescriptor) <= kParagraphsInOneGo &&
        (!previous || previous->blockCount() <= kParagraphsInOneGo)) {
        if (previous)
            previous.release()->deleteLater();
        WriteDescriptorReportText(report, ADescriptor);
        report.WriteSlice(cursor, std::numeric_limits<qint64>::max());
        return;
    }

    // Freeing a document of thousands of paragraphs takes a while too: it goes on a thread of its own while
    // the report is written down, its layout (and the layout's timer) stopped first.
    QTextDocument *freed = previous.release();
    if (freed) {
        freed->setDocumentLayout(nullptr);
        freed->moveToThread(nullptr);
    }
    RunBackgroundJob([&report, ADescriptor, freed] {
        std::thread freeing;
        if (freed) {
            freeing = std::thread([freed] {
                freed->moveToThread(QThread::currentThread());
                delete freed;
            });
        }
        const auto join = qScopeGuard([&freeing] {
            if (freeing.joinable())
                freeing.join();
        });
        WriteDescriptorReportText(report, ADescriptor);
    });
    // Another report may have taken the memo meanwhile (from a timer or a posted call): this one is then out
    // of date and goes no further.
    const auto outOfDate = [&memo, &document] { return !memo || !document || memo->document() != document; };
    RunInSlices([&] { return outOfDate() || report.WriteSlice(cursor, kSliceNs); });
}
