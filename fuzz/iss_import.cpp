// Feeds arbitrary text to the Inno Setup import; whatever it makes must survive the template file.
#include "InnoSetupUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
    TISSScript script;
    script.ParseISS(text);
    const QString saved = script.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n"));
    TScript back;
    if (!back.InitFromString(saved) ||
        back.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n")) != saved)
        __builtin_trap();
    return 0;
}
