/*
 * Lets the operator choose and manage the folder that receives the compressed update files, and
 * builds the update into it when the page is left. The read-only path field is the centre:
 * selecting a folder in the tree writes it, and the folder commands read it, change the disk and
 * then move the tree. Commands that change folders also set State.ValidToPage to -1 and refresh
 * the step panel afterwards. LeavePage checks the folder, runs the generator behind a progress
 * form, and passes the resulting descriptor to the signing page before saving it as a file.
 */
#include "PrepareUpdatePage.h"

#include "CodePage.h"
#include "DialogUtils.h"
#include "EscapeUtils.h"
#include "FileUtils.h"
#include "InputDlg.h"
#include "ProgressDlg.h"
#include "Prompt.h"
#include "ShellCtrls/ShellCtrls.h"
#include "ShellFolderViews.h"
#include "SignScriptPage.h"
#include "SourcePage.h"
#include "TemplateGrid/TemplateGrid.h"
#include "TemplatePage.h"
#include "WizardState.h"
#include "pages/NotesPageLogic.h"
#include "pages/SignScriptPageLogic.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>

namespace {

// A path inside multi-style markup, where a backslash starts a command.
QString MarkupPath(const QString &APath)
{
    // Doubling makes the markup take the backslash as plain text: a folder name containing "\b1"
    // would otherwise switch to bold, as the notes of the dialogs below do on purpose.
    return DoubleChar(APath, QLatin1Char('\\'));
}

QString Quoted(const QString &AText)
{
    return QLatin1Char('"') + AText + QLatin1Char('"');
}

} // namespace

// The path field is read-only, so its text changes only through the code here. The signals are
// connected once all widgets exist, and the last call sets the buttons to match the still empty
// path.
TPrepareUpdatePage::TPrepareUpdatePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpPrepareUpdate, AServices, AParent), FLogic(AServices.State())
{
    edUpdateFolder = MakeReadOnlyEdit(QStringLiteral("edUpdateFolder"));
    lbUpdateFolder = MakeLabel(QStringLiteral("Folder for compressed update files"), edUpdateFolder, true);
    btUpdateFolderDlg = MakeButton(QStringLiteral("btUpdateFolderDlg"), QStringLiteral("Edit path"));
    QSplitter *views =
        MakeFolderViews(QStringLiteral("UpdateShellTreeView"), QStringLiteral("UpdateShellListView"),
                        UpdateShellTreeView, UpdateShellListView);
    LinkShellFolderViews(UpdateShellTreeView, UpdateShellListView);
    btUpdateFolderCreate =
        MakeButton(QStringLiteral("btUpdateFolderCreate"), QStringLiteral("Create Folder"));
    btUpdateFolderRename =
        MakeButton(QStringLiteral("btUpdateFolderRename"), QStringLiteral("Rename Folder"));
    btUpdateFolderDelete =
        MakeButton(QStringLiteral("btUpdateFolderDelete"), QStringLiteral("Delete Folder"));
    btUpdateFolderClear =
        MakeButton(QStringLiteral("btUpdateFolderClear"), QStringLiteral("Clear Folder Content"));

    auto *commands = new QHBoxLayout;
    commands->addWidget(btUpdateFolderCreate);
    commands->addWidget(btUpdateFolderRename);
    commands->addWidget(btUpdateFolderDelete);
    commands->addWidget(btUpdateFolderClear);
    commands->addStretch(1);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbUpdateFolder, 0, 0, 1, 2);
    layout->addWidget(edUpdateFolder, 1, 0);
    layout->addWidget(btUpdateFolderDlg, 1, 1);
    layout->addWidget(views, 2, 0, 1, 2);
    layout->addLayout(commands, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);

    connect(edUpdateFolder, &QLineEdit::textChanged, this, &TPrepareUpdatePage::edUpdateFolderChange);
    connect(UpdateShellTreeView, &TShellTreeView::Change, this,
            [this] { RunGuarded(this, [this] { UpdateShellTreeViewChange(); }); });
    ConnectCommand(btUpdateFolderDlg, [this] { btUpdateFolderDlgClick(); });
    ConnectCommand(btUpdateFolderCreate, [this] { btUpdateFolderCreateClick(); });
    ConnectCommand(btUpdateFolderRename, [this] { btUpdateFolderRenameClick(); });
    ConnectCommand(btUpdateFolderDelete, [this] { btUpdateFolderDeleteClick(); });
    ConnectCommand(btUpdateFolderClear, [this] { btUpdateFolderClearClick(); });
    UpdateFolderButtons();
}

