#include "signature/ScKey.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// One-line OpenSSH public keys: the raw line, and the bytes taken as the Base64-decoded blob.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TScKey key;
    QString comment, error;
    if (key.ImportFrom(bytes, {}, comment, error))
        (void)key.ExportOpenSshPublicLine(comment);
    if (key.ImportFrom("ssh-rsa " + bytes.toBase64() + " c", {}, comment, error))
        (void)key.VerifyHash(QByteArray(64, 'h'), bytes);
    return 0;
}
