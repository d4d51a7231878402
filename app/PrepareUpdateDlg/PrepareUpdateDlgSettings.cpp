// The main form's settings files: the "Settings File" menu, the recent files, the unsaved-settings and
// closing questions, and what is written at exit.
#include "PrepareUpdateDlgForm.h"

#include "AppPaths.h"
#include "FTPFolderPage.h"
#include "PrepareUpdateDlgLogic.h"
#include "Prompt.h"
#include "RecentFilesLogic.h"
#include "SettingsFileLogic.h"
#include "StrUtils.h"
#include "TemplatePage.h"
#include "TextFileLogic.h"
#include "ZRKImageList.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <exception>
#include <utility>

namespace {

// Captions and patterns alternate, separated by "|". The open dialog thus offers two choices, the
// save dialog only the .ssf one.
const char *const SettingsFilter = "QX Auto Update Settings file (*.ssf)|*.ssf|Any file (*.*)|*.*";
const char *const SettingsSaveFilter = "QX Auto Update Settings file (*.ssf)|*.ssf";

// The reason goes on a line of its own. An empty reason returns the text alone, so no message ends
// in a stray line break.
QString WithReason(const QString &AText, const QString &AReason)
{
    return AReason.isEmpty() ? AText : AText + QStringLiteral("\r\n") + AReason;
}

// The path is made absolute first, so a relative name is resolved against the current directory.
// "/home/work/a.ssf" gives "/home/work", without a trailing slash.
QString FolderOf(const QString &AFileName)
{
    return QFileInfo(AFileName).absolutePath();
}

QString NameOf(const QString &AFileName)
{
    return QFileInfo(AFileName).fileName();
}

} // namespace

// The icons are loaded before the actions that ask for them by index, and both separators exist
// before RefreshRecentFilesMenu runs, because that method inserts its items in front of MnSep and
// shows or hides MnRecentSep.
void TPrepareUpdateDlgForm::CreateSettingsMenu()
{
    ImageListMenu = new TZRKImageListResource(this);
    ImageListMenu->setObjectName(QStringLiteral("ImageListMenu"));
    ImageListMenu->SetColorDepth(cd32Bit);
    ImageListMenu->SetSize(ScaleImageListSize(16), ScaleImageListSize(16));
    // The position in this list is the icon index used below: 0 for "New", 1 for "Open", 2 for
    // "Save". A name inserted in the middle shifts the icons after it.
    ImageListMenu->SetResourceList(
        {QStringLiteral("XNEW"), QStringLiteral("XOPEN"), QStringLiteral("XSAVE")});
    ImageListMenu->DoReload();

    PopupMenuFile = new QMenu(this);
    PopupMenuFile->setObjectName(QStringLiteral("PopupMenuFile"));
    MnNewSettings = PopupMenuFile->addAction(ImageListMenu->GetIcon(0), QStringLiteral("New"));
    MnNewSettings->setObjectName(QStringLiteral("MnNewSettings"));
    MnOpenSettings = PopupMenuFile->addAction(ImageListMenu->GetIcon(1), QStringLiteral("Open"));
    MnOpenSettings->setObjectName(QStringLiteral("MnOpenSettings"));
    MnSaveSettings = PopupMenuFile->addAction(ImageListMenu->GetIcon(2), QStringLiteral("Save"));
    MnSaveSettings->setObjectName(QStringLiteral("MnSaveSettings"));
    MnSaveSettingsAs = PopupMenuFile->addAction(QStringLiteral("Save as"));
    MnSaveSettingsAs->setObjectName(QStringLiteral("MnSaveSettingsAs"));
    // The recent files are later placed between these two separators: MnRecentSep closes the fixed
    // commands above them, MnSep stays between them and "Exit".
    MnRecentSep = PopupMenuFile->addSeparator();
    MnRecentSep->setObjectName(QStringLiteral("MnRecentSep"));
    MnSep = PopupMenuFile->addSeparator();
    MnSep->setObjectName(QStringLiteral("MnSep"));
    MnExit = PopupMenuFile->addAction(QStringLiteral("Exit"));
    MnExit->setObjectName(QStringLiteral("MnExit"));

    // A step that is still running uses the settings, the template and the FTP connection that these
    // commands replace: while one runs, they are ignored.
    connect(MnNewSettings, &QAction::triggered, this,
            [this] { RunCommand([this] { MnNewSettingsClick(); }); });
    connect(MnOpenSettings, &QAction::triggered, this,
            [this] { RunCommand([this] { MnOpenSettingsClick(); }); });
    connect(MnSaveSettings, &QAction::triggered, this,
            [this] { RunCommand([this] { MnSaveSettingsClick(); }); });
    connect(MnSaveSettingsAs, &QAction::triggered, this,
            [this] { RunCommand([this] { MnSaveSettingsAsClick(); }); });
    // Closing the window sends a close event, the same as the window's own close button, so the
    // command needs no question or saving code here.
    connect(MnExit, &QAction::triggered, this, &QWidget::close);
    // Needed even while the list is still empty: it hides MnRecentSep, which would otherwise stand
    // next to MnSep with nothing between them.
    RefreshRecentFilesMenu();
}

