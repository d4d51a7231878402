#pragma once

#include <QString>

class TScKey;

// Texts both key dialogs show.
inline constexpr char SKeyNotLoaded[] = "Key not loaded / created";
inline constexpr char SKeyNotPrivate[] = "Key not \"private key\"";

// A loaded or created key with its private part; otherwise the text that says which is missing.
bool CheckPrivateKeyReady(const TScKey *AKey, QString &ErrorDesc);

// The rules a private key file's password must meet; the first rule broken gives ErrorDesc.
bool CheckKeyPassword(const QString &Value, QString &ErrorDesc);
// The rules as multi-style markup for the password typed so far: every rule met in green (colour 2), every
// rule broken in red (colour 1), and the whole text in the colour of the verdict.
QString BuildKeyPasswordHint(const QString &Value);
// The rules without colours, shown before anything is typed.
QString KeyPasswordHintCaption();

// How the confirmation label is drawn.
enum class TPassConfColor
{
    WindowText, // nothing typed
    Red,        // the two passwords differ
    Green,      // they are equal
};
TPassConfColor PassConfColor(const QString &APassword, const QString &AConfirmation);

// Where a save dialog starts: the proposed file (may be empty) and its folder.
struct TKeyFileProposal
{
    QString FileName;
    QString InitialDir;
};

// The file with its extension replaced (or added): ChangeFileExt("/k/a.ppk", ".pub") is "/k/a.pub".
QString ChangeFileExt(const QString &AFileName, const QString &AExt);
// The folder of a file, without a trailing delimiter.
QString FileFolder(const QString &AFileName);

// The rules of the key-saving dialog. The key is borrowed from the signature dialog; the password is used
// for one export and kept nowhere.
class TSaveKeyDlgLogic
{
public:
    static constexpr const char *SPasswordDiffers = "Key password is different than password confirmation";
    static constexpr const char *SKeyExportFail = "Key export fail";
    static constexpr const char *SPublicKeyFilter = "Public Key file (*.pub)|*.pub|Any file (*.*)|*.*";
    static constexpr const char *SPrivateKeyFilter = "Private Key file (*.ppk)|*.ppk|Any file (*.*)|*.*";

    QString KeysFolder;
    TScKey *Key = nullptr;
    QString PrivKeyFileName;
    QString PubKeyFileName;

    // A ready private key is there to save.
    bool CheckKey(QString &ErrorDesc) const;
    // The checks of "Save Private Key" before its file dialog.
    bool CheckPrivateKeyInput(const QString &APassword, const QString &AConfirmation,
                              QString &ErrorDesc) const;
    // Where the save dialogs start; AAppFolder stands in when nothing else is known.
    TKeyFileProposal PublicKeyProposal(const QString &AAppFolder) const;
    TKeyFileProposal PrivateKeyProposal(const QString &AAppFolder) const;
    // Writes the OpenSSH public line or the password-protected PuTTY file (atomically, owner-only); on
    // success the file becomes the dialog's file and AInfo says where it went. KeysFolder follows the chosen
    // file.
    bool SavePublicKey(const QString &AFileName, const QString &AComment, QString &AInfo, QString &ErrorDesc);
    bool SavePrivateKey(const QString &AFileName, const QString &APassword, const QString &AComment,
                        QString &AInfo, QString &ErrorDesc);
};
