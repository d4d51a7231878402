// Feeds arbitrary text to the Inno Setup import. Whatever it makes must open again from the template file,
// and a template read back must then stay the same through further saves (the reader trims control
// characters around values, so the first save may differ there).
#include "InnoSetupUtils.h"

#include <cstddef>
#include <cstdint>

namespace {

QString Save(const TScript &script)
{
    return script.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
    TISSScript script;
    script.ParseISS(text);
    TScript first;
    if (!first.InitFromString(Save(script)))
        __builtin_trap();
    const QString saved = Save(first);
    TScript second;
    if (!second.InitFromString(saved) || Save(second) != saved)
        __builtin_trap();
    return 0;
}
