#include "update/Descriptor.h"

#include "CodePage.h"
#include "StrUtils.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/ByteLines.h"
#include "update/UpdateConfig.h"
#include "update/UpdateHash.h"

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

void TUpdateDescriptor::CheckSignature(const TUpdateVerifyKeys *AUpdateVerifyKeys, int AIndex)
{
    if (AIndex < 0 || AIndex >= int(Signatures.size()))
        return;
    TDescriptorSignature &s = Signatures[size_t(AIndex)];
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
    } else if (!AUpdateVerifyKeys) {
        s.Error = QString::fromLatin1(TUpdateVerifyKeys::NotDownloadedText);
        s.ErrorCode = vhrKeysNotDownloaded;
    } else if (!AUpdateVerifyKeys->DownloadError.isEmpty()) {
        s.Error = AUpdateVerifyKeys->DownloadError;
        s.ErrorCode = vhrKeysNotDownloaded;
    } else {
        const QString id = codepage::FromAnsi(s.ID);
        s.ErrorCode =
            AUpdateVerifyKeys->VerifyHash(ScriptHash, id, s.SignatureB64, s.Error, s.KeyName, s.KeyNote);
        if (s.ErrorCode == vhrOK) {
            // A key counts once: a later valid block of a key that already signed is a duplicate.
            for (int j = 0; j < AIndex; ++j) {
                const TDescriptorSignature &other = Signatures[size_t(j)];
                if (other.ID.compare(s.ID, Qt::CaseInsensitive) != 0 || other.SignatureB64.isEmpty())
                    continue;
                QString error, name, note;
                if (AUpdateVerifyKeys->VerifyHash(ScriptHash, id, other.SignatureB64, error, name, note) ==
                    vhrOK) {
                    s.Error = QString::fromLatin1(kIdAlreadyUsed);
                    s.ErrorCode = vhrKeyAlreadyUsed;
                    break;
                }
            }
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
    for (int i = 0; i < int(Signatures.size()); ++i) {
        CheckSignature(AUpdateVerifyKeys, i);
        const TDescriptorSignature &s = Signatures[size_t(i)];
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
    int minimum = 0;
    if (!Signatures.empty() && keysUsable && AUpdateConfiguration &&
        AUpdateConfiguration->GetMinUpdateScriptSignatures(minimum)) {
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
