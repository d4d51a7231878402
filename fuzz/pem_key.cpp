// PEM and DER key files through the key import. Every input is read as a key file as it stands (with no
// password, and with one when it names encryption), and as a DER body: its first byte picks the PEM kind
// it is wrapped in (PKCS #1 private or public key, SubjectPublicKeyInfo, PKCS #8 private key, encrypted
// PKCS #8 private key), the rest is the body. A private key read must write out as a PuTTY file, and a
// public one as an OpenSSH line, that read back as the same key.
#include "signature/ScKey.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

const QString kPassword = QStringLiteral("Fixture-Pass1");

void RequireRoundTrip(const TScKey &key)
{
    TScKey again;
    QString comment, error;
    if (key.IsPrivate()) {
        QByteArray file;
        if (!key.ExportPuttyPrivate(QStringLiteral("Round-Trip1"), QStringLiteral("c"), file, error) ||
            !again.ImportFrom(file, QStringLiteral("Round-Trip1"), comment, error) || !again.IsPrivate())
            std::abort();
    } else if (!again.ImportFrom(key.ExportOpenSshPublicLine(QStringLiteral("c")), {}, comment, error) ||
               again.IsPrivate()) {
        std::abort();
    }
    if (again.KeyID() != key.KeyID() || again.BitCount() != key.BitCount())
        std::abort();
}

void TryImport(const QByteArray &file, const QString &password)
{
    TScKey key;
    QString comment, error;
    if (key.ImportFrom(file, password, comment, error)) {
        if (!key.Ready())
            std::abort();
        RequireRoundTrip(key);
    } else if (key.Ready() || error.isEmpty()) {
        std::abort(); // a failed import leaves no key and says why
    }
}

QByteArray Pem(const char *label, const QByteArray &der)
{
    QByteArray out = QByteArray("-----BEGIN ") + label + "-----\n";
    const QByteArray text = der.toBase64();
    for (qsizetype i = 0; i < text.size(); i += 64)
        out += text.mid(i, 64) + '\n';
    return out + "-----END " + label + "-----\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TryImport(bytes, {});
    if (bytes.contains("ENCRYPTED"))
        TryImport(bytes, kPassword);
    if (bytes.isEmpty())
        return 0;
    static const char *const kLabels[] = {"RSA PRIVATE KEY", "RSA PUBLIC KEY", "PUBLIC KEY", "PRIVATE KEY",
                                          "ENCRYPTED PRIVATE KEY"};
    const size_t kind = static_cast<unsigned char>(bytes[0]) % std::size(kLabels);
    TryImport(Pem(kLabels[kind], bytes.mid(1)), kind == 4 ? kPassword : QString());
    return 0;
}
