/*
 * Turns a descriptor into a stream of styled text runs on a sink, keeping no state of its own.
 * WriteDescriptorReportText sets the order: stored error blocks, tab stops, the signature section,
 * then the script listing. The helpers in the unnamed namespace each write one section and end
 * their lines on the sink, and the font functions decide how good, bad and doubtful results look.
 * The listing comes last because it is written by the descriptor itself, straight into the same
 * sink.
 */
#include "DescriptorReportLogic.h"

#include "update/Descriptor.h"

#include <QLocale>

namespace descriptorreport {

namespace {

// AColor is 0xRRGGBB, so 0xFF0000 is red and 0x0000FF blue.
TRichEditFontAttr ReportFont(bool ABold, quint32 AColor)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("Courier New");
    attr.Size = 9;
    attr.Style = ABold ? TRichEditFontAttr::fsBold : 0;
    attr.Color = AColor;
    return attr;
}

} // namespace

TRichEditFontAttr HeadingFont()
{
    return ReportFont(true, 0xFF0000);
}
TRichEditFontAttr ErrorFont()
{
    return ReportFont(false, 0xFF0000);
}
TRichEditFontAttr LabelFont()
{
    return ReportFont(false, 0x000000);
}
TRichEditFontAttr ValueFont()
{
    return ReportFont(false, 0x0000FF);
}
TRichEditFontAttr WarningFont()
{
    return ReportFont(false, 0x800080);
}
TRichEditFontAttr GoodFont()
{
    return ReportFont(false, 0x008000);
}
TRichEditFontAttr TitleFont()
{
    return ReportFont(true, 0x000000);
}

QString SignedTimeText(const QDateTime &ATime)
{
    const QLocale locale = QLocale::system();
    // The long time format of a locale names the time zone, which a signing time read from a descriptor
    // does not carry.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // A pattern such as "HH:mm:ss t" becomes "HH:mm:ss " here, and trimming then drops the space
    // left behind.
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(ATime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(ATime.time(), timeFormat);
}

} // namespace descriptorreport

using namespace descriptorreport;

namespace {

const char kTabStops[] = "30 120 200";

// An empty error writes nothing, not even the separating blank line, so a descriptor without
// errors leaves no gap at the top.
void WriteErrorBlock(TDescriptorReportSink &ASink, const char *AHeading, const QString &AError)
{
    if (AError.isEmpty())
        return;
    ASink.AddLine(QString::fromLatin1(AHeading), HeadingFont());
    ASink.AddLine(AError, ErrorFont());
    ASink.AddLine(QString(), LabelFont());
}

// Needs at least one signature, which the caller ensures: with none, 0 valid of 0 would be
// reported as all valid. With three signatures, 3 valid gives the green line, 1 or 2 the purple
// one and 0 the red one. The required count is only shown; it does not affect which line is
// chosen.
void WriteSignatureVerdict(TDescriptorReportSink &ASink, const TUpdateDescriptor &D)
{
    const QString &server = D.SignaturesVerifyServer;
    if (server.isEmpty()) {
        ASink.AddLine(QStringLiteral("Signatures are not verified"), WarningFont());
        return;
    }
    const int valid = D.ValidSignaturesCount();
    ASink.AddText(QStringLiteral("Signatures verified on server : "), LabelFont());
    ASink.AddLine(server, ValueFont());
    ASink.AddText(QStringLiteral("Valid signatures "), LabelFont());
    ASink.AddText(QString::number(valid), ValueFont());
    ASink.AddText(QStringLiteral(", required at least "), LabelFont());
    ASink.AddLine(QString::number(D.SignaturesRequiredCount), ValueFont());
    if (valid == int(D.Signatures.size()))
        ASink.AddLine(QStringLiteral("All signatures are valid on server ") + server, GoodFont());
    else if (valid > 0)
        ASink.AddLine(QStringLiteral("Some signatures are not valid on server ") + server, WarningFont());
    else
        ASink.AddLine(QStringLiteral("None signature is valid on server ") + server, ErrorFont());
}

// AIndex counts from 0 and must be within Signatures; the number shown counts from 1. The leading
// tab of a label and the one before its value move to successive tab stops, which lines the values
// up in a column.
void WriteSignature(TDescriptorReportSink &ASink, const TUpdateDescriptor &D, int AIndex)
{
    const TDescriptorSignature &s = D.Signatures[size_t(AIndex)];
    const QString tab = QStringLiteral("\t");
    ASink.AddText(QString::number(AIndex + 1) + QLatin1Char('.'), ValueFont());
    ASink.AddText(QStringLiteral("\tKey ID : "), LabelFont());
    ASink.AddLine(tab + QString::fromLatin1(s.ID), ValueFont());
    ASink.AddText(QStringLiteral("\tKey name : "), LabelFont());
    ASink.AddLine(tab + s.KeyName, ValueFont());
    if (!s.KeyNote.isEmpty()) {
        ASink.AddText(QStringLiteral("\tKey comment : "), LabelFont());
        ASink.AddLine(tab + s.KeyNote, ValueFont());
    }
    if (s.Timestamp.isValid()) {
        ASink.AddText(QStringLiteral("\tScript signed :"), LabelFont());
        ASink.AddLine(tab + SignedTimeText(s.Timestamp), ValueFont());
    }
    // The result of a signature is shown only when a verifying server is named, in step with the
    // "not verified" verdict above the list.
    if (!D.SignaturesVerifyServer.isEmpty()) {
        if (s.ErrorCode == vhrOK)
            ASink.AddLine(QStringLiteral("\tValid"), GoodFont());
        else
            ASink.AddLine(tab + s.Error, ErrorFont());
    }
    ASink.AddLine(QString(), LabelFont());
}

} // namespace

void WriteDescriptorReportText(TDescriptorReportSink &ASink, TUpdateDescriptor *ADescriptor)
{
    if (!ADescriptor)
        return;
    TUpdateDescriptor &D = *ADescriptor;
    WriteErrorBlock(ASink, "ERROR", D.ErrorRefresh);
    WriteErrorBlock(ASink, "SCRIPT ERROR", D.ErrorProcess);
    WriteErrorBlock(ASink, "SIGNATURES ERROR", D.ErrorSignatures);
    // Set after the error blocks, which hold no tabs of their own, and before the signature lines,
    // which rely on them.
    ASink.SetTabStops(QString::fromLatin1(kTabStops));
    if (!D.Signatures.empty()) {
        WriteSignatureVerdict(ASink, D);
        ASink.AddLine(QString(), LabelFont());
        ASink.AddLine(QStringLiteral("Signatures:"), TitleFont());
        ASink.AddLine(QString(), LabelFont());
        for (int i = 0; i < int(D.Signatures.size()); ++i)
            WriteSignature(ASink, D, i);
        ASink.AddLine(QString(), LabelFont());
    }
    // ProcessScript needs somewhere to put its message, but this function does not print it. The
    // error blocks above show the texts that were stored before this call.
    QString error;
    D.ProcessScript(&ASink, error);
}
