/*
 * Runs the commands of the page that manages published updates over FTP: reading the list and its
 * descriptors, upload, delete, download, activation and adding a signature. The commands work on
 * the one list in State.FTPUpdatesList and reach the operator and the job dialogs through FHost. A
 * full read goes in a fixed order: the list, then fresh keys and configuration, then each
 * descriptor checked against them. An abort is seen as the client's Aborted flag, which ends the
 * descriptor loop and has to be cleared after a job before the next read. Errors are gathered as
 * text for the page to show.
 */
#include "UploadPageLogic.h"

#include "EscapeUtils.h"
#include "StrUtils.h"
#include "WizardPages.h"
#include "WizardState.h"
#include "pages/SignScriptPageLogic.h"
#include "signature/VerifyKeys.h"
#include "update/UpdateConfig.h"

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// " (description)" when the update has one.
QString DescriptionSuffix(const TUpdateDescriptorListItem &AItem)
{
    // The leading space belongs to the suffix, so callers can append it straight after a quoted
    // folder, and nothing is left over when the description is empty.
    return AItem.Description.isEmpty() ? QString()
                                       : QStringLiteral(" (") + AItem.Description + QLatin1Char(')');
}

QString DescriptorName(const TUpdateDescriptorListItem &AItem)
{
    // A row may have no descriptor yet; it then gives an empty name, which the callers treat as no
    // name to show.
    return AItem.Descriptor ? AItem.Descriptor->UpdateName : QString();
}

} // namespace

TServerDocuments FetchServerDocuments(const TServerSettings &AQXServer, QString &AErrors,
                                      QString *AConfigError, TQXRequestAbort *AAbort)
{
    TServerDocuments documents;
    QString error;
    // Both downloads report through the same variable, so the text for the keys is appended before
    // the second call reuses it.
    documents.Keys = TSignScriptPageLogic::DownloadUpdateVerifyKeys(AQXServer, error, AAbort);
    AppendErrorText(AErrors, error);
    documents.Config = TSignScriptPageLogic::DownloadQXUpdateConfiguration(AQXServer, error, AAbort);
    AppendErrorText(AConfigError ? *AConfigError : AErrors, error);
    return documents;
}

TUploadPageLogic::TUploadPageLogic(TWizardState &AState, TUploadPageHost &AHost)
    : TWizardPageLogic(AState), FHost(AHost)
{
}

TFTPClient *TUploadPageLogic::Client() const
{
    // State keeps ownership. The pointer is fetched again on each call, so a check made after a
    // dialog sees the client as it is then, or null.
    return State.FTPClient.get();
}

bool TUploadPageLogic::Aborted() const
{
    // Without a client nothing counts as aborted.
    return Client() && Client()->Aborted;
}

// Reads rows in list order and stops at the first failure. After a failure without an abort, the
// rows behind it stay as they are and the result is false. After an abort, the rows not tried get
// a placeholder descriptor that carries an error. An empty list gives true unless the abort flag
// is set.
bool TUploadPageLogic::InitDescriptors(const QString &APath, const TServerDocuments &ADocuments,
                                       QString &AErrors)
{
    TUpdateDescriptorList &list = State.FTPUpdatesList;
    bool read = true;
    int next = 0;
    // The index moves on before the result is known, so on leaving the loop it names the first row
    // not tried. With 5 rows and an abort while row 2 is read, it is 3: rows 3 and 4 get the
    // placeholder, and the abort text is not added again. With the flag already set at the start,
    // it is 0 and all rows get it.
    while (read && next < list.Count() && !Aborted())
        read = InitDescriptor(APath, next++, ADocuments, AErrors);
    if (!Aborted())
        return read;
    // A row without its descriptor must not look like an update without errors.
    for (; next < list.Count(); ++next) {
        if (TUpdateDescriptorListItem *item = list.GetItem(next)) {
            item->Descriptor = std::make_unique<TUpdateDescriptor>();
            item->Descriptor->ErrorRefresh = QString::fromLatin1(DescriptorNotReadText);
        }
    }
    // A descriptor whose read was cut has told the abort already.
    if (read)
        AppendErrorText(AErrors, QString::fromLatin1(ReadAbortedText));
    return false;
}

