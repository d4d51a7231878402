// Feeds arbitrary bytes to the icon file reader.
#include "IconFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    QImage image;
    QString error;
    if (ReadIconFile(bytes, image, error))
        (void)image.pixel(image.width() - 1, image.height() - 1);
    return 0;
}
