#include "qxconfig/QXConfigUtils.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"

#include <cstddef>
#include <cstdint>

// The verification-keys list as the product server sends it, checked against a list key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TQXConfig config = [] {
        TQXConfig c;
        TScKey key;
        QString error;
        if (key.Generate(1024, error))
            c.VerifyQXSignatureKeyData = key.ExportOpenSshPublicLine(QString()).trimmed();
        return c;
    }();
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    TUpdateVerifyKeys keys;
    QString error;
    keys.ReadList(text, config, error);
    return 0;
}
