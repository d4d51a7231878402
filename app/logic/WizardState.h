#pragma once

#include "Config.h"
#include "ftp/FtpUtils.h"
#include "qxconfig/ServerRequest.h"
#include "script/ScriptUtils.h"
#include "update/UpdateUtils.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

// A note of a file that was not used: what it is (with its name), that it is not used and, with
// ALeftAsItIs, that it is not written either, then the reason on a line of its own.
QString FileNotUsedNote(const QString &AWhat, const QString &AReason, bool ALeftAsItIs);

// Everything the wizard's main form owns apart from its controls: the settings, the template, the update
// descriptor, the FTP connection with its cached tree and lists, the settings-file bookkeeping and the values
// of the page machinery. Pages and their logic classes reach it by reference; it holds no widget, so the
// rules that read and change it are tested without windows.
class TWizardState
{
public:
    TWizardState();
    ~TWizardState();
    TWizardState(const TWizardState &) = delete;
    TWizardState &operator=(const TWizardState &) = delete;

    // The settings as last confirmed with "Next", read from a file or set by a page's own commands; the
    // current page's controls may hold newer input that is not confirmed yet.
    TSettings Settings;
    // The settings file that is open; empty when none is.
    QString SettingsFileName;
    // The settings text as last read from or written to a settings file, for the unsaved-settings question.
    QStringList LoadedSettings;
    // Recent settings files, newest first.
    QStringList RecentSettingsFiles;
    // The files the start or an "Open" did not use, each with the reason, to be told in one box once the
    // settings are shown.
    QStringList FileNotes;

    // The current update template, a root without parent.
    TScript Template;
    // Why the template file of the settings could not be read; empty when it was read or none is named. The
    // template is then empty, and is not the content of that file.
    QString TemplateNotRead;
    // Colours of the note markup as decimal RGB texts: black, red, blue, green. (The rows of the two template
    // grids are kept by the grids themselves, TTemplateGrid::DisplayList.)
    QStringList NoteColors;
    // The last hinted cell of the template grid and of the check grid; -1 = none.
    int TemplateHintCol = -1;
    int TemplateHintRow = -1;
    int CheckTemplateHintCol = -1;
    int CheckTemplateHintRow = -1;

    // The current update descriptor and whether its text differs from its file.
    TUpdateDescriptor UpdateDescriptor;
    bool UpdateDescriptorModified = false;

    // Page machinery. CurrentPage is the notebook's page (-1 before the first is shown); MinAllowedPage the
    // entry page of the chosen way in (0 while none is chosen); ValidToPage the furthest page reached by
    // "Next" since the last reset; SettingsProgressHotPage the step row under the mouse; the Painted values
    // are those of the last painting of the step panel.
    int CurrentPage = -1;
    int MinAllowedPage = 0;
    int ValidToPage = -1;
    int SettingsProgressHotPage = -1;
    int PaintedMaxValidToPage = -1;
    int PaintedSettingsProgressHotPage = -1;
    int PaintedCurrPage = -1;

    // A refresh of the selected node of that page's folder tree is pending (at most one at a time).
    bool SourceShellTreeViewRefreshing = false;
    bool UpdateShellTreeViewRefreshing = false;
    bool PreparedUpdateShellTreeViewRefreshing = false;
    bool FTPTreeViewRefreshing = false;
    // True only while a page switch asked for the folder views to be reread.
    bool RefreshFilesTreeOnPageChange = false;
    // A command of the page machinery or of a page's buttons is running (see TPageCommandGuard).
    bool PageCommandRunning = false;

    // The FTP connection of the update server, made on leaving the FTP settings page; null before.
    std::unique_ptr<TFTPClient> FTPClient;
    // Ends the product-server downloads made inside a wait job of the FTP pages, with the job's "Abort".
    TQXRequestAbort ServerDocumentsAbort;
    // Root of the cached remote folder tree.
    std::unique_ptr<TFTPFolderInfo> FTPRoot;
    // The updates list of the chosen updates folder, with a descriptor per update.
    TUpdateDescriptorList FTPUpdatesList;
    // The updates list of the folder the FTP list view shows, and that folder's path.
    TUpdateDescriptorList FTPListViewUpdatesList;
    QString FTPListViewUpdatesPath;
    // The FTP job dialog while it is open; null otherwise.
    QPointer<QObject> FTPUploadDlgForm;
    // The last folder an update was downloaded to.
    QString DownloadUpdateToFolder;
    // An upload succeeded since the updates folder was chosen.
    bool UpdateWasUploaded = false;

    // True until the form is first shown.
    bool InitialShow = true;

    // Frees the FTP client; an error while it closes its connection is of no interest any more. The client is
    // forgotten first: its QUIT keeps the event loop running, and nothing handled meanwhile may reach it.
    void FreeFTPClient();
    // Drops the FTP list view's updates list: the server changed it, or it came over another connection.
    // The list view reads it again when it shows a folder with an updates list next.
    void ForgetFTPListViewUpdatesList();
    static void FreeFTPClient(std::unique_ptr<TFTPClient> AClient);
    // Empties the settings and everything built on them: template, descriptor, FTP connection and lists,
    // hint cells and the page machinery's reachable and painted values. The chosen way in (MinAllowedPage)
    // and the settings-file bookkeeping stay.
    void ClearAll();
};
