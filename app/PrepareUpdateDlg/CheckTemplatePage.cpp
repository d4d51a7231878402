#include "CheckTemplatePage.h"

#include "LocalFolderLogic.h"
#include "ProgressDlg.h"
#include "TemplateGrid/TemplateGrid.h"
#include "WizardState.h"
#include "dialogs/DialogUtils.h"
#include "pages/SourcePageLogic.h"

#include <QGridLayout>
#include <QPushButton>

TCheckTemplatePage::TCheckTemplatePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpCheckTemplate, AServices, AParent), FLogic(AServices.State())
{
    btTemplateDisableElement =
        MakeButton(QStringLiteral("btTemplateDisableElement"), QStringLiteral("Disable selected"));
    btTemplateEnableElement =
        MakeButton(QStringLiteral("btTemplateEnableElement"), QStringLiteral("Enable selected"));
    // The check grid shows the resulting script where the template grid shows the note.
    CheckTemplateDrawGrid =
        MakeTemplateGrid(QStringLiteral("CheckTemplateDrawGrid"),
                         {tgkIcon, tgkResult, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags},
                         {24, 400, 175, 400, 400, 128, 64}, true);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(Services.ScaleNumber(8));
    layout->addWidget(btTemplateDisableElement, 0, 0);
    layout->addWidget(btTemplateEnableElement, 0, 1);
    layout->addItem(new QSpacerItem(0, Services.ScaleNumber(4)), 1, 0);
    layout->addWidget(CheckTemplateDrawGrid, 2, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);

    ConnectCommand(btTemplateDisableElement, [this] { btTemplateDisableElementClick(); });
    ConnectCommand(btTemplateEnableElement, [this] { btTemplateEnableElementClick(); });
}

TCheckTemplatePage::~TCheckTemplatePage()
{
    CheckTemplateDrawGrid->ClearDisplayList();
}

void TCheckTemplatePage::UpdateRowHeights()
{
    RefreshTemplateGrid(CheckTemplateDrawGrid, true);
}

void TCheckTemplatePage::ClearAllSettings()
{
    CheckTemplateDrawGrid->InitTemplateDisplayList(&State.Template, true);
}

void TCheckTemplatePage::SetSelectedElementsEnabled(bool AEnable)
{
    int top = 0;
    int bottom = 0;
    if (!CheckTemplateDrawGrid->SelectedRange(top, bottom))
        return;
    if (!TCheckTemplatePageLogic::SetElementsEnabled(CheckTemplateDrawGrid->DisplayList(), top, bottom,
                                                     AEnable))
        return;

    // The template is tried again so that the grid shows what the switched elements change; what the run
    // says is shown in the grid, not in a box.
    const QString dir = State.Settings.SrcFolder.trimmed();
    TScript &templ = State.Template;
    const QString templateFile = State.Settings.TemplateFile;
    {
        TProgressForm dlg(Services.Form());
        dlg.SetMessage(QStringLiteral("Processing template"), QStringLiteral("Wait please..."));
        dlg.UseWorkerThread = true;
        dlg.CallbackProc = [&] {
            QString error;
            TElement *errorInElement = nullptr;
            TSourcePageLogic::RunTemplateCheck(templ, templateFile, dir, error, errorInElement);
        };
        dlg.exec();
    }
    State.CheckTemplateHintRow = -1;
    CheckTemplateDrawGrid->UpdateTemplateGridRows(true);
    State.ValidToPage = -1;
    Services.RefreshStepPanel(true);

    // Moving the current row away and back scrolls the grid to it and repaints around it.
    const int current = CheckTemplateDrawGrid->CurrentIndex();
    const int count = int(CheckTemplateDrawGrid->DisplayList().size());
    if (current >= 0) {
        if (current + 1 < count)
            CheckTemplateDrawGrid->SetCurrentIndex(current + 1);
        else if (current > 0)
            CheckTemplateDrawGrid->SetCurrentIndex(current - 1);
        CheckTemplateDrawGrid->SetCurrentIndex(current);
    }
    // The operator may switch the same rows back: they stay selected.
    CheckTemplateDrawGrid->SelectRows(top, bottom);
}