bool TUploadPageLogic::InitDescriptor(const QString &APath, int AIndex, const TServerDocuments &ADocuments,
                                      QString &AErrors)
{
    QString error;
    if (!State.FTPUpdatesList.InitDescriptor(Client(), APath, ADocuments.Keys.get(), ADocuments.Config.get(),
                                             AIndex, error)) {
        AppendErrorText(AErrors, error);
        return false;
    }
    // An abort turns even a successful read into a failure. InitDescriptors relies on this: a
    // false result means that the error text has already been added.
    if (Aborted()) {
        AppendErrorText(AErrors, QString::fromLatin1(ReadAbortedText));
        return false;
    }
    return true;
}

// Works on the rows already in the state's list and does not download the list itself, so a caller
// that needs current rows must do that first.
bool TUploadPageLogic::RefreshAllDescriptors(TServerDocuments &ADocuments, QString &AErrors,
                                             QString *AConfigError)
{
    bool read = false;
    // The job writes to locals and to the caller's arguments by reference, so RunWaitJob has to
    // finish it before returning. If the job never ran, the result would stay false.
    FHost.RunWaitJob(QString::fromLatin1(RefreshingUpdatesInfoTitle), [&] {
        ADocuments =
            FetchServerDocuments(State.Settings.QXServer, AErrors, AConfigError, &State.ServerDocumentsAbort);
        read = InitDescriptors(State.Settings.FTPUpdatesFolder, ADocuments, AErrors);
    });
    return read;
}

// Fetches the keys and the configuration again even for a single row, so its signatures are judged
// by the current documents. An error of the configuration joins the others in AErrors.
bool TUploadPageLogic::RefreshDescriptor(int AIndex, TServerDocuments &ADocuments, QString &AErrors)
{
    bool read = false;
    FHost.RunWaitJob(QString::fromLatin1(RefreshingUpdatesInfoTitle), [&] {
        ADocuments =
            FetchServerDocuments(State.Settings.QXServer, AErrors, nullptr, &State.ServerDocumentsAbort);
        read = InitDescriptor(State.Settings.FTPUpdatesFolder, AIndex, ADocuments, AErrors);
    });
    return read;
}

// The result and the error text are separate: errors of the server documents alone give true with
// a non-empty ErrorDesc. A damaged list gives false, yet its descriptors are still read.
// Descriptors that cannot be read in full make the failure fatal as well.
bool TUploadPageLogic::FTPDownloadUpdatesInfo(const QString &APath, QString &ErrorDesc, bool &FatalError)
{
    ErrorDesc.clear();
    FatalError = false;
    bool result = true;
    QString errors;
    bool fatal = false;
    FHost.RunWaitJob(QString::fromLatin1(RetrievingUpdatesInfoTitle), [&] {
        QString error;
        // A fatal failure leaves only the job, before the server documents are fetched; the
        // collected text is still handed over below.
        if (!State.FTPUpdatesList.Download(Client(), APath, error, fatal)) {
            result = false;
            AppendErrorText(errors, error);
            if (fatal)
                return;
        }
        const TServerDocuments documents =
            FetchServerDocuments(State.Settings.QXServer, errors, nullptr, &State.ServerDocumentsAbort);
        if (!InitDescriptors(APath, documents, errors)) {
            result = false;
            fatal = true;
        }
    });
    ErrorDesc = errors;
    FatalError = fatal;
    return result;
}

int TUploadPageLogic::GridDataRows() const
{
    // An empty list still gets one row, because CellText needs a place for the list's error: 0
    // updates give 1 row, 5 give 5.
    return std::max(1, State.FTPUpdatesList.Count());
}

TUpdateDescriptorListItem *TUploadPageLogic::Item(int AIndex) const
{
    return State.FTPUpdatesList.GetItem(AIndex);
}

QString TUploadPageLogic::HeaderText(int ACol)
{
    // The column numbers must agree with those in CellText; RowLook also reads the note by its
    // number, 4.
    switch (ACol) {
    case 0:
        return QStringLiteral("#");
    case 1:
        return QStringLiteral("Folder");
    case 2:
        return QStringLiteral("Signatures");
    case 3:
        return QStringLiteral("Description");
    case 4:
        return QStringLiteral("Note");
    }
    return QString();
}

