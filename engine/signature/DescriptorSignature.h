#pragma once

#include "signature/VerifyKeys.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

class TScKey;

// One signature block of an update descriptor:
//   [SIGNATURE]
//   ID=<key ID>
//   Data=<Base64 of the signature + CRC-32 check suffix, in pieces of 56 characters joined by "~">
//   Timestamp=<time of signing>
//   [END]
//   <empty line>
struct TDescriptorSignature
{
    QByteArray ID;
    QByteArray SignatureB64; // the Data value without its check suffix; empty when the suffix is wrong
    QByteArray IDRaw;        // the entries' lines exactly as they stand, line ends included
    QByteArray DataRaw;
    QByteArray TimestampRaw;
    QDateTime Timestamp; // invalid when missing or unreadable
    QString Error;       // empty when valid
    TVerifyHashResult ErrorCode = vhrUnknownError;
    QString KeyName;
    QString KeyNote;
};
using TDescriptorSignatures = std::vector<TDescriptorSignature>;

// Reads the entries of one signature block from the line after "[SIGNATURE]" on. P moves past the
// block's "[END]" line; false when the text ends first (P then stands at the end).
bool ReadSignatureBlock(const char *&P, TDescriptorSignature &Signature);

// The text of a signature block for a key ID, a signature and the time of signing.
QByteArray BuildSignatureBlock(const QString &AKeyID, const QByteArray &ASignature,
                               const QDateTime &ATimestamp);
