/*
 * Keeps the state behind a signing dialog: the current key, its comment, ID and file names. A load
 * passes through BeginLoad, ReadKeyFile, ImportKeyFromBytes and FinishLoad; the import can be
 * repeated on the same bytes with another password, since it starts from an empty key each time. A
 * new key passes through BeginCreate, GenerateKey and ComputeKeyID. CheckSign then judges from the
 * resulting state whether the key may sign.
 */
#include "SignatureDlgLogic.h"

#include "FileUtils.h"
#include "SaveKeyDlgLogic.h"
#include "signature/KeyFiles.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"

#include <algorithm>
#include <iterator>

namespace {

// Key files are small; anything larger is not one.
constexpr int kMaxKeyFileSize = 1024 * 1024;

// What the key reader says when the password is wrong or the protected content is damaged: the dialog
// answers all of them alike, so a guess at the password learns nothing more.
const char *const kPasswordErrors[] = {
    "Wrong password or damaged PuTTY key file",
    "Invalid password or PEM key content",
    "The PuTTY key file is encrypted; a password is needed",
    "Invalid PuTTY key file format",
};

TRichEditFontAttr KeyInfoFont(bool ABold, quint32 AColor)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("Segoe UI");
    attr.Size = 9;
    attr.Style = ABold ? TRichEditFontAttr::fsBold : 0;
    attr.Color = AColor;
    return attr;
}

const TRichEditFontAttr kHeadingFont = KeyInfoFont(true, 0x003399);
const TRichEditFontAttr kValueFont = KeyInfoFont(false, 0x000000);
const TRichEditFontAttr kNotLoadedFont = KeyInfoFont(false, 0xFF0000);

} // namespace

TSignatureDlgLogic::TSignatureDlgLogic()
{
    ClearServerSettings(QXServer);
}

// Defined here, where ScKey.h is included, because deleting Key needs the complete type TScKey.
TSignatureDlgLogic::~TSignatureDlgLogic() = default;

void TSignatureDlgLogic::ClearKeyInfo()
{
    KeyComment.clear();
    KeyID.clear();
}

bool TSignatureDlgLogic::KeyUsable() const
{
    return Key && Key->Ready() && Key->IsPrivate();
}

// Afterwards Key is never null, only empty, so ImportKeyFromBytes can use it without a null check.
void TSignatureDlgLogic::DropKey()
{
    if (!Key)
        Key = std::make_unique<TScKey>();
    Key->Clear();
}

// Each item is a heading line and a value line, with a blank line after all but the KeyID. With a
// file name, a comment and a KeyID that makes 4 * 3 + 2 = 14 lines; an unusable key gives a single
// line.
QList<TKeyInfoLine> TSignatureDlgLogic::KeyInfoLines() const
{
    QList<TKeyInfoLine> lines;
    if (!KeyUsable()) {
        lines.append({QString::fromLatin1(SKeyNotLoaded), kNotLoadedFont});
        return lines;
    }
    auto item = [&lines](const char *AHeading, const QString &AValue, bool ABlankAfter) {
        lines.append({QString::fromLatin1(AHeading), kHeadingFont});
        lines.append({AValue, kValueFont});
        if (ABlankAfter)
            lines.append({QString(), kValueFont});
    };
    if (!PrivKeyFileName.isEmpty())
        item("Private Key File:", PrivKeyFileName, true);
    if (!KeyComment.isEmpty())
        item("Comment:", KeyComment, true);
    item("Fingerprint MD5:", Key->FingerprintMD5(), true);
    const QString algorithm = Key->Algorithm() == QStringLiteral("RSA")
                                  ? QStringLiteral("RSA %1 bit").arg(Key->BitCount())
                                  : QStringLiteral("???");
    item("Algorithm:", algorithm, true);
    if (!KeyID.isEmpty())
        item("KeyID:", KeyID, false);
    return lines;
}

// The folder is remembered even when the load fails later. PrivKeyFileName keeps its earlier value
// until FinishLoad accepts the new key.
void TSignatureDlgLogic::BeginLoad(const QString &AFileName)
{
    KeysFolder = FileFolder(AFileName);
    DropKey();
    ClearKeyInfo();
}

bool TSignatureDlgLogic::ReadKeyFile(const QString &AFileName, QByteArray &AData, QString &ErrorDesc)
{
    // Chosen in the dialog, so a link is followed; the refusal keeps its reason.
    TReadRefusal refusal = TReadRefusal::None;
    QString reason;
    if (!LoadFileSafely(AFileName, kMaxKeyFileSize, true, AData, refusal, reason)) {
        ErrorDesc = QStringLiteral("Open file \"") + AFileName + QStringLiteral("\" fail\r\n") + reason;
        return false;
    }
    return true;
}