QString TUploadPageLogic::CellText(int AIndex, int ACol) const
{
    if (const TUpdateDescriptorListItem *item = Item(AIndex))
        return CellText(*item, AIndex, ACol);
    // A list that could not be read is not an empty one: the grid says why it shows no update.
    if (ACol == 4 && AIndex == 0 && State.FTPUpdatesList.Count() == 0)
        return State.FTPUpdatesList.Error;
    return QString();
}

QString TUploadPageLogic::CellText(const TUpdateDescriptorListItem &AItem, int AIndex, int ACol)
{
    const TUpdateDescriptor *descriptor = AItem.Descriptor.get();
    switch (ACol) {
    case 0:
        // Rows count from 0 in the code and from 1 on the screen.
        return QString::number(AIndex + 1);
    case 1:
        // An inactive update has a cell of two lines, the marker above the folder, so the state
        // can be read without the row's colour.
        return AItem.Active ? AItem.Folder
                            : QString::fromLatin1(NotActiveCellText) + kLineBreak + AItem.Folder;
    case 2: {
        if (!descriptor)
            return QStringLiteral("0");
        const int count = int(descriptor->Signatures.size());
        const int valid = descriptor->ValidSignaturesCount();
        QString text = QString::number(count);
        // The total always comes first, and the invalid ones are named only when there are some: 3
        // signatures with 2 valid give "3 (not valid 1)", 3 valid ones give "3".
        if (valid < count)
            text += QStringLiteral(" (not valid ") + QString::number(count - valid) + QLatin1Char(')');
        return text;
    }
    case 3: {
        QString text = AItem.Description;
        const QString name = DescriptorName(AItem);
        // A name equal to the description is not shown twice. Description "A" with name "B" gives
        // "A / B"; with no description the cell is just "B".
        if (!name.isEmpty() && name != AItem.Description)
            text += (text.isEmpty() ? QString() : QStringLiteral(" / ")) + name;
        return text;
    }
    case 4: {
        QString text;
        // RowLook tests the same three error fields, so a field added here has to be added there
        // too, or a row with a note would not be drawn as an error.
        if (descriptor) {
            AppendErrorText(text, descriptor->ErrorRefresh);
            AppendErrorText(text, descriptor->ErrorProcess);
            AppendErrorText(text, descriptor->ErrorSignatures);
        }
        return text;
    }
    }
    return QString();
}

TUpdateRowLook TUploadPageLogic::RowLook(int AIndex) const
{
    const TUpdateDescriptorListItem *item = Item(AIndex);
    // This is the row of an empty list: it is drawn as an error exactly when its note holds the
    // reason why the list could not be read.
    if (!item)
        return CellText(AIndex, 4).isEmpty() ? TUpdateRowLook::Normal : TUpdateRowLook::Error;
    const TUpdateDescriptor *descriptor = item->Descriptor.get();
    // Errors are tested before the active flag, which is what lets red win over inactive.
    if (descriptor && (!descriptor->ErrorRefresh.isEmpty() || !descriptor->ErrorProcess.isEmpty() ||
                       !descriptor->ErrorSignatures.isEmpty()))
        return TUpdateRowLook::Error;
    return item->Active ? TUpdateRowLook::Normal : TUpdateRowLook::Inactive;
}

QString TUploadPageLogic::StatusText(const TUpdateDescriptorListItem &AItem, quint32 &AColor)
{
    AColor = AItem.Active ? ActiveColor : NotActiveColor;
    return QString::fromLatin1(AItem.Active ? ActiveStatusText : NotActiveStatusText);
}

bool TUploadPageLogic::UploadEnabled() const
{
    // Both conditions are needed: a prepared folder still present in the settings does not enable
    // the upload when the lowest allowed page lies after wpFolderForUpload.
    return State.MinAllowedPage <= wpFolderForUpload && !State.Settings.PreparedUpdateFolder.isEmpty();
}

QString TUploadPageLogic::DuplicateIDText(const QString &AUpdateID)
{
    return QStringLiteral("The update with ID ") + DoubleQuoted(AUpdateID) +
           QStringLiteral(" is already uploaded.") + kLineBreak +
           QStringLiteral("Each update must have a unique ID.");
}

