/*
 * Loads, checks, signs and saves the update descriptor kept in State. SetUpdateDescriptor takes in
 * a text: it downloads keys and configuration if a product server is set, has the descriptor read
 * with them, then has its script processed. Signing and removing signatures change the descriptor
 * and check its signatures again, and saving writes its Script bytes.
 * State.UpdateDescriptorModified is set by taking in a text or removing signatures and cleared by
 * a successful save. Heavy work goes through RunBackgroundJob or RunBackgroundJobIf, and error
 * texts are joined by AppendErrorText.
 */
#include "SignScriptPageLogic.h"

#include "BackgroundJob.h"
#include "EscapeUtils.h"
#include "FileUtils.h"
#include "SaveKeyDlgLogic.h"
#include "StrUtils.h"
#include "WizardState.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/Descriptor.h"
#include "update/UpdateConfig.h"

#include <QDir>

namespace {

// Reading and checking a descriptor of thousands of files takes a while, and so does checking many
// signatures: such work runs on a thread of its own while the window keeps its events. Smaller work runs in
// the caller.
constexpr qsizetype kDescriptorBytesInOneGo = 128 * 1024;
// The limit itself still counts as small: 64 signatures are checked in the caller, 65 on a thread.
constexpr size_t kSignaturesInOneGo = 64;

bool LongSignatureCheck(const TUpdateDescriptor &ADescriptor)
{
    return ADescriptor.Signatures.size() > kSignaturesInOneGo;
}

} // namespace

void AppendErrorText(QString &ErrorDesc, const QString &AText)
{
    if (AText.isEmpty())
        return;
    if (!ErrorDesc.isEmpty())
        ErrorDesc += QStringLiteral("\r\n");
    ErrorDesc += AText;
}

void TSignScriptPageLogic::UpdateSettings(TSettings &ASettings, const QString &AScriptFileNameText,
                                          const QString &AUpdateFolderText)
{
    ASettings.UpdateDescriptorFile = AScriptFileNameText;
    const QString folder = AUpdateFolderText.trimmed();
    // Only an entirely empty file name falls back to the folder. With "/" as separator, both
    // "/srv/upd" and "/srv/upd/" give "/srv/upd/script"; with both edits empty the setting becomes
    // empty.
    if (AScriptFileNameText.isEmpty() && !folder.isEmpty()) {
        const QString separator = QDir::separator();
        ASettings.UpdateDescriptorFile =
            (folder.endsWith(separator) ? folder : folder + separator) + QStringLiteral("script");
    }
}

std::unique_ptr<TUpdateVerifyKeys>
TSignScriptPageLogic::DownloadUpdateVerifyKeys(const TServerSettings &AQXServer, QString &ErrorDesc,
                                               TQXRequestAbort *AAbort)
{
    ErrorDesc.clear();
    auto keys = std::make_unique<TUpdateVerifyKeys>();
    if (keys->Download(AQXServer, ErrorDesc, AAbort))
        ErrorDesc.clear();
    // KeysError is added after a successful download too, so a text in ErrorDesc does not by
    // itself mean that the download failed. After a failure it follows the download error on a new
    // line.
    AppendErrorText(ErrorDesc, keys->KeysError);
    return keys;
}

std::unique_ptr<TQXUpdateConfiguration>
TSignScriptPageLogic::DownloadQXUpdateConfiguration(const TServerSettings &AQXServer, QString &ErrorDesc,
                                                    TQXRequestAbort *AAbort)
{
    ErrorDesc.clear();
    auto config = std::make_unique<TQXUpdateConfiguration>();
    if (config->Download(AQXServer, ErrorDesc, AAbort))
        ErrorDesc.clear();
    return config;
}

bool TSignScriptPageLogic::SetUpdateDescriptor(const QByteArray &AUpdateDescriptor, QString &ErrorDesc,
                                               TQXRequestAbort *AAbort, QString *ADownloadErrors)
{
    std::unique_ptr<TUpdateVerifyKeys> keys;
    std::unique_ptr<TQXUpdateConfiguration> config;
    QString error;
    // A reference into State, not a copy: the settings must stay in place until both downloads are
    // done.
    const TServerSettings &server = State.Settings.QXServer;
    if (!server.Server.isEmpty()) {
        QString downloadErrors;
        // Each download clears the error text it is given, so the text has to be collected before
        // the next call reuses the variable.
        keys = DownloadUpdateVerifyKeys(server, error, AAbort);
        AppendErrorText(downloadErrors, error);
        config = DownloadQXUpdateConfiguration(server, error, AAbort);
        AppendErrorText(downloadErrors, error);
        AppendErrorText(ErrorDesc, downloadErrors);
        // Without a product server this is not reached and the caller's string keeps its old
        // content.
        if (ADownloadErrors)
            *ADownloadErrors = downloadErrors;
    }
    TUpdateDescriptor &descriptor = State.UpdateDescriptor;
    bool ok = false;
    // The lambda works on locals by reference and the result is read straight after, which relies
    // on the call returning only when the job is done. That holds for the other jobs here as well.
    RunBackgroundJobIf(AUpdateDescriptor.size() > kDescriptorBytesInOneGo, [&] {
        // Keys and configuration are null when no product server is set. They are owned by this
        // method and destroyed on return.
        ok = descriptor.RefreshInfo(AUpdateDescriptor, keys.get(), config.get(), error);
        if (!ok)
            AppendErrorText(ErrorDesc, error);
        // The script is processed only after a successful read, so the caller gets the reason of
        // the first step that failed, behind any download errors.
        if (ok) {
            ok = descriptor.ProcessScript(nullptr, error);
            if (!ok)
                AppendErrorText(ErrorDesc, error);
        }
    });
    // Set after a failure too, since RefreshInfo has worked on the form's own descriptor by then.
    State.UpdateDescriptorModified = true;
    return ok;
}

