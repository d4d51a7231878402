/*
 * Lets the operator pick the folder with the new product files and tries the template against it
 * before the wizard moves on. A selection in the tree puts its path into the read-only edit, whose
 * text change refreshes the step panel, and posts a refresh that later fills the list. Leaving the
 * page checks and stores the edit's text, not the tree's selection. The shared flag
 * State.SourceShellTreeViewRefreshing marks a refresh as posted or running, so that further tree
 * changes in the meantime do not post a second one.
 */
#include "SourcePage.h"

#include "CheckTemplatePage.h"
#include "FileUtils.h"
#include "FolderViews.h"
#include "LocalFolderLogic.h"
#include "ProgressDlg.h"
#include "ShellCtrls/ShellCtrls.h"
#include "TemplateGrid/TemplateGrid.h"
#include "TemplatePage.h"
#include "WizardState.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/InputDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

namespace {

// Sets a flag for the lifetime of the object and clears it again, also when the work raises.
class TFlagGuard
{
public:
    // The end clears the flag instead of restoring its former value. RefreshTreeNode relies on
    // that: its guard lowers the flag that SourceShellTreeViewChange raised earlier.
    explicit TFlagGuard(bool &AFlag) : FFlag(AFlag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    // A copy would lower the flag at its own end, while the original still stands for running
    // work.
    TFlagGuard(const TFlagGuard &) = delete;
    TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
    bool &FFlag;
};

} // namespace

TSourcePage::TSourcePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpSource, AServices, AParent), FLogic(AServices.State())
{
    edSourceFolder = MakeReadOnlyEdit(QStringLiteral("edSourceFolder"));
    lbSourceFolder = MakeLabel(QStringLiteral("Folder with original files"), edSourceFolder, true);
    btSourceFolderDlg = MakeButton(QStringLiteral("btSourceFolderDlg"), QStringLiteral("Edit path"));

    // MakeFolderViews also sets the two view pointers, so it has to run before the connections
    // below use them.
    QSplitter *views =
        MakeFolderViews(QStringLiteral("SourceShellTreeView"), QStringLiteral("SourceShellListView"),
                        SourceShellTreeView, SourceShellListView);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(Services.ScaleNumber(8));
    layout->addWidget(lbSourceFolder, 0, 0, 1, 2);
    layout->addWidget(edSourceFolder, 1, 0);
    layout->addWidget(btSourceFolderDlg, 1, 1);
    layout->addItem(new QSpacerItem(0, Services.ScaleNumber(4)), 2, 0);
    layout->addWidget(views, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(3, 1);

    connect(edSourceFolder, &QLineEdit::textChanged, this, &TSourcePage::edSourceFolderChange);
    ConnectCommand(btSourceFolderDlg, [this] { btSourceFolderDlgClick(); });
    connect(SourceShellTreeView, &TShellTreeView::Change, this,
            [this] { RunGuarded(Services.Form(), [this] { SourceShellTreeViewChange(); }); });
    connect(SourceShellListView, &TShellListView::DblClick, this,
            [this] { RunGuarded(Services.Form(), [this] { SourceShellListViewDblClick(); }); });
}

bool TSourcePage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edSourceFolder->text());
}

// Checks the folder, runs the template against it behind a progress dialog and acts on the
// outcome: stay with the edit framed, go on, or jump back to the template page. The settings take
// the folder only when the wizard goes on, so a failed try leaves them as they were.
TLeaveResult TSourcePage::LeavePage(QString &ErrorDesc)
{
    QString dir;
    if (!TSourcePageLogic::CheckSourceFolder(edSourceFolder->text(), dir, ErrorDesc)) {
        Services.FrameInvalidValue(edSourceFolder);
        return TLeaveResult::Stay;
    }

    // Starts as a failure, so a run that never stores a result cannot pass for a success.
    TScriptProcessingResult result = sprException;
    QString runError;
    TElement *errorInElement = nullptr;
    TScript &templ = State.Template;
    const QString templateFile = State.Settings.TemplateFile;
    {
        TProgressForm dlg(Services.Form());
        dlg.SetMessage(QStringLiteral("Processing template"), QStringLiteral("Wait please..."));
        dlg.UseWorkerThread = true;
        // The job runs on the worker thread and writes these locals by reference, so it must not
        // touch widgets. The locals are declared outside the dialog's block and are read only
        // after exec() has returned.
        dlg.CallbackProc = [&] {
            result = TSourcePageLogic::RunTemplateCheck(templ, templateFile, dir, runError, errorInElement);
        };
        dlg.exec();
        // A job that raised may have stopped anywhere, so the result it left is overruled.
        if (dlg.JobRaised()) {
            result = sprException;
            runError = dlg.JobErrorText();
        }
    }

    // With no text from the run, ErrorDesc goes to OutcomeOf as the folder check left it.
    if (result != sprOK && !runError.isEmpty())
        ErrorDesc = runError;
    auto *checkPage = Services.Page<TCheckTemplatePage>(wpCheckTemplate);
    auto *templatePage = Services.Page<TTemplatePage>(wpTemplate);
    switch (TSourcePageLogic::OutcomeOf(result, ErrorDesc)) {
    case TSourcePageLogic::TCheckOutcome::StayOnPage:
        Services.FrameInvalidValue(edSourceFolder);
        return TLeaveResult::Stay;
    case TSourcePageLogic::TCheckOutcome::NextPage:
        State.Settings.SrcFolder = edSourceFolder->text();
        State.CheckTemplateHintRow = -1;
        if (checkPage)
            checkPage->CheckTemplateDrawGrid->UpdateTemplateGridRows(true);
        return TLeaveResult::Next;
    case TSourcePageLogic::TCheckOutcome::BackToTemplate:
        break;
    }
    // The template grid shows what the run made of each element, with the one that failed current.
    State.TemplateHintRow = -1;
    if (templatePage) {
        TTemplateGrid *grid = templatePage->TemplateDrawGrid;
        grid->UpdateTemplateGridRows(true);
        // The element belongs to State.Template, so the grid must have listed that tree afresh
        // before it can select it.
        if (errorInElement)
            grid->SelectElement(errorInElement);
    }
    State.ValidToPage = -1;
    Services.SelectPage(wpTemplate, false, true);
    if (templatePage)
        Services.FrameInvalidValue(templatePage->TemplateDrawGrid);
    // The page change was already made above, so the answer is neither Stay nor Next.
    return TLeaveResult::Done;
}

