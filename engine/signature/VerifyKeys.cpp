/*
 * Reads a signed list of public keys, keeps the keys by ID and checks signatures against them.
 * Download() fetches the configuration first, because ReadList() needs it to check the list's own
 * signature, and then hands over the list text. The parser passes each finished key block to
 * AddKey(), which fills Keys and FIndex together; the list's signature is checked after that, and
 * a failure empties both again. FindKey() serves GetKeyByID() and VerifyHash(), so one lookup rule
 * also decides what counts as a duplicate.
 */
#include "signature/VerifyKeys.h"

#include "CodePage.h"
#include "CryptoHash.h"
#include "EscapeUtils.h"
#include "qxconfig/QXConfigUtils.h"
#include "update/ByteLines.h"
#include "update/UpdateHash.h"

namespace {

const char kUnknownError[] = "Unknown Error";
const char kUnknownErrorLower[] = "Unknown error";
const char kKeyDataNotSpecified[] = "Key data not specified";
const char kInvalidKeyData[] = "Invalid key data content";
const char kKeyNotInitialized[] = "Key not initialized";
const char kKeyIdFail[] = "KeyID calculation fail";
const char kUndefinedSignature[] = "Undefined signature";
const char kInvalidSignatureContent[] = "Invalid signature content";
const char kKeyNotFound[] = "Key ID not found on QX server";
const char kKeyNotReady[] = "Key not ready";
const char kInvalidSignature[] = "Invalid signature";
const char kEmptyStream[] = "Empty update verifykeys stream";
const char kInvalidStream[] = "Invalid update verifykeys stream";
const char kInvalidContent[] = "Invalid update verifykeys content";
const char kInvalidHeader[] = "Invalid update verifykeys header";
const char kEmptyHash[] = "Empty update verifikeys hash";
const char kMissingSignature[] = "Missing update verifikeys signature";
const char kInvalidListSignature[] = "Invalid update verifikeys signature content";
const char kListSignatureError[] = "Update verifikeys signature error : ";
const char kDownloadFail[] = "Download update verify signatures keys from";

bool IsCommentLine(const QByteArray &line)
{
    return line.startsWith('*') || line.startsWith('#') || line.startsWith("//");
}

// Case is ignored, so "[key]" opens a block just as "[KEY]" does.
bool SameAscii(const QByteArray &a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// "Key=Value" with "=" at the second character or later; a value ending in "~" continues on the
// following lines.
bool ReadEntry(const char *&P, const QByteArray &line, QByteArray &key, QByteArray &value)
{
    const qsizetype eq = line.indexOf('=');
    // "A=b" gives 1 and passes; "=b" gives 0 and a line without "=" gives -1, and both are
    // refused.
    if (eq < 1)
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    if (value.endsWith('~')) {
        // The "~" is only the continuation mark and must not end up inside the joined value.
        value.chop(1);
        QByteArray rest;
        ReadContinuedValue(P, rest);
        value.append(rest);
    }
    return true;
}

} // namespace

TUpdateVerifyKeys::TUpdateVerifyKeys()
{
    Clear();
}

void TUpdateVerifyKeys::Clear()
{
    Keys.clear();
    FIndex.clear();
    QXServer.clear();
    KeysError.clear();
    // Code that wants another reason here, or the empty text of a success, has to set it after
    // calling Clear().
    DownloadError = QString::fromLatin1(NotDownloadedText);
}

bool TUpdateVerifyKeys::GetKeyID(const TScKey *AKey, QString &AID)
{
    AID.clear();
    if (!AKey || !AKey->Ready())
        return false;
    AID = AKey->KeyID();
    return !AID.isEmpty();
}

const TUpdateVerifyKey *TUpdateVerifyKeys::FindKey(const QString &AID) const
{
    // A descriptor names a key per signature block, so the lookup must not grow with the list.
    if (FIndex.size() == qsizetype(Keys.size())) {
        const auto it = FIndex.constFind(AID.toCaseFolded());
        if (it == FIndex.constEnd())
            return nullptr;
        // The ID is compared again because Keys is public and can be changed without FIndex; on a
        // mismatch the scan below decides.
        const TUpdateVerifyKey &key = Keys[it.value()];
        if (key.ID.compare(AID, Qt::CaseInsensitive) == 0)
            return &key;
    }
    // Reached when FIndex and Keys differ in size or the indexed entry carries another ID. The
    // scan depends on nothing but the IDs in Keys.
    for (const TUpdateVerifyKey &key : Keys) {
        if (key.ID.compare(AID, Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

const TScKey *TUpdateVerifyKeys::GetKeyByID(const QString &AID) const
{
    const TUpdateVerifyKey *key = FindKey(AID);
    return key ? key->Key.get() : nullptr;
}

// Nothing is stored until all checks have passed, so a failed call leaves Keys and FIndex as they
// were.
bool TUpdateVerifyKeys::AddKey(const QString &AKeyDataB64, const QString &AKeyName, QString &ErrorDesc)
{
    ErrorDesc = QString::fromLatin1(kUnknownError);
    if (AKeyDataB64.isEmpty()) {
        ErrorDesc = QString::fromLatin1(kKeyDataNotSpecified);
        return false;
    }
    if (!IsBase64Text(AKeyDataB64)) {
        ErrorDesc = QString::fromLatin1(kInvalidKeyData);
        return false;
    }
    auto key = std::make_unique<TScKey>();
    QString comment;
    if (!key->ImportFrom(QByteArray::fromBase64(AKeyDataB64.toLatin1()), QString(), comment, ErrorDesc))
        return false;
    if (!key->Ready()) {
        ErrorDesc = QString::fromLatin1(kKeyNotInitialized);
        return false;
    }
    QString id;
    if (!GetKeyID(key.get(), id)) {
        ErrorDesc = QString::fromLatin1(kKeyIdFail);
        return false;
    }
    // The ID is computed from the key itself, so the same key under another name or in another
    // file format is a duplicate.
    if (GetKeyByID(id)) {
        ErrorDesc = QStringLiteral("Key ID \"%1\" already exists").arg(id);
        return false;
    }
    // The size before the push is the position the new entry gets: with two keys stored it is 2.
    // Taken after the push it would be one too high.
    FIndex.insert(id.toCaseFolded(), Keys.size());
    Keys.push_back(TUpdateVerifyKey{id, std::move(key), AKeyName, comment});
    return true;
}

// The signature text is checked before the key is looked up, so malformed Base64 gives
// vhrInvalidSignatureContent even when the ID is unknown too.
TVerifyHashResult TUpdateVerifyKeys::VerifyHash(const QByteArray &AHash, const QString &AID,
                                                const QByteArray &ASignatureB64, QString &ErrorDesc,
                                                QString &KeyName, QString &KeyNote) const
{
    ErrorDesc = QString::fromLatin1(kUnknownErrorLower);
    KeyName.clear();
    KeyNote.clear();
    if (ASignatureB64.isEmpty()) {
        ErrorDesc = QString::fromLatin1(kUndefinedSignature);
        return vhrInvalidSignatureContent;
    }
    if (!IsBase64AnsiText(ASignatureB64)) {
        ErrorDesc = QString::fromLatin1(kInvalidSignatureContent);
        return vhrInvalidSignatureContent;
    }
    const TUpdateVerifyKey *found = FindKey(AID);
    if (!found) {
        ErrorDesc = QString::fromLatin1(kKeyNotFound);
        return vhrKeyNotFound;
    }
    if (!found->Key || !found->Key->Ready()) {
        ErrorDesc = QString::fromLatin1(kKeyNotReady);
        return vhrInvalidKey;
    }
    // Filled in before the check, so the caller can name the key also when the result is
    // vhrInvalidSignature.
    KeyName = found->Name;
    KeyNote = found->Note;
    if (!found->Key->VerifyHash(AHash, QByteArray::fromBase64(ASignatureB64))) {
        ErrorDesc = QString::fromLatin1(kInvalidSignature);
        return vhrInvalidSignature;
    }
    ErrorDesc.clear();
    return vhrOK;
}

// One pass over the lines with three states: between blocks, inside a "[KEY]" block and after
// "[SIGNATURE]". A key that AddKey() refuses is noted in KeysError and reading goes on, while a
// failed check of a key's CRC suffix or a missing or wrong list signature fails the whole list.
bool TUpdateVerifyKeys::ReadList(const QByteArray &AText, const TQXConfig &AConfig, QString &ErrorDesc)
{
    const QString server = QXServer;
    Clear();
    QXServer = server;
    // Keys are added before the signature is checked, so every failure has to drop them again.
    // DownloadError keeps the text that Clear() gave it.
    auto fail = [this, &ErrorDesc](const QString &reason) {
        Keys.clear();
        FIndex.clear();
        KeysError.clear();
        QXServer.clear();
        ErrorDesc = reason;
        return false;
    };
    // A zero byte ends the text for every reader.
    const QByteArray text(AText.constData(), qsizetype(qstrnlen(AText.constData(), size_t(AText.size()))));
    if (text.isEmpty())
        return fail(QString::fromLatin1(kEmptyStream));
    const char *base = text.constData();
    const char *P = base;
    QByteArray line;
    if (!ReadRawLine(P, line))
        return fail(QString::fromLatin1(kInvalidContent));
    if (!SameAscii(line, ListHeader))
        return fail(QString::fromLatin1(kInvalidHeader));

    bool inBlock = false;
    int blockNumber = 0;
    QString name;
    QByteArray keyData;
    QByteArray signedPart;
    QByteArray signature;
    bool signatureFound = false;
    QByteArray key, value;
    while (true) {
        // Remembered because the signed bytes end where the "[SIGNATURE]" line begins, and P has
        // moved on once that line is recognised.
        const char *lineStart = P;
        if (!ReadTrimmedLine(P, line))
            break;
        if (line.isEmpty() || IsCommentLine(line))
            continue;
        if (signatureFound) {
            // After "[SIGNATURE]" the first non-empty value is the signature; nothing after it is read.
            if (ReadEntry(P, line, key, value) && !value.isEmpty()) {
                signature = value;
                break;
            }
            continue;
        }
        if (inBlock) {
            // Inside a block no other section line is recognised. If "[END]" is missing, a
            // following "[SIGNATURE]" is swallowed by the block, no signature is found and the
            // list fails.
            if (SameAscii(line, "[END]")) {
                inBlock = false;
                QString reason;
                if (!AddKey(QString::fromLatin1(keyData), name, reason)) {
                    QString entry = QStringLiteral("Invalid update verifykey (%1.").arg(blockNumber);
                    if (!name.isEmpty())
                        entry += QStringLiteral(" : ") + name;
                    entry += QStringLiteral(") : ") + reason;
                    KeysError += (KeysError.isEmpty() ? QString() : QStringLiteral("\r\n")) + entry;
                }
            } else if (ReadEntry(P, line, key, value)) {
                if (SameAscii(key, "Name")) {
                    name = codepage::FromAnsi(value);
                } else if (SameAscii(key, "Key")) {
                    if (!CheckAndRemoveCrcSuffix(value)) {
                        QString reason =
                            QStringLiteral("Invalid update verifikey data (%1.").arg(blockNumber);
                        if (!name.isEmpty())
                            reason += QStringLiteral(" : ") + name;
                        return fail(reason + QStringLiteral(") : "));
                    }
                    keyData = value;
                }
            }
            continue;
        }
        if (SameAscii(line, "[KEY]")) {
            inBlock = true;
            // Refused blocks count as well, so the number in a message is the block's place in the
            // text, starting at 1, and not its position in Keys.
            ++blockNumber;
            name.clear();
            keyData.clear();
        } else if (SameAscii(line, "[SIGNATURE]")) {
            signatureFound = true;
            // The signature covers the raw text from the header line on, with comments and blank
            // lines, so the bytes are copied from the buffer and not rebuilt from the parsed keys.
            signedPart = QByteArray(base, lineStart - base);
        }
    }
    if (signature.isEmpty())
        return fail(QString::fromLatin1(kMissingSignature));
    const QByteArray hash = CryptoHash::Hash(signedPart, CryptoHash::Sha512);
    if (signedPart.isEmpty() || hash.isEmpty())
        return fail(QString::fromLatin1(kEmptyHash));
    if (!CheckAndRemoveCrcSuffix(signature) || signature.isEmpty() || !IsBase64AnsiText(signature))
        return fail(QString::fromLatin1(kInvalidListSignature));
    QString reason;
    // The key for this check comes from the configuration and not from the list, so a list cannot
    // vouch for itself.
    if (!VerifyHashWithQXKey(hash, signature, AConfig, reason))
        return fail(QString::fromLatin1(kListSignatureError) + reason);
    DownloadError.clear();
    return true;
}

bool TUpdateVerifyKeys::Download(const TServerSettings &AQXServer, QString &ErrorDesc,
                                 TQXRequestAbort *AAbort)
{
    ErrorDesc = QString::fromLatin1(kUnknownError);
    Clear();
    const QString server = AQXServer.Server;
    if (server.isEmpty()) {
        ErrorDesc = QString::fromLatin1(QXUndefinedServerText);
        DownloadError = ErrorDesc;
        return false;
    }
    QString reason;
    const bool ok = RunQXServerRequest(
        AQXServer,
        [this, &server](TQXSslHttpCli &client, QString &attemptError) {
            // Every attempt starts empty, so keys read by a failed attempt cannot mix with those
            // of the next one.
            Clear();
            TQXConfig config;
            TQXAttemptResult result = DownloadQXConfig(client, server, config, attemptError);
            if (result != qxarSuccess)
                return result;
            QByteArray data;
            result = GetQXServerDocument(client, server + QString::fromLatin1(ListPath), data, kEmptyStream,
                                         kInvalidStream, attemptError);
            if (result != qxarSuccess)
                return result;
            // Must be set before ReadList(), which carries the address over its own Clear() and
            // drops it on failure.
            QXServer = server;
            return ReadList(data, config, attemptError) ? qxarSuccess : qxarFailed;
        },
        reason, AAbort);
    if (ok) {
        QXServer = server;
        DownloadError.clear();
        return true;
    }
    // Clear() overwrites DownloadError, so the message is put together after it.
    Clear();
    DownloadError = QStringLiteral("%1 \"%2\" fail").arg(QString::fromLatin1(kDownloadFail), server);
    if (!reason.isEmpty())
        DownloadError += QStringLiteral(" : ") + reason;
    ErrorDesc = DownloadError;
    return false;
}
