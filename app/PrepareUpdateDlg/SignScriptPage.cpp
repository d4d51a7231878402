/*
 * Shows the update descriptor as a read-only report and lets the operator load, save, sign and
 * check it. The descriptor itself lives in State.UpdateDescriptor and is shared with the rest of
 * the wizard; the memo is just a view of it. Commands that change it therefore follow one pattern:
 * change the descriptor through FLogic, note in State whether it differs from its file, call
 * RefreshUpdateDescriptor and announce the change with UpdateDescriptorChanged. Work that may
 * contact the product server goes through RunQXServerWork. LeavePage finally insists on a checked
 * descriptor that is stored in a file.
 */
#include "SignScriptPage.h"

#include "AppPaths.h"
#include "DescriptorReport.h"
#include "DialogUtils.h"
#include "FileUtils.h"
#include "FolderForUploadPage.h"
#include "PrepareUpdatePage.h"
#include "ProgressDlgEx.h"
#include "Prompt.h"
#include "ServerSettingsDlg.h"
#include "SignatureDlg.h"
#include "StrUtils.h"
#include "WizardState.h"
#include "qxconfig/ServerRequest.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/Descriptor.h"
#include "update/UpdateConfig.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

TSignScriptPage::TSignScriptPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpSignScript, AServices, AParent), FLogic(AServices.State())
{
    btUpdateScriptLoad = MakeButton(QStringLiteral("btUpdateScriptLoad"), QStringLiteral("Load"));
    btUpdateScriptSave = MakeButton(QStringLiteral("btUpdateScriptSave"), QStringLiteral("Save"));
    btUpdateScriptSign = MakeButton(QStringLiteral("btUpdateScriptSign"), QStringLiteral("Add signature"));
    btUpdateScriptCheckSign =
        MakeButton(QStringLiteral("btUpdateScriptCheckSign"), QStringLiteral("Check signatures"));
    btUpdateScriptRemoveSignatures =
        MakeButton(QStringLiteral("btUpdateScriptRemoveSignatures"), QStringLiteral("Remove all signatures"));
    edUpdateScriptFileName = MakeReadOnlyEdit(QStringLiteral("edUpdateScriptFileName"));
    MemoScript = new QTextEdit(this);
    MemoScript->setObjectName(QStringLiteral("MemoScript"));
    MemoScript->setReadOnly(true);
    MemoScript->setLineWrapMode(QTextEdit::NoWrap);
    MemoScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"), 9);
    mono.setStyleHint(QFont::TypeWriter);
    MemoScript->setFont(mono);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btUpdateScriptLoad);
    buttons->addWidget(btUpdateScriptSave);
    buttons->addWidget(edUpdateScriptFileName, 1);
    auto *signatures = new QHBoxLayout;
    signatures->addWidget(btUpdateScriptSign);
    signatures->addWidget(btUpdateScriptCheckSign);
    signatures->addWidget(btUpdateScriptRemoveSignatures);
    signatures->addStretch(1);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons, 0, 0);
    layout->addWidget(MemoScript, 1, 0);
    layout->addLayout(signatures, 2, 0);
    layout->setRowStretch(1, 1);

    // Takes handlers that return nothing. The save handler returns a bool and does not fit this
    // pointer type, so it is connected with a lambda of its own.
    const auto click = [this](QPushButton *AButton, void (TSignScriptPage::*AHandler)()) {
        ConnectCommand(AButton, [this, AHandler] { (this->*AHandler)(); });
    };
    click(btUpdateScriptLoad, &TSignScriptPage::btUpdateScriptLoadClick);
    ConnectCommand(btUpdateScriptSave, [this] { btUpdateScriptSaveClick(); });
    click(btUpdateScriptSign, &TSignScriptPage::btUpdateScriptSignClick);
    click(btUpdateScriptCheckSign, &TSignScriptPage::btUpdateScriptCheckSignClick);
    click(btUpdateScriptRemoveSignatures, &TSignScriptPage::btUpdateScriptRemoveSignaturesClick);
    // Sets the buttons for the descriptor State holds already, which may be none.
    RefreshUpdateDescriptor();
}

