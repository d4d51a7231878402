// PuTTY key files: the reader, the decryption and the MAC check, with and without a password.
//
// Every input is read twice:
//   - as a key file as it stands (the header is also put in front of it), which exercises the reader of
//     the file's lines;
//   - as the parts of a key file: a flags byte (bit 0: encrypted; bit 1: blobs as they stand), then SSH
//     strings (4-byte big-endian length): the comment, then either the key's numbers e, n, d, p, q and
//     iqmp, from which the public and private blobs are built, or the public blob and the private blob
//     themselves. A part that runs short takes the rest of the input. A file is built around them with a
//     correct Private-MAC (and, when encrypted, AES-256-CBC under the password), so that mutated key parts
//     get past the MAC to the private-part reader and to the key's consistency checks.
// A private key read must write out as a PuTTY file that reads back as the same key and comment.
#include "signature/ScKey.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("Fixture-Pass1");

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

void TryImport(const QByteArray &file, const QString &password)
{
    TScKey key;
    QString comment, error;
    if (key.ImportFrom(file, password, comment, error) && key.IsPrivate())
        RequirePuttyRoundTrip(key, comment);
}

QByteArray Sha1(const QByteArray &data)
{
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), md);
    return QByteArray(reinterpret_cast<const char *>(md), SHA_DIGEST_LENGTH);
}

void PutString(QByteArray &out, const QByteArray &bytes)
{
    const quint32 n = quint32(bytes.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    out.append(bytes);
}

// The next SSH string of the input; the rest of the input when it runs short.
QByteArray TakeString(const QByteArray &data, qsizetype &pos)
{
    if (pos + 4 > data.size()) {
        const QByteArray rest = data.mid(pos);
        pos = data.size();
        return rest;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + pos);
    const quint64 n = (quint64(p[0]) << 24) | (quint64(p[1]) << 16) | (quint64(p[2]) << 8) | p[3];
    pos += 4;
    const qsizetype take = qsizetype(std::min<quint64>(n, quint64(data.size() - pos)));
    const QByteArray out = data.mid(pos, take);
    pos += take;
    return out;
}

QByteArray Base64Lines(const QByteArray &blob, int &count)
{
    const QByteArray text = blob.toBase64();
    QByteArray out;
    count = 0;
    for (qsizetype i = 0; i < text.size(); i += 64, ++count)
        out += text.mid(i, 64) + "\n";
    return out;
}

bool Aes256CbcEncrypt(const QByteArray &key, const QByteArray &plain, QByteArray &out)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    out.resize(plain.size() + 16);
    int a = 0, b = 0;
    if (!ctx ||
        !EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                            reinterpret_cast<const unsigned char *>(key.constData()), iv) ||
        !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
        !EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &a,
                           reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) ||
        !EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + a, &b))
        return false;
    out.truncate(a + b);
    return true;
}

// A PuTTY version 2 file around the given parts, with the MAC that the parts and the password give.
QByteArray BuildFile(bool encrypted, QByteArray comment, const QByteArray &publicBlob, QByteArray privateBlob)
{
    const QByteArray algorithm = "ssh-rsa";
    const QByteArray encryption = encrypted ? "aes256-cbc" : "none";
    const QByteArray password = encrypted ? kPassword.toUtf8() : QByteArray();
    comment.replace('\r', ' ').replace('\n', ' ');
    comment = comment.trimmed(); // the reader takes the line without its end
    if (encrypted && privateBlob.size() % 16 != 0)
        privateBlob.append(QByteArray(16 - privateBlob.size() % 16, '\0'));
    QByteArray macData;
    PutString(macData, algorithm);
    PutString(macData, encryption);
    PutString(macData, comment);
    PutString(macData, publicBlob);
    PutString(macData, privateBlob);
    const QByteArray macKey = Sha1("putty-private-key-file-mac-key" + password);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (!HMAC(EVP_sha1(), macKey.constData(), int(macKey.size()),
              reinterpret_cast<const unsigned char *>(macData.constData()), size_t(macData.size()), mac,
              &macLength))
        std::abort();
    QByteArray stored = privateBlob;
    if (encrypted) {
        const QByteArray cipherKey =
            (Sha1(QByteArray("\0\0\0\0", 4) + password) + Sha1(QByteArray("\0\0\0\1", 4) + password))
                .left(32);
        if (!Aes256CbcEncrypt(cipherKey, privateBlob, stored))
            std::abort();
    }
    int publicCount = 0, privateCount = 0;
    const QByteArray publicLines = Base64Lines(publicBlob, publicCount);
    const QByteArray privateLines = Base64Lines(stored, privateCount);
    return "PuTTY-User-Key-File-2: " + algorithm + "\nEncryption: " + encryption + "\nComment: " + comment +
           "\nPublic-Lines: " + QByteArray::number(publicCount) + "\n" + publicLines +
           "Private-Lines: " + QByteArray::number(privateCount) + "\n" + privateLines +
           "Private-MAC: " + QByteArray(reinterpret_cast<const char *>(mac), int(macLength)).toHex() + "\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The input as a file.
    for (const QString &password : {QString(), kPassword}) {
        TryImport(bytes, password);
        TryImport("PuTTY-User-Key-File-2: ssh-rsa\n" + bytes, password);
    }

    // The input as the parts of a file with a correct MAC.
    if (bytes.isEmpty())
        return 0;
    const bool encrypted = (bytes[0] & 1) != 0;
    const bool blobs = (bytes[0] & 2) != 0;
    qsizetype pos = 1;
    const QByteArray comment = TakeString(bytes, pos);
    QByteArray publicBlob, privateBlob;
    if (blobs) {
        publicBlob = TakeString(bytes, pos);
        privateBlob = TakeString(bytes, pos);
    } else {
        // The numbers go in as the SSH strings of multiple-precision integers, as the writer puts them.
        PutString(publicBlob, "ssh-rsa");
        for (QByteArray *blob :
             {&publicBlob, &publicBlob, &privateBlob, &privateBlob, &privateBlob, &privateBlob})
            PutString(*blob, TakeString(bytes, pos));
    }
    const QByteArray file = BuildFile(encrypted, comment, publicBlob, privateBlob);
    TScKey key;
    QString readComment, error;
    const bool read = key.ImportFrom(file, encrypted ? kPassword : QString(), readComment, error);
    if (read && key.IsPrivate())
        RequirePuttyRoundTrip(key, readComment);
    return 0;
}