// The menu opens under the lower left corner of the button. popup() takes screen coordinates,
// hence the mapping, and returns at once without waiting for a choice.
void TPrepareUpdateDlgForm::btFileClick()
{
    PopupMenuFile->popup(btFile->mapToGlobal(QPoint(0, btFile->height())));
}

// The list itself is changed by the free function of the same name; the "::" keeps this method
// from calling itself. The menu must follow each change, because its items find their file by
// position in the list.
void TPrepareUpdateDlgForm::AddToRecentFiles(const QString &AFileName)
{
    if (AFileName.isEmpty())
        return;
    ::AddToRecentFiles(FState.RecentSettingsFiles, AFileName);
    RefreshRecentFilesMenu();
}

// Menu items are reused, not rebuilt: surplus ones are removed from the end, missing ones are
// added there, and then the captions are rewritten. With five items and three files, the last two
// items go and the first three keep their tags 100 to 102.
void TPrepareUpdateDlgForm::RefreshRecentFilesMenu()
{
    const QStringList &files = FState.RecentSettingsFiles;
    // Deleting an action also takes it out of the menu. Removing from the end keeps the rule that
    // the item at index i carries the tag 100 + i.
    while (RecentFilesMenuItems.size() > files.size())
        delete RecentFilesMenuItems.takeLast();
    while (RecentFilesMenuItems.size() < files.size()) {
        auto *item = new QAction(PopupMenuFile);
        // The tag names a position, not a file. The third item gets 102 and the caption number 3,
        // and MnOpenRecentFileClick turns 102 back into index 2. The 100 here and the one there
        // must stay equal.
        const int tag = 100 + int(RecentFilesMenuItems.size());
        item->setData(tag);
        // The tag is captured by value, since the local variable is gone by the time the item is
        // clicked.
        connect(item, &QAction::triggered, this,
                [this, tag] { RunCommand([this, tag] { MnOpenRecentFileClick(tag); }); });
        PopupMenuFile->insertAction(MnSep, item);
        RecentFilesMenuItems << item;
    }
    // Every caption is written again, not just those of new items: adding a file can move the
    // others to new positions while the number of items stays the same.
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString caption = QString::number(i + 1) + QStringLiteral(". ") + files.at(i);
        // A path may hold "&", which a menu would take for an access key.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        RecentFilesMenuItems.at(i)->setText(caption);
    }
    MnRecentSep->setVisible(!RecentFilesMenuItems.isEmpty());
}

bool TPrepareUpdateDlgForm::SaveRecentFiles(QString &ErrorDesc)
{
    return SaveRecentFilesToFile(RecentFilesFileName(), FState.RecentSettingsFiles, ErrorDesc);
}

// The list is replaced by whatever the reading returned, even when a reason came with it. The
// reason is not shown here but queued with the other notes, and the menu is refreshed in both
// cases.
void TPrepareUpdateDlgForm::LoadRecentFiles()
{
    QString notUsed;
    FState.RecentSettingsFiles = LoadRecentFilesFromFile(RecentFilesFileName(), &notUsed);
    if (!notUsed.isEmpty())
        NoteFileNotUsed(QStringLiteral("The recent files list ") + DoubleQuoted(RecentFilesFileName()),
                        notUsed);
    RefreshRecentFilesMenu();
}

