#include "DescriptorReport.h"

#include "DescriptorReportLogic.h"
#include "RichEditUtils.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The report's runs go to the end of the rich edit.
class TRichEditReportSink final : public TDescriptorReportSink
{
public:
    explicit TRichEditReportSink(QTextEdit *AMemo) : FMemo(AMemo) {}

    void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) override
    {
        RichEditAddText(FMemo, AText, AFontAttr);
    }
    void SetTabStops(const QString &AStops) override { SetRichEditTabStops(FMemo, AStops); }

private:
    QTextEdit *FMemo;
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
        if (AClear)
            AMemo->clear();
        QTextCursor end = AMemo->textCursor();
        end.movePosition(QTextCursor::End);
        AMemo->setTextCursor(end);
        TRichEditReportSink sink(AMemo);
        WriteDescriptorReportText(sink, ADescriptor);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