void TSignScriptPage::WayInChosen()
{
    btUpdateScriptLoad->setEnabled(true);
    SetLabelInfoByUpdateDescriptor();
}

void TSignScriptPage::InitControlsBySettings(const TSettings &ASettings)
{
    edUpdateScriptFileName->clear();
    // A file still waiting from earlier settings must not be loaded on top of the new ones.
    FDescriptorAfterShow.clear();
    // Loading is put off only at the first show and with a server address. Without an address
    // RunQXServerWork opens no wait dialog, and the file is read at once.
    const QString &file = ASettings.UpdateDescriptorFile;
    if (State.InitialShow && !file.isEmpty() && !ASettings.QXServer.Server.isEmpty()) {
        // Checking the descriptor downloads from the product server, and at start the window is not on
        // screen yet: a server that does not answer must not keep it from appearing. The form loads the
        // descriptor once it is shown.
        FDescriptorAfterShow = file;
        RefreshUpdateDescriptor();
        return;
    }
    LoadDescriptorFile(file);
}

void TSignScriptPage::LoadDescriptorAfterShow()
{
    // Taking the name empties the member, so a second call does nothing. The file is loaded only
    // if the settings still name it: when "a" was put off and the settings name "b" by now, "a" is
    // dropped.
    const QString file = std::exchange(FDescriptorAfterShow, QString());
    // The operator did not ask for these downloads and sees only a wait dialog that goes: a failure is said.
    if (!file.isEmpty() && file == State.Settings.UpdateDescriptorFile)
        LoadDescriptorFile(file, true);
}

// Has three ways to end without using the file's text as a descriptor: no name, a file that cannot
// be read, and a text that is no descriptor. The last two leave a note in State.FileNotes instead
// of opening a message.
void TSignScriptPage::LoadDescriptorFile(const QString &AFileName, bool AReportDownloadFailure)
{
    QByteArray text;
    QString error;
    // Errors are not shown here: the page shows the descriptor with its errors. A descriptor read is shown by
    // SetUpdateDescriptor already; the report of a big one takes a while, and is written once.
    if (AFileName.isEmpty()) {
        RefreshUpdateDescriptor();
        return;
    }
    const auto noteNotUsed = [&](const QString &AReason) {
        State.FileNotes << FileNotUsedNote(QStringLiteral("The update descriptor file ") +
                                               DoubleQuoted(AFileName) +
                                               QStringLiteral(" that the settings name"),
                                           AReason, false);
    };
    if (!TSignScriptPageLogic::ReadDescriptorFile(AFileName, text, error, false)) {
        // The reading's own reason where it has one (a link, a FIFO, the limit).
        const QString reason = FileNotReadReason(AFileName);
        noteNotUsed(reason.isEmpty() ? error : reason);
        RefreshUpdateDescriptor();
        return;
    }
    // The name goes into the edit only once the descriptor was accepted. The text then equals the
    // file, so there is nothing to save.
    if (SetUpdateDescriptor(text, error, AReportDownloadFailure)) {
        State.UpdateDescriptorModified = false;
        edUpdateScriptFileName->setText(AFileName);
    } else if (!FLogic.DescriptorReadable()) {
        // Not a descriptor: shown with its errors, but never written over.
        const QString reason = State.UpdateDescriptor.ErrorRefresh.isEmpty()
                                   ? QString::fromLatin1(TSignScriptPageLogic::SDescriptorEmpty)
                                   : State.UpdateDescriptor.ErrorRefresh;
        NoteFileNotRead(AFileName, reason);
        noteNotUsed(reason);
    }
}

void TSignScriptPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    // The output folder belongs to the prepare page; if that page is absent, an empty folder is
    // passed on.
    const auto *preparePage = Services.Page<TPrepareUpdatePage>(wpPrepareUpdate);
    TSignScriptPageLogic::UpdateSettings(ASettings, edUpdateScriptFileName->text(),
                                         preparePage ? preparePage->edUpdateFolder->text() : QString());
}

void TSignScriptPage::ClearAllSettings()
{
    edUpdateScriptFileName->clear();
    // The report empties the memo itself (freeing the document of a big one off the UI thread).
    RefreshUpdateDescriptor();
}

// Null means just one thing: the operator cancelled the server dialog. After a failed or aborted
// download the caller gets an empty key set and finds the reason, if there is one, in ErrorDesc.
std::unique_ptr<TUpdateVerifyKeys> TSignScriptPage::GetUpdateVerifyKeys(bool AShowQXServerDlg,
                                                                        QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (AShowQXServerDlg && !ExecServerSettingsDlg(Services.Form(), State.Settings.QXServer))
        return nullptr;
    std::unique_ptr<TUpdateVerifyKeys> keys;
    RunQXServerWork(
        [&](TQXRequestAbort *AAbort) {
            keys = TSignScriptPageLogic::DownloadUpdateVerifyKeys(State.Settings.QXServer, ErrorDesc, AAbort);
        },
        ErrorDesc);
    // The job may have ended before it assigned the keys.
    if (!keys)
        keys = std::make_unique<TUpdateVerifyKeys>();
    return keys;
}

// Never returns null: without a download the result is an empty configuration, so callers need to
// look at ErrorDesc to tell the two apart.
std::unique_ptr<TQXUpdateConfiguration> TSignScriptPage::GetQXUpdateConfiguration(QString &ErrorDesc)
{
    std::unique_ptr<TQXUpdateConfiguration> config;
    RunQXServerWork(
        [&](TQXRequestAbort *AAbort) {
            config = TSignScriptPageLogic::DownloadQXUpdateConfiguration(State.Settings.QXServer, ErrorDesc,
                                                                         AAbort);
        },
        ErrorDesc);
    if (!config)
        config = std::make_unique<TQXUpdateConfiguration>();
    return config;
}

// Runs AWork behind the wait dialog and returns false only when the operator aborted. True does
// not mean that the work succeeded; callers carry its result out through captured variables.
bool TSignScriptPage::RunQXServerWork(const std::function<void(TQXRequestAbort *AAbort)> &AWork,
                                      QString &ErrorDesc)
{
    // Without an address there is no server to wait for, so the work runs directly, with no dialog
    // and a null abort object. AWork must accept that null.
    if (State.Settings.QXServer.Server.isEmpty()) {
        AWork(nullptr);
        return true;
    }
    TQXRequestAbort abort;
    // The runner's own error is collected apart and appended, so that it does not replace a reason
    // AWork has already written to ErrorDesc.
    QString raised;
    if (!ExecQXServerJob(
            Services.Form(), abort, [&] { AWork(&abort); }, raised))
        AppendErrorText(ErrorDesc, raised);
    return !abort.Aborted();
}

// Returns what the logic says of the text, while failed downloads are reported apart in
// downloadError. The view is refreshed and the change announced whatever the result, because a
// faulty descriptor is shown as well.
bool TSignScriptPage::SetUpdateDescriptor(const QByteArray &AUpdateDescriptor, QString &ErrorDesc,
                                          bool AReportDownloadFailure)
{
    // The keys and the configuration come behind the wait dialog, whose "Abort" leaves the signatures
    // unchecked as a failed download does.
    bool ok = false;
    QString downloadError;
    // The abort result is kept so that a download the operator stopped is not reported to him as a
    // failure.
    const bool notAborted = RunQXServerWork(
        [&](TQXRequestAbort *AAbort) {
            ok = FLogic.SetUpdateDescriptor(AUpdateDescriptor, ErrorDesc, AAbort, &downloadError);
        },
        ErrorDesc);
    RefreshUpdateDescriptor();
    Services.UpdateDescriptorChanged();
    if (AReportDownloadFailure && notAborted && !downloadError.isEmpty())
        ShowErrorMsg(Services.Form(), downloadError);
    return ok;
}

