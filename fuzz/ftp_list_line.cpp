// Feeds every line of the input, read as UTF-8 and as the single-byte code page, to ParseListLine.
#include "CodePage.h"
#include "ftp/FtpListing.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray input(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
    for (const QByteArray &bytes : SplitListingLines(input)) {
        for (const QString &line : {QString::fromUtf8(bytes), codepage::FromAnsi(bytes)}) {
            TFTPListEntry entry;
            if (ParseListLine(line, entry))
                (void)IsUsableListName(entry.Name);
        }
    }
    return 0;
}
