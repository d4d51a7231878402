// The template file reader: any text must give either a template or a clean failure with an empty
// template; a template read must write and read back to the same text.
#include "script/ScriptUtils.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    TScript script;
    if (!script.InitFromString(text)) {
        if (script.Count() != 0 || !script.Name.isEmpty() || !script.ID.isEmpty())
            std::abort(); // a failed read must leave nothing behind
        return 0;
    }
    QString error;
    script.IsValidAndNotEmpty(error);
    for (int i = 0; i < script.Count(); ++i)
        script.GetItem(i)->CheckSettings(error);
    const QString written = script.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n"));
    TScript again;
    if (!again.InitFromString(written))
        std::abort(); // whatever was read must open again once saved
    if (again.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n")) != written)
        std::abort();
    return 0;
}