// The one place that brings the memo and the buttons in line with State.UpdateDescriptor. Call it
// after every change to the descriptor, or the buttons offer commands that no longer fit.
void TSignScriptPage::RefreshUpdateDescriptor()
{
    Services.UnframeInvalidValue(MemoScript, true);
    WriteDescriptorReport(MemoScript, &State.UpdateDescriptor, true);
    // Checking and removing need at least one signature; saving and signing need a readable
    // descriptor. A readable one without signatures thus enables Save and Add signature and
    // disables the other two.
    const bool signatures = !State.UpdateDescriptor.Signatures.empty();
    btUpdateScriptRemoveSignatures->setEnabled(signatures);
    btUpdateScriptCheckSign->setEnabled(signatures);
    // A text that is not a descriptor is never written over a file nor signed.
    const bool readable = FLogic.DescriptorReadable();
    btUpdateScriptSave->setEnabled(readable);
    btUpdateScriptSign->setEnabled(readable);
    // The form may hold a second sign button outside this page. It is looked up by its object
    // name, so renaming it there would silently end this link.
    if (auto *bottomTwin =
            Services.Form()->findChild<QPushButton *>(QStringLiteral("btBottomUpdateScriptSign")))
        bottomTwin->setEnabled(readable);
}

void TSignScriptPage::SetLabelInfoByUpdateDescriptor()
{
    Services.SetLabelInfo(TSignScriptPageLogic::LabelInfoText(State.UpdateDescriptor));
}

// Returns true only when a signature was added. It does not set the modified flag or refresh the
// view: both callers do that after a true result.
bool TSignScriptPage::AddSignatureToUpdateDescriptor(TUpdateDescriptor &ADescriptor)
{
    TSignatureDlgForm dialog(Services.Form());
    // The dialog works on copies. The signatures the descriptor already has are handed over so
    // that its logic can take them into account.
    dialog.Logic.KeysFolder = State.Settings.DlgKeysFolder;
    dialog.Logic.QXServer = State.Settings.QXServer;
    dialog.Logic.ExistingSignatures = ADescriptor.Signatures;
    const int result = Prompt().ExecDialog(dialog);
    // An address or a keys folder chosen in the dialog is kept, whatever the operator decided.
    State.Settings.QXServer = dialog.Logic.QXServer;
    State.Settings.DlgKeysFolder = dialog.Logic.KeysFolder;
    // OK alone is not enough, since the key is dereferenced below.
    if (result != mrOk || !dialog.Logic.Key)
        return false;
    QString error;
    bool signedNow = false;
    // The key is reached through the dialog object, so signing has to finish before that goes out
    // of scope.
    RunQXServerWork(
        [&](TQXRequestAbort *AAbort) {
            signedNow = FLogic.SignUpdateDescriptor(ADescriptor, *dialog.Logic.Key, error, AAbort);
        },
        error);
    if (!signedNow) {
        ShowErrorMsg(Services.Form(), error);
        return false;
    }
    return true;
}

void TSignScriptPage::btUpdateScriptSignClick()
{
    // The button is disabled for an unreadable descriptor, yet the handler checks again rather
    // than rely on the button state. Cancelling leaves the descriptor and its modified flag alone.
    if (!FLogic.DescriptorReadable() || !AddSignatureToUpdateDescriptor(State.UpdateDescriptor))
        return;
    State.UpdateDescriptorModified = true;
    RefreshUpdateDescriptor();
    Services.UpdateDescriptorChanged();
}

