// Descriptor lines through the shared format helpers: line kinds, parameter lines, bracket names,
// condition keywords and payload paths. Any input must be handled without a crash or a leak.
#include "script/ScriptFormat.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QString trimmed = scriptformat::TrimLine(line);
        QString rest;
        scriptformat::ClassifyScriptLine(trimmed, &rest);
        QString key, value;
        scriptformat::SplitParameterLine(trimmed, key, value);
        scriptformat::FindConditionKeyword(rest.section(QLatin1Char(' '), 0, 0));
        QString error;
        scriptformat::CheckPayloadPath(value, error);
        scriptformat::DottedFolder(value);
        scriptformat::ParentDottedFolder(value);
        scriptformat::EscapeDescriptionLine(trimmed);
        scriptformat::QuoteOperand(rest);
    }
    return 0;
}
