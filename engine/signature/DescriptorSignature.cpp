/*
 * Reads and builds the text of one signature block. The reader keeps each known entry both as a
 * parsed value and as its raw bytes, and checks only the suffix of Data, not the signature itself.
 * The builder adds that suffix and cuts the value into the continued lines that the reader joins
 * again.
 */
#include "signature/DescriptorSignature.h"

#include "EscapeUtils.h"
#include "update/ByteLines.h"

namespace {

// The Data value is cut into pieces of this many characters.
constexpr int kDataPieceSize = 56;
const QByteArray kDataIndent = "     ";
const QByteArray kCrLf = "\r\n";

bool SameAsciiKey(const QByteArray &a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool ReadSignatureBlock(const char *&P, TDescriptorSignature &Signature)
{
    Signature = TDescriptorSignature();
    QByteArray line;
    QByteArray timestampValue;
    while (true) {
        // ReadTrimmedLine moves P, so the start is kept to cut out the raw entry, continuation
        // lines included.
        const char *lineStart = P;
        if (!ReadTrimmedLine(P, line))
            return false;
        if (line == "[END]")
            break;
        const qsizetype eq = line.indexOf('=');
        // Lines without "=" or with nothing before it are skipped.
        if (eq < 1)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        QByteArray value = line.mid(eq + 1).trimmed();
        if (value.endsWith('~')) {
            value.chop(1);
            QByteArray rest;
            ReadContinuedValue(P, rest);
            value.append(rest);
        }
        const QByteArray raw(lineStart, P - lineStart);
        if (SameAsciiKey(key, "ID")) {
            // A repeated key replaces the earlier entry.
            Signature.ID = value;
            Signature.IDRaw = raw;
        } else if (SameAsciiKey(key, "Data")) {
            Signature.DataRaw = raw;
            QByteArray text = value;
            Signature.SignatureB64 = CheckAndRemoveCrcSuffix(text) ? text : QByteArray();
        } else if (SameAsciiKey(key, "Timestamp")) {
            Signature.TimestampRaw = raw;
            timestampValue = value;
        }
    }
    QDateTime timestamp;
    if (!timestampValue.isEmpty() && TryParseTimestamp(QString::fromLatin1(timestampValue), timestamp))
        Signature.Timestamp = timestamp;
    return true;
}

QByteArray BuildSignatureBlock(const QString &AKeyID, const QByteArray &ASignature,
                               const QDateTime &ATimestamp)
{
    QByteArray data = ASignature.toBase64();
    AddCrcSuffix(data);
    QByteArray block = "[SIGNATURE]" + kCrLf + "ID=" + AKeyID.toLatin1() + kCrLf + "Data=";
    for (qsizetype pos = 0; pos < data.size(); pos += kDataPieceSize) {
        if (pos > 0)
            block += kDataIndent;
        block += data.mid(pos, kDataPieceSize);
        // Only a piece with more to follow gets the "~": 130 characters give 56, 56 and 18, the
        // last without it.
        if (pos + kDataPieceSize < data.size())
            block += '~';
        block += kCrLf;
    }
    if (data.isEmpty())
        block += kCrLf;
    block += "Timestamp=" + FormatTimestampAnsi(ATimestamp) + kCrLf + "[END]" + kCrLf + kCrLf;
    return block;
}
