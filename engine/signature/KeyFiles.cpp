#include "signature/KeyFiles.h"

#include "signature/SshBlob.h"

#include "CryptoHash.h"

#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace keyfiles {

namespace {

const QByteArray kSshRsa = "ssh-rsa";
const QByteArray kPuttyHeaderV2 = "PuTTY-User-Key-File-2";
const QByteArray kPuttyHeaderPrefix = "PuTTY-User-Key-File-";
const QByteArray kPuttyMacKeyText = "putty-private-key-file-mac-key";
const QByteArray kEncAes = "aes256-cbc";
const QByteArray kEncNone = "none";
// PuTTY splits the Base64 of both blobs into lines of 64 characters.
constexpr int kPuttyLineWidth = 64;
// More lines than this belong to no RSA key anybody uses (16384-bit keys need about 70).
constexpr int kMaxPuttyLines = 1024;

const char kErrNotRsaLine[] = "Not an ssh-rsa public key line";
const char kErrBadLineData[] = "Invalid public key data";
const char kErrExtraData[] = "Unexpected data after the public key line";
const char kErrPuttyVersion[] = "Unsupported PuTTY key file version";
const char kErrPuttyFormat[] = "Invalid PuTTY key file format";
const char kErrPuttyAlgorithm[] = "Unsupported key algorithm in PuTTY key file";
const char kErrPuttyEncryption[] = "Unsupported encryption in PuTTY key file";
const char kErrPuttyBroken[] = "Wrong password or damaged PuTTY key file";
const char kErrPasswordNeeded[] = "The PuTTY key file is encrypted; a password is needed";
const char kErrCrypto[] = "Key file encryption failed";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QList<QByteArray> SplitLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = data.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = data.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(data.mid(start, i - start));
            if (c == '\r' && i + 1 < size && data.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < size)
        lines.append(data.mid(start));
    return lines;
}

bool StrictBase64(const QByteArray &text, QByteArray &out)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    out = *result;
    return true;
}

QByteArray Sha1(const QByteArray &data)
{
    return CryptoHash::Hash(data, CryptoHash::Sha1);
}

// Key of the aes256-cbc private blob: SHA-1(0,0,0,0 + password) + SHA-1(0,0,0,1 + password), 32 bytes.
QByteArray PuttyCipherKey(const QByteArray &password)
{
    QByteArray first("\0\0\0\0", 4);
    QByteArray second("\0\0\0\1", 4);
    first.append(password);
    second.append(password);
    QByteArray key = Sha1(first) + Sha1(second);
    OPENSSL_cleanse(first.data(), size_t(first.size()));
    OPENSSL_cleanse(second.data(), size_t(second.size()));
    key.truncate(32);
    return key;
}

struct TCipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-CBC, zero IV, no padding (the blob is already a multiple of the block size).
bool Aes256Cbc(bool encrypt, const QByteArray &key, const QByteArray &in, QByteArray &out)
{
    out.clear();
    if (in.size() % 16 != 0 || key.size() != 32)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    const unsigned char iv[16] = {};
    if (!EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()), iv, encrypt ? 1 : 0))
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    out.resize(in.size() + 16);
    int len1 = 0;
    int len2 = 0;
    if (!EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len1,
                          reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + len1, &len2)) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        out.clear();
        return false;
    }
    out.truncate(len1 + len2);
    return true;
}

// Private-MAC: HMAC-SHA-1 under SHA-1("putty-private-key-file-mac-key" + password) over the
// algorithm, encryption, comment, public blob and (decrypted, padded) private blob as SSH strings.
QByteArray PuttyMac(const QByteArray &algorithm, const QByteArray &encryption, const QByteArray &comment,
                    const QByteArray &publicBlob, const QByteArray &privateBlob, const QByteArray &password)
{
    QByteArray macKeyInput = kPuttyMacKeyText + password;
    QByteArray macKey = Sha1(macKeyInput);
    OPENSSL_cleanse(macKeyInput.data(), size_t(macKeyInput.size()));
    QByteArray data;
    sshblob::PutString(data, algorithm);
    sshblob::PutString(data, encryption);
    sshblob::PutString(data, comment);
    sshblob::PutString(data, publicBlob);
    sshblob::PutString(data, privateBlob);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const bool ok = HMAC(EVP_sha1(), macKey.constData(), int(macKey.size()),
                         reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), md,
                         &len) != nullptr;
    OPENSSL_cleanse(data.data(), size_t(data.size()));
    OPENSSL_cleanse(macKey.data(), size_t(macKey.size()));
    if (!ok)
        return {};
    return QByteArray(reinterpret_cast<const char *>(md), int(len)).toHex();
}

// "Name: value" header line of a PuTTY file.
bool ReadHeader(const QList<QByteArray> &lines, qsizetype &index, const QByteArray &name, QByteArray &value)
{
    if (index >= lines.size())
        return false;
    const QByteArray &line = lines.at(index);
    const QByteArray prefix = name + ": ";
    if (!line.startsWith(prefix))
        return false;
    value = line.mid(prefix.size());
    ++index;
    return true;
}

