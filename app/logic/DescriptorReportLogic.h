#pragma once

#include "update/ScriptListing.h"

#include <QDateTime>
#include <QString>

class TUpdateDescriptor;

// Where a descriptor's report is written: runs of text in their fonts, and the tab stops (in points) of the
// paragraphs written from then on.
class TDescriptorReportSink : public TScriptListingSink
{
public:
    virtual void SetTabStops(const QString &AStops) = 0;
};

// The fonts of the report, all "Courier New" 9 points.
namespace descriptorreport {

TRichEditFontAttr HeadingFont(); // bold red
TRichEditFontAttr ErrorFont();   // red
TRichEditFontAttr LabelFont();   // black
TRichEditFontAttr ValueFont();   // blue
TRichEditFontAttr WarningFont(); // purple
TRichEditFontAttr GoodFont();    // green
TRichEditFontAttr TitleFont();   // bold black

// The time of a signature as the report shows it: the system's short date and long time.
QString SignedTimeText(const QDateTime &ATime);

} // namespace descriptorreport

// Writes what is known of a descriptor: its read, script and signature errors, the verdict of the signature
// check with every signature, then the coloured listing of its update script (which checks the script again
// and fills its payload list). Nothing is written without a descriptor.
void WriteDescriptorReportText(TDescriptorReportSink &ASink, TUpdateDescriptor *ADescriptor);
