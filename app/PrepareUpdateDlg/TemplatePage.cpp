/*
 * Holds the template step: loads a template file or takes an edited text, and shows the result in
 * a grid. The element tree, State.Template, is shared with the check page, whose grid lists the
 * same elements. A replacement made here therefore runs in a fixed order: both grids drop their
 * lists, FLogic changes the template, both grids list it again. After a load or an edit the step
 * panel is refreshed, and the frame around the grid goes only when the template is usable.
 */
#include "TemplatePage.h"

#include "AppPaths.h"
#include "CheckTemplatePage.h"
#include "Prompt.h"
#include "StrUtils.h"
#include "TemplateGrid/TemplateGrid.h"
#include "TemplateScriptDlg.h"
#include "WizardState.h"
#include "dialogs/DialogUtils.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

TTemplatePage::TTemplatePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpTemplate, AServices, AParent), FLogic(AServices.State())
{
    btTemplateLoad = MakeButton(QStringLiteral("btTemplateLoad"), QStringLiteral("Load"));
    btTemplateDlg = MakeButton(QStringLiteral("btTemplateDlg"), QStringLiteral("Edit / Create"));
    edTemplateFile = MakeReadOnlyEdit(QStringLiteral("edTemplateFile"));
    // Columns and widths pair up by position, seven of each: tgkIcon gets 24, tgkNote 1000. A new
    // column needs its width at the same place.
    TemplateDrawGrid =
        MakeTemplateGrid(QStringLiteral("TemplateDrawGrid"),
                         {tgkIcon, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags, tgkNote},
                         {24, 175, 400, 400, 128, 64, 1000}, false);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(Services.ScaleNumber(8));
    layout->addWidget(btTemplateLoad, 0, 0);
    layout->addWidget(btTemplateDlg, 0, 1);
    layout->addWidget(edTemplateFile, 0, 2);
    layout->addItem(new QSpacerItem(0, Services.ScaleNumber(4)), 1, 0);
    layout->addWidget(TemplateDrawGrid, 2, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);

    ConnectCommand(btTemplateLoad, [this] { btTemplateLoadClick(); });
    ConnectCommand(btTemplateDlg, [this] { btTemplateDlgClick(); });
}

// The grid is a child widget and is destroyed only later, by the base class, so it drops its
// references to template elements here.
TTemplatePage::~TTemplatePage()
{
    TemplateDrawGrid->ClearDisplayList();
}

TLeaveResult TTemplatePage::LeavePage(QString &ErrorDesc)
{
    if (!FLogic.CheckTemplate(ErrorDesc)) {
        Services.FrameInvalidValue(TemplateDrawGrid);
        return TLeaveResult::Stay;
    }
    return TLeaveResult::Next;
}

void TTemplatePage::UpdateRowHeights()
{
    RefreshTemplateGrid(TemplateDrawGrid, false);
}

void TTemplatePage::InitControlsBySettings(const TSettings &ASettings)
{
    // Cleared first, so that the read error of an earlier settings file does not stick to the new
    // one.
    State.TemplateNotRead.clear();
    if (!ASettings.TemplateFile.isEmpty()) {
        QString error;
        // Only a file that could not be read is noted. A template that was read but cannot be used
        // is shown in the grid, and LeavePage then holds the operator back.
        if (TemplateLoadFromFile(ASettings.TemplateFile, error, false) ==
            TTemplatePageLogic::TLoadResult::NotRead) {
            // The settings keep naming the file, but the page does not pass its empty template off as it.
            State.TemplateNotRead = error;
            State.FileNotes << FileNotUsedNote(QStringLiteral("The template file ") +
                                                   DoubleQuoted(ASettings.TemplateFile) +
                                                   QStringLiteral(" that the settings name"),
                                               error, false);
        }
    }
    edTemplateFile->setText(ASettings.TemplateFile);
    // Set after the load, which leaves the tooltip alone when the file was not read. An empty text
    // removes an old tooltip.
    edTemplateFile->setToolTip(State.TemplateNotRead);
}

void TTemplatePage::ClearAllSettings()
{
    // The template is empty now: the grids let go of its elements before anything repaints.
    ShowTemplateInGrids();
    edTemplateFile->setText(State.Settings.TemplateFile);
    edTemplateFile->setToolTip(QString());
}