bool ReadBase64Lines(const QList<QByteArray> &lines, qsizetype &index, const QByteArray &name,
                     QByteArray &out)
{
    QByteArray countText;
    if (!ReadHeader(lines, index, name, countText))
        return false;
    bool ok = false;
    const int count = countText.toInt(&ok);
    if (!ok || count < 0 || count > kMaxPuttyLines || index + count > lines.size())
        return false;
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text.append(lines.at(index + i));
    index += count;
    return StrictBase64(text, out);
}

QByteArray PasswordBytes(const QString &password)
{
    return password.toUtf8();
}

QByteArray Base64Lines(const QByteArray &blob, int &count)
{
    const QByteArray text = blob.toBase64();
    QByteArray out;
    count = 0;
    for (qsizetype pos = 0; pos < text.size(); pos += kPuttyLineWidth) {
        out.append(text.mid(pos, kPuttyLineWidth));
        out.append("\r\n");
        ++count;
    }
    return out;
}

} // namespace

TKeyFileKind DetectKind(const QByteArray &data)
{
    qsizetype i = 0;
    while (i < data.size() && IsBlank(data.at(i)))
        ++i;
    const QByteArray head = data.mid(i, 64);
    if (head.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"))
        return TKeyFileKind::OpenSshPrivate;
    if (head.startsWith("---- BEGIN SSH2 PUBLIC KEY ----"))
        return TKeyFileKind::Rfc4716Public;
    if (head.startsWith("-----BEGIN "))
        return TKeyFileKind::Pem;
    if (head.startsWith(kPuttyHeaderPrefix))
        return TKeyFileKind::Putty;
    if (head.startsWith(kSshRsa + ' ') || head.startsWith(kSshRsa + '\t'))
        return TKeyFileKind::OpenSshPublic;
    return TKeyFileKind::Unknown;
}

QByteArray BuildRsaPublicBlob(const QByteArray &n, const QByteArray &e)
{
    QByteArray blob;
    sshblob::PutString(blob, kSshRsa);
    sshblob::PutMPInt(blob, e);
    sshblob::PutMPInt(blob, n);
    return blob;
}

bool ParseRsaPublicBlob(const QByteArray &blob, QByteArray &n, QByteArray &e)
{
    sshblob::TReader reader(blob);
    QByteArray type;
    return reader.ReadString(type) && type == kSshRsa && reader.ReadMPInt(e) && reader.ReadMPInt(n) &&
           reader.AtEnd() && !n.isEmpty() && !e.isEmpty();
}

bool ReadOpenSshPublicLine(const QByteArray &data, TScKey::TRsaComponents &key, QString &comment,
                           QString &ErrorDesc)
{
    key = {};
    comment.clear();
    const QByteArray text = data.trimmed();
    qsizetype lineEnd = text.indexOf('\n');
    const qsizetype cr = text.indexOf('\r');
    if (cr >= 0 && (lineEnd < 0 || cr < lineEnd))
        lineEnd = cr;
    if (lineEnd >= 0 && !text.mid(lineEnd).trimmed().isEmpty()) {
        ErrorDesc = kErrExtraData;
        return false;
    }
    const QByteArray line = lineEnd >= 0 ? text.left(lineEnd) : text;
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2 || parts.at(0) != kSshRsa) {
        ErrorDesc = kErrNotRsaLine;
        return false;
    }
    QByteArray blob;
    if (!StrictBase64(parts.at(1), blob) || !ParseRsaPublicBlob(blob, key.n, key.e)) {
        key = {};
        ErrorDesc = kErrBadLineData;
        return false;
    }
    // The comment is the rest of the line after the key data, as written.
    const qsizetype dataPos = line.indexOf(parts.at(1));
    comment = QString::fromUtf8(line.mid(dataPos + parts.at(1).size()).trimmed());
    return true;
}

QByteArray WriteOpenSshPublicLine(const QByteArray &publicBlob, const QString &comment)
{
    QByteArray commentBytes = comment.toUtf8();
    commentBytes.replace('\r', ' ').replace('\n', ' ');
    return kSshRsa + ' ' + publicBlob.toBase64() + ' ' + commentBytes.trimmed() + '\n';
}