void TSignScriptPage::btUpdateScriptCheckSignClick()
{
    if (State.UpdateDescriptor.Signatures.empty()) {
        ShowWarningMsg(Services.Form(), QString::fromLatin1(TSignScriptPageLogic::SNotSigned));
        return;
    }
    QString error;
    // Without the server-settings dialog's OK nothing is downloaded; the keys and the configuration come
    // behind one wait dialog.
    QString text;
    // The server dialog edits State.Settings.QXServer directly. If it is cancelled, the check
    // still runs, with null for the keys, and its text tells the result.
    if (!ExecServerSettingsDlg(Services.Form(), State.Settings.QXServer))
        text = FLogic.CheckSignatures(nullptr, QString());
    else
        RunQXServerWork(
            [&](TQXRequestAbort *AAbort) {
                // The keys have to come first. If their download fails, the reason in error is
                // handed to CheckSignatures, which makes it part of one answer instead of a second
                // message.
                const std::unique_ptr<TUpdateVerifyKeys> keys =
                    TSignScriptPageLogic::DownloadUpdateVerifyKeys(State.Settings.QXServer, error, AAbort);
                text = FLogic.CheckSignatures(keys.get(), error, AAbort);
            },
            text);
    // An empty text is the sign that the check found nothing to object to. The runner's own errors
    // are appended to the same text, so a job that broke off with one is not announced as valid.
    if (!text.isEmpty())
        ShowErrorMsg(Services.Form(), text);
    else
        ShowInfoMsg(Services.Form(), QString::fromLatin1(TSignScriptPageLogic::SSignaturesValid));
    RefreshUpdateDescriptor();
}

void TSignScriptPage::btUpdateScriptRemoveSignaturesClick()
{
    if (State.UpdateDescriptor.Signatures.empty())
        return;
    // No is the default button, so pressing Enter by habit does not drop the signatures.
    if (AskConfirmation(Services.Form(), FLogic.RemoveSignaturesQuestion(), mbYes | mbNo, mbNo) != mrYes)
        return;
    FLogic.RemoveAllSignatures();
    RefreshUpdateDescriptor();
    Services.UpdateDescriptorChanged();
}

void TSignScriptPage::btUpdateScriptLoadClick()
{
    TFileDialogRequest request;
    request.Title = QString::fromLatin1(TSignScriptPageLogic::SLoadTitle);
    request.Filter = QString::fromLatin1(TSignScriptPageLogic::SDescriptorFilter);
    request.FilterIndex = 1;
    request.FileName = State.Settings.UpdateDescriptorFile;
    request.InitialDir = FLogic.DescriptorDialogFolder(AppFolder());
    if (!Prompt().OpenFileDialog(Services.Form(), request))
        return;
    const QString file = request.FileName;
    QString error;
    QByteArray text;
    // The file is read and checked before State is touched. Picking a wrong file costs a message,
    // and the descriptor loaded before stays in place.
    if (!TSignScriptPageLogic::ReadDescriptorFile(file, text, error) ||
        !TSignScriptPageLogic::CheckDescriptorReadable(file, text, error)) {
        ShowErrorMsg(Services.Form(), error);
        return;
    }
    // A descriptor whose script has errors is shown with them; the page then names its file, so the
    // text and the file name shown always belong together.
    SetUpdateDescriptor(text, error);
    // The settings, the flag and the edit change together. A name left over from the previous
    // descriptor would make a later save in LeavePage write this text over the wrong file.
    State.Settings.UpdateDescriptorFile = file;
    State.UpdateDescriptorModified = false;
    edUpdateScriptFileName->setText(file);
    SetLabelInfoByUpdateDescriptor();
    // Also after a successful load: the downloads may have failed.
    if (!error.isEmpty())
        ShowErrorMsg(Services.Form(), error);
}