bool TSignatureDlgLogic::ImportKeyFromBytes(const QByteArray &AData, const QString &APassword,
                                            QString &ErrorDesc)
{
    ErrorDesc.clear();
    DropKey();
    ClearKeyInfo();
    // Signing needs the private key: a public key file is told apart before it could end in "Key is not a
    // private key".
    if (keyfiles::DetectKind(AData) == keyfiles::TKeyFileKind::Rfc4716Public) {
        ErrorDesc = QString::fromLatin1(SRfc4716PublicKey);
        return false;
    }
    QString comment;
    QString error;
    const bool ok = Key->ImportFrom(AData, APassword, comment, error);
    // An import that reports success but leaves the key not ready counts as a failure too.
    if (ok && Key->Ready()) {
        KeyComment = comment;
        return true;
    }
    Key->Clear();
    // The general text stands unless the reader gave a reason outside kPasswordErrors. The match
    // is exact, so a text reworded in the reader must be changed in that list as well, or it
    // reaches the user as it is and PasswordMayHelp answers false.
    ErrorDesc = QString::fromLatin1(SInvalidPassword);
    if (!error.isEmpty() &&
        std::none_of(std::begin(kPasswordErrors), std::end(kPasswordErrors),
                     [&error](const char *AText) { return error == QLatin1String(AText); }))
        ErrorDesc = error;
    return false;
}

// Works by comparing texts, so it needs the ErrorDesc of ImportKeyFromBytes unaltered, with
// nothing put before or after it.
bool TSignatureDlgLogic::PasswordMayHelp(const QString &AImportError)
{
    return AImportError == QLatin1String(SInvalidPassword);
}

// KeyID and PrivKeyFileName are set only once the key proves private; otherwise the imported key
// is dropped again.
bool TSignatureDlgLogic::FinishLoad(const QString &AFileName, QString &ErrorDesc)
{
    if (Key && Key->IsPrivate()) {
        KeyID = Key->KeyID();
        PrivKeyFileName = AFileName;
        return true;
    }
    DropKey();
    ClearKeyInfo();
    ErrorDesc = QString::fromLatin1(SNotPrivateKey);
    return false;
}

void TSignatureDlgLogic::BeginCreate()
{
    DropKey();
    ClearKeyInfo();
    // With no file name, CheckSign refuses the new key with NeedSave set until a name is stored.
    PrivKeyFileName.clear();
    PubKeyFileName.clear();
}

bool TSignatureDlgLogic::GenerateKey(QString &ErrorDesc)
{
    if (!Key)
        Key = std::make_unique<TScKey>();
    return Key->Generate(TScKey::DefaultBits, ErrorDesc);
}

// GenerateKey leaves KeyID as it was, so this has to follow it; without a ready key the ID becomes
// empty.
void TSignatureDlgLogic::ComputeKeyID()
{
    KeyID = Key && Key->Ready() ? Key->KeyID() : QString();
}

bool TSignatureDlgLogic::CheckKeyForRegistration(QString &ErrorDesc) const
{
    return CheckPrivateKeyReady(Key.get(), ErrorDesc);
}

// AText is filled for either answer; an empty KeyID counts as not found without a lookup.
bool TSignatureDlgLogic::KeyRegistered(const TUpdateVerifyKeys &AKeys, QString &AText) const
{
    const bool found = !KeyID.isEmpty() && AKeys.GetKeyByID(KeyID) != nullptr;
    AText = QString::fromLatin1(found ? SKeyFound : SKeyNotFound) + QStringLiteral(" \"") + QXServer.Server +
            QLatin1Char('"');
    return found;
}

// The order of the checks matters: the missing file comes last, so NeedSave is true only when
// saving the key is all that remains to be done.
bool TSignatureDlgLogic::CheckSign(QString &ErrorDesc, bool &NeedSave) const
{
    NeedSave = false;
    auto refuse = [&ErrorDesc](const char *AText) {
        ErrorDesc = QString::fromLatin1(AText);
        return false;
    };
    if (!Key || !Key->Ready())
        return refuse(SKeyNotLoaded);
    if (KeyID.isEmpty())
        return refuse(SKeyIDNotInitialized);
    for (const TDescriptorSignature &signature : ExistingSignatures) {
        // Case is ignored, so "ab12" and "AB12" count as the same signer.
        if (QString::fromLatin1(signature.ID).compare(KeyID, Qt::CaseInsensitive) == 0)
            return refuse(SAlreadySigned);
    }
    if (!Key->IsPrivate())
        return refuse(SKeyNotPrivate);
    if (PrivKeyFileName.isEmpty()) {
        NeedSave = true;
        return refuse(SPrivateKeyNotSaved);
    }
    ErrorDesc.clear();
    return true;
}
