// The template file as the loader reads it (byte-order mark, UTF-16 with any code units, the single-byte
// code page without a mark): any bytes must give either a template or a clean failure with an empty
// template; a template read must save and open again, and from then on save to the same bytes.
#include "FileUtils.h"
#include "script/ScriptUtils.h"
#include "script/TemplateFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text =
        DecodeTextFileBytes(QByteArray(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size)));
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
    if (TemplateNestingDepth(script) > kMaxTemplateNesting)
        std::abort(); // the reader keeps to its own limit
    // In memory (the main form and the editor exchange templates so) the text comes back as it was.
    const QString written = script.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n"));
    TScript again;
    if (!again.InitFromString(written))
        std::abort(); // whatever was read must open again once saved
    if (again.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n")) != written)
        std::abort();
    // Through the file's bytes: text the UTF-8 file cannot hold (an unpaired surrogate) is replaced once,
    // and the file opens again and saves the same from then on.
    const QByteArray saved = TemplateFileBytes(script);
    TScript fromFile;
    if (!fromFile.InitFromString(DecodeTextFileBytes(saved)))
        std::abort();
    const QByteArray savedAgain = TemplateFileBytes(fromFile);
    TScript fromFileAgain;
    if (!fromFileAgain.InitFromString(DecodeTextFileBytes(savedAgain)) ||
        TemplateFileBytes(fromFileAgain) != savedAgain)
        std::abort();
    return 0;
}
