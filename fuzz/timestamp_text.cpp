// The timestamp parser on any text: no crash, and every accepted text formats back to a text that
// parses to the same value.
#include "EscapeUtils.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString latin =
        QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString wide(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    if (!wide.isEmpty())
        memcpy(wide.data(), data, static_cast<size_t>(wide.size()) * 2);
    for (const QString &text : {latin, wide}) {
        QDateTime value;
        if (!TryParseTimestamp(text, value))
            continue;
        QDateTime again;
        if (!TryParseTimestamp(FormatTimestamp(value), again) || again != value)
            std::abort();
        if (ParseTimestampDef(text, QDateTime()) != value)
            std::abort();
    }
    return 0;
}
