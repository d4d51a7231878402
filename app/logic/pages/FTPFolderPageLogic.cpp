/*
 * Turns a node of the cached folder tree into list rows and command flags, checks typed folder
 * names, builds remote paths and dialog texts, and reads or creates updates lists through the
 * state's FTP client. ListContent keeps State.FTPListViewUpdatesList and
 * State.FTPListViewUpdatesPath in step: the path names the folder whose list is held. Both name
 * checks run their local tests first and leave the question to the server, PathIsFree, for last.
 * GetFolderUpdateInfo reads into the caller's AInfo and leaves the list view's list and path
 * alone.
 */
#include "FTPFolderPageLogic.h"

#include "FTPUploadJob.h"
#include "StrUtils.h"
#include "UploadPageLogic.h"
#include "WizardState.h"
#include "pages/SignScriptPageLogic.h"
#include "signature/VerifyKeys.h"
#include "update/UpdateConfig.h"

#include <QLocale>

namespace {

const QString kSlash = QStringLiteral("/");
const QString kLineBreak = QStringLiteral("\r\n");

// Cuts one slash and no more: "a/" gives "a", "a//" gives "a/", and "/" gives the empty path of
// the server's root.
QString WithoutTrailingSlash(QString AText)
{
    if (AText.endsWith(QLatin1Char('/')))
        AText.chop(1);
    return AText;
}

// A name that Windows servers would store differently ("a." as "a") or that walks the tree.
bool IsDotName(const QString &AName)
{
    // The dot counts at the end only: "v1." is refused, while "v1.0" and ".data" pass.
    return AName == QStringLiteral(".") || AName == QStringLiteral("..") || AName.endsWith(QLatin1Char('.'));
}

// In the notes a backslash starts a markup command, so one that belongs to a folder name has to be
// doubled to be shown as itself.
QString DoubledBackslashes(QString AText)
{
    return AText.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// Letter case is ignored when a listing is searched, while the paths built below use the
// constant's own spelling.
bool IsUpdateslist(const QString &AName)
{
    return AName.compare(QLatin1String(TUpdateDescriptorList::UpdateslistFileName), Qt::CaseInsensitive) == 0;
}

bool IsScript(const QString &AName)
{
    return AName.compare(QLatin1String(TUpdateDescriptorList::ScriptFileName), Qt::CaseInsensitive) == 0;
}

// Looks at the cached entries only and asks nothing of the server. AMatch is a plain function
// pointer, so a lambda with captures cannot be passed.
bool HoldsFile(const TFTPFolderInfo &AFolder, bool (*AMatch)(const QString &))
{
    for (const auto &file : AFolder.Files)
        if (file && AMatch(file->Name))
            return true;
    return false;
}

// Asks the server whether APath is taken; false with ErrorDesc set when it is or when the question fails.
bool PathIsFree(TFTPClient *AClient, const QString &APath, QString &ErrorDesc)
{
    if (!AClient) {
        ErrorDesc = QStringLiteral("FTP client is not initialized");
        return false;
    }
    QString error;
    // A failed question counts as "not free": a command goes on only after a clear "no such path"
    // from the server.
    switch (AClient->FileDirExists(APath, error)) {
    case ftprTrue:
        ErrorDesc = TFTPFolderPageLogic::AlreadyExistsText(APath);
        return false;
    case ftprError:
        ErrorDesc = error;
        return false;
    case ftprFalse:
        break;
    }
    return true;
}

} // namespace

bool TFTPFolderPageLogic::InputDiffersFromSettings(const QString &AFTPUpdatesFolderText) const
{
    // Neither this comparison nor UpdateSettings trims the text, so a text just stored compares as
    // equal. Trimming in one of them alone would make an edit with outer blanks look changed for
    // good.
    return AFTPUpdatesFolderText != State.Settings.FTPUpdatesFolder;
}

void TFTPFolderPageLogic::UpdateSettings(TSettings &ASettings, const QString &AFTPUpdatesFolderText)
{
    ASettings.FTPUpdatesFolder = AFTPUpdatesFolderText;
}

// QString::compare finds a null and an empty string equal. Without the isNull test the root's list
// would therefore pass for held when nothing has been read yet. Paths that differ only in letter
// case count as the same folder.
bool TFTPFolderPageLogic::UpdatesListToRead(const TFTPFolderInfo *AFolder) const
{
    if (!AFolder || !HoldsFile(*AFolder, IsUpdateslist))
        return false;
    // A null path means that no list is held; the server's root has the empty path.
    return State.FTPListViewUpdatesPath.isNull() ||
           AFolder->GetPath().compare(State.FTPListViewUpdatesPath, Qt::CaseInsensitive) != 0;
}

// Besides building the content this moves the list view's state on to AFolder: it reads the
// folder's list, keeps the one held, or drops it. A null folder returns the defaults and leaves
// the state as it is.
TFTPListContent TFTPFolderPageLogic::ListContent(const TFTPFolderInfo *AFolder)
{
    TFTPListContent content;
    if (!AFolder)
        return content;
    content.UpdateNameColumn = HoldsFile(*AFolder, IsUpdateslist);
    const QString path = AFolder->GetPath();
    if (content.UpdateNameColumn) {
        if (UpdatesListToRead(AFolder)) {
            // The path is noted before the read and whatever its outcome, so showing the same
            // folder again does not repeat a failed read; the row goes on showing the Error. A
            // null path is turned into an empty one, because null would mean that no list is held.
            State.FTPListViewUpdatesPath = path.isNull() ? QStringLiteral("") : path;
            if (TFTPClient *client = State.FTPClient.get()) {
                // An aborted or failed read leaves its reason in the list's Error, which the row shows.
                const auto read = [this, client, path] {
                    QString error;
                    bool fatal = false;
                    State.FTPListViewUpdatesList.Download(client, path, error, fatal);
                };
                // RunWaitJob must not return before the job has ended, since the rows below are
                // built from the list that the job fills.
                if (RunWaitJob)
                    RunWaitJob(QString::fromLatin1(RetrievingUpdatesListTitle), read);
                else
                    read();
            } else {
                State.FTPListViewUpdatesList.Clear();
                State.FTPListViewUpdatesList.Error = QStringLiteral("FTP client is not initialized");
            }
        }
    } else {
        // A folder without a list drops the held one, so a return to the earlier folder reads its
        // list from the server again.
        State.FTPListViewUpdatesList.Clear();
        State.FTPListViewUpdatesList.Error.clear();
        // This has to be a null string: an empty one would claim that the root's list is held.
        State.FTPListViewUpdatesPath = QString();
    }
    // With a null list the rows keep an empty UpdateName, which fits the missing column.
    content.Rows = ListRows(*AFolder, content.UpdateNameColumn ? &State.FTPListViewUpdatesList : nullptr);
    content.FolderPath = path;
    // No parent list is passed, so the selected folder counts as an update folder only when its
    // own cached files include the script.
    content.GetFolderUpdateInfoEnabled = IsUpdateFolder(*AFolder, nullptr);
    content.CreateEmptyUpdateslistEnabled = !content.UpdateNameColumn;
    // Delete and Clear exclude each other: an empty folder "a/b" can be deleted but not cleared,
    // and with one file in it the reverse holds. The root, whose path is empty, can be neither
    // renamed nor deleted, but its content can be cleared.
    const bool hasContent = !AFolder->Files.empty() || !AFolder->Folders.empty();
    content.RenameEnabled = !path.isEmpty();
    content.DeleteEnabled = !path.isEmpty() && !hasContent;
    content.ClearEnabled = hasContent;
    return content;
}

bool TFTPFolderPageLogic::IsUpdateFolder(const TFTPFolderInfo &AFolder,
                                         const TUpdateDescriptorList *AParentUpdates)
{
    if (HoldsFile(AFolder, IsScript))
        return true;
    // GetItemByFolder demands a place for the index, which is not used here. Once Initialized is
    // set the parent's list has no say: a folder without the script is then no update folder, even
    // if the list names it.
    int index = -1;
    return !AFolder.Initialized && AParentUpdates && AParentUpdates->GetItemByFolder(AFolder.Name, index);
}

// Folders come first, then files, both in the order of the tree. The rows hold bare pointers into
// that tree, so they must not be used after its nodes have been freed or replaced.
QList<TFTPListRow> TFTPFolderPageLogic::ListRows(const TFTPFolderInfo &AFolder,
                                                 const TUpdateDescriptorList *AUpdates)
{
    QList<TFTPListRow> rows;
    for (const auto &folder : AFolder.Folders) {
        if (!folder)
            continue;
        TFTPListRow row;
        row.Name = folder->Name;
        row.Image = TFTPListRow::imFolder;
        row.Folder = folder.get();
        if (AUpdates) {
            int index = -1;
            if (const TUpdateDescriptorListItem *item = AUpdates->GetItemByFolder(folder->Name, index)) {
                // An inactive item described as "Maps" gives "(not active) Maps", an active one
                // "Maps", and an inactive one without a description "(not active)" with no blank
                // after it.
                QString text = item->Active ? QString() : QString::fromLatin1(NotActiveText);
                if (!item->Description.isEmpty())
                    text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + item->Description;
                row.UpdateName = text;
            }
        }
        row.Modified = FormatListTime(folder->Modified);
        rows.append(row);
    }
    for (const auto &file : AFolder.Files) {
        if (!file)
            continue;
        TFTPListRow row;
        row.Name = file->Name;
        row.Image = file->Name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ? TFTPListRow::imZipFile
                                                                                     : TFTPListRow::imFile;
        row.File = file.get();
        if (AUpdates && IsUpdateslist(file->Name)) {
            // The error takes precedence over the count, since a list that could not be read may
            // be empty and would otherwise be shown as "no update".
            if (!AUpdates->Error.isEmpty()) {
                row.UpdateName = AUpdates->Error;
            } else {
                // The conditional binds more weakly than "+", so number, word and plural all
                // belong to its second branch: 0 gives "no update in this file", 1 gives "1 update
                // in this file" and 3 gives "3 updates in this file".
                const int count = AUpdates->Count();
                row.UpdateName = count == 0 ? QString::fromLatin1(NoUpdateInFileText)
                                            : QString::number(count) + QStringLiteral(" update") +
                                                  (count > 1 ? QStringLiteral("s") : QString());
                row.UpdateName += QString::fromLatin1(UpdateInFileText);
            }
        }
        // A size of 0 leaves the column blank instead of showing a zero.
        if (file->Size > 0)
            row.Size = TFTPUploadJob::FormatByteSize(file->Size);
        row.Modified = FormatListTime(file->Modified);
        rows.append(row);
    }
    return rows;
}

// Stops at the first bad character, so BadChar names one even if there are several; it is emptied
// when the name passes.
bool TFTPFolderPageLogic::FindInvalidFTPNameChar(const QString &AName, QString &BadChar)
{
    static const QString forbidden = QStringLiteral("\"*:<>?\\|");
    for (const QChar c : AName) {
        if (c.category() == QChar::Other_Control) {
            // Four hexadecimal digits padded with zeros: a tab gives "U+0009". The letters come
            // out in lower case, so the code 1b needs toUpper to become "U+001B".
            BadChar = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
            return true;
        }
        // "/" is not in the set because a new folder may name several levels. A caller that allows
        // one level only has to test for it itself, as CheckFTPFolderRename does.
        if (forbidden.contains(c)) {
            BadChar = c;
            return true;
        }
    }
    BadChar.clear();
    return false;
}

// Each step runs once and in this order: "/./a/b/" becomes "/./a/b", then "./a/b", then "a/b".
// Anything left over, such as the second slash of "//a", stays in the name for
// CheckNewFTPFolderName to refuse.
QString TFTPFolderPageLogic::CleanNewFolderName(const QString &AName)
{
    QString name = WithoutTrailingSlash(TrimControl(AName));
    if (name.startsWith(kSlash))
        name.remove(0, 1);
    if (name.startsWith(QStringLiteral("./")))
        name.remove(0, 2);
    return name;
}

bool TFTPFolderPageLogic::CheckNewFTPFolderName(TFTPClient *AClient, const QString &AName,
                                                const QString &AParentPath, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // Tested on the text before CleanNewFolderName, so a lone "/" is reported as a missing name,
    // while "//" gets past here and is refused below for its empty part.
    if (WithoutTrailingSlash(TrimControl(AName)).isEmpty()) {
        ErrorDesc = QString::fromLatin1(NewFolderNameEmptyText);
        return false;
    }
    const QString name = CleanNewFolderName(AName);
    // Only a leading "../" gets this text. A name of just ".." and one like "a/../b" are caught by
    // the loop below and reported as invalid.
    if (name.startsWith(QStringLiteral("../"))) {
        ErrorDesc = QString::fromLatin1(NewFolderRelativeText);
        return false;
    }
    // Several levels may be made at once; each of them must be a plain name, so that the new folder stays
    // below the selected one.
    for (const QString &part : name.split(kSlash)) {
        if (part.isEmpty() || IsDotName(part)) {
            ErrorDesc = QString::fromLatin1(NewFolderInvalidText);
            return false;
        }
    }
    QString bad;
    if (FindInvalidFTPNameChar(name, bad)) {
        ErrorDesc = QStringLiteral("Invalid character ") + bad + QStringLiteral(" found in new folder name");
        return false;
    }
    // The client is needed only here, so a badly formed name is reported without a connection and
    // without waiting for the server.
    return PathIsFree(AClient, JoinPath(AParentPath, name), ErrorDesc);
}

bool TFTPFolderPageLogic::CheckFTPFolderRename(TFTPClient *AClient, const QString &AName,
                                               const QString &AOldPath, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // Unlike a new folder's name, a leading slash is not cut: "b/" is taken as "b", but "/b" is
    // refused for its delimiter.
    const QString name = WithoutTrailingSlash(TrimControl(AName));
    if (name.isEmpty()) {
        ErrorDesc = QString::fromLatin1(RenameEmptyText);
        return false;
    }
    if (name.contains(kSlash)) {
        ErrorDesc = QString::fromLatin1(RenameDelimiterText);
        return false;
    }
    if (IsDotName(name)) {
        ErrorDesc = QString::fromLatin1(RenameInvalidText);
        return false;
    }
    QString bad;
    if (FindInvalidFTPNameChar(name, bad)) {
        ErrorDesc = QStringLiteral("Invalid character ") + bad + QStringLiteral(" found in folder new name");
        return false;
    }
    // An unchanged name leads back to the path of the folder itself, which the server reports as
    // taken while the folder is there.
    return PathIsFree(AClient, RenamedFolderPath(AOldPath, name), ErrorDesc);
}

// An empty folder is the root and adds no slash: "" and "a" give "a", "x" or "x/" and "a" give
// "x/a". A lone "/" is not treated as the root here and would give "/a", which is why
// OperationFolder reduces it to the empty path first.
QString TFTPFolderPageLogic::JoinPath(const QString &AFolder, const QString &AName)
{
    if (AFolder.isEmpty())
        return AName;
    return WithoutTrailingSlash(AFolder) + kSlash + AName;
}

// Only the last level changes: "a/b" renamed to "c" gives "a/c", and the top level folder "b"
// gives "c".
QString TFTPFolderPageLogic::RenamedFolderPath(const QString &AOldPath, const QString &AName)
{
    return JoinPath(ParentPath(AOldPath), WithoutTrailingSlash(TrimControl(AName)));
}

// "a/b/" gives "a". A top level name has no slash and gives an empty result, which JoinPath takes
// as the root.
QString TFTPFolderPageLogic::ParentPath(const QString &APath)
{
    const QString path = WithoutTrailingSlash(APath);
    const qsizetype slash = path.lastIndexOf(kSlash);
    return slash < 0 ? QString() : path.left(slash);
}

QString TFTPFolderPageLogic::LastName(const QString &APath)
{
    const QString path = WithoutTrailingSlash(APath);
    // Without a slash lastIndexOf returns -1, so mid starts at 0 and gives the whole name.
    return path.mid(path.lastIndexOf(kSlash) + 1);
}

QString TFTPFolderPageLogic::OperationFolder(const QString &AFTPUpdatesFolderText)
{
    return WithoutTrailingSlash(TrimControl(AFTPUpdatesFolderText));
}

// This form is for display: an empty edit and "/" both give a path that starts with a slash.
// UpdateslistRemotePath is the one to pass to the client.
QString TFTPFolderPageLogic::UpdateslistPath(const QString &AFTPUpdatesFolderText)
{
    QString path = TrimControl(AFTPUpdatesFolderText);
    if (!path.endsWith(kSlash))
        path += kSlash;
    return path + QLatin1String(TUpdateDescriptorList::UpdateslistFileName);
}

QString TFTPFolderPageLogic::UpdateslistRemotePath(const QString &AFTPUpdatesFolderText)
{
    return JoinPath(OperationFolder(AFTPUpdatesFolderText),
                    QLatin1String(TUpdateDescriptorList::UpdateslistFileName));
}

// AInfo is reset first, so a caller may use it again. On the early returns before the status is
// worked out, Index stays -1 and Status and StatusColor are not written.
void TFTPFolderPageLogic::GetFolderUpdateInfo(const QString &AFolderPath, TFolderUpdateInfo &AInfo)
{
    AInfo.List.Clear();
    AInfo.Index = -1;
    AInfo.Errors.clear();
    AInfo.ListFailed = false;
    TFTPClient *client = State.FTPClient.get();
    const QString folder = LastName(AFolderPath);
    const QString parent = ParentPath(AFolderPath);
    if (!client || folder.isEmpty())
        return;

    QString error;
    // Asking first keeps a parent without a list apart from a list that cannot be read; the answer
    // is used again below to choose the status text.
    const TFTPBoolResult listed = client->FileDirExists(
        JoinPath(parent, QLatin1String(TUpdateDescriptorList::UpdateslistFileName)), error);
    if (listed == ftprTrue) {
        bool fatal = false;
        // A failure that is not fatal is noted in Errors, and the items that did arrive are still
        // searched.
        if (!AInfo.List.Download(client, parent, error, fatal)) {
            AppendErrorText(AInfo.Errors, error);
            if (fatal) {
                AInfo.ListFailed = true;
                return;
            }
        }
        for (int i = 0; i < AInfo.List.Count(); ++i) {
            // Letter case is ignored, and if the folder is listed twice the first item wins.
            if (AInfo.List.GetItem(i)->Folder.compare(folder, Qt::CaseInsensitive) == 0) {
                AInfo.Index = i;
                break;
            }
        }
    } else if (listed == ftprError) {
        // Without an abort the method goes on after a failed question and treats the folder as not
        // listed, with the reason kept in Errors.
        AppendErrorText(AInfo.Errors, error);
        // The operator stopped the reading: nothing more is asked of the server.
        if (client->Aborted) {
            AInfo.ListFailed = true;
            return;
        }
    }

    // InitDescriptor below works on an item of the list, so an unlisted folder gets a temporary
    // one at the end: after three listed items its Index is 3. It exists in AInfo.List only and is
    // not uploaded here.
    if (AInfo.Index < 0) {
        AInfo.Status = listed == ftprTrue ? QString::fromLatin1(FolderNotListedText)
                                          : QString::fromLatin1(UnownedText) + QStringLiteral("\r\n") +
                                                QString::fromLatin1(NoParentListText);
        AInfo.StatusColor = TUploadPageLogic::NotFoundColor;
        AInfo.List.List.push_back(
            std::make_unique<TUpdateDescriptorListItem>(-1, -1, folder, QString(), false));
        AInfo.Index = AInfo.List.Count() - 1;
    } else {
        AInfo.Status = TUploadPageLogic::StatusText(*AInfo.List.GetItem(AInfo.Index), AInfo.StatusColor);
    }

    // The local variable keeps the keys and the configuration alive until InitDescriptor has
    // returned, as that call is given bare pointers to them.
    const TServerDocuments documents =
        FetchServerDocuments(State.Settings.QXServer, AInfo.Errors, nullptr, &State.ServerDocumentsAbort);
    // Looked at again after the documents were fetched, so that an abort keeps the descriptor from
    // being read. Status and Index stay valid and ListFailed stays false, so what was found can
    // still be shown.
    if (client->Aborted) {
        AppendErrorText(AInfo.Errors, QString::fromLatin1(TUploadPageLogic::ReadAbortedText));
        return;
    }
    if (!AInfo.List.InitDescriptor(client, parent, documents.Keys.get(), documents.Config.get(), AInfo.Index,
                                   error))
        AppendErrorText(AInfo.Errors, error);
}

bool TFTPFolderPageLogic::CreateEmptyUpdateslist(const QString &AFTPUpdatesFolderText, QString &ErrorDesc)
{
    TFTPClient *client = State.FTPClient.get();
    if (!client)
        return false;
    // Messages show the path with its slash, while the server is asked about the form without a
    // leading one.
    const QString display = UpdateslistPath(AFTPUpdatesFolderText);
    {
        QString error;
        switch (client->FileDirExists(UpdateslistRemotePath(AFTPUpdatesFolderText), error)) {
        case ftprTrue:
            ErrorDesc =
                QStringLiteral("File (folder) ") + DoubleQuoted(display) + QStringLiteral(" already exists");
            return false;
        case ftprError:
            ErrorDesc = error;
            return false;
        case ftprFalse:
            break;
        }
    }
    QString error;
    // The test above may be wrong (a server whose MLST denies a file that is there) or overtaken (another
    // operator publishing now): the creation itself never replaces a list.
    if (!TUpdateDescriptorList::CreateUpdateslist(client, OperationFolder(AFTPUpdatesFolderText),
                                                  QByteArray(), error)) {
        ErrorDesc = error;
        return false;
    }
    // Clears a text left from an earlier attempt. The list view's path is not touched: ListContent
    // takes up the new list once the folder's cached files include it.
    ErrorDesc.clear();
    return true;
}

// "\\b1" in the source is the markup command \b1 and must keep its single backslash, so only the
// folder goes through DoubledBackslashes and not the finished text.
QString TFTPFolderPageLogic::NewFolderNote(const QString &AFolder)
{
    return QStringLiteral("\\b1Create new subfolder of\\b0") + kLineBreak + kLineBreak +
           DoubledBackslashes(AFolder);
}

QString TFTPFolderPageLogic::RenameFolderNote(const QString &AFolder)
{
    return QStringLiteral("\\b1Rename folder\\b0") + kLineBreak + kLineBreak + DoubledBackslashes(AFolder);
}

// The questions carry no markup commands, unlike the notes, so the folder's backslashes stay
// single here.
QString TFTPFolderPageLogic::DeleteFolderQuestion(const QString &AFolder)
{
    return QStringLiteral("Are you sure to DELETE folder") + kLineBreak + kLineBreak + DoubleQuoted(AFolder) +
           QStringLiteral(" ?");
}

QString TFTPFolderPageLogic::ClearFolderQuestion(const QString &AFolder)
{
    return QStringLiteral("Are you sure to DELETE CONTENT of folder") + kLineBreak + kLineBreak +
           DoubleQuoted(AFolder) + QStringLiteral(" ?");
}

QString TFTPFolderPageLogic::ClearFolderTitle(const QString &AFolder)
{
    return QStringLiteral("Deleting content of ") + DoubleQuoted(AFolder);
}

QString TFTPFolderPageLogic::FolderNotEmptyText(const QString &AFolder)
{
    return QStringLiteral("Folder ") + DoubleQuoted(AFolder) + QStringLiteral(" is not empty");
}

QString TFTPFolderPageLogic::CreateUpdateslistQuestion(const QString &AListPath)
{
    return QStringLiteral("There is no updateslist in the folder") + kLineBreak + DoubleQuoted(AListPath) +
           kLineBreak + QStringLiteral("Do you want to create an empty update list in this folder?");
}

QString TFTPFolderPageLogic::AlreadyExistsText(const QString &APath)
{
    return QStringLiteral("Folder (file) ") + DoubleQuoted(APath) + QStringLiteral(" already exists");
}

QString FormatListTime(const QDateTime &ATime)
{
    // An invalid time gives an empty cell; formatting it would leave at least the blank between
    // date and time.
    if (!ATime.isValid())
        return QString();
    // The default locale is looked up on each call, so a change of it shows in rows built
    // afterwards.
    const QLocale locale;
    // The long time form without the time zone, which the listing does not give.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Taking out the "t" can leave a blank at the end, hence the trimming: "h:mm:ss AP t" becomes
    // "h:mm:ss AP".
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(ATime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(ATime.time(), timeFormat);
}
