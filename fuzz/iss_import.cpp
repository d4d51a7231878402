// Feeds arbitrary bytes, decoded as the loader decodes a script file (byte-order mark, UTF-16 with any code
// units, the single-byte code page without a mark), to the Inno Setup import. A refused import leaves an
// empty template; whatever it makes must save as a template file that opens again, and a template read back
// must then stay the same through further saves (the reader trims control characters around values, and
// the UTF-8 file replaces unpaired surrogates, so the first save may differ there).
#include "FileUtils.h"
#include "InnoSetupUtils.h"
#include "script/TemplateFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text =
        DecodeTextFileBytes(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    TISSScript script;
    QString error;
    if (!script.ParseISS(text, error)) {
        if (script.Count() != 0 || error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (TemplateNestingDepth(script) > kMaxTemplateNesting)
        __builtin_trap();
    TScript first;
    if (!first.InitFromString(DecodeTextFileBytes(TemplateFileBytes(script))))
        __builtin_trap();
    const QByteArray saved = TemplateFileBytes(first);
    TScript second;
    if (!second.InitFromString(DecodeTextFileBytes(saved)) || TemplateFileBytes(second) != saved)
        __builtin_trap();
    return 0;
}
