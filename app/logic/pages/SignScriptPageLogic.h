#pragma once

#include "WizardPageLogic.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct TServerSettings;
struct TSettings;
class TQXRequestAbort;
class TQXUpdateConfiguration;
class TScKey;
class TUpdateDescriptor;
class TUpdateVerifyKeys;

// Appends a text to an error text, after CR LF when that is not empty; an empty text changes nothing.
void AppendErrorText(QString &ErrorDesc, const QString &AText);

// The page that checks and signs the update descriptor, and the routines of the form that fetch the product
// server's documents, put a descriptor text into the form and sign a descriptor (the FTP pages use them too).
class TSignScriptPageLogic : public TWizardPageLogic
{
public:
    static constexpr const char *SSignScriptFail = "Sign script fail";
    static constexpr const char *SNotSigned = "Update script is not signed";
    static constexpr const char *SSignaturesValid = "Signatures are valid";
    static constexpr const char *SDescriptorEmpty = "Update descriptor is empty";
    static constexpr const char *SNoSignaturesQuestion =
        "Update descriptor has no signatures.\r\nDo you want add signature now?";
    static constexpr const char *SNoUpdateID = "Update descriptor has no update ID";
    static constexpr const char *SNoTimestamp = "Update descriptor has no timestamp";
    static constexpr const char *SInvalidTimestamp = "Update descriptor timestamp format is invalid";
    static constexpr const char *SNotSaved = "Update descriptor is not saved";
    static constexpr const char *SSaveFail = "Autoupdate descriptor save fail";
    static constexpr const char *SNotADescriptor = "File %1 is not an update descriptor, nothing was loaded";
    static constexpr const char *SDescriptorFilter =
        "QX Auto Update Descriptor script (script)|script|QX Auto Update Descriptor file (*.*)|*.*";
    static constexpr const char *SLoadTitle = "Select file with autoupdate descriptor";
    static constexpr const char *SSaveTitle = "Save autoupdate descriptor";
    // The largest descriptor file that is read.
    static constexpr int MaxDescriptorFileSize = 10485760;

    using TWizardPageLogic::TWizardPageLogic;

    // The file name edit's text is the descriptor file; with none, the file "script" of the update folder
    // (the prepare page's edit) when that names one.
    static void UpdateSettings(TSettings &ASettings, const QString &AScriptFileNameText,
                               const QString &AUpdateFolderText);

    // The verification keys of the product server; the object also after a failed download (it then
    // carries its DownloadError, which ErrorDesc repeats), followed by the errors of single keys. AAbort,
    // when given, lets the operator stop the download.
    static std::unique_ptr<TUpdateVerifyKeys> DownloadUpdateVerifyKeys(const TServerSettings &AQXServer,
                                                                       QString &ErrorDesc,
                                                                       TQXRequestAbort *AAbort = nullptr);
    // The update configuration; the object in any case, ErrorDesc empty after a success.
    static std::unique_ptr<TQXUpdateConfiguration>
    DownloadQXUpdateConfiguration(const TServerSettings &AQXServer, QString &ErrorDesc,
                                  TQXRequestAbort *AAbort = nullptr);

    // Makes a descriptor text the form's descriptor: read and signatures checked (with fresh keys and
    // configuration when a product server is set), then the script checked. Texts are appended to ErrorDesc;
    // download errors (an abort through AAbort included) do not make it fail. The descriptor counts as
    // modified afterwards. ADownloadErrors (null: not wanted) gets the download errors alone.
    bool SetUpdateDescriptor(const QByteArray &AUpdateDescriptor, QString &ErrorDesc,
                             TQXRequestAbort *AAbort = nullptr, QString *ADownloadErrors = nullptr);

    // The text at the top right of the form for a descriptor: its update name and the time stamp that names
    // its folder on the update server.
    static QString LabelInfoText(const TUpdateDescriptor &ADescriptor);

    // Signs the descriptor's update hash with the key and appends the signature block; the signatures are
    // checked again with fresh documents when a product server is set. A failure leaves the descriptor as it
    // was and gives "Sign script fail" with the reason.
    bool SignUpdateDescriptor(TUpdateDescriptor &ADescriptor, const TScKey &AKey, QString &ErrorDesc,
                              TQXRequestAbort *AAbort = nullptr);

    // "Check signatures" with the keys got (null when the server dialog was cancelled): the configuration is
    // downloaded, the signatures checked, and the text to show returned (empty: all valid).
    QString CheckSignatures(const TUpdateVerifyKeys *AKeys, QString AKeysError,
                            TQXRequestAbort *AAbort = nullptr);

    // "Remove all signatures".
    QString RemoveSignaturesQuestion() const;
    void RemoveAllSignatures();

    // "Load": the file read whole (at most MaxDescriptorFileSize bytes) or "Can't open file "<name>"" with
    // the reason on a line of its own.
    // The descriptor a settings file names is read with AFollowLink false, as every file a settings file
    // names.
    static bool ReadDescriptorFile(const QString &AFileName, QByteArray &AText, QString &ErrorDesc,
                                   bool AFollowLink = true);
    // "Load": the text read from a file is a descriptor that can be taken apart; otherwise ErrorDesc names
    // the file and the reader's reason, and the page keeps what it shows.
    static bool CheckDescriptorReadable(const QString &AFileName, const QByteArray &AText,
                                        QString &ErrorDesc);
    // The form's descriptor text is a descriptor that was taken apart: only such a text may be saved or
    // signed.
    bool DescriptorReadable() const;
    // Writes a descriptor's text to its file, whole or not at all. The disk may take its time to confirm the
    // write, so the window keeps being drawn meanwhile.
    // Reason gets the system's words when it fails ("No space left on device").
    static bool WriteDescriptorFile(const QString &AFileName, const QByteArray &AScript, QString &Reason);
    // Writes the descriptor's text as it stands; AInfo says where, ErrorDesc says it failed.
    bool SaveDescriptorFile(const QString &AFileName, QString &AInfo, QString &ErrorDesc);
    // Where the descriptor file dialogs start.
    QString DescriptorDialogFolder(const QString &AAppFolder) const;

    // Leaving the page: the descriptor was read and its script is sound and not empty.
    bool CheckDescriptorContent(QString &ErrorDesc) const;
    // Leaving the page: the descriptor names its update and the time it was made.
    bool CheckDescriptorIdentity(QString &ErrorDesc) const;
};