bool ReadPuttyPrivateKey(const QByteArray &data, const QString &password, TScKey::TRsaComponents &key,
                         QString &comment, QString &ErrorDesc)
{
    key = {};
    comment.clear();
    const QList<QByteArray> lines = SplitLines(data);
    qsizetype index = 0;
    while (index < lines.size() && lines.at(index).trimmed().isEmpty())
        ++index;
    if (index >= lines.size() || !lines.at(index).startsWith(kPuttyHeaderPrefix)) {
        ErrorDesc = kErrPuttyFormat;
        return false;
    }
    QByteArray algorithm;
    if (!ReadHeader(lines, index, kPuttyHeaderV2, algorithm)) {
        ErrorDesc = kErrPuttyVersion;
        return false;
    }
    if (algorithm != kSshRsa) {
        ErrorDesc = kErrPuttyAlgorithm;
        return false;
    }
    QByteArray encryption, commentBytes, publicBlob, privateBlob, macText;
    if (!ReadHeader(lines, index, "Encryption", encryption) ||
        !ReadHeader(lines, index, "Comment", commentBytes) ||
        !ReadBase64Lines(lines, index, "Public-Lines", publicBlob) ||
        !ReadBase64Lines(lines, index, "Private-Lines", privateBlob) ||
        !ReadHeader(lines, index, "Private-MAC", macText)) {
        ErrorDesc = kErrPuttyFormat;
        return false;
    }
    const bool encrypted = encryption == kEncAes;
    if (!encrypted && encryption != kEncNone) {
        ErrorDesc = kErrPuttyEncryption;
        return false;
    }
    if (encrypted && password.isEmpty()) {
        ErrorDesc = kErrPasswordNeeded;
        return false;
    }
    QByteArray passwordBytes = encrypted ? PasswordBytes(password) : QByteArray();
    QByteArray plain;
    bool ok = true;
    if (encrypted) {
        QByteArray cipherKey = PuttyCipherKey(passwordBytes);
        ok = privateBlob.size() % 16 == 0 && Aes256Cbc(false, cipherKey, privateBlob, plain);
        OPENSSL_cleanse(cipherKey.data(), size_t(cipherKey.size()));
    } else {
        plain = privateBlob;
    }
    if (ok) {
        const QByteArray mac =
            PuttyMac(algorithm, encryption, commentBytes, publicBlob, plain, passwordBytes);
        ok = !mac.isEmpty() && mac.size() == macText.trimmed().size() &&
             CRYPTO_memcmp(mac.constData(), macText.trimmed().toLower().constData(), size_t(mac.size())) == 0;
    }
    OPENSSL_cleanse(passwordBytes.data(), size_t(passwordBytes.size()));
    if (ok) {
        sshblob::TReader reader(plain);
        ok = ParseRsaPublicBlob(publicBlob, key.n, key.e) && reader.ReadMPInt(key.d) &&
             reader.ReadMPInt(key.p) && reader.ReadMPInt(key.q) && reader.ReadMPInt(key.iqmp) &&
             !key.d.isEmpty();
    }
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    if (!ok) {
        key.Wipe();
        ErrorDesc = kErrPuttyBroken;
        return false;
    }
    comment = QString::fromUtf8(commentBytes);
    return true;
}

bool WritePuttyPrivateKey(const TScKey::TRsaComponents &key, const QString &password, const QString &comment,
                          QByteArray &out, QString &ErrorDesc)
{
    out.clear();
    if (!key.HasPrivate()) {
        ErrorDesc = "Key is not a private key";
        return false;
    }
    const bool encrypted = !password.isEmpty();
    const QByteArray encryption = encrypted ? kEncAes : kEncNone;
    // A comment runs to the line end, so line breaks in it would break the file.
    // Blanks are trimmed as bytes, as the readers of both key files see them, so that a comment read back
    // is the comment written.
    QByteArray commentBytes = comment.toUtf8();
    commentBytes.replace('\r', ' ').replace('\n', ' ');
    commentBytes = commentBytes.trimmed();
    const QByteArray publicBlob = BuildRsaPublicBlob(key.n, key.e);
    QByteArray plain;
    sshblob::PutMPInt(plain, key.d);
    sshblob::PutMPInt(plain, key.p);
    sshblob::PutMPInt(plain, key.q);
    sshblob::PutMPInt(plain, key.iqmp);
    if (encrypted) {
        // PuTTY pads to the cipher block with the SHA-1 of the unpadded private blob.
        const qsizetype padded = (plain.size() + 15) / 16 * 16;
        const QByteArray fill = Sha1(plain);
        plain.append(fill.left(padded - plain.size()));
    }
    QByteArray passwordBytes = encrypted ? PasswordBytes(password) : QByteArray();
    const QByteArray mac = PuttyMac(kSshRsa, encryption, commentBytes, publicBlob, plain, passwordBytes);
    QByteArray privateOut;
    bool ok = !mac.isEmpty();
    if (ok && encrypted) {
        QByteArray cipherKey = PuttyCipherKey(passwordBytes);
        ok = Aes256Cbc(true, cipherKey, plain, privateOut);
        OPENSSL_cleanse(cipherKey.data(), size_t(cipherKey.size()));
    } else if (ok) {
        privateOut = plain;
    }
    OPENSSL_cleanse(passwordBytes.data(), size_t(passwordBytes.size()));
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    if (!ok) {
        ErrorDesc = kErrCrypto;
        return false;
    }
    int publicCount = 0;
    int privateCount = 0;
    const QByteArray publicLines = Base64Lines(publicBlob, publicCount);
    const QByteArray privateLines = Base64Lines(privateOut, privateCount);
    out = kPuttyHeaderV2 + ": " + kSshRsa + "\r\n" + "Encryption: " + encryption + "\r\n" +
          "Comment: " + commentBytes + "\r\n" + "Public-Lines: " + QByteArray::number(publicCount) + "\r\n" +
          publicLines + "Private-Lines: " + QByteArray::number(privateCount) + "\r\n" + privateLines +
          "Private-MAC: " + mac + "\r\n";
    return true;
}

} // namespace keyfiles