bool TPrepareUpdatePage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edUpdateFolder->text());
}

// The tree is refreshed only on request, but the buttons are set on each entry. The shared
// refreshing flag is handed over, so that UpdateShellTreeViewChange can tell a running refresh
// from a choice by the operator.
void TPrepareUpdatePage::PageEntered(bool ARefreshFilesTree)
{
    if (ARefreshFilesTree)
        RefreshShellFolderViewsOnEnter(Services, UpdateShellTreeView, UpdateShellListView, edUpdateFolder,
                                       State.UpdateShellTreeViewRefreshing);
    UpdateFolderButtons();
}

void TPrepareUpdatePage::InitControlsBySettings(const TSettings &ASettings)
{
    // The text is set before the tree moves, so a saved folder that no longer exists still stands
    // in the field.
    edUpdateFolder->setText(ASettings.UpdateFolder);
    // A folder that is gone only leaves the tree where it was.
    if (!ASettings.UpdateFolder.isEmpty())
        ShowFolderInTree(UpdateShellTreeView, ASettings.UpdateFolder);
    UpdateFolderButtons();
}

void TPrepareUpdatePage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TPrepareUpdatePageLogic::UpdateSettings(ASettings, edUpdateFolder->text());
}

// The second half of UpdateShellTreeViewChange: that handler sets the flag and posts the request,
// and the refresh itself happens here with the same flag.
void TPrepareUpdatePage::RefreshTreeNode()
{
    RefreshSelectedShellTreeNode(Services, wpPrepareUpdate, UpdateShellTreeView, UpdateShellListView,
                                 State.UpdateShellTreeViewRefreshing);
}

// textChanged also fires for setText, so the step panel follows the path whether it came from the
// tree, the dialog or the settings. The folder buttons are not updated here; code that sets the
// text calls UpdateFolderButtons itself.
void TPrepareUpdatePage::edUpdateFolderChange()
{
    Services.RefreshStepPanel(true);
}

void TPrepareUpdatePage::UpdateFolderButtons()
{
    const TFolderCommands commands = TPrepareUpdatePageLogic::FolderCommands(edUpdateFolder->text());
    btUpdateFolderCreate->setEnabled(commands.Create);
    btUpdateFolderRename->setEnabled(commands.Rename);
    btUpdateFolderDelete->setEnabled(commands.Delete);
    btUpdateFolderClear->setEnabled(commands.Clear);
}

void TPrepareUpdatePage::UpdateShellTreeViewChange()
{
    const QString path = SelectedShellFolderPath(UpdateShellTreeView);
    // An empty path leaves the field as it was, so losing the selection does not lose the chosen
    // folder.
    if (!path.isEmpty()) {
        edUpdateFolder->setText(path);
        const QString folder = TPrepareUpdatePageLogic::CommandFolder(path);
        // LeavePage frames the field when it refuses a folder; choosing an empty folder takes that
        // frame away again.
        if (!folder.isEmpty() && IsFolderEmpty(folder))
            Services.UnframeInvalidValue(edUpdateFolder, true);
    }
    UpdateFolderButtons();
    // At most one refresh is pending: the flag is set before the request is posted, and further
    // selection changes post nothing while it stands. The refresh is posted so that it does not
    // run inside the tree's own change signal.
    if (!State.UpdateShellTreeViewRefreshing) {
        State.UpdateShellTreeViewRefreshing = true;
        Services.PostRefreshTreeNode(wpPrepareUpdate);
    }
}