void TSourcePage::PageEntered(bool ARefreshFilesTree)
{
    if (!ARefreshFilesTree)
        return;
    // With the flag up, selection changes caused by this refresh post no further one; the list is
    // therefore updated directly at the end.
    TFlagGuard refreshing(State.SourceShellTreeViewRefreshing);
    const QString path = localfolder::ExcludeTrailingPathDelimiter(SourceShellTreeView->Path());
    if (!path.isEmpty() && !FolderExists(path))
        Services.FrameInvalidValue(edSourceFolder);
    RefreshShellTree(SourceShellTreeView);
    // The selected folder may be gone after the refresh; the first top-level node then takes its
    // place.
    if (!SourceShellTreeView->SelectedNode() && SourceShellTreeView->topLevelItemCount() > 0)
        SourceShellTreeView->setCurrentItem(SourceShellTreeView->topLevelItem(0));
    ShowSelectedFolderInList();
}

void TSourcePage::InitControlsBySettings(const TSettings &ASettings)
{
    if (!ASettings.SrcFolder.isEmpty()) {
        QString ignored;
        SelectShellTreePath(SourceShellTreeView, ASettings.SrcFolder.trimmed(), ignored);
    }
    // The edit shows the folder as the settings name it, also when it is gone from disk: "Next" then says
    // so instead of silently taking the nearest folder that still exists.
    edSourceFolder->setText(ASettings.SrcFolder);
}

void TSourcePage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TSourcePageLogic::UpdateSettings(ASettings, edSourceFolder->text());
}

// The delayed half of a tree change. When PageEntered has refreshed in the meantime, the flag is
// down again and nothing is left to do.
void TSourcePage::RefreshTreeNode()
{
    if (!State.SourceShellTreeViewRefreshing)
        return;
    // The guard stands before the page test so that the early return lowers the flag too; if it
    // stayed up, no later tree change would post a refresh.
    TFlagGuard refreshing(State.SourceShellTreeViewRefreshing);
    if (Services.CurrentPage() != wpSource)
        return;
    if (TShellTreeNode *node = SourceShellTreeView->SelectedNode()) {
        SourceShellTreeView->Refresh(node);
        ShowSelectedFolderInList();
    }
}

void TSourcePage::btSourceFolderDlgClick()
{
    const QString folder = localfolder::ExcludeTrailingPathDelimiter(edSourceFolder->text().trimmed());
    if (folder.isEmpty())
        return;
    TInputDlgRequest request;
    request.Caption = QStringLiteral("Folder with original files");
    request.Note = QStringLiteral("Enter the path to the folder with the original files");
    request.Title = QStringLiteral("Path");
    request.Value = folder;
    request.OnCheckValue = &TSourcePageLogic::CheckFolderValue;
    if (!ExecInputDlg(Services.Form(), request))
        return;
    const QString chosen = TSourcePageLogic::FolderOfValue(request.Value);
    if (chosen.isEmpty() || !FolderExists(chosen))
        return;
    // The edit is set before the tree: selecting the path can fire the tree's change handler,
    // which then writes the tree's own form of the path into the edit.
    edSourceFolder->setText(chosen);
    Services.UnframeInvalidValue(edSourceFolder, true);
    QString ignored;
    SelectShellTreePath(SourceShellTreeView, chosen, ignored);
}

void TSourcePage::SourceShellTreeViewChange()
{
    if (const TShellFolder *folder = SourceShellTreeView->SelectedFolder(); folder && folder->IsFolder()) {
        const QString path = folder->PathName();
        edSourceFolder->setText(path);
        // The frame goes only when the folder really exists. The test drops surrounding blanks and
        // the trailing delimiter, while the edit keeps the path as the tree gave it.
        if (FolderExists(localfolder::ExcludeTrailingPathDelimiter(path.trimmed())))
            Services.UnframeInvalidValue(edSourceFolder, true);
    }
    // Several quick changes share one refresh: of three in a row, the first posts it and the other
    // two only update the edit, as the refresh reads the selection when it runs.
    if (!State.SourceShellTreeViewRefreshing) {
        State.SourceShellTreeViewRefreshing = true;
        Services.PostRefreshTreeNode(wpSource);
    }
}

// Opens a double-clicked folder by selecting it in the tree, whose change handler then updates
// edit and list. A file is ignored.
void TSourcePage::SourceShellListViewDblClick()
{
    if (const TShellFolder *folder = SourceShellListView->SelectedFolder(); folder && folder->IsFolder())
        SourceShellTreeView->SetPathFromID(folder->AbsoluteID());
}

void TSourcePage::edSourceFolderChange()
{
    Services.RefreshStepPanel(true);
}

void TSourcePage::ShowSelectedFolderInList()
{
    if (const TShellFolder *folder = SourceShellTreeView->SelectedFolder(); folder && folder->IsFolder())
        SourceShellListView->SetPathFromID(folder->AbsoluteID());
}
