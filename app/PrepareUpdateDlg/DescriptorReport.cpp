#include "DescriptorReport.h"

#include "DescriptorReportLogic.h"
#include "RichEditUtils.h"

#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <QHash>
#include <QPointer>
#include <QTextDocument>

namespace {

// The report's runs go to the end of a document through one cursor of its own, in one edit block.
class TRichEditReportSink final : public TDescriptorReportSink
{
public:
    TRichEditReportSink(QTextEdit *AMemo, QTextDocument *ADocument) : FMemo(AMemo), FCursor(ADocument)
    {
        FCursor.movePosition(QTextCursor::End);
        FCursor.beginEditBlock();
    }
    ~TRichEditReportSink() override { FCursor.endEditBlock(); }
    TRichEditReportSink(const TRichEditReportSink &) = delete;
    TRichEditReportSink &operator=(const TRichEditReportSink &) = delete;

    void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) override
    {
        QString text = AText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        FCursor.insertText(text, Format(AFontAttr));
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
    // A report uses a handful of fonts over and over.
    const QTextCharFormat &Format(const TRichEditFontAttr &AFontAttr)
    {
        const QString key = AFontAttr.Name + QLatin1Char('|') + QString::number(AFontAttr.Size) +
                            QLatin1Char('|') + QString::number(AFontAttr.Style) + QLatin1Char('|') +
                            QString::number(AFontAttr.Color) + QLatin1Char('|') +
                            QString::number(int(AFontAttr.Pitch));
        auto found = FFormats.find(key);
        if (found == FFormats.end())
            found = FFormats.insert(key, RichEditCharFormat(AFontAttr));
        return found.value();
    }

    QTextEdit *FMemo;
    QTextCursor FCursor;
    QHash<QString, QTextCharFormat> FFormats;
};

} // namespace

void WriteDescriptorReport(QTextEdit *AMemo, TUpdateDescriptor *ADescriptor, bool AClear)
{
    if (!AMemo)
        return;
    const bool updates = AMemo->updatesEnabled();
    AMemo->setUpdatesEnabled(false);
    auto finish = [AMemo, updates] {
        QTextCursor cursor = AMemo->textCursor();
        cursor.movePosition(QTextCursor::Start);
        AMemo->setTextCursor(cursor);
        AMemo->verticalScrollBar()->setValue(0);
        AMemo->horizontalScrollBar()->setValue(0);
        AMemo->setUpdatesEnabled(updates);
        AMemo->update();
    };
    try {
        // The report is written into a document that no control shows yet, so nothing is laid out while
        // it grows; the control lays it out once it shows it. A descriptor of thousands of files fills it
        // several times faster than the control's own document.
        QTextDocument *shown = AMemo->document();
        QTextDocument *document = AClear ? new QTextDocument(AMemo) : shown->clone(AMemo);
        if (AClear) {
            document->setDefaultFont(shown->defaultFont());
            document->setDefaultTextOption(shown->defaultTextOption());
            document->setDocumentMargin(shown->documentMargin());
        }
        {
            TRichEditReportSink sink(AMemo, document);
            WriteDescriptorReportText(sink, ADescriptor);
        }
        // The control frees a document it made itself; one made here belongs to the memo and goes now.
        const QPointer<QTextDocument> previous = shown;
        AMemo->setDocument(document);
        if (previous && previous->parent() == AMemo)
            previous->deleteLater();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