void TPrepareUpdatePage::btUpdateFolderDlgClick()
{
    const QString current =
        TPrepareUpdatePageLogic::WithoutTrailingDelimiter(edUpdateFolder->text().trimmed());
    if (current.isEmpty())
        return;
    TInputDlgRequest request;
    request.Caption = QStringLiteral("Folder for compressed update files");
    request.Note = QStringLiteral("Enter the path to the folder for compressed update files");
    request.Title = QStringLiteral("Path");
    request.Value = current;
    QWidget *form = Services.Form();
    // Checks the form of the path first, then offers to create a missing folder. If the operator
    // declines, the value is refused with no error text set here, since the question has already
    // told the reason. The form pointer is captured by itself because the lambda needs nothing
    // else of the page.
    request.OnCheckValue = [form](const QString &AValue, QString &ErrorDesc) {
        const QString path = TPrepareUpdatePageLogic::EditPathValue(AValue);
        if (!TPrepareUpdatePageLogic::CheckEditPathValue(path, ErrorDesc))
            return false;
        if (FolderExists(TPrepareUpdatePageLogic::WithoutTrailingDelimiter(path)))
            return true;
        const QString question = QStringLiteral("The specified folder ") + Quoted(path) +
                                 QStringLiteral(" does not exist.\r\n\r\nDo you want create this folder?");
        if (Prompt().MessageDlg(form, question, mtWarning, mbYes | mbCancel, mbYes) != mrYes)
            return false;
        // mkpath also creates missing parent folders, so a path several levels deep can be entered
        // at once.
        if (!QDir().mkpath(path)) {
            ErrorDesc = QStringLiteral("Create folder ") + Quoted(path) + QStringLiteral(" fail.");
            return false;
        }
        return true;
    };
    if (!ExecInputDlg(Services.Form(), request))
        return;
    // The request holds the text as typed, so it goes through the same cleaning as in the check;
    // otherwise the folder used could differ from the one that was checked or created.
    const QString folder = TPrepareUpdatePageLogic::WithoutTrailingDelimiter(
        TPrepareUpdatePageLogic::EditPathValue(request.Value));
    // The folder is looked up once more, because it may have vanished since the check; the field
    // then keeps its former path.
    if (folder.isEmpty() || !FolderExists(folder))
        return;
    edUpdateFolder->setText(folder);
    if (IsFolderEmpty(folder))
        Services.UnframeInvalidValue(edUpdateFolder, true);
    ShowFolderInTree(UpdateShellTreeView, folder);
    UpdateFolderButtons();
}

void TPrepareUpdatePage::btUpdateFolderCreateClick()
{
    // The folder is worked out once and kept for the whole command, including the check. A later
    // change of the field while the dialog is open therefore cannot redirect the command.
    const QString folder = TPrepareUpdatePageLogic::CommandFolder(edUpdateFolder->text());
    if (folder.isEmpty())
        return;
    TInputDlgRequest request;
    request.Caption = QStringLiteral("New folder");
    // "\b1" and "\b0" switch bold on and off in the note, so the path has to go through
    // MarkupPath.
    request.Note = QStringLiteral("\\b1Create new subfolder of\\b0\r\n\r\n") + MarkupPath(folder);
    request.Title = QStringLiteral("New folder name");
    request.OnCheckValue = [folder](const QString &AValue, QString &ErrorDesc) {
        return CheckNewFolderName(AValue, folder, ErrorDesc);
    };
    if (!ExecInputDlg(Services.Form(), request))
        return;
    QString newPath;
    QString error;
    // Success moves the tree to the new folder, and the tree's change handler then updates the
    // path field. A failure without a text stays silent.
    if (TPrepareUpdatePageLogic::CreateFolder(folder, request.Value, newPath, error))
        ShowFolderInTree(UpdateShellTreeView, newPath);
    else if (!error.isEmpty())
        ShowErrorMsg(Services.Form(), error);
    // Done after a failure as well: the disk may have changed, so earlier checks of the pages no
    // longer count.
    State.ValidToPage = -1;
    Services.RefreshStepPanel(true);
    UpdateFolderButtons();
}