// Returns true only after the file was written; an unreadable descriptor, a cancelled dialog and a
// failed write all give false. LeavePage ignores this result and looks at State instead.
bool TSignScriptPage::btUpdateScriptSaveClick()
{
    if (!FLogic.DescriptorReadable())
        return false;
    TFileDialogRequest request;
    request.Title = QString::fromLatin1(TSignScriptPageLogic::SSaveTitle);
    request.Filter = QString::fromLatin1(TSignScriptPageLogic::SDescriptorFilter);
    request.FilterIndex = 1;
    request.FileName = State.Settings.UpdateDescriptorFile;
    request.InitialDir = FLogic.DescriptorDialogFolder(AppFolder());
    request.OverwritePrompt = true;
    if (!Prompt().SaveFileDialog(Services.Form(), request))
        return false;
    QString info;
    QString error;
    if (!FLogic.SaveDescriptorFile(request.FileName, info, error)) {
        ShowErrorMsg(Services.Form(), error);
        return false;
    }
    ShowInfoMsg(Services.Form(), info);
    // The name is shown only after a successful save, so a failed attempt leaves the earlier one
    // standing.
    edUpdateScriptFileName->setText(request.FileName);
    return true;
}

// Goes through content, signature, identity and storage in that order, and the first that fails
// keeps the operator here. Signing comes before storage so that a signature added here ends up in
// the file.
TLeaveResult TSignScriptPage::LeavePage(QString &ErrorDesc)
{
    TUpdateDescriptor &descriptor = State.UpdateDescriptor;
    const auto stay = [this] {
        Services.FrameInvalidValue(MemoScript);
        return TLeaveResult::Stay;
    };
    // ErrorDesc carries the reason to the caller; the frame on the memo shows where it applies.
    if (!FLogic.CheckDescriptorContent(ErrorDesc))
        return stay();
    if (descriptor.Signatures.empty()) {
        const int answer = Prompt().MessageDlg(
            Services.Form(), QString::fromLatin1(TSignScriptPageLogic::SNoSignaturesQuestion), mtWarning,
            mbYes | mbNo, mbYes);
        // Any answer but Yes goes on with an unsigned descriptor. After Yes, cancelling the
        // signature dialog or failing to sign keeps the page.
        if (answer == mrYes) {
            if (!AddSignatureToUpdateDescriptor(descriptor))
                return stay();
            // Makes the save step below write the new signature to a file that is already named.
            State.UpdateDescriptorModified = true;
            RefreshUpdateDescriptor();
            Services.UpdateDescriptorChanged();
        }
    }
    if (!FLogic.CheckDescriptorIdentity(ErrorDesc))
        return stay();

    const QString &file = State.Settings.UpdateDescriptorFile;
    // A descriptor without a file name opens the save dialog after a warning. One with a name is
    // written there without asking, and only if it was modified: after signing a loaded "script",
    // that same file is overwritten.
    if (file.isEmpty()) {
        ShowWarningMsg(Services.Form(), QString::fromLatin1(TSignScriptPageLogic::SNotSaved));
        btUpdateScriptSaveClick();
    } else if (State.UpdateDescriptorModified) {
        QString info;
        QString error;
        if (FLogic.SaveDescriptorFile(file, info, error))
            ShowInfoMsg(Services.Form(), info);
        else
            ShowErrorMsg(Services.Form(), error);
    }
    // State is looked at again because both ways of saving can fail. If the operator cancels the
    // save dialog, the name is still empty and the page stays; the same goes for a write error
    // that leaves the modified flag set.
    if (State.Settings.UpdateDescriptorFile.isEmpty() || State.UpdateDescriptorModified)
        return stay();
    // By now the descriptor has a file, and the summary page is shown the update folder on the
    // basis of its name.
    if (auto *summary = Services.Page<TFolderForUploadPage>(wpFolderForUpload))
        summary->ShowPreparedUpdateFolder(State.Settings.UpdateDescriptorFile);
    return TLeaveResult::NextWithoutFolderRefresh;
}
