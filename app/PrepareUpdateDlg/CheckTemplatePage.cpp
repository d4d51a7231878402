#include "CheckTemplatePage.h"

#include "TemplateGrid/TemplateGrid.h"
#include "WizardState.h"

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
    layout->addWidget(btTemplateDisableElement, 0, 0);
    layout->addWidget(btTemplateEnableElement, 0, 1);
    layout->addWidget(CheckTemplateDrawGrid, 1, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
}

void TCheckTemplatePage::UpdateRowHeights()
{
    RefreshTemplateGrid(CheckTemplateDrawGrid, true);
}

void TCheckTemplatePage::ClearAllSettings()
{
    CheckTemplateDrawGrid->InitTemplateDisplayList(&State.Template, true);
}