QString TUploadPageLogic::UploadQuestion(const TUpdateDescriptor &ADescriptor)
{
    QString details;
    QDateTime stamp;
    // A timestamp that cannot be parsed is left out of the question instead of being shown raw. A
    // parsed one appears as 17 digits without separators, from the year down to the milliseconds.
    if (TryParseTimestamp(ADescriptor.Timestamp, stamp))
        AppendErrorText(details, DoubleQuoted(stamp.toString(QStringLiteral("yyyyMMddHHmmsszzz"))));
    if (!ADescriptor.UpdateName.isEmpty())
        AppendErrorText(details, DoubleQuoted(ADescriptor.UpdateName));
    // The blank line is added only when there are details, so without them the question stays on
    // one line.
    if (!details.isEmpty())
        details.prepend(kLineBreak + kLineBreak);
    return QStringLiteral("Are you sure to UPLOAD prepared update") + details + QStringLiteral(" ?");
}

QString TUploadPageLogic::UpdateDetails(const TUpdateDescriptorListItem &AItem)
{
    // The folder is always shown, as it is what the FTP commands go by; description and name
    // follow only when they add something.
    QString details = DoubleQuoted(AItem.Folder);
    if (!AItem.Description.isEmpty())
        details += kLineBreak + DoubleQuoted(AItem.Description);
    const QString name = DescriptorName(AItem);
    if (!name.isEmpty() && name != AItem.Description)
        details += kLineBreak + DoubleQuoted(name);
    return details;
}

QString TUploadPageLogic::DeleteQuestion(const TUpdateDescriptorListItem &AItem)
{
    return QStringLiteral("Are you sure to DELETE update") + kLineBreak + kLineBreak + UpdateDetails(AItem) +
           QStringLiteral(" ?");
}

QString TUploadPageLogic::ActivateQuestion(const TUpdateDescriptorListItem &AItem)
{
    return QStringLiteral("Are you sure to ACTIVATE update") + kLineBreak + kLineBreak +
           UpdateDetails(AItem) + QStringLiteral(" ?");
}

QString TUploadPageLogic::OrderRefusalText(const TUpdateDescriptorListItem &AItem,
                                           const TUpdateDescriptorListItem &AOlder)
{
    return QStringLiteral("Selected update ") + DoubleQuoted(AItem.Folder) + DescriptionSuffix(AItem) +
           QStringLiteral(" cannot be activated, because older update ") + DoubleQuoted(AOlder.Folder) +
           DescriptionSuffix(AOlder) + QStringLiteral(" is not activated.") + kLineBreak + kLineBreak +
           QStringLiteral("All not activated older updates must be activated or removed before this update "
                          "activation.");
}

QString TUploadPageLogic::SignaturesRefusalText(const TUpdateDescriptorListItem &AItem, int AValid,
                                                int AMinimum)
{
    QString text = QStringLiteral("Selected update ") + DoubleQuoted(AItem.Folder) + DescriptionSuffix(AItem);
    // Both branches leave the sentence open for the common ending. With 1 valid and a minimum of 2
    // it reads "has only 1 valid signature(s), but at least 2 is required".
    if (AValid > 0)
        text += QStringLiteral(" cannot be activated because the script has only ") +
                QString::number(AValid) + QStringLiteral(" valid signature(s)");
    else
        text += QStringLiteral(" cannot be activated because the script has no valid signatures");
    return text + QStringLiteral(", but at least ") + QString::number(AMinimum) +
           QStringLiteral(" is required");
}

QString TUploadPageLogic::NoConfigurationRefusalText(const TUpdateDescriptorListItem &AItem,
                                                     const QString &AReason)
{
    return QStringLiteral("Selected update ") + DoubleQuoted(AItem.Folder) + DescriptionSuffix(AItem) +
           QStringLiteral(" cannot be activated because the minimum number of signatures is not known: ") +
           AReason;
}

bool TUploadPageLogic::ReplaceItemLine(const QByteArray &AUpdates, const TUpdateDescriptorListItem &AItem,
                                       QByteArray &AResult)
{
    // The stored place must lie within the text: offset 40 and length 22 fit a text of 62 bytes
    // but not one of 61. On false AResult is left untouched.
    if (AItem.LineOffset < 0 || AItem.LineLength < 0 || AUpdates.size() < AItem.LineOffset + AItem.LineLength)
        return false;
    AResult = AUpdates;
    AResult.remove(AItem.LineOffset, AItem.LineLength);
    // The new line brings its own line break, so LineLength has to cover the break of the old one,
    // or an empty line would remain. The new line may differ in length, so offsets stored for
    // later items fit AUpdates, not AResult.
    AResult.insert(AItem.LineOffset, AItem.FormatForWrite() + "\r\n");
    return true;
}

