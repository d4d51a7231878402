#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// The openssl command line, for keys and signatures made by a tool nobody here wrote.
bool RunOpenSsl(const QStringList &AArgs, const QByteArray &AInput, QByteArray &AOutput, QString &AError);
// A new RSA private key in PEM form.
bool MakeRsaKey(const QString &AKeyFile, int ABits, QString &AError);
// The public half as PKCS #1 "RSA PUBLIC KEY" PEM.
bool RsaPublicPemPkcs1(const QString &AKeyFile, QByteArray &APem, QString &AError);
// The public half as SubjectPublicKeyInfo "PUBLIC KEY" PEM.
bool RsaPublicPemSpki(const QString &AKeyFile, QByteArray &APem, QString &AError);
// Modulus and public exponent as upper-case hexadecimal digits (the exponent of 65537 is "10001").
bool RsaModulusExponentHex(const QString &AKeyFile, QByteArray &AModulus, QByteArray &AExponent,
                           QString &AError);
// openssl dgst -sha512 -sign: RSA PKCS #1 v1.5 over SHA-512 of the data.
bool SignSha512(const QString &AKeyFile, const QByteArray &AData, QByteArray &ASignature, QString &AError);

// A product configuration: the header line, ABody (lines ending in CR LF), then a SIGNATURE entry with the
// Base64 signature of everything before it plus its CRC-32 check suffix, made with AKeyFile.
bool SignedQXConfig(const QString &AKeyFile, const QByteArray &ABody, QByteArray &ADocument, QString &AError);

} // namespace testsupport
