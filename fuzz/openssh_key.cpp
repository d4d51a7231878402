#include "signature/ScKey.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A key read must write out as a line that reads back as the same key with the same comment.
void RequireLineRoundTrip(const TScKey &key, const QString &comment)
{
    const QByteArray line = key.ExportOpenSshPublicLine(comment);
    TScKey again;
    QString commentAgain, error;
    if (!again.ImportFrom(line, {}, commentAgain, error) || again.KeyID() != key.KeyID() ||
        commentAgain != comment)
        std::abort();
}

} // namespace

// One-line OpenSSH public keys: the raw line, and the bytes taken as the Base64-decoded blob.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TScKey key;
    QString comment, error;
    if (key.ImportFrom(bytes, {}, comment, error) && !key.IsPrivate())
        RequireLineRoundTrip(key, comment);
    if (key.ImportFrom("ssh-rsa " + bytes.toBase64() + " c", {}, comment, error)) {
        (void)key.VerifyHash(QByteArray(64, 'h'), bytes);
        RequireLineRoundTrip(key, comment);
    }
    return 0;
}