// Works as a chain of gates: fresh list, fresh descriptors, update present and inactive, older
// updates active, configuration known, descriptor readable, enough signatures, operator agrees.
// Only then is the line changed and the list uploaded. A refusal returns its reason with the
// errors collected so far; declining the last question returns just those errors.
QString TUploadPageLogic::Activate(const QString &AFolder)
{
    QString errors;
    if (!Client() || AFolder.isEmpty())
        return errors;
    const QString path = State.Settings.FTPUpdatesFolder;

    QString listError;
    bool fatal = false;
    bool listRead = false;
    // The list is read anew because both the decision and the text sent back must rest on what the
    // server holds now, not on what the grid showed.
    FHost.RunWaitJob(QString::fromLatin1(RefreshingUpdatesInfoTitle),
                     [&] { listRead = State.FTPUpdatesList.Download(Client(), path, listError, fatal); });
    if (!listRead) {
        if (fatal) {
            AppendErrorText(errors, listError);
            return errors;
        }
        // A damaged list is rewritten only when the operator accepts it as it is; the question shows the
        // error, so it is not repeated at the end.
        if (!FHost.AskContinueWithUpdateslist(listError + kLineBreak + kLineBreak +
                                              QString::fromLatin1(ContinueWithListText)))
            return errors;
    }

    // The configuration's download error is told once: by the refusal that it causes, else with the rest.
    QString configError;
    // Config is used below without a null test because FetchServerDocuments provides both objects
    // even when a download fails.
    TServerDocuments documents;
    // Signatures that were not read cannot be counted.
    if (!RefreshAllDescriptors(documents, errors, &configError)) {
        AppendErrorText(errors, configError);
        return errors;
    }

    // The update is found by folder, since its position may have changed with the new list. The
    // index returned here is where the search for older updates starts.
    int index = -1;
    TUpdateDescriptorListItem *item = State.FTPUpdatesList.GetItemByFolder(AFolder, index);
    if (!item)
        return QString::fromLatin1(UpdateNotExistsText);
    if (item->Active) {
        AppendErrorText(errors, configError);
        FHost.ShowInfo(QString::fromLatin1(AlreadyActiveText));
        return errors;
    }
    // A lower index means an older update. For index 3 the rows 2, 1 and 0 are tested, and the
    // nearest inactive one is named in the refusal; the first row has nothing before it and
    // passes.
    for (int older = index - 1; older >= 0; --older) {
        const TUpdateDescriptorListItem *olderItem = State.FTPUpdatesList.GetItem(older);
        if (olderItem && !olderItem->Active) {
            AppendErrorText(errors, configError);
            AppendErrorText(errors, OrderRefusalText(*item, *olderItem));
            return errors;
        }
    }
    // Without the update configuration the number of signatures an update needs is not known, and an
    // update must not go out to the clients on a guess.
    if (!documents.Config->DownloadError.isEmpty()) {
        AppendErrorText(errors, NoConfigurationRefusalText(*item, documents.Config->DownloadError));
        return errors;
    }
    // Nobody checked the signatures of a descriptor that cannot be read.
    const TUpdateDescriptor *descriptor = item->Descriptor.get();
    // An empty script counts as unreadable even when no error was recorded; the message then ends
    // without a reason.
    if (!descriptor || !descriptor->ErrorRefresh.isEmpty() || descriptor->Script.isEmpty()) {
        AppendErrorText(errors,
                        QStringLiteral("Selected update ") + DoubleQuoted(item->Folder) +
                            DescriptionSuffix(*item) +
                            QStringLiteral(" cannot be activated because its descriptor cannot be read") +
                            (descriptor && !descriptor->ErrorRefresh.isEmpty()
                                 ? QStringLiteral(": ") + descriptor->ErrorRefresh
                                 : QString()));
        return errors;
    }
    int minimum = 0;
    QString policyError;
    // A configuration that was downloaded can still fail to give the number, and that is refused
    // in the same way as a missing one.
    if (!documents.Config->GetMinUpdateScriptSignatures(minimum, policyError)) {
        AppendErrorText(errors, NoConfigurationRefusalText(*item, policyError));
        return errors;
    }
    const int valid = descriptor->ValidSignaturesCount();
    // Reaching the minimum is enough: with a minimum of 2, two valid signatures pass and one is
    // refused.
    if (valid < minimum) {
        AppendErrorText(errors, SignaturesRefusalText(*item, valid, minimum));
        return errors;
    }
    if (!FHost.AskConfirmation(ActivateQuestion(*item), true))
        return errors;

    // The flag is set before the line is written, because FormatForWrite builds the line from the
    // item's values. Each failure below therefore has to set it back.
    item->Active = true;
    QByteArray text;
    if (!ReplaceItemLine(State.FTPUpdatesList.Updates, *item, text)) {
        item->Active = false;
        return QString::fromLatin1(InvalidStructureText);
    }
    QString error;
    const bool uploaded = TUpdateDescriptorList::UploadUpdateslist(Client(), path, text, error);
    // Called before the upload's result is tested, so it happens after a failed upload too.
    State.ForgetFTPListViewUpdatesList();
    if (!uploaded) {
        // The server's list is unchanged (or says what it holds); the grid must not claim otherwise.
        item->Active = false;
        AppendErrorText(errors, error);
        return errors;
    }
    // Only the descriptors are read again. The list's text and line offsets stay those from before
    // the upload, which still match each other; the next activation downloads the list before it
    // uses them.
    RefreshAllDescriptors(documents, errors);
    return errors;
}

