#pragma once

#include "signature/ScKey.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TQXRequestAbort;

struct TServerSettings;
struct TQXConfig;

// The result of checking one signature.
enum TVerifyHashResult
{
    vhrUnknownError,
    vhrOK,
    vhrInvalidSignatureContent,
    vhrKeyNotFound,
    vhrInvalidKey,
    vhrInvalidSignature,
    vhrKeyIDUndefined,
    vhrKeyAlreadyUsed,
    vhrKeysNotDownloaded,
};

// One key of the verification-keys list.
struct TUpdateVerifyKey
{
    QString ID;                  // key ID, lower-case hexadecimal SHA-256 of the SSH public blob
    std::unique_ptr<TScKey> Key; // owned by the list
    QString Name;                // display name from the list
    QString Note;                // comment stored in the key data
};

// The verification keys the product server publishes ("/varquexupdatevk"), signed with the key of the
// product configuration. Descriptor signatures are checked against them, looked up by key ID.
class TUpdateVerifyKeys
{
public:
    static constexpr const char *NotDownloadedText = "Update verify signatures keys are not downloaded";
    static constexpr const char *ListHeader = "QX update verifykeys ver #1.00";
    static constexpr const char *ListPath = "/varquexupdatevk";

    TUpdateVerifyKeys();
    TUpdateVerifyKeys(const TUpdateVerifyKeys &) = delete;
    TUpdateVerifyKeys &operator=(const TUpdateVerifyKeys &) = delete;

    std::vector<TUpdateVerifyKey> Keys;
    QString QXServer;      // product-server address of the last successful download
    QString DownloadError; // why there are no keys; empty after a successful download
    QString KeysError;     // single keys left out, one line each (CR LF between)

    void Clear();
    // Imports the Base64 of a public-key file's bytes (PEM, OpenSSH line or PuTTY file, no password)
    // and appends it.
    bool AddKey(const QString &AKeyDataB64, const QString &AKeyName, QString &ErrorDesc);
    // The product configuration first, then the list, through the product-server request pattern; AAbort,
    // when given, lets the operator stop it.
    bool Download(const TServerSettings &AQXServer, QString &ErrorDesc, TQXRequestAbort *AAbort = nullptr);
    // Reads a downloaded list (after its header line) and checks its signature with the key of the
    // product configuration. On failure the list is empty and ErrorDesc says why.
    bool ReadList(const QByteArray &AText, const TQXConfig &AConfig, QString &ErrorDesc);

    // Checks a signature over a 64-byte update hash with the key of that ID.
    TVerifyHashResult VerifyHash(const QByteArray &AHash, const QString &AID, const QByteArray &ASignatureB64,
                                 QString &ErrorDesc, QString &KeyName, QString &KeyNote) const;
    // Case-insensitive; nullptr when there is none.
    const TScKey *GetKeyByID(const QString &AID) const;
    // The key ID of a ready key; false (and AID empty) otherwise.
    static bool GetKeyID(const TScKey *AKey, QString &AID);

private:
    const TUpdateVerifyKey *FindKey(const QString &AID) const;
    QHash<QString, size_t> FIndex; // case-folded key ID -> position in Keys, kept by AddKey
};
