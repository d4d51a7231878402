#include "signature/ScKey.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A private key read must write out as a PuTTY file that reads back as the same key and comment.
void RequirePuttyRoundTrip(const TScKey &key, const QString &comment)
{
    QByteArray file;
    QString error;
    if (!key.ExportPuttyPrivate(QStringLiteral("Round-Trip1"), comment, file, error))
        std::abort();
    TScKey again;
    QString commentAgain;
    if (!again.ImportFrom(file, QStringLiteral("Round-Trip1"), commentAgain, error) || !again.IsPrivate() ||
        again.KeyID() != key.KeyID() || commentAgain != comment)
        std::abort();
}

} // namespace

// PuTTY key files: the reader, the decryption and the MAC check, with and without a password.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray file = "PuTTY-User-Key-File-2: ssh-rsa\n";
    file.append(bytes);
    for (const QString &password : {QString(), QStringLiteral("Fixture-Pass1")}) {
        TScKey key;
        QString comment, error;
        if (key.ImportFrom(bytes, password, comment, error) && key.IsPrivate())
            RequirePuttyRoundTrip(key, comment);
        if (key.ImportFrom(file, password, comment, error) && key.IsPrivate())
            RequirePuttyRoundTrip(key, comment);
    }
    return 0;
}
