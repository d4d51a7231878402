#include "TemplatePage.h"

#include "TemplateGrid/TemplateGrid.h"
#include "WizardState.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

TTemplatePage::TTemplatePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpTemplate, AServices, AParent), FLogic(AServices.State())
{
    btTemplateLoad = MakeButton(QStringLiteral("btTemplateLoad"), QStringLiteral("Load"));
    btTemplateDlg = MakeButton(QStringLiteral("btTemplateDlg"), QStringLiteral("Edit / Create"));
    edTemplateFile = MakeReadOnlyEdit(QStringLiteral("edTemplateFile"));
    TemplateDrawGrid =
        MakeTemplateGrid(QStringLiteral("TemplateDrawGrid"),
                         {tgkIcon, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags, tgkNote},
                         {24, 175, 400, 400, 128, 64, 1000}, false);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btTemplateLoad, 0, 0);
    layout->addWidget(btTemplateDlg, 0, 1);
    layout->addWidget(edTemplateFile, 0, 2);
    layout->addWidget(TemplateDrawGrid, 1, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
}

TLeaveResult TTemplatePage::LeavePage(QString &ErrorDesc)
{
    if (!FLogic.CheckTemplate(ErrorDesc)) {
        Services.FrameInvalidValue(TemplateDrawGrid);
        return TLeaveResult::Stay;
    }
    return TLeaveResult::Next;
}

void TTemplatePage::InitControlsBySettings(const TSettings &ASettings)
{
    edTemplateFile->setText(ASettings.TemplateFile);
}

void TTemplatePage::UpdateRowHeights()
{
    RefreshTemplateGrid(TemplateDrawGrid, false);
}

void TTemplatePage::ClearAllSettings()
{
    TemplateDrawGrid->InitTemplateDisplayList(&State.Template, false);
}
