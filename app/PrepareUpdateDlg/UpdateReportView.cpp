/*
 * Fills a memo with the coloured status line of an update, an empty line and the descriptor's
 * report, with repainting switched off meanwhile so that the half-built text does not flicker.
 */
#include "UpdateReportView.h"

#include "DescriptorReport.h"
#include "ui/RichEditUtils.h"

#include <QTextEdit>

namespace {

TRichEditFontAttr StatusFont(quint32 AColor)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("Courier New");
    attr.Size = 9;
    attr.Color = AColor;
    return attr;
}

} // namespace

void WriteUpdateReport(QTextEdit *AMemo, const QString &AStatus, quint32 AStatusColor,
                       TUpdateDescriptor *ADescriptor)
{
    AMemo->setUpdatesEnabled(false);
    AMemo->clear();
    RichEditAddLine(AMemo, AStatus, StatusFont(AStatusColor));
    RichEditAddLine(AMemo, QString(), StatusFont(0));
    WriteDescriptorReport(AMemo, ADescriptor, false);
    AMemo->setUpdatesEnabled(true);
}