void TPrepareUpdatePage::btUpdateFolderRenameClick()
{
    const QString folder = TPrepareUpdatePageLogic::CommandFolder(edUpdateFolder->text());
    // A root folder has neither a name of its own nor a parent to be renamed in, so it is refused
    // here even though the button state is also meant to prevent it.
    if (folder.isEmpty() || TPrepareUpdatePageLogic::IsRootFolder(folder))
        return;
    TInputDlgRequest request;
    request.Caption = QStringLiteral("Rename folder");
    request.Note = QStringLiteral("\\b1Rename folder\\b0\r\n\r\n") + MarkupPath(folder);
    request.Title = QStringLiteral("Folder new name");
    // Proposes the last part of the path: for "/srv/out" the last slash is at index 4, so the text
    // from index 5, "out", is offered.
    request.Value = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
    request.OnCheckValue = [folder](const QString &AValue, QString &ErrorDesc) {
        return CheckFolderNewName(AValue, folder, ErrorDesc);
    };
    if (!ExecInputDlg(Services.Form(), request))
        return;
    QString newPath;
    QString error;
    if (TPrepareUpdatePageLogic::RenameFolder(folder, request.Value, newPath, error))
        ShowFolderInTree(UpdateShellTreeView, newPath);
    else if (!error.isEmpty())
        ShowErrorMsg(Services.Form(), error);
    State.ValidToPage = -1;
    Services.RefreshStepPanel(true);
    UpdateFolderButtons();
}

void TPrepareUpdatePage::btUpdateFolderDeleteClick()
{
    const QString folder = TPrepareUpdatePageLogic::CommandFolder(edUpdateFolder->text());
    if (folder.isEmpty() || TPrepareUpdatePageLogic::IsRootFolder(folder))
        return;
    // Only an empty folder can be deleted by this command; one with content has to be emptied
    // first. That is checked before the question, so the operator is not asked in vain.
    if (!IsFolderEmpty(folder)) {
        ShowErrorMsg(Services.Form(),
                     QStringLiteral("Folder ") + Quoted(folder) + QStringLiteral(" is not empty"));
        return;
    }
    const QString question =
        QStringLiteral("Are you sure to DELETE folder\r\n\r\n") + Quoted(folder) + QStringLiteral(" ?");
    if (AskConfirmation(Services.Form(), question, mbYes | mbNo, mbNo) != mrYes)
        return;
    if (TPrepareUpdatePageLogic::DeleteFolder(folder)) {
        // The deleted folder cannot stay selected, so its parent is shown: "/srv/out" leads to
        // "/srv". For "/out" the slash is at index 0 and the part before it would be empty, so "/"
        // is used.
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        ShowFolderInTree(UpdateShellTreeView, slash <= 0 ? QStringLiteral("/") : folder.left(slash));
    }
    State.ValidToPage = -1;
    Services.RefreshStepPanel(true);
    UpdateFolderButtons();
}

void TPrepareUpdatePage::btUpdateFolderClearClick()
{
    const QString folder = TPrepareUpdatePageLogic::CommandFolder(edUpdateFolder->text());
    if (folder.isEmpty() || TPrepareUpdatePageLogic::IsRootFolder(folder) || IsFolderEmpty(folder))
        return;
    const QString question = QStringLiteral("Are you sure to DELETE CONTENT of folder\r\n\r\n") +
                             Quoted(folder) + QStringLiteral(" ?");
    if (AskConfirmation(Services.Form(), question, mbYes | mbNo, mbNo) != mrYes)
        return;
    QString error;
    const bool cleared = TPrepareUpdatePageLogic::ClearFolderContent(folder, error);
    // The tree, the step panel and the buttons are brought up to date before the error is shown.
    // After a partial clearing the operator thus sees what is left while reading the message.
    ShowFolderInTree(UpdateShellTreeView, folder);
    State.ValidToPage = -1;
    Services.RefreshStepPanel(true);
    UpdateFolderButtons();
    if (!cleared && !error.isEmpty())
        ShowErrorMsg(Services.Form(), error);
}

