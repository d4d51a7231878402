#pragma once

#include "Config.h"
#include "signature/DescriptorSignature.h"
#include "update/ScriptListing.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class TScKey;
class TUpdateVerifyKeys;

// One line of the key information: a run of text in its font, ended by a line end.
struct TKeyInfoLine
{
    QString Text;
    TRichEditFontAttr Attr;
};

// The rules of the signature dialog: the current key (loaded from a file, or generated), what is known of it,
// and the checks before it may sign a descriptor. The dialog's window asks the operator; this class holds
// the state and does the work.
class TSignatureDlgLogic
{
public:
    static constexpr const char *SInvalidPassword = "Invalid password or file content";
    static constexpr const char *SRfc4716PublicKey =
        "The key file is an RFC 4716 public key (\"BEGIN SSH2 PUBLIC KEY\"). Signing needs the private key: "
        "load the private key file instead";
    static constexpr const char *SNotPrivateKey = "Key is not a private key";
    static constexpr const char *SKeyIDNotInitialized = "KeyID not initialized";
    static constexpr const char *SAlreadySigned = "Script is already signed by key with this KeyID";
    static constexpr const char *SPrivateKeyNotSaved =
        "Private key is not saved, save your private key first.";
    static constexpr const char *SKeyFound = "Current key found on";
    static constexpr const char *SKeyNotFound = "Current key not found on";

    TSignatureDlgLogic();
    ~TSignatureDlgLogic();
    TSignatureDlgLogic(const TSignatureDlgLogic &) = delete;
    TSignatureDlgLogic &operator=(const TSignatureDlgLogic &) = delete;

    // Offered by the file dialogs; the caller keeps it in its settings.
    QString KeysFolder;
    // The private-key file of the current key; empty while the key is not saved.
    QString PrivKeyFileName;
    QString PubKeyFileName;
    QString KeyComment;
    // The key ID of the current key; empty when it cannot be computed.
    QString KeyID;
    // The current key, made on first load or generation; it counts only while ready.
    std::unique_ptr<TScKey> Key;
    // The product server, as the caller's settings have it; an address entered here goes back to them.
    TServerSettings QXServer;
    // The signatures the descriptor already carries.
    TDescriptorSignatures ExistingSignatures;

    void ClearKeyInfo();
    // The key exists, is ready and is private.
    bool KeyUsable() const;
    // Makes the key if there is none and drops what it held, so a half-loaded or half-made key never counts.
    void DropKey();
    // The key information the dialog shows, in order.
    QList<TKeyInfoLine> KeyInfoLines() const;

    // Load: the chosen file's folder becomes the keys folder and the key is dropped; then the whole file is
    // read ("Open file "<name>" fail").
    void BeginLoad(const QString &AFileName);
    static bool ReadKeyFile(const QString &AFileName, QByteArray &AData, QString &ErrorDesc);
    // Imports a key file's bytes with a password (empty for none). A wrong password or damaged content
    // gives SInvalidPassword.
    bool ImportKeyFromBytes(const QByteArray &AData, const QString &APassword, QString &ErrorDesc);
    // An import without a password failed in a way that a password can mend (a protected file or damaged
    // protected content); any other reason (a key format that is not read, an unknown file) is told at once.
    static bool PasswordMayHelp(const QString &AImportError);
    // After a successful import: a private key gets its key ID and the file; a public one is dropped with
    // SNotPrivateKey.
    bool FinishLoad(const QString &AFileName, QString &ErrorDesc);

    // Create: the key is dropped and both file names are emptied; GenerateKey runs on a worker thread and
    // touches only the key; ComputeKeyID follows on the UI thread.
    void BeginCreate();
    bool GenerateKey(QString &ErrorDesc);
    void ComputeKeyID();

    // The registration check: a ready private key.
    bool CheckKeyForRegistration(QString &ErrorDesc) const;
    // The key is listed (IDs compared ignoring case); AText is the message that says so.
    bool KeyRegistered(const TUpdateVerifyKeys &AKeys, QString &AText) const;

    // The checks of "Sign", in their order. NeedSave: the only thing missing is the key's file.
    bool CheckSign(QString &ErrorDesc, bool &NeedSave) const;
};
