#pragma once

#include "signature/ScKey.h"

#include <QByteArray>
#include <QString>

// Readers and writers of the key-file formats the key class imports and exports. They work on raw
// key components; TScKey turns them into usable keys.
namespace keyfiles {

// Key-file kinds, told apart by their first bytes.
enum class TKeyFileKind
{
    Unknown,
    Pem,
    OpenSshPublic,
    Putty,
    OpenSshPrivate, // ssh-keygen's own private key format: not read, told apart for a clear message
    Rfc4716Public,  // "---- BEGIN SSH2 PUBLIC KEY ----": not read, told apart for a clear message
};
TKeyFileKind DetectKind(const QByteArray &data);

// One OpenSSH public-key line: "ssh-rsa" BASE64 [comment]. Leading zero bytes in the blob's integers
// are accepted. Anything after the line's end other than blank space is refused.
bool ReadOpenSshPublicLine(const QByteArray &data, TScKey::TRsaComponents &key, QString &comment,
                           QString &ErrorDesc);
// Line breaks in the comment become blanks, so the file stays one line that the reader takes back.
QByteArray WriteOpenSshPublicLine(const QByteArray &publicBlob, const QString &comment);

// The RSA public blob of RFC 4253 and its reader (nothing may follow the modulus).
QByteArray BuildRsaPublicBlob(const QByteArray &n, const QByteArray &e);
bool ParseRsaPublicBlob(const QByteArray &blob, QByteArray &n, QByteArray &e);

// PuTTY version 2 private key files ("aes256-cbc" or "none"), with LF, CR LF or CR line ends.
bool ReadPuttyPrivateKey(const QByteArray &data, const QString &password, TScKey::TRsaComponents &key,
                         QString &comment, QString &ErrorDesc);
// Writes CR LF line ends; an empty password gives an unencrypted file.
bool WritePuttyPrivateKey(const TScKey::TRsaComponents &key, const QString &password, const QString &comment,
                          QByteArray &out, QString &ErrorDesc);

} // namespace keyfiles