// Problems found here are collected in FState.FileNotes instead of being shown one by one, until
// ShowFileNotes is called. No failure stops the start: the controls are filled whether or not the
// last settings could be read.
void TPrepareUpdateDlgForm::ReadFilesAtStart()
{
    LoadRecentFiles();
    const QString caRefusal = AppFolderExtraCaFileRefusal();
    if (!caRefusal.isEmpty())
        NoteFileNotUsed(QStringLiteral("The extra CA file ") +
                            DoubleQuoted(AppFolder() + QString::fromLatin1(ExtraCaFileName)),
                        caRefusal);
    const QString fileName = LastSettingsFileName();
    QStringList lines;
    QString ErrorDesc;
    TReadRefusal refusal = TReadRefusal::None;
    // The last settings are read straight into FState.Settings, without the side copy that
    // OpenSettingsFile uses, since no open settings are at stake yet. The file name is not put
    // into FState.SettingsFileName, so "Save" still asks for a name and the exit writes this file
    // again.
    const bool loaded = ReadSettingsFile(FState.Settings, fileName, lines, ErrorDesc, refusal);
    if (loaded)
        SetAppCaption(QStringLiteral("Last settings"));
    // A missing file is the first run, and an empty one holds nothing to keep: both are simply written at
    // exit. Any other file that was not used stays as it is.
    else if (!FileNotReadReason(fileName).isEmpty())
        NoteFileNotUsed(QStringLiteral("The last settings file ") + DoubleQuoted(fileName), ErrorDesc);
    InitControlsBySettings(FState.Settings);
    // The unsaved-settings question compares with the settings as they stand after the start, unless a value
    // of the file could not be kept as it stood: then they count as changed, and the closing question asks.
    PutSettingsToStringList(FState.Settings, &FState.LoadedSettings);
    if (loaded && FirstUnencodableLine(lines) >= 0)
        FState.LoadedSettings = lines;
}

// Only queues the note; nothing is shown until ShowFileNotes runs, so it can be called before the
// form is ready for a message box.
void TPrepareUpdateDlgForm::NoteFileNotUsed(const QString &AWhat, const QString &AReason)
{
    FState.FileNotes << FileNotUsedNote(AWhat, AReason, true);
}

// All notes go into one message, with a blank line between them. The queue is emptied before the
// message appears, because the box runs its own event loop and a call made meanwhile must not show
// the same notes again.
void TPrepareUpdateDlgForm::ShowFileNotes()
{
    if (FState.FileNotes.isEmpty())
        return;
    const QString text = FState.FileNotes.join(QStringLiteral("\r\n\r\n"));
    FState.FileNotes.clear();
    ShowWarningMsg(this, text);
}

bool TPrepareUpdateDlgForm::PutSettingsToStringList(const TSettings &ASettings, QStringList *SList) const
{
    return ::PutSettingsToStringList(ASettings, SList);
}

// On success the lines just written become FState.LoadedSettings, the text that the
// unsaved-settings question compares with. After a failure the old text stays, so the changes
// still count as unsaved.
bool TPrepareUpdateDlgForm::SaveSettingsToFile(const TSettings &ASettings, const QString &AFileName,
                                               QString &ErrorDesc)
{
    // A proxy password that cannot be stored is left out only when the operator says so.
    const auto askDrop = [this, &AFileName](const QString &AReason) {
        // "No" is the default button, so a hasty Enter does not drop the password. Any answer
        // other than "Yes" refuses the saving without it.
        return AskConfirmation(this,
                               AReason + QStringLiteral("\r\n\r\nSave the settings to file\r\n") +
                                   DoubleQuoted(AFileName) + QStringLiteral(" without the proxy password?"),
                               mbYes | mbNo, mbNo) == mrYes;
    };
    QStringList lines;
    if (!::SaveSettingsToFile(ASettings, AFileName, lines, ErrorDesc, askDrop))
        return false;
    FState.LoadedSettings = lines;
    return true;
}

