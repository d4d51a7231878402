#pragma once

#include "WizardPageLogic.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

#include "update/DescriptorList.h"

struct TSettings;
class TFTPClient;
class TFTPFolderInfo;
class TFTPFileInfo;

// The folder list of the FTP folder page: what one row shows.
struct TFTPListRow
{
    enum TImage
    {
        imServer = 0,
        imFolder = 1,
        imFile = 2,
        imZipFile = 3,
    };

    QString Name;
    int Image = imFolder;
    QString UpdateName; // shown only with the "Update name" column
    QString Size;
    QString Modified;
    const TFTPFolderInfo *Folder = nullptr; // the row's folder, or null for a file
    const TFTPFileInfo *File = nullptr;     // the row's file, or null for a folder

    bool operator==(const TFTPListRow &) const = default;
};

// What the page shows for the folder of the selected tree node: the rows of the list, whether the list has
// the "Update name" column, the folder's path and which commands fit the folder.
struct TFTPListContent
{
    bool UpdateNameColumn = false;
    QList<TFTPListRow> Rows;
    QString FolderPath;
    bool GetFolderUpdateInfoEnabled = false;
    bool CreateEmptyUpdateslistEnabled = true;
    bool RenameEnabled = false;
    bool DeleteEnabled = false;
    bool ClearEnabled = false;
};

// What "Get Update Info" found out about one update folder.
struct TFolderUpdateInfo
{
    // The updates list of the folder's parent as read for the question; when the folder is not listed, a
    // temporary inactive item stands for it.
    TUpdateDescriptorList List;
    int Index = -1; // the folder's item in List; -1 when there is none
    QString Status;
    quint32 StatusColor = 0; // RGB
    QString Errors;          // collected on the way
    // The parent's updates list exists but could not be read at all, or the operator aborted the reading;
    // Errors says why.
    bool ListFailed = false;
};

// The page of the update server's folders: the folder that holds the updates list and commands on remote
// folders.
class TFTPFolderPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    static constexpr const char *NewFolderNameEmptyText = "New folder name is not specified";
    static constexpr const char *NewFolderRelativeText = "Relative path ../ is used in new folder name";
    static constexpr const char *NewFolderInvalidText = "Invalid new folder name";
    static constexpr const char *RenameEmptyText = "Folder new name is not specified";
    static constexpr const char *RenameDelimiterText = "Path delimiter / found in folder new name";
    static constexpr const char *RenameInvalidText = "Invalid folder new name";
    static constexpr const char *NoUpdateInFileText = "no update";
    static constexpr const char *UpdateInFileText = " in this file";
    static constexpr const char *NotActiveText = "(not active)";

    static constexpr const char *RetrievingUpdatesListTitle = "Retrieving updates list";
    static constexpr const char *RetrievingUpdateInfoTitle = "Retrieving update info";

    // Runs a chain of reads of the state's FTP client behind the wait dialog with "Abort" (the page plugs
    // it in); without it the reads run directly.
    std::function<void(const QString &ATitle, const std::function<void()> &AJob)> RunWaitJob;

    // The folder edit's text is not the confirmed FTP updates folder (letter case counts).
    bool InputDiffersFromSettings(const QString &AFTPUpdatesFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &AFTPUpdatesFolderText);

    // The list's content for a folder of the cached tree (null: no folder). When the folder holds an
    // updates list that the list view does not know yet, it is read from the server into the state's list
    // view list (a failure stays in that list's Error).
    TFTPListContent ListContent(const TFTPFolderInfo *AFolder);
    // The folder holds an updates list that the list view does not hold (not read yet, or forgotten since
    // the server changed).
    bool UpdatesListToRead(const TFTPFolderInfo *AFolder) const;
    // The texts of the rows alone, with the updates list given (null: no "Update name" column).
    static QList<TFTPListRow> ListRows(const TFTPFolderInfo &AFolder, const TUpdateDescriptorList *AUpdates);

    // A forbidden character of a remote name: the double quote, "*", ":", "<", ">", "?", "\" or "|", or a
    // control character (named by its code, "U+000A", since it cannot be shown). "/" and every character
    // above 255 are allowed.
    static bool FindInvalidFTPNameChar(const QString &AName, QString &BadChar);
    // The new folder's name as the operator meant it: trimmed, without a trailing "/", a leading "/" and
    // then a leading "./". It may name several levels ("a/b").
    static QString CleanNewFolderName(const QString &AName);
    // Checks a name for a new folder below AParentPath, first failure wins; the last check asks the server
    // whether the path is taken.
    static bool CheckNewFTPFolderName(TFTPClient *AClient, const QString &AName, const QString &AParentPath,
                                      QString &ErrorDesc);
    // Checks a new name for the folder AOldPath (one level; no "/").
    static bool CheckFTPFolderRename(TFTPClient *AClient, const QString &AName, const QString &AOldPath,
                                     QString &ErrorDesc);

    // Remote paths of the page: names joined with "/", no leading "/" (the server's root is empty).
    static QString JoinPath(const QString &AFolder, const QString &AName);
    // The path the folder AOldPath gets under the new name the operator typed (trimmed, without a trailing
    // "/"; CheckFTPFolderRename has accepted it).
    static QString RenamedFolderPath(const QString &AOldPath, const QString &AName);
    static QString ParentPath(const QString &APath);
    static QString LastName(const QString &APath);
    // The folder a command works on: the folder edit's text trimmed and without a trailing "/".
    static QString OperationFolder(const QString &AFTPUpdatesFolderText);
    // The updates list of the folder the edit names: the trimmed text, "/" unless present, "updateslist".
    static QString UpdateslistPath(const QString &AFTPUpdatesFolderText);
    // The same path as the client is given it (no leading "/" for the server's root).
    static QString UpdateslistRemotePath(const QString &AFTPUpdatesFolderText);

    // A folder holds an update: it is known to hold the file "script", or, while its listing has not been
    // read, its parent's updates list (null: none) names it.
    static bool IsUpdateFolder(const TFTPFolderInfo &AFolder, const TUpdateDescriptorList *AParentUpdates);
    // "Get Update Info" for an update folder (a path with at least one name): its line in the parent's
    // updates list, and its descriptor read and checked against fresh documents of the product server.
    void GetFolderUpdateInfo(const QString &AFolderPath, TFolderUpdateInfo &AInfo);
    static constexpr const char *FolderNotListedText =
        "Selected folder with update not found in updates list";
    static constexpr const char *UnownedText = "Updates list not found - update is unowned";
    static constexpr const char *NoParentListText =
        "Parent folder of selected folder with update does not contain updates list";

    // Uploads an empty updates list (header and checksum) into the folder the edit names; an existing file
    // or folder of that name is refused, whoever asks: an empty list never replaces a list.
    bool CreateEmptyUpdateslist(const QString &AFTPUpdatesFolderText, QString &ErrorDesc);

    // The notes of the input dialogs: markup with every "\" of the folder doubled.
    static QString NewFolderNote(const QString &AFolder);
    static QString RenameFolderNote(const QString &AFolder);
    static QString DeleteFolderQuestion(const QString &AFolder);
    static QString ClearFolderQuestion(const QString &AFolder);
    static QString ClearFolderTitle(const QString &AFolder);
    static QString FolderNotEmptyText(const QString &AFolder);
    static QString CreateUpdateslistQuestion(const QString &AListPath);
    static QString AlreadyExistsText(const QString &APath);
};

// A time of a listing in the locale's short date and long time.
QString FormatListTime(const QDateTime &ATime);