QString TSignScriptPageLogic::LabelInfoText(const TUpdateDescriptor &ADescriptor)
{
    QString text = ADescriptor.UpdateName.trimmed();
    QDateTime timestamp;
    // A missing or unparsable timestamp is left out without an error. Name "Spring" with 5 March
    // 2024 14:07:09.250 gives "Spring", CR LF and "20240305140709250"; without a name the stamp
    // stands alone.
    if (!ADescriptor.Timestamp.isEmpty() && TryParseTimestamp(ADescriptor.Timestamp, timestamp)) {
        const QString stamp = timestamp.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + stamp;
    }
    return text;
}

bool TSignScriptPageLogic::SignUpdateDescriptor(TUpdateDescriptor &ADescriptor, const TScKey &AKey,
                                                QString &ErrorDesc, TQXRequestAbort *AAbort)
{
    // Signing reads the whole descriptor again.
    QString error;
    bool signedNow = false;
    // Taken before the job starts, so waiting for a thread does not shift the signing time.
    const QDateTime now = QDateTime::currentDateTime();
    // The size of the text decides here, not the number of signatures as in the check further
    // down.
    RunBackgroundJobIf(ADescriptor.Script.size() > kDescriptorBytesInOneGo,
                       [&] { signedNow = ADescriptor.AddSignature(AKey, now, nullptr, nullptr, error); });
    if (!signedNow) {
        ErrorDesc = QString::fromLatin1(SSignScriptFail);
        if (!error.isEmpty())
            ErrorDesc += QStringLiteral(" : ") + error;
        return false;
    }
    // Download errors show as the signatures' results, not here.
    const TServerSettings &server = State.Settings.QXServer;
    // Fetched only after the signature was added, so a server that can't be reached does not
    // prevent signing.
    std::unique_ptr<TUpdateVerifyKeys> keys;
    std::unique_ptr<TQXUpdateConfiguration> config;
    if (!server.Server.isEmpty()) {
        keys = DownloadUpdateVerifyKeys(server, error, AAbort);
        config = DownloadQXUpdateConfiguration(server, error, AAbort);
    }
    RunBackgroundJobIf(LongSignatureCheck(ADescriptor),
                       [&] { ADescriptor.CheckSignatures(keys.get(), config.get()); });
    // Drops whatever the caller's string held, so a success always returns with an empty text.
    ErrorDesc.clear();
    return true;
}

QString TSignScriptPageLogic::CheckSignatures(const TUpdateVerifyKeys *AKeys, QString AKeysError,
                                              TQXRequestAbort *AAbort)
{
    TUpdateDescriptor &descriptor = State.UpdateDescriptor;
    QString error = std::move(AKeysError);
    // Without keys nothing is downloaded or checked: the text returned is the keys error followed
    // by the signature errors the descriptor already had.
    if (AKeys) {
        // The configuration's download starts the text afresh.
        const std::unique_ptr<TQXUpdateConfiguration> config =
            DownloadQXUpdateConfiguration(State.Settings.QXServer, error, AAbort);
        RunBackgroundJobIf(LongSignatureCheck(descriptor),
                           [&] { descriptor.CheckSignatures(AKeys, config.get()); });
    }
    AppendErrorText(error, descriptor.ErrorSignatures);
    return error;
}

QString TSignScriptPageLogic::RemoveSignaturesQuestion() const
{
    return QStringLiteral("Are you sure to REMOVE %1 signatures?")
        .arg(State.UpdateDescriptor.Signatures.size());
}

void TSignScriptPageLogic::RemoveAllSignatures()
{
    TUpdateDescriptor &descriptor = State.UpdateDescriptor;
    descriptor.Signatures.clear();
    // Cuts the signature blocks off the text, keeping its first SignedSize bytes: with 5000 bytes
    // and a SignedSize of 4200 the last 800 go. Clearing the list alone would leave them in the
    // text that is saved.
    descriptor.Script.truncate(descriptor.SignedSize);
    // Run on the emptied list so that the descriptor's signature results no longer describe the
    // removed ones.
    descriptor.CheckSignatures(nullptr, nullptr);
    State.UpdateDescriptorModified = true;
}