QString TUploadPageLogic::UploadPreparedUpdate()
{
    // Nothing starts while State.FTPUploadDlgForm is set, nor without a prepared script; these
    // cases return silently.
    if (State.Settings.PreparedUpdateFolder.isEmpty() || State.FTPUploadDlgForm || !Client() ||
        State.UpdateDescriptor.Script.isEmpty())
        return QString();
    // Cleared before the first check that can end the command with a message, so a refused or
    // declined upload never leaves the flag of an earlier one standing.
    State.UpdateWasUploaded = false;
    QString error;
    bool fatal = false;
    // Even a list that is only damaged stops the upload, since the search for a duplicate ID needs
    // the published descriptors. Errors of the server documents alone leave the result true and do
    // not stop it.
    if (!FTPDownloadUpdatesInfo(State.Settings.FTPUpdatesFolder, error, fatal) && !error.isEmpty()) {
        FHost.ShowError(error);
        return QString();
    }
    const QString id = State.UpdateDescriptor.UpdateID;
    for (int i = 0; i < State.FTPUpdatesList.Count(); ++i) {
        const TUpdateDescriptor *published = State.FTPUpdatesList.GetDescriptor(i);
        // IDs are compared without regard to case, so "AB12" collides with "ab12". An empty ID
        // matches nothing, and rows without a descriptor are skipped.
        if (published && !id.isEmpty() && published->UpdateID.compare(id, Qt::CaseInsensitive) == 0) {
            FHost.ShowError(DuplicateIDText(id));
            return QString();
        }
    }
    if (!FHost.AskConfirmation(UploadQuestion(State.UpdateDescriptor), true))
        return QString();
    State.UpdateWasUploaded = FHost.RunUploadJob();
    State.ForgetFTPListViewUpdatesList();
    // With the flag still set from an aborted job, the read below would stop before its first
    // descriptor and mark all rows as not read. The client is looked up again because the job
    // dialog has run in between.
    if (Client())
        Client()->Aborted = false;
    // Runs after a failed or aborted job as well, so the grid shows what the server really holds.
    // The call clears the error text first, so only this last read is reported.
    FTPDownloadUpdatesInfo(State.Settings.FTPUpdatesFolder, error, fatal);
    return error;
}

QString TUploadPageLogic::DeleteUpdate(int AIndex)
{
    const TUpdateDescriptorListItem *item = Item(AIndex);
    if (State.FTPUploadDlgForm || !Client() || !item || item->Folder.isEmpty())
        return QString();
    // Copied so that the job does not depend on the row object outliving the dialogs.
    const QString folder = item->Folder;
    // Deleting cannot be undone: Enter alone must not do it.
    if (!FHost.AskConfirmation(DeleteQuestion(*item), false))
        return QString();
    // The job's result is not used: the list read below shows whether the update is still there.
    FHost.RunDeleteJob(folder);
    State.ForgetFTPListViewUpdatesList();
    if (Client())
        Client()->Aborted = false;
    QString error;
    bool fatal = false;
    FTPDownloadUpdatesInfo(State.Settings.FTPUpdatesFolder, error, fatal);
    return error;
}

