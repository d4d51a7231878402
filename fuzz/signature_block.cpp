#include "signature/DescriptorSignature.h"

#include <cstddef>
#include <cstdint>

// One signature block from the line after "[SIGNATURE]" on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const char *p = text.constData();
    TDescriptorSignature signature;
    while (ReadSignatureBlock(p, signature)) {
    }
    return 0;
}