// Adds one step to ReadSettingsFile: the lines read become the text to compare with. Callers that
// may still reject the file, or that choose that text themselves, use ReadSettingsFile directly.
bool TPrepareUpdateDlgForm::LoadSettingsFromFile(TSettings &ASettings, const QString &AFileName,
                                                 QString &ErrorDesc)
{
    QStringList lines;
    TReadRefusal refusal = TReadRefusal::None;
    if (!ReadSettingsFile(ASettings, AFileName, lines, ErrorDesc, refusal))
        return false;
    FState.LoadedSettings = lines;
    return true;
}

// Leaves FState.LoadedSettings alone and hands the lines to the caller. Warnings are queued in
// FState.FileNotes only when the file was accepted; after a refusal the caller has ErrorDesc and
// ARefusal to go by.
bool TPrepareUpdateDlgForm::ReadSettingsFile(TSettings &ASettings, const QString &AFileName,
                                             QStringList &ALines, QString &ErrorDesc, TReadRefusal &ARefusal)
{
    QStringList warnings;
    // The last-settings file lives in the configuration folder, where a link is not followed.
    const bool followLink = AFileName != LastSettingsFileName();
    if (!::LoadSettingsFromFile(ASettings, AFileName, ALines, ErrorDesc, &warnings, followLink, &ARefusal))
        return false;
    // Told once the settings are shown, together with the files they name that could not be used.
    if (!warnings.isEmpty())
        FState.FileNotes << QStringLiteral("Settings file ") + DoubleQuoted(AFileName) +
                                QStringLiteral(":\r\n") + warnings.join(QStringLiteral("\r\n"));
    return true;
}

// Works on a copy: input still standing in the controls of the current page is laid over the given
// settings, and FState.Settings stays unchanged. Only the current page is asked. Without a widget
// for that page the copy comes back as it was.
TSettings TPrepareUpdateDlgForm::UpdateSettingsByCurrentPageValues(const TSettings &ASettings)
{
    TSettings settings = ASettings;
    if (TWizardPageWidget *page = PageWidget(FState.CurrentPage))
        page->UpdateSettingsByCurrentPageValues(settings);
    return settings;
}

// The order matters: the views drop their pointers first, then the state is emptied, then the
// remaining pages are cleared against the emptied state, and the FTP client is freed at the very
// end.
void TPrepareUpdateDlgForm::ClearAllSettings()
{
    // Frames go without a repaint: the pages are refilled right after.
    InvalidValues.Clear();
    // The views let go of the template's elements and of the cached FTP tree before those are freed.
    PageTemplate->ReleaseTemplateGrids();
    PageFTPFolder->ClearAllSettings();
    // The FTP client is forgotten now but says goodbye to its server last: its QUIT keeps the event loop
    // running, and whatever is painted or handled meanwhile must find only the emptied state.
    std::unique_ptr<TFTPClient> ftpClient = std::move(FState.FTPClient);
    FState.ClearAll();
    // An entry may be null. PageFTPFolder is left out because it was already cleared above, while
    // the tree it shows still existed.
    for (TWizardPageWidget *page : FPages) {
        if (page && page != PageFTPFolder)
            page->ClearAllSettings();
    }
    SetLabelInfo(QString());
    RepaintBackground();
    TWizardState::FreeFTPClient(std::move(ftpClient));
}

// Fills each page except wpMain, whether or not it was ever visited. It expects FState.Settings to
// be final, and callers that need a text to compare with take it afterwards.
void TPrepareUpdateDlgForm::InitControlsBySettings(const TSettings &ASettings)
{
    // A copy: the pages may change the settings while they are filled.
    const TSettings settings = ASettings;
    FNavigator.SetMinAllowedPage(wpMain);
    for (TWizardPageWidget *page : FPages) {
        if (page && page->PageIndex() != wpMain)
            page->InitControlsBySettings(settings);
    }
    // With -1 no page counts as checked. It is set before the step panel is refreshed, so that the
    // panel is drawn from the new value.
    FState.ValidToPage = -1;
    FNavigator.RefreshStepPanel(true);
}

