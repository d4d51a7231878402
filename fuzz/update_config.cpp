#include "update/UpdateConfig.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The update configuration document and the minimum-signatures number it gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    TQXUpdateConfiguration config;
    QString error;
    if (config.ReadDocument(text, error)) {
        int number = 0;
        config.GetMinUpdateScriptSignatures(number, error);
    }
    return 0;
}
