#include "update/Descriptor.h"

#include "CodePage.h"
#include "StrUtils.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/ByteLines.h"
#include "update/UpdateConfig.h"
#include "update/UpdateHash.h"

#include <QHash>

namespace {

const char kHeader[] = "QX update descriptor ver #1.00";
const char kInvalidContent[] = "Invalid descriptor content";
const char kInvalidHeader[] = "Invalid descriptor header";
const char kEmptyContent[] = "Empty descriptor content";
const char kHashEmpty[] = "Descriptor hash empty";
const char kUnwantedEnd[] = "Unwanted [END]";
const char kMissingSignatureEnd[] = "Missing [END] for [SIGNATURE]";
const char kInvalidDescriptor[] = "Invalid descriptor";
const char kIdUndefined[] = "ID is undefined";
const char kDataUndefined[] = "Data is undefined";
const char kDataInvalid[] = "Data is invalid";
const char kIdAlreadyUsed[] = "ID is already used";
const char kKeyNotReady[] = "Key not loaded / created";
const char kKeyNotPrivate[] = "Key not \"private key\"";
const char kAlreadySigned[] = "Script is already signed by key with this KeyID";

bool SameAscii(const QByteArray &a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

bool BracketName(const QByteArray &trimmed, QByteArray &name)
{
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return false;
    name = TrimControlBytes(trimmed.mid(1, trimmed.size() - 2));
    return true;
}

} // namespace

void TUpdateDescriptor::Clear()
{
    Script.clear();
    SignedSize = 0;
    ScriptHash.clear();
    Signatures.clear();
    UpdateName.clear();
    UpdateDesc.clear();
    UpdateID.clear();
    Timestamp.clear();
    DescriptorLines.clear();
    FilesList.Clear();
    ErrorRefresh.clear();
    ErrorProcess.clear();
    ErrorSignatures.clear();
    SignaturesVerifyServer.clear();
    SignaturesRequiredCount = 0;
}

bool TUpdateDescriptor::RefreshInfo(const QByteArray &AScript, const TUpdateVerifyKeys *AUpdateVerifyKeys,
                                    const TQXUpdateConfiguration *AUpdateConfiguration, QString &ErrorDesc)
{
    // The text is taken before anything is cleared: a descriptor may be read again from its own Script.
    const QByteArray text = AScript;
    ErrorDesc.clear();
    Clear();
    // A zero byte ends the text for every reader, so it is cut here: a signature block appended later
    // can never hide behind it.
    Script = text.left(qsizetype(qstrnlen(text.constData(), size_t(text.size()))));
    auto fail = [this, &ErrorDesc](const char *reason) {
        ErrorDesc = QString::fromLatin1(reason);
        ErrorRefresh = ErrorDesc;
        return false;
    };
    auto failText = [this, &ErrorDesc](const QString &reason) {
        ErrorDesc = reason.isEmpty() ? QString::fromLatin1(kInvalidDescriptor) : reason;
        ErrorRefresh = ErrorDesc;
        return false;
    };

    const char *base = Script.constData();
    const char *P = base;
    QByteArray line;
    if (!ReadRawLine(P, line))
        return fail(kInvalidContent);
    if (!SameAscii(line, kHeader))
        return fail(kInvalidHeader);

    enum TState
    {
        stTop,
        stInfo,
        stDescription,
        stOther,
        stAfterSignature
    };
    TState state = stTop;
    bool infoSeen = false;
    bool descriptionSeen = false;
    QByteArray sectionName;
    while (true) {
        const char *lineStart = P;
        if (!ReadRawLine(P, line))
            break;
        const QByteArray trimmed = TrimControlBytes(line);
        if (state == stAfterSignature) {
            if (!SameAscii(trimmed, "[SIGNATURE]"))
                continue;
            TDescriptorSignature signature;
            if (!ReadSignatureBlock(P, signature))
                return fail(kMissingSignatureEnd);
            Signatures.push_back(signature);
            continue;
        }
        if (state == stTop && SameAscii(trimmed, "[SIGNATURE]")) {
            if (DescriptorLines.isEmpty())
                return fail(kEmptyContent);
            SignedSize = lineStart - base;
            ScriptHash = CalcUpdateHash(QByteArrayView(base, SignedSize));
            if (ScriptHash.isEmpty())
                return fail(kHashEmpty);
            TDescriptorSignature signature;
            if (!ReadSignatureBlock(P, signature))
                return fail(kMissingSignatureEnd);
            Signatures.push_back(signature);
            state = stAfterSignature;
            continue;
        }
        DescriptorLines.append(codepage::FromAnsi(line));
        switch (state) {
        case stTop: {
            QByteArray name;
            if (!BracketName(trimmed, name))
                break;
            if (SameAscii(name, "END"))
                return fail(kUnwantedEnd);
            sectionName = name;
            if (SameAscii(name, "INFO") && !infoSeen) {
                infoSeen = true;
                state = stInfo;
            } else if (SameAscii(name, "DESCRIPTION") && !descriptionSeen) {
                descriptionSeen = true;
                state = stDescription;
            } else {
                state = stOther;
            }
            break;
        }
        case stInfo: {
            if (trimmed == "[END]") {
                state = stTop;
                break;
            }
            const qsizetype eq = trimmed.indexOf('=');
            if (eq < 1)
                break;
            const QByteArray key = TrimControlBytes(trimmed.left(eq));
            const QString value = codepage::FromAnsi(TrimControlBytes(trimmed.mid(eq + 1)));
            if (SameAscii(key, "Name"))
                UpdateName = value;
            else if (SameAscii(key, "UpdateID"))
                UpdateID = value;
            else if (SameAscii(key, "Timestamp"))
                Timestamp = value;
            break;
        }
        case stDescription:
            if (trimmed == "[END]") {
                state = stTop;
                break;
            }
            if (!UpdateDesc.isEmpty())
                UpdateDesc += QStringLiteral("\r\n");
            UpdateDesc += codepage::FromAnsi(line);
            break;
        case stOther:
            if (trimmed == "[END]")
                state = stTop;
            break;
        case stAfterSignature:
            break;
        }
    }
    if (state == stInfo || state == stDescription || state == stOther)
        return failText(QStringLiteral("Missing [END] for [") + codepage::FromAnsi(sectionName) +
                        QLatin1Char(']'));
    if (state == stTop) {
        SignedSize = Script.size();
        ScriptHash = CalcUpdateHash(QByteArrayView(Script));
        if (ScriptHash.isEmpty())
            return fail(kHashEmpty);
    }
    CheckSignatures(AUpdateVerifyKeys, AUpdateConfiguration);
    return true;
}

namespace {

// Key IDs are compared ignoring letter case.
QByteArray IdKey(const QByteArray &id)
{
    return id.toLower();
}

// One block, its duplicate state already known. Blocks that cannot count are judged before any key is
// looked at, so a descriptor with many blocks of one ID costs no signature check for them.
void CheckOneSignature(TDescriptorSignature &s, bool duplicate, const QByteArray &hash,
                       const TUpdateVerifyKeys *keys)
{
    s.Error.clear();
    s.ErrorCode = vhrUnknownError;
    s.KeyName.clear();
    s.KeyNote.clear();
    if (s.ID.isEmpty()) {
        s.Error = QString::fromLatin1(kIdUndefined);
        s.ErrorCode = vhrKeyIDUndefined;
    } else if (s.DataRaw.isEmpty()) {
        s.Error = QString::fromLatin1(kDataUndefined);
        s.ErrorCode = vhrInvalidSignatureContent;
    } else if (s.SignatureB64.isEmpty()) {
        s.Error = QString::fromLatin1(kDataInvalid);
        s.ErrorCode = vhrInvalidSignatureContent;
    } else if (duplicate) {
        s.Error = QString::fromLatin1(kIdAlreadyUsed);
        s.ErrorCode = vhrKeyAlreadyUsed;
    } else if (!keys) {
        s.Error = QString::fromLatin1(TUpdateVerifyKeys::NotDownloadedText);
        s.ErrorCode = vhrKeysNotDownloaded;
    } else if (!keys->DownloadError.isEmpty()) {
        s.Error = keys->DownloadError;
        s.ErrorCode = vhrKeysNotDownloaded;
    } else {
        s.ErrorCode =
            keys->VerifyHash(hash, codepage::FromAnsi(s.ID), s.SignatureB64, s.Error, s.KeyName, s.KeyNote);
    }
}

// The modulus of the key that verified a signature; empty when it cannot be told.
QByteArray VerifyingModulus(const TUpdateVerifyKeys *keys, const TDescriptorSignature &s)
{
    const TScKey *key = keys ? keys->GetKeyByID(codepage::FromAnsi(s.ID)) : nullptr;
    TScKey::TRsaComponents components;
    if (!key || !key->GetComponents(components))
        return {};
    return components.n;
}

// Two listed keys with one modulus are one signer (whoever holds one private key can make the other):
// a valid block whose key shares the modulus of an earlier valid block does not count again.
void MarkSameModulus(TDescriptorSignature &s, const QByteArray &firstID)
{
    s.Error = QStringLiteral("Key is already used (same modulus as ID ") + codepage::FromAnsi(firstID) +
              QLatin1Char(')');
    s.ErrorCode = vhrKeyAlreadyUsed;
}

} // namespace

void TUpdateDescriptor::CheckSignature(const TUpdateVerifyKeys *AUpdateVerifyKeys, int AIndex)
{
    if (AIndex < 0 || AIndex >= int(Signatures.size()))
        return;
    TDescriptorSignature &s = Signatures[size_t(AIndex)];
    // Every block of an ID that more than one block names is a duplicate, and none of them counts.
    bool duplicate = false;
    for (int j = 0; j < int(Signatures.size()) && !duplicate; ++j)
        duplicate = j != AIndex && !s.ID.isEmpty() && IdKey(Signatures[size_t(j)].ID) == IdKey(s.ID);
    CheckOneSignature(s, duplicate, ScriptHash, AUpdateVerifyKeys);
    if (s.ErrorCode != vhrOK)
        return;
    const QByteArray modulus = VerifyingModulus(AUpdateVerifyKeys, s);
    for (int j = 0; j < AIndex && !modulus.isEmpty(); ++j) {
        const TDescriptorSignature &earlier = Signatures[size_t(j)];
        if (earlier.ErrorCode == vhrOK && VerifyingModulus(AUpdateVerifyKeys, earlier) == modulus) {
            MarkSameModulus(s, earlier.ID);
            return;
        }
    }
}

void TUpdateDescriptor::CheckSignatures(const TUpdateVerifyKeys *AUpdateVerifyKeys,
                                        const TQXUpdateConfiguration *AUpdateConfiguration)
{
    SignaturesVerifyServer = AUpdateVerifyKeys ? AUpdateVerifyKeys->QXServer : QString();
    SignaturesRequiredCount = 0;
    ErrorSignatures.clear();
    const bool keysUsable = AUpdateVerifyKeys && AUpdateVerifyKeys->DownloadError.isEmpty();

    // One pass to count the blocks of each ID, one to check the blocks, one to find keys that share a
    // modulus: the time grows with the number of blocks, not with its square.
    QHash<QByteArray, int> blocksOfId;
    for (const TDescriptorSignature &s : Signatures)
        if (!s.ID.isEmpty())
            ++blocksOfId[IdKey(s.ID)];
    QHash<QByteArray, QByteArray> firstIdOfModulus;
    for (TDescriptorSignature &s : Signatures) {
        CheckOneSignature(s, !s.ID.isEmpty() && blocksOfId.value(IdKey(s.ID)) > 1, ScriptHash,
                          AUpdateVerifyKeys);
        if (s.ErrorCode != vhrOK)
            continue;
        const QByteArray modulus = VerifyingModulus(AUpdateVerifyKeys, s);
        if (modulus.isEmpty())
            continue;
        const auto first = firstIdOfModulus.constFind(modulus);
        if (first != firstIdOfModulus.constEnd())
            MarkSameModulus(s, first.value());
        else
            firstIdOfModulus.insert(modulus, s.ID);
    }
    for (const TDescriptorSignature &s : Signatures) {
        if (keysUsable && !s.Error.isEmpty()) {
            if (!ErrorSignatures.isEmpty())
                ErrorSignatures += QStringLiteral("\r\n");
            ErrorSignatures += codepage::FromAnsi(s.ID) + QStringLiteral(" : ") + s.Error;
        }
    }
    if (ErrorSignatures.isEmpty()) {
        if (Signatures.empty())
            ErrorSignatures = QString::fromLatin1(NoSignaturesText);
        else if (!AUpdateVerifyKeys)
            ErrorSignatures = QString::fromLatin1(TUpdateVerifyKeys::NotDownloadedText);
        else if (!AUpdateVerifyKeys->DownloadError.isEmpty())
            ErrorSignatures = AUpdateVerifyKeys->DownloadError;
    }
    if (!AUpdateConfiguration)
        return;
    int minimum = 0;
    QString policyError;
    if (!AUpdateConfiguration->GetMinUpdateScriptSignatures(minimum, policyError)) {
        // Activation refuses an update while the minimum cannot be read; the report says so as well.
        if (!ErrorSignatures.isEmpty())
            ErrorSignatures += QStringLiteral("\r\n");
        ErrorSignatures += QString::fromLatin1(MinimumNotKnownText) + policyError;
        return;
    }
    if (!Signatures.empty() && keysUsable) {
        SignaturesRequiredCount = minimum;
        const int valid = ValidSignaturesCount();
        if (valid < minimum) {
            if (!ErrorSignatures.isEmpty())
                ErrorSignatures += QStringLiteral("\r\n");
            ErrorSignatures += QStringLiteral("Valid signatures %1 < Required %2").arg(valid).arg(minimum);
        }
    }
}

int TUpdateDescriptor::ValidSignaturesCount() const
{
    int count = 0;
    for (const TDescriptorSignature &s : Signatures) {
        if (s.ErrorCode == vhrOK)
            ++count;
    }
    return count;
}

bool TUpdateDescriptor::AddSignature(const TScKey &AKey, const QDateTime &ATimestamp,
                                     const TUpdateVerifyKeys *AUpdateVerifyKeys,
                                     const TQXUpdateConfiguration *AUpdateConfiguration, QString &ErrorDesc)
{
    // Nothing changes unless the key can sign.
    const QString id = AKey.KeyID();
    if (!AKey.IsPrivate() || id.isEmpty()) {
        ErrorDesc = QString::fromLatin1(AKey.Ready() ? kKeyNotPrivate : kKeyNotReady);
        return false;
    }
    // A second block of one ID would make both blocks of that key void.
    for (const TDescriptorSignature &s : Signatures) {
        if (IdKey(s.ID) == IdKey(id.toLatin1())) {
            ErrorDesc = QString::fromLatin1(kAlreadySigned);
            return false;
        }
    }
    const QByteArray original = Script;
    // A signature block changes nothing of the signed part, so the result of the script check stays:
    // the payload list (the files an upload sends) and its error survive the reading of the new text.
    const TSrcFilesList files = FilesList;
    const QString errorProcess = ErrorProcess;
    auto keepProcessed = [&] {
        FilesList = files;
        ErrorProcess = errorProcess;
    };
    // A failure leaves the descriptor as it was, read again from its own text.
    auto restore = [&] {
        QString ignored;
        RefreshInfo(original, AUpdateVerifyKeys, AUpdateConfiguration, ignored);
        keepProcessed();
        return false;
    };
    QByteArray text = Script;
    // The block must start on a line of its own. For an unsigned descriptor the line end becomes part
    // of the signed part, so the text is read again before its hash is signed.
    if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r'))
        text += "\r\n";
    if (!RefreshInfo(text, AUpdateVerifyKeys, AUpdateConfiguration, ErrorDesc))
        return restore();
    QByteArray signature;
    if (!AKey.SignHash(ScriptHash, signature, ErrorDesc))
        return restore();
    text += BuildSignatureBlock(id, signature, ATimestamp);
    if (!RefreshInfo(text, AUpdateVerifyKeys, AUpdateConfiguration, ErrorDesc))
        return restore();
    keepProcessed();
    return true;
}