// True when the caller may go on. No question asked means nothing was changed, and DlgCanceled,
// still true then, is ignored. After a question only "No" or a successful save lets the caller go
// on; "Cancel" or a failed save gives false.
bool TPrepareUpdateDlgForm::SettingsMayBeReplaced()
{
    bool DlgCanceled = true;
    return !ShowUnsavedSettingsDlg(DlgCanceled) || !DlgCanceled;
}

void TPrepareUpdateDlgForm::MnNewSettingsClick()
{
    if (!SettingsMayBeReplaced())
        return;
    ClearAllSettings();
    FState.SettingsFileName.clear();
    SetAppCaption(QString());
    InitControlsBySettings(FState.Settings);
    // Taken last, from the controls as they now stand. A value that a page sets by itself while
    // being filled is thus part of the new settings and does not count as a change.
    TakeShownSettingsAsLoaded();
}

void TPrepareUpdateDlgForm::MnOpenSettingsClick()
{
    TFileDialogRequest request;
    request.Title = QStringLiteral("Select file with autoupdate settings");
    request.Filter = QString::fromLatin1(SettingsFilter);
    request.FilterIndex = 1;
    request.FileName = FState.SettingsFileName;
    // The dialog starts in the folder of the open settings file, else in that of the first recent
    // file, which is then also proposed, else in the application folder.
    if (!FState.SettingsFileName.isEmpty()) {
        request.InitialDir = FolderOf(FState.SettingsFileName);
    } else if (!FState.RecentSettingsFiles.isEmpty()) {
        request.InitialDir = FolderOf(FState.RecentSettingsFiles.first());
        request.FileName = FState.RecentSettingsFiles.first();
    } else {
        request.InitialDir = AppFolder();
    }
    if (!Prompt().OpenFileDialog(this, request))
        return;
    const QString fileName = request.FileName;
    // The comparison ignores case and looks at the last suffix only: "A.SSF" passes, while
    // "a.ssf.txt" has the suffix "txt" and is refused.
    if (QFileInfo(fileName).suffix().compare(QStringLiteral("ssf"), Qt::CaseInsensitive) != 0 ||
        !fileName.contains(QLatin1Char('.'))) {
        // "Any file" lists every file: the refusal says what the name must be.
        ShowErrorMsg(this,
                     QStringLiteral("Unsupported file format\r\nThe name of a settings file must end in "
                                    "\"%1\"")
                         .arg(QString::fromLatin1(SettingsFileExt)));
        return;
    }
    // Asked only after a file was chosen and its name accepted, so leaving the dialog or picking a
    // wrong file never leads to a question about saving.
    if (!SettingsMayBeReplaced())
        return;
    OpenSettingsFile(fileName);
}

void TPrepareUpdateDlgForm::MnOpenRecentFileClick(int ATag)
{
    // Undoes the offset given in RefreshRecentFilesMenu: tag 100 is index 0. A tag that no longer
    // matches an entry is ignored.
    const int index = ATag - 100;
    if (index < 0 || index >= FState.RecentSettingsFiles.size())
        return;
    // Taken before the question: saving under a new name reorders the list.
    const QString fileName = FState.RecentSettingsFiles.at(index);
    if (!SettingsMayBeReplaced())
        return;
    OpenSettingsFile(fileName);
}

