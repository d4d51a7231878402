/*
 * Feeds arbitrary bytes, decoded as code-page text, to the update-script checker, the condition
 * validator and the path normalizer; results are discarded, so a finding is a crash or sanitizer
 * report.
 */
#include "update/Descriptor.h"
#include "update/ScriptListing.h"
#include "update/ScriptValidator.h"

#include "CodePage.h"

#include <cstddef>
#include <cstdint>

namespace {

class TNullSink : public TScriptListingSink
{
public:
    void AddText(const QString &, const TRichEditFontAttr &) override {}
};

} // namespace

// The update-script checker over arbitrary lines, and the condition check over each line alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        codepage::FromAnsi(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TUpdateDescriptor descriptor;
    // Splitting on the line feed alone leaves a carriage return at the end of CRLF lines.
    descriptor.DescriptorLines = text.split(QLatin1Char('\n'));
    TNullSink sink;
    QString error;
    descriptor.ProcessScript(&sink, error);
    bool value = false;
    for (const QString &line : descriptor.DescriptorLines)
        ValidateCondition(line, value, error);
    QString path = text;
    NormalizeRelativePath(path, error);
    return 0;
}