void TUploadPageLogic::DownloadUpdate(int AIndex)
{
    const TUpdateDescriptorListItem *item = Item(AIndex);
    if (State.FTPUploadDlgForm || !Client() || !item || item->Folder.isEmpty())
        return;
    const QString folder = item->Folder;
    QString local = State.DownloadUpdateToFolder;
    // The start folder gets a closing slash, "D:/upd" becoming "D:/upd/". An empty one stays
    // empty, as a slash alone would point to the root.
    if (!local.isEmpty() && !local.endsWith(QLatin1Char('/')))
        local += QLatin1Char('/');
    // The same variable carries the start folder in and the chosen folder out; on cancel the
    // remembered folder stays as it was.
    if (!FHost.ChooseDownloadFolder(local))
        return;
    // Remembered before the job runs, so the next download starts here even if this one fails.
    State.DownloadUpdateToFolder = local;
    FHost.RunDownloadJob(folder, local);
    // Nothing is read here, but a flag left set would cut short the next command that reads
    // descriptors.
    if (Client())
        Client()->Aborted = false;
}

// Reads only the descriptor again; the active flag, folder and description in the row remain those
// of the last list download.
QString TUploadPageLogic::RefreshUpdate(int AIndex)
{
    QString errors;
    if (!Item(AIndex) || !Client())
        return errors;
    TServerDocuments documents;
    RefreshDescriptor(AIndex, documents, errors);
    return errors;
}

QString TUploadPageLogic::RefreshAllUpdates()
{
    QString errors;
    if (!Client())
        return errors;
    FHost.RunWaitJob(QString::fromLatin1(RefreshingUpdatesInfoTitle), [&] {
        QString error;
        bool fatal = false;
        // A damaged list adds its error and the read goes on with the rows it gave; only a fatal
        // failure ends the job early.
        if (!State.FTPUpdatesList.Download(Client(), State.Settings.FTPUpdatesFolder, error, fatal))
            AppendErrorText(errors, error);
        if (fatal)
            return;
        const TServerDocuments documents =
            FetchServerDocuments(State.Settings.QXServer, errors, nullptr, &State.ServerDocumentsAbort);
        InitDescriptors(State.Settings.FTPUpdatesFolder, documents, errors);
    });
    return errors;
}

QString TUploadPageLogic::AddSignature(int AIndex)
{
    QString errors;
    TUpdateDescriptorListItem *item = Item(AIndex);
    if (!item || !Client())
        return errors;
    const QString path = State.Settings.FTPUpdatesFolder;
    const QString folder = item->Folder;
    TServerDocuments documents;
    // The descriptor is read again first, so the new signature goes onto the script as it is on
    // the server now. Signing an older copy would drop signatures added since, because the upload
    // replaces the script.
    if (!RefreshDescriptor(AIndex, documents, errors))
        return errors;
    QString error;
    // Taken after the refresh, which may have put another descriptor object into the row.
    const TUpdateDescriptor *published = item->Descriptor.get();
    // A descriptor that could not be read has nothing to sign.
    if (!published || !published->ErrorRefresh.isEmpty() || published->Script.isEmpty()) {
        AppendErrorText(errors, published && !published->ErrorRefresh.isEmpty()
                                    ? published->ErrorRefresh
                                    : QString::fromLatin1("Update descriptor is empty"));
        return errors;
    }
    // Signing works on a separate object built from the published script, so a cancelled or failed
    // signing leaves the row in the grid unchanged.
    TUpdateDescriptor copy;
    copy.RefreshInfo(published->Script, documents.Keys.get(), documents.Config.get(), error);
    if (!FHost.AddSignatureToUpdateDescriptor(copy))
        return errors;
    if (!TUpdateDescriptorList::UploadDescriptorScript(Client(), path, folder, error, copy.Script)) {
        AppendErrorText(errors, error);
        return errors;
    }
    // The row takes its new signature count from the server's script and not from the local copy,
    // so it shows what was really stored.
    RefreshDescriptor(AIndex, documents, errors);
    return errors;
}