void TPrepareUpdatePage::ShowOutputFolder(const QString &AFolder)
{
    ShowFolderInTree(UpdateShellTreeView, AFolder);
    UpdateFolderButtons();
}

// Switches to the template page to show where the run failed. The page is selected before the
// element is marked and the grid framed. Without an element only the frame is set, and without the
// page widget only the switch happens.
void TPrepareUpdatePage::ShowTemplateError(TElement *AErrorInElement)
{
    State.TemplateHintRow = -1;
    auto *templatePage = Services.Page<TTemplatePage>(wpTemplate);
    if (templatePage)
        RefreshTemplateGrid(templatePage->TemplateDrawGrid, false);
    State.ValidToPage = -1;
    Services.SelectPage(wpTemplate, false, true);
    if (!templatePage)
        return;
    if (AErrorInElement)
        templatePage->TemplateDrawGrid->SelectElement(AErrorInElement);
    Services.FrameInvalidValue(templatePage->TemplateDrawGrid);
}

// Stay keeps this page open, with the cause in ErrorDesc. Done is returned once this method has
// itself selected another page: the template page after a failed run, the signing page after a
// made update. Done therefore does not mean that nothing went wrong, and ErrorDesc may be filled
// then too.
TLeaveResult TPrepareUpdatePage::LeavePage(QString &ErrorDesc)
{
    QString out;
    if (!TPrepareUpdatePageLogic::CheckOutputFolder(edUpdateFolder->text(), out, ErrorDesc)) {
        Services.FrameInvalidValue(edUpdateFolder);
        return TLeaveResult::Stay;
    }
    TSettings &settings = State.Settings;
    // The name page's check once more, right before anything is written: the run must leave nothing behind
    // for a name or description that the descriptor could not carry.
    TNotesField field = TNotesField::None;
    if (!TNotesPageLogic::CheckCodePage(settings, field, ErrorDesc))
        return TLeaveResult::Stay;
    TPrepareRun run;
    // The run works on the template of the state, not on a copy, so ErrorInElement can later be
    // selected in the template grid.
    run.Template = &State.Template;
    run.TemplateFileName = settings.TemplateFile;
    // The source is passed on with a closing slash: "/data/src" becomes "/data/src/", while a path
    // already ending in one stays as it is.
    QString source = settings.SrcFolder;
    if (!source.endsWith(QLatin1Char('/')))
        source += QLatin1Char('/');
    InitSrcDirInfo(run.SrcDir, source);
    run.OutFolder = out;
    run.Threads = GeneratorThreads;
    // The expanded name goes only into the template, and the settings keep their macros for the
    // next run. Both texts must be set before the run starts, as it reads this template.
    State.Template.Name = ExpandUpdateNameMacros(settings);
    State.Template.Description = settings.UpdateDesc.trimmed();

    TProgressForm progress(Services.Form());
    progress.SetMessage(QString::fromLatin1(TPrepareUpdatePageLogic::SProcessingTitle),
                        QString::fromLatin1(TPrepareUpdatePageLogic::SWaitPlease));
    // The job runs on a worker thread while the form keeps handling events. It holds run by
    // reference, so run must live until exec() has returned, and the results are read only after
    // that.
    progress.UseWorkerThread = true;
    progress.CallbackProc = [&run] { run.Run(); };
    progress.exec();
    // From here on the output folder may hold payloads; unless the update is made, the views show them, so
    // that "Clear Folder Content" can empty the folder for the next try.
    bool made = false;
    // The guard holds made by reference and looks at it on leaving the method, so each return
    // before made is set, and the one that resets it, shows the output folder.
    const auto showLeftOvers = qScopeGuard([&] {
        if (!made)
            ShowOutputFolder(out);
    });
    // An exception in the job may have left run.Result unset or out of date, so it is forced to a
    // failure here, and the branches below treat it like any other failed run.
    if (progress.JobRaised()) {
        run.Result = sprUnknown;
        run.ErrorDesc = progress.JobErrorText();
    }
    State.Template.Note.clear();
    if (run.Result != sprOK && !run.ErrorDesc.isEmpty())
        ErrorDesc = run.ErrorDesc;

    // An empty result points to the source folder, not to the template. It gets its own text and a
    // frame on the source page's field, and is handled before the general failure branch, which
    // would lead to the template page.
    if (run.Result == sprEmptyScript) {
        ErrorDesc = QString::fromLatin1(TPrepareUpdatePageLogic::SEmptyScript);
        if (auto *sourcePage = Services.Page<TSourcePage>(wpSource))
            Services.FrameInvalidValue(sourcePage->edSourceFolder);
        return TLeaveResult::Stay;
    }
    if (run.Result != sprOK) {
        ErrorDesc = TPrepareUpdatePageLogic::RunFailureText(run.ErrorDesc, run.ErrorInElement, out);
        ShowTemplateError(run.ErrorInElement);
        return TLeaveResult::Done;
    }

    // The descriptor is a text of the single-byte code page; a character it cannot write would turn into a
    // question mark in the update's name, description or a payload's name.
    QByteArray descriptor;
    if (!run.UpdateScript.TakeAnsi(descriptor)) {
        ErrorDesc = QStringLiteral("The update descriptor holds characters that the code page ") +
                    QString::fromLatin1(codepage::AnsiCodePage()) + QStringLiteral(" cannot write");
        return TLeaveResult::Stay;
    }
    made = true;
    // Only ever lowered: pages after this one were checked against the former update and must be
    // passed again, while a smaller value stays as it is.
    if (State.ValidToPage > wpPrepareUpdate) {
        State.ValidToPage = wpPrepareUpdate;
        Services.RefreshStepPanel(true);
    }
    settings.UpdateFolder = edUpdateFolder->text();
    auto *signPage = Services.Page<TSignScriptPage>(wpSignScript);
    signPage->btUpdateScriptLoad->setEnabled(false);
    // Done before the signing page is selected, so a descriptor it refuses leaves the operator
    // here. Resetting made lets the guard show the payloads already written.
    if (!signPage->SetUpdateDescriptor(descriptor, ErrorDesc)) {
        made = false;
        return TLeaveResult::Stay;
    }
    // The name is appended without a separator, so this relies on CheckOutputFolder returning a
    // path that ends in one.
    const QString scriptFile = out + QStringLiteral("script");
    Services.SelectPage(wpSignScript, false, true);
    QString reason;
    // A failed write does not undo the step: the descriptor is already on the signing page, so the
    // error is only added to ErrorDesc. State.UpdateDescriptorModified is cleared only when the
    // file was written.
    const bool saved =
        TSignScriptPageLogic::WriteDescriptorFile(scriptFile, State.UpdateDescriptor.Script, reason);
    if (!saved)
        AppendErrorText(ErrorDesc, QStringLiteral("Saving update descriptor to file ") + Quoted(scriptFile) +
                                       QStringLiteral(" fail") +
                                       (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
    settings.UpdateDescriptorFile = scriptFile;
    signPage->edUpdateScriptFileName->setText(scriptFile);
    if (saved)
        State.UpdateDescriptorModified = false;
    // Called after the file name and the modified flag are set, so that the label can reflect
    // both.
    signPage->SetLabelInfoByUpdateDescriptor();
    // The run and the saving have added files to the folder, so the selected node is read again;
    // without a selection there is nothing to refresh.
    if (TShellTreeNode *node = UpdateShellTreeView->SelectedNode())
        UpdateShellTreeView->Refresh(node);
    return TLeaveResult::Done;
}