// Leaves both grids empty, so a call of ShowTemplateInGrids has to follow on every path. The check
// page may not exist, hence the test.
void TTemplatePage::ReleaseTemplateGrids()
{
    TemplateDrawGrid->ClearDisplayList();
    if (auto *check = Services.Page<TCheckTemplatePage>(wpCheckTemplate))
        check->CheckTemplateDrawGrid->ClearDisplayList();
}

void TTemplatePage::ShowTemplateInGrids()
{
    TemplateDrawGrid->InitTemplateDisplayList(&State.Template, false);
    if (auto *check = Services.Page<TCheckTemplatePage>(wpCheckTemplate))
        check->CheckTemplateDrawGrid->InitTemplateDisplayList(&State.Template, true);
}

// The grids are listed again whatever the result, since they were released before the attempt. The
// settings and the file name in the edit are left to the caller: at start they keep naming a file
// that failed, while the Load button takes over the name only after success.
TTemplatePageLogic::TLoadResult TTemplatePage::TemplateLoadFromFile(const QString &AFileName,
                                                                    QString &ErrorDesc, bool AFollowLink)
{
    ReleaseTemplateGrids();
    const TTemplatePageLogic::TLoadResult result =
        FLogic.TemplateLoadFromFile(AFileName, ErrorDesc, AFollowLink);
    ShowTemplateInGrids();
    if (result == TTemplatePageLogic::TLoadResult::Valid)
        Services.UnframeInvalidValue(TemplateDrawGrid, true);
    if (result != TTemplatePageLogic::TLoadResult::NotRead)
        edTemplateFile->setToolTip(QString());
    Services.RefreshStepPanel(true);
    return result;
}

void TTemplatePage::btTemplateLoadClick()
{
    TFileDialogRequest request;
    request.Title = QString::fromLatin1(TTemplatePageLogic::LoadDialogTitle);
    request.Filter = QString::fromLatin1(TTemplatePageLogic::FileFilter);
    request.FilterIndex = 1;
    request.FileName = State.Settings.TemplateFile;
    const QString folder =
        State.Settings.TemplateFile.isEmpty() ? QString() : QFileInfo(State.Settings.TemplateFile).path();
    // Opens in the folder of the current template if that still exists, otherwise in the program's
    // folder. For a bare file name path() gives ".", which passes the test, so the dialog starts
    // in the current directory.
    request.InitialDir = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : AppFolder();
    if (!Prompt().OpenFileDialog(Services.Form(), request))
        return;
    const QString fileName = request.FileName;
    // Refused before anything is released, so the template shown so far stays.
    if (!TTemplatePageLogic::IsTemplateFileName(fileName)) {
        ShowErrorMsg(Services.Form(), QString::fromLatin1(TTemplatePageLogic::UnsupportedFormatText));
        return;
    }
    QString ErrorDesc;
    const bool loaded = TemplateLoadFromFile(fileName, ErrorDesc) == TTemplatePageLogic::TLoadResult::Valid;
    // The title bar tells the name of an update made from the template shown before, not from this one.
    Services.SetLabelInfo(QString());
    if (loaded) {
        State.Settings.TemplateFile = fileName;
        edTemplateFile->setText(fileName);
        return;
    }
    ShowErrorMsg(Services.Form(), TTemplatePageLogic::LoadFailText(fileName, ErrorDesc));
}

void TTemplatePage::btTemplateDlgClick()
{
    // The editor works on a text copy with CR LF line ends. Cancelling it therefore leaves the
    // template, the grids and the file name untouched.
    QString text = State.Template.EncodeToString(QString(), QStringLiteral("\r\n"));
    QString fileName = FLogic.EditorFileName();
    if (!ExecTemplateScriptDlg(Services.Form(), text, fileName))
        return;
    ReleaseTemplateGrids();
    // The old elements are replaced in this call, so no grid may list them while it runs.
    const bool valid = FLogic.ApplyEditedTemplate(text, fileName);
    ShowTemplateInGrids();
    edTemplateFile->setText(fileName);
    edTemplateFile->setToolTip(QString());
    if (valid)
        Services.UnframeInvalidValue(TemplateDrawGrid, true);
    Services.RefreshStepPanel(true);
}
