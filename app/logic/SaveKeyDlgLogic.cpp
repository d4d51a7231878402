/*
 * Checks a private key and its password, proposes file names, and saves the public or private
 * part. The free functions hold the rules and keep no state; the class adds the borrowed key, the
 * last folder and the two file names, which decide what the next save dialog proposes. Both saves
 * check, remember the folder, export, and record the file name after success. Only
 * CheckPrivateKeyInput compares the confirmation, so it has to run before SavePrivateKey, which
 * does not receive it.
 */
#include "SaveKeyDlgLogic.h"

#include "StrUtils.h"
#include "signature/ScKey.h"

namespace {

const char kPasswordNotSpecified[] = "Password is not specified";
const char kPasswordWhiteChars[] = "The password cannot have white characters at the beginning or at the end";
const char kPasswordTooShort[] = "Minimum password length is 8 characters";
const char kPasswordNotAscii[] = "Only basic ASCII characters are allowed";
const char kPasswordNoUpper[] = "The password must contain at least one uppercase letter";
const char kPasswordNoLower[] = "The password must contain at least one lowercase letter";
const char kPasswordNoDigit[] = "The password must contain at least one number";
const char kPasswordNoSpecial[] =
    "The password must contain at least one character other than a letter or number";
const char kPublicKeySaved[] = "Public key saved to file";
const char kPrivateKeySaved[] = "Private key saved to file";

constexpr int kMinPasswordLength = 8;

// The character classes of a password. Characters outside 32..126 belong to none of them.
struct TPasswordClasses
{
    bool Upper = false;
    bool Lower = false;
    bool Digit = false;
    bool Special = false;
    bool OnlyBasicAscii = true;
};

// Puts each UTF-16 unit into one class in a single pass. A space counts as special, so "Aa1 bcde"
// has all four classes, while a tab is below 32 and clears OnlyBasicAscii.
TPasswordClasses Classify(const QString &AValue)
{
    TPasswordClasses classes;
    for (const QChar c : AValue) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            classes.Upper = true;
        else if (u >= u'a' && u <= u'z')
            classes.Lower = true;
        else if (u >= u'0' && u <= u'9')
            classes.Digit = true;
        else if (u < 32 || u > 126)
            classes.OnlyBasicAscii = false;
        else
            classes.Special = true;
    }
    return classes;
}

// The markup colour of a rule: green when met, red when broken.
QString RuleColor(bool AMet)
{
    return AMet ? QStringLiteral("\\c2") : QStringLiteral("\\c1");
}

// A tab or line break at an end counts as blank, like a space. The test for an empty text must
// come first, because front and back need a character.
bool EdgeIsBlank(const QString &AValue)
{
    return !AValue.isEmpty() && (AValue.front().unicode() <= 32 || AValue.back().unicode() <= 32);
}

} // namespace

bool CheckKeyPassword(const QString &Value, QString &ErrorDesc)
{
    auto refuse = [&ErrorDesc](const char *AText) {
        ErrorDesc = QString::fromLatin1(AText);
        return false;
    };
    // The order of the tests decides which message a password with several faults gets. A text
    // that trims to nothing counts as not specified, not as blank at its ends.
    const QString trimmed = TrimControl(Value);
    if (trimmed.isEmpty())
        return refuse(kPasswordNotSpecified);
    if (trimmed != Value)
        return refuse(kPasswordWhiteChars);
    if (Value.size() < kMinPasswordLength)
        return refuse(kPasswordTooShort);
    const TPasswordClasses classes = Classify(Value);
    // Tested before the classes, so that an accented capital is reported as outside the range and
    // not as a missing uppercase letter.
    if (!classes.OnlyBasicAscii)
        return refuse(kPasswordNotAscii);
    if (!classes.Upper)
        return refuse(kPasswordNoUpper);
    if (!classes.Lower)
        return refuse(kPasswordNoLower);
    if (!classes.Digit)
        return refuse(kPasswordNoDigit);
    if (!classes.Special)
        return refuse(kPasswordNoSpecial);
    ErrorDesc.clear();
    return true;
}

QString BuildKeyPasswordHint(const QString &Value)
{
    // Unlike CheckKeyPassword, which stops at the first broken rule, the hint evaluates them all,
    // since each gets its own colour.
    const TPasswordClasses classes = Classify(Value);
    const bool longEnough = Value.size() >= kMinPasswordLength;
    const bool edgeBlank = EdgeIsBlank(Value);
    QString text = QStringLiteral("\\b1Key password\\b0\\c0  (must be ");
    text += RuleColor(longEnough) + QStringLiteral("at least 8 characters long\\c0 and contain ");
    text += RuleColor(classes.Upper) + QStringLiteral("uppercase\\c0 and ");
    text += RuleColor(classes.Lower) + QStringLiteral("lowercase\\c0 letters, ");
    text += RuleColor(classes.Digit) + QStringLiteral("numbers\\c0, ");
    text += RuleColor(classes.Special) + QStringLiteral("special\\c0 characters, only in the ");
    // Nothing typed breaks neither of the last two rules, nor keeps them.
    if (!Value.isEmpty())
        text += RuleColor(classes.OnlyBasicAscii);
    text += QStringLiteral("basic ASCII\\c0 range, ");
    if (!Value.isEmpty())
        text += RuleColor(!edgeBlank);
    text += QStringLiteral("no spaces at the beginning and end\\c0)");
    // An empty text breaks neither the edge rule nor the ASCII rule; the length and the four
    // classes keep its verdict red.
    const bool allMet = !edgeBlank && classes.OnlyBasicAscii && longEnough && classes.Upper &&
                        classes.Lower && classes.Digit && classes.Special;
    return RuleColor(allMet) + text;
}

