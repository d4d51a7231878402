#include "signature/ScKey.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// PuTTY key files: the reader, the decryption and the MAC check, with and without a password.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray file = "PuTTY-User-Key-File-2: ssh-rsa\n";
    file.append(bytes);
    for (const QString &password : {QString(), QStringLiteral("Fixture-Pass1")}) {
        TScKey key;
        QString comment, error;
        if (key.ImportFrom(bytes, password, comment, error))
            (void)key.KeyID();
        if (key.ImportFrom(file, password, comment, error))
            (void)key.KeyID();
    }
    return 0;
}
