#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct evp_pkey_st;

// The RSA key of the signing tools: generation, import from key files (PEM, OpenSSH public line,
// PuTTY version 2), export (OpenSSH public line, PuTTY version 2), signatures (RSA PKCS #1 v1.5 with
// SHA-512) and the key ID. This is the only place that reaches OpenSSL's key and signature calls.
class TScKey
{
public:
    // The size the tool generates.
    static constexpr int DefaultBits = 4096;

    TScKey();
    ~TScKey();
    TScKey(const TScKey &) = delete;
    TScKey &operator=(const TScKey &) = delete;

    // A key is ready when it holds a usable public (and maybe private) part.
    bool Ready() const { return FKey != nullptr; }
    // Drops the key; Ready() is false afterwards.
    void Clear();
    bool IsPrivate() const { return Ready() && FPrivate; }
    int BitCount() const;
    // "RSA" for a ready key, empty otherwise.
    QString Algorithm() const;

    // Generates a new RSA key (public exponent 65537). The old key is dropped first.
    bool Generate(int bits, QString &ErrorDesc);

    // Imports a key file's bytes: PEM (PKCS #1 public or private, SubjectPublicKeyInfo, PKCS #8,
    // encrypted or not), a one-line OpenSSH public key, or a PuTTY version 2 private key file. The
    // password is used only by encrypted files. The key is dropped first; on failure it stays dropped.
    // Comment receives the comment a PuTTY or OpenSSH file carries (empty for PEM).
    bool ImportFrom(const QByteArray &data, const QString &password, QString &comment, QString &ErrorDesc);

    // SSH public-key blob (RFC 4253): "ssh-rsa", e, n. Empty when not ready.
    QByteArray SshPublicBlob() const;
    // One OpenSSH public-key line: "ssh-rsa", blank, Base64 of the blob, blank, comment, LF.
    QByteArray ExportOpenSshPublicLine(const QString &comment) const;
    // PuTTY version 2 private key file; an empty password writes an unencrypted file ("none"),
    // otherwise "aes256-cbc".
    bool ExportPuttyPrivate(const QString &password, const QString &comment, QByteArray &out,
                            QString &ErrorDesc) const;
    // Writes ExportOpenSshPublicLine (PublicKeyOnly) or ExportPuttyPrivate to a file atomically. Key
    // files are created readable and writable by their owner only.
    bool ExportTo(const QString &fileName, bool publicKeyOnly, const QString &password,
                  const QString &comment, QString &ErrorDesc) const;

    // The key ID: lower-case hexadecimal SHA-256 of the SSH public-key blob, 64 characters.
    QString KeyID() const;
    // MD5 of the SSH public-key blob as colon-separated lower-case hexadecimal pairs.
    QString FingerprintMD5() const;

    // RSA PKCS #1 v1.5 over a precomputed 64-byte value, wrapped in a DigestInfo naming SHA-512.
    bool SignHash(const QByteArray &hash, QByteArray &signature, QString &ErrorDesc) const;
    // False for anything but a valid signature (malformed input included); never throws.
    bool VerifyHash(const QByteArray &hash, const QByteArray &signature) const;
    // RSA PKCS #1 v1.5 with SHA-512 over the data.
    bool SignData(const QByteArray &data, QByteArray &signature, QString &ErrorDesc) const;
    bool VerifyData(const QByteArray &data, const QByteArray &signature) const;

    // Raw key components (big-endian magnitudes), used by the key-file readers and writers.
    struct TRsaComponents
    {
        QByteArray n, e, d, p, q, iqmp;
        bool HasPrivate() const { return !d.isEmpty(); }
        void Wipe();
    };
    // Builds the key from components; a private key is checked for consistency.
    bool SetComponents(const TRsaComponents &components, QString &ErrorDesc);
    bool GetComponents(TRsaComponents &components) const;

private:
    struct TPKeyDeleter
    {
        void operator()(evp_pkey_st *key) const;
    };
    std::unique_ptr<evp_pkey_st, TPKeyDeleter> FKey;
    bool FPrivate = false;

    bool ImportPem(const QByteArray &data, const QString &password, QString &ErrorDesc);
};