void TPrepareUpdateDlgForm::OpenSettingsFile(const QString &AFileName)
{
    // Read and taken apart on the side: a file that cannot be used leaves the pages, the settings, the open
    // file and the title as they are.
    TSettings settings;
    QStringList lines;
    QString ErrorDesc;
    TReadRefusal refusal = TReadRefusal::None;
    // Emptied so that after the reading the queue holds only the warnings about this file.
    FState.FileNotes.clear();
    if (!ReadSettingsFile(settings, AFileName, lines, ErrorDesc, refusal)) {
        ShowErrorMsg(this, WithReason(QStringLiteral("Load settings from file ") + DoubleQuoted(AFileName) +
                                          QStringLiteral(" fail"),
                                      ErrorDesc));
        return;
    }
    // The warnings are set aside while the state is cleared and the pages are filled. They are
    // then put in front of the notes the pages added meanwhile, and all are shown in one message.
    QStringList notes = std::exchange(FState.FileNotes, QStringList());
    ClearAllSettings();
    FState.Settings = settings;
    // The file's own lines are kept, not the settings written out anew. If the two texts differ,
    // the settings count as changed although nothing was edited, which is why the question also
    // speaks of the file format.
    FState.LoadedSettings = lines;
    FState.SettingsFileName = AFileName;
    SetAppCaption(NameOf(AFileName));
    // This changes the recent files list, so AFileName must not refer to an entry of it;
    // MnOpenRecentFileClick passes a copy.
    AddToRecentFiles(AFileName);
    InitControlsBySettings(FState.Settings);
    FState.FileNotes = notes + FState.FileNotes;
    ShowFileNotes();
}

void TPrepareUpdateDlgForm::TakeShownSettingsAsLoaded()
{
    PutSettingsToStringList(UpdateSettingsByCurrentPageValues(FState.Settings), &FState.LoadedSettings);
}

// For a file whose name is already known: title, recent files and FState.SettingsFileName stay as
// they are. The input of the current page is written too, though FState.Settings does not take it
// over.
bool TPrepareUpdateDlgForm::WriteSettings(const QString &AFileName)
{
    QString ErrorDesc;
    if (SaveSettingsToFile(UpdateSettingsByCurrentPageValues(FState.Settings), AFileName, ErrorDesc)) {
        ShowInfoMsg(this,
                    FormatWithEscapes(QStringLiteral("Settings was saved to file\\n\"%s\""), {AFileName}));
        return true;
    }
    ShowErrorMsg(this, WithReason(FormatWithEscapes(QStringLiteral("Saving settings to file\\n\"%s\" fail!"),
                                                    {AFileName}),
                                  ErrorDesc));
    return false;
}

void TPrepareUpdateDlgForm::MnSaveSettingsClick()
{
    if (FState.SettingsFileName.isEmpty()) {
        DoSaveSettingsAs();
        return;
    }
    WriteSettings(FState.SettingsFileName);
}

void TPrepareUpdateDlgForm::MnSaveSettingsAsClick()
{
    DoSaveSettingsAs();
}

// False means either that the dialog was left or that the writing failed; the latter has already
// been reported. Name, recent files and title change only after the file is written, so a failure
// leaves the former file open.
bool TPrepareUpdateDlgForm::DoSaveSettingsAs()
{
    TFileDialogRequest request;
    request.Title = QStringLiteral("Save autoupdate settings");
    request.Filter = QString::fromLatin1(SettingsSaveFilter);
    request.FilterIndex = 1;
    request.DefaultExt = QStringLiteral("ssf");
    request.FileName = FState.SettingsFileName;
    request.InitialDir = FState.SettingsFileName.isEmpty() ? AppFolder() : FolderOf(FState.SettingsFileName);
    request.OverwritePrompt = true;
    if (!Prompt().SaveFileDialog(this, request))
        return false;
    const QString fileName = request.FileName;
    QString ErrorDesc;
    if (!SaveSettingsToFile(UpdateSettingsByCurrentPageValues(FState.Settings), fileName, ErrorDesc)) {
        ShowErrorMsg(this,
                     WithReason(FormatWithEscapes(QStringLiteral("Saving settings to file\\n\"%s\" fail!"),
                                                  {fileName}),
                                ErrorDesc));
        return false;
    }
    FState.SettingsFileName = fileName;
    AddToRecentFiles(fileName);
    SetAppCaption(NameOf(fileName));
    ShowInfoMsg(this, FormatWithEscapes(QStringLiteral("Settings was saved to file\\n\"%s\""), {fileName}));
    return true;
}