bool TSignScriptPageLogic::ReadDescriptorFile(const QString &AFileName, QByteArray &AText, QString &ErrorDesc,
                                              bool AFollowLink)
{
    TReadRefusal refusal = TReadRefusal::None;
    QString reason;
    if (!LoadFileSafely(AFileName, MaxDescriptorFileSize, AFollowLink, AText, refusal, reason)) {
        // The refusal says why (a link, not a regular file, above the limit, which it names).
        ErrorDesc = QStringLiteral("Can't open file \"") + AFileName + QLatin1Char('"');
        AppendErrorText(ErrorDesc, reason);
        return false;
    }
    return true;
}

bool TSignScriptPageLogic::CheckDescriptorReadable(const QString &AFileName, const QByteArray &AText,
                                                   QString &ErrorDesc)
{
    // Taken apart on the side, without keys: the form's descriptor stays as it is until the text proves to
    // be one.
    TUpdateDescriptor probe;
    QString error;
    bool ok = false;
    // Only the reading is tried, not ProcessScript: a descriptor whose script has errors passes
    // here, and SetUpdateDescriptor reports them.
    RunBackgroundJobIf(AText.size() > kDescriptorBytesInOneGo,
                       [&] { ok = probe.RefreshInfo(AText, nullptr, nullptr, error); });
    if (ok)
        return true;
    ErrorDesc = QString::fromLatin1(SNotADescriptor).arg(DoubleQuoted(AFileName));
    AppendErrorText(ErrorDesc, error);
    return false;
}

bool TSignScriptPageLogic::DescriptorReadable() const
{
    const TUpdateDescriptor &descriptor = State.UpdateDescriptor;
    // ErrorProcess is not looked at, so a descriptor with a faulty script still counts as
    // readable; CheckDescriptorContent is the stricter test.
    return !descriptor.Script.isEmpty() && descriptor.ErrorRefresh.isEmpty();
}

bool TSignScriptPageLogic::WriteDescriptorFile(const QString &AFileName, const QByteArray &AScript,
                                               QString &Reason)
{
    bool saved = false;
    QString reason;
    // Name and bytes are captured by value. AScript may refer to the descriptor in State, and the
    // window handles events during the write, so the job needs its own hold on them; QByteArray
    // shares its data, which keeps the copy cheap.
    RunBackgroundJob([&saved, &reason, AFileName, AScript] {
        saved = SaveBytesAtomically(AFileName, AScript, false, reason);
    });
    Reason = reason;
    return saved;
}

bool TSignScriptPageLogic::SaveDescriptorFile(const QString &AFileName, QString &AInfo, QString &ErrorDesc)
{
    QString reason;
    // File name and modified flag change only after a successful write, so after a failure the
    // descriptor still counts as unsaved and the old name stays.
    if (!WriteDescriptorFile(AFileName, State.UpdateDescriptor.Script, reason)) {
        ErrorDesc = QString::fromLatin1(SSaveFail);
        AppendErrorText(ErrorDesc, reason);
        return false;
    }
    AInfo = QStringLiteral("Autoupdate descriptor was saved to file \"") + AFileName + QLatin1Char('"');
    State.Settings.UpdateDescriptorFile = AFileName;
    State.UpdateDescriptorModified = false;
    return true;
}

QString TSignScriptPageLogic::DescriptorDialogFolder(const QString &AAppFolder) const
{
    const QString &file = State.Settings.UpdateDescriptorFile;
    // A name without a folder part is passed over in favour of the update folder, and AAppFolder
    // is the last resort.
    if (!file.isEmpty() && !FileFolder(file).isEmpty())
        return FileFolder(file);
    if (!State.Settings.UpdateFolder.isEmpty())
        return State.Settings.UpdateFolder;
    return AAppFolder;
}

bool TSignScriptPageLogic::CheckDescriptorContent(QString &ErrorDesc) const
{
    const TUpdateDescriptor &descriptor = State.UpdateDescriptor;
    // The reading error goes first because the script is processed only after a good read. The
    // empty text is tested last, so it is reported only when neither step left an error.
    if (!descriptor.ErrorRefresh.isEmpty())
        ErrorDesc = descriptor.ErrorRefresh;
    else if (!descriptor.ErrorProcess.isEmpty())
        ErrorDesc = descriptor.ErrorProcess;
    else if (descriptor.Script.isEmpty())
        ErrorDesc = QString::fromLatin1(SDescriptorEmpty);
    else
        return true;
    return false;
}

bool TSignScriptPageLogic::CheckDescriptorIdentity(QString &ErrorDesc) const
{
    const TUpdateDescriptor &descriptor = State.UpdateDescriptor;
    // Filled by the parser but not used further; only whether parsing succeeds matters.
    QDateTime timestamp;
    if (descriptor.UpdateID.isEmpty())
        ErrorDesc = QString::fromLatin1(SNoUpdateID);
    else if (descriptor.Timestamp.isEmpty())
        ErrorDesc = QString::fromLatin1(SNoTimestamp);
    else if (!TryParseTimestamp(descriptor.Timestamp, timestamp))
        ErrorDesc = QString::fromLatin1(SInvalidTimestamp);
    else
        return true;
    return false;
}
