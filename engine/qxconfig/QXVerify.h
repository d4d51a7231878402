#pragma once

#include "qxconfig/ConfigDocument.h"

#include <QByteArray>
#include <QString>

// The trust anchor: the RSA public key that verifies the product configuration. It is a setting, a PEM file
// (PKCS #1 "RSA PUBLIC KEY" or "PUBLIC KEY") in the configuration folder; the vendor's deployment puts its
// key there.
inline constexpr const char *QXTrustAnchorFileName = "qxconfig-key.pem";
inline constexpr const char *QXKeyNotConfiguredText = "The product configuration key is not configured";

// The anchor's file; by default QXTrustAnchorFileName in the per-user configuration folder.
QString QXTrustAnchorFile();
// Another file (tests, a deployment's own place); an empty name goes back to the default.
void SetQXTrustAnchorFile(const QString &AFileName);
// Reads the anchor's PEM text. False with a message that says the key is not configured when the file is
// missing, unreadable, empty or larger than a key file can be.
bool LoadQXTrustAnchor(QByteArray &PemKey, QString &ErrorDesc);

// RSA PKCS #1 v1.5 with SHA-512 over Data, the signature given in Base64, the key as PEM public key (no
// password). Any failure gives false.
bool VerifyDataWithPemKey(const QByteArray &Data, const QByteArray &SignatureB64, const QByteArray &PemKey);

// Verifies a signature over a precomputed 64-byte SHA-512 value with the key text of Config.
inline constexpr const char *QXUnknownErrorText = "Unknown Error";
inline constexpr const char *QXUndefinedKeyText = "Undefined key";
inline constexpr const char *QXNotInitializedKeyText = "Not initialized key";
inline constexpr const char *QXInvalidSignatureText = "Invalid signature";
bool VerifyHashWithQXKey(const QByteArray &Hash, const QByteArray &SignatureB64, const TQXConfig &Config,
                         QString &ErrorDesc);