// The result tells whether the operator was asked. DlgCanceled tells what came of it and has a
// meaning only when the result is true.
bool TPrepareUpdateDlgForm::ShowUnsavedSettingsDlg(bool &DlgCanceled)
{
    // Starts as canceled, so only a clear "No" or a completed save lifts it. A closed question, a
    // failed save or an exception on the way leaves it set.
    DlgCanceled = true;
    bool asked = false;
    try {
        const TSettings current = UpdateSettingsByCurrentPageValues(FState.Settings);
        QStringList lines;
        PutSettingsToStringList(current, &lines);
        if (SameSettingsText(lines, FState.LoadedSettings))
            return false;
        if (!FState.SettingsFileName.isEmpty()) {
            // Set before the box opens: if an exception comes after this point, the caller sees a
            // question that was asked and canceled, and does not go on.
            asked = true;
            const QString fileName = FState.SettingsFileName;
            const int answer = AskConfirmation(
                this,
                QStringLiteral(
                    "Settings (or file format) was changed.\r\nDo you want save settings to file\r\n") +
                    DoubleQuoted(fileName) + QStringLiteral(" ?"),
                mbYes | mbNo | mbCancel, mbYes);
            if (answer == mrYes) {
                QString ErrorDesc;
                // Saves the same snapshot that was compared above, so the file holds what the
                // question was about.
                if (SaveSettingsToFile(current, fileName, ErrorDesc))
                    DlgCanceled = false;
                else
                    ShowErrorMsg(this, WithReason(QStringLiteral("Saving settings to file\r\n") +
                                                      DoubleQuoted(fileName) + QStringLiteral(" fail"),
                                                  ErrorDesc));
            } else if (answer == mrNo) {
                DlgCanceled = false;
            }
        } else {
            asked = true;
            const int answer = AskConfirmation(
                this,
                QStringLiteral(
                    "Current settings are not saved.\r\nDo you want to save the current settings?"),
                mbYes | mbNo | mbCancel, mbYes);
            // Leaving the file dialog counts as canceling the whole action, not as giving up the
            // changes.
            if (answer == mrYes)
                DlgCanceled = !DoSaveSettingsAs();
            else if (answer == mrNo)
                DlgCanceled = false;
        }
    } catch (const std::exception &) {
        // The operator keeps what the question reached so far.
    }
    return asked;
}

// A canceled save question keeps the form open. An answered one is enough to close, unless
// question.NotUploaded calls for the second question. With nothing to save, the second question is
// always asked, so the form never closes without one.
void TPrepareUpdateDlgForm::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    bool ask = true;
    bool DlgCanceled = true;
    if (ShowUnsavedSettingsDlg(DlgCanceled)) {
        if (DlgCanceled)
            return;
        CanClose = true;
        ask = false;
    }
    // Evaluated after the save question, so it sees the state as that question left it.
    const TCloseQuestion question = CloseQuestion(FState);
    if (question.NotUploaded)
        ask = true;
    if (ask)
        CanClose = AskConfirmation(this, question.Text, mbYes | mbCancel, mbYes) == mrYes;
}

void TPrepareUpdateDlgForm::SaveFilesAtExit()
{
    if (FSavedAtExit)
        return;
    // Set before the work starts: the error messages below run an event loop, and a second call
    // from there, or a later one, must not write the files again.
    FSavedAtExit = true;
    QString ErrorDesc;
    // A file the start did not use (and named) is left as it is, without a word more.
    if (FileNotReadReason(RecentFilesFileName()).isEmpty() && !SaveRecentFiles(ErrorDesc))
        ShowErrorMsg(this, WithReason(QStringLiteral("Saving recent files to file\r\n") +
                                          DoubleQuoted(RecentFilesFileName()) + QStringLiteral(" fail"),
                                      ErrorDesc));
    // With a named settings file open, the close question has dealt with the settings.
    if (FState.SettingsFileName.isEmpty() && FileNotReadReason(LastSettingsFileName()).isEmpty()) {
        // Without a named file, the current values go to the last settings file, which
        // ReadFilesAtStart loads at the next start.
        const QString fileName = LastSettingsFileName();
        if (!SaveSettingsToFile(UpdateSettingsByCurrentPageValues(FState.Settings), fileName, ErrorDesc))
            ShowErrorMsg(this, WithReason(QStringLiteral("Saving settings to file\r\n") +
                                              DoubleQuoted(fileName) + QStringLiteral(" fail"),
                                          ErrorDesc));
    }
}
