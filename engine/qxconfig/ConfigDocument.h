#pragma once

#include <QByteArray>

// The product configuration document ("/qxconfig_bin.php" on the product server): a header line, KEY=VALUE
// entries with "~" continuation, and a SIGNATURE entry (Base64 + CRC-32 check suffix) that ends the document.
// The signature is RSA PKCS #1 v1.5 with SHA-512 over every byte before the SIGNATURE entry's search began,
// made with the trust anchor's key. The reading routines never raise.

inline constexpr const char *QXConfigHeader = "Quexaly Configuration ver #2.00";
inline constexpr qsizetype QXConfigMaxSize = 1048576;

// The key that verifies the verification-keys list, once a product configuration was accepted.
struct TQXConfig
{
    // One OpenSSH public-key line without comment: "ssh-rsa", a blank and the Base64 of the key blob.
    QByteArray VerifyQXSignatureKeyData;
};

// What ParseQXConfig reads from a document. COMPANYX and COMPANYLOGOX are kept as they stand (scrambled).
struct TQXConfigValues
{
    QByteArray QXServerURL;
    QByteArray RAURL;
    QByteArray CompanyX;
    QByteArray CompanyLogoX;
    QByteArray RegPublicKeyModulus;
    QByteArray RegPublicKeyExponent;
};

// The raw line at P (up to CR, LF or a zero byte); then one CR and one LF are skipped if present. False
// without reading when P stands on the end of the text or on a zero byte.
bool ReadConfigLine(const QByteArray &Text, qsizetype &P, QByteArray &Line);

// The next KEY=VALUE entry: lines that are empty, hold no "=", begin with "=" or end with their first "=" are
// skipped. The key is the untrimmed text before the first "=" in upper case (ASCII letters); the value is the
// trimmed rest, continued over the following lines while it ends with "~". False when the text ends first.
bool ReadConfigPair(const QByteArray &Text, qsizetype &P, QByteArray &Key, QByteArray &Value);

// Reads a product configuration. Status: 0 no (non-empty) signature, 1 invalid signature, 2 valid signature
// (verified with the PEM public key PemKey). False for a text over QXConfigMaxSize, a wrong or missing
// header, or an empty QXSERVERURL value.
bool ParseQXConfig(const QByteArray &Text, const QByteArray &PemKey, TQXConfigValues &Values, quint8 &Status);
// The same with the configured trust anchor (see QXVerify.h); without one, a signature never verifies.
bool ParseQXConfig(const QByteArray &Text, TQXConfigValues &Values, quint8 &Status);

// Clears Config; when the document reads with a valid signature, sets the key text from its REGPUBLICKEY
// value and returns true.
bool GetQXVerifyKey(const QByteArray &Text, const QByteArray &PemKey, TQXConfig &Config);
bool GetQXVerifyKey(const QByteArray &Text, TQXConfig &Config);
