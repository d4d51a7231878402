#include "UpdateReportView.h"

#include "ui/RichEditUtils.h"
#include "update/Descriptor.h"

#include <QTextCursor>
#include <QTextEdit>

namespace {

TRichEditFontAttr ReportFont(int AStyle, quint32 AColor)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("Courier New");
    attr.Size = 9;
    attr.Style = AStyle;
    attr.Color = AColor;
    return attr;
}

// The descriptor's errors, then the coloured listing of its update script.
void WriteDescriptorReport(QTextEdit *AMemo, TUpdateDescriptor *ADescriptor)
{
    if (!ADescriptor)
        return;
    const struct
    {
        const char *Heading;
        const QString &Text;
    } errors[] = {{"ERROR", ADescriptor->ErrorRefresh},
                  {"SCRIPT ERROR", ADescriptor->ErrorProcess},
                  {"SIGNATURES ERROR", ADescriptor->ErrorSignatures}};
    for (const auto &error : errors) {
        if (error.Text.isEmpty())
            continue;
        RichEditAddLine(AMemo, QString::fromLatin1(error.Heading),
                        ReportFont(TRichEditFontAttr::fsBold, 0xFF0000));
        RichEditAddLine(AMemo, error.Text, ReportFont(0, 0xFF0000));
        RichEditAddLine(AMemo, QString(), ReportFont(0, 0));
    }
    TRichEditListingSink sink(AMemo);
    QString ignored;
    ADescriptor->ProcessScript(&sink, ignored);
}

} // namespace

void WriteUpdateReport(QTextEdit *AMemo, const QString &AStatus, quint32 AStatusColor,
                       TUpdateDescriptor *ADescriptor)
{
    AMemo->setUpdatesEnabled(false);
    AMemo->clear();
    RichEditAddLine(AMemo, AStatus, ReportFont(0, AStatusColor));
    RichEditAddLine(AMemo, QString(), ReportFont(0, 0));
    WriteDescriptorReport(AMemo, ADescriptor);
    AMemo->moveCursor(QTextCursor::Start);
    AMemo->ensureCursorVisible();
    AMemo->setUpdatesEnabled(true);
}