QString KeyPasswordHintCaption()
{
    return QStringLiteral(
        "\\b1Key password\\b0  (must be at least 8 characters long and contain uppercase and "
        "lowercase letters, numbers, special characters, only in the basic ASCII range, no "
        "spaces at the beginning and end)");
}

TPassConfColor PassConfColor(const QString &APassword, const QString &AConfirmation)
{
    // Tested first, so an empty password gives the plain colour even when a confirmation has been
    // typed.
    if (APassword.isEmpty())
        return TPassConfColor::WindowText;
    return APassword == AConfirmation ? TPassConfColor::Green : TPassConfColor::Red;
}

QString ChangeFileExt(const QString &AFileName, const QString &AExt)
{
    const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
    // A dot counts only after the last slash: "/k.d/a" has its dot in the folder and becomes
    // "/k.d/a.pub". With neither a dot nor a slash both positions are -1, and the extension is
    // added.
    const qsizetype dot = AFileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return AFileName.left(dot) + AExt;
    return AFileName + AExt;
}

QString FileFolder(const QString &AFileName)
{
    const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // For "/a.ppk" the part before the slash is empty, so the root is returned by name.
    if (slash == 0)
        return QStringLiteral("/");
    return AFileName.left(slash);
}

bool CheckPrivateKeyReady(const TScKey *AKey, QString &ErrorDesc)
{
    // The null test must come first, since Ready is called through the pointer.
    if (!AKey || !AKey->Ready()) {
        ErrorDesc = QString::fromLatin1(SKeyNotLoaded);
        return false;
    }
    if (!AKey->IsPrivate()) {
        ErrorDesc = QString::fromLatin1(SKeyNotPrivate);
        return false;
    }
    return true;
}

bool TSaveKeyDlgLogic::CheckKey(QString &ErrorDesc) const
{
    return CheckPrivateKeyReady(Key, ErrorDesc);
}

bool TSaveKeyDlgLogic::CheckPrivateKeyInput(const QString &APassword, const QString &AConfirmation,
                                            QString &ErrorDesc) const
{
    if (!CheckKey(ErrorDesc) || !CheckKeyPassword(APassword, ErrorDesc))
        return false;
    // The two are compared as typed, letter case included.
    if (APassword != AConfirmation) {
        ErrorDesc = QString::fromLatin1(SPasswordDiffers);
        return false;
    }
    return true;
}

TKeyFileProposal TSaveKeyDlgLogic::PublicKeyProposal(const QString &AAppFolder) const
{
    // The file already known for this kind wins. Next comes a name made from the other kind, so
    // "/k/a.ppk" proposes "/k/a.pub". With neither, only a folder is proposed.
    if (!PubKeyFileName.isEmpty())
        return {PubKeyFileName, FileFolder(PubKeyFileName)};
    if (!PrivKeyFileName.isEmpty()) {
        const QString name = ChangeFileExt(PrivKeyFileName, QStringLiteral(".pub"));
        return {name, FileFolder(name)};
    }
    return {QString(), KeysFolder.isEmpty() ? AAppFolder : KeysFolder};
}

TKeyFileProposal TSaveKeyDlgLogic::PrivateKeyProposal(const QString &AAppFolder) const
{
    if (!PrivKeyFileName.isEmpty())
        return {PrivKeyFileName, FileFolder(PrivKeyFileName)};
    if (!PubKeyFileName.isEmpty()) {
        const QString name = ChangeFileExt(PubKeyFileName, QStringLiteral(".ppk"));
        return {name, FileFolder(name)};
    }
    return {QString(), KeysFolder.isEmpty() ? AAppFolder : KeysFolder};
}

bool TSaveKeyDlgLogic::SavePublicKey(const QString &AFileName, const QString &AComment, QString &AInfo,
                                     QString &ErrorDesc)
{
    if (!CheckKey(ErrorDesc))
        return false;
    // Set before the export, so the chosen folder is remembered even when the export fails.
    KeysFolder = FileFolder(AFileName);
    if (!Key->ExportTo(AFileName, true, QString(), TrimControl(AComment), ErrorDesc)) {
        if (ErrorDesc.isEmpty())
            ErrorDesc = QString::fromLatin1(SKeyExportFail);
        return false;
    }
    PubKeyFileName = AFileName;
    AInfo = QString::fromLatin1(kPublicKeySaved) + QStringLiteral("\r\n") + AFileName;
    return true;
}

bool TSaveKeyDlgLogic::SavePrivateKey(const QString &AFileName, const QString &APassword,
                                      const QString &AComment, QString &AInfo, QString &ErrorDesc)
{
    // The password is checked again: an empty one would write the key unencrypted.
    if (!CheckKey(ErrorDesc) || !CheckKeyPassword(APassword, ErrorDesc))
        return false;
    KeysFolder = FileFolder(AFileName);
    if (!Key->ExportTo(AFileName, false, APassword, TrimControl(AComment), ErrorDesc)) {
        // CheckKeyPassword has cleared ErrorDesc, so an empty text here means that the export gave
        // no reason of its own.
        if (ErrorDesc.isEmpty())
            ErrorDesc = QString::fromLatin1(SKeyExportFail);
        return false;
    }
    // Recorded after the export has succeeded, so a failed one leaves the earlier proposal in
    // place.
    PrivKeyFileName = AFileName;
    AInfo = QString::fromLatin1(kPrivateKeySaved) + QStringLiteral("\r\n") + AFileName;
    return true;
}
