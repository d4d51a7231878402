#include "TemplatePage.h"

#include "WizardState.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

TTemplatePage::TTemplatePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpTemplate, AServices, AParent), FLogic(AServices.State())
{
    btTemplateLoad = MakeButton(QStringLiteral("btTemplateLoad"), QStringLiteral("Load"));
    btTemplateDlg = MakeButton(QStringLiteral("btTemplateDlg"), QStringLiteral("Edit / Create"));
    edTemplateFile = MakeReadOnlyEdit(QStringLiteral("edTemplateFile"));
    TemplateDrawGrid = new QTableWidget(2, 7, this);
    TemplateDrawGrid->setObjectName(QStringLiteral("TemplateDrawGrid"));
    TemplateDrawGrid->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Command"), QStringLiteral("Source"), QStringLiteral("Target"),
         QStringLiteral("Update Mode"), QStringLiteral("Flags"), QStringLiteral("Note")});
    TemplateDrawGrid->verticalHeader()->hide();
    TemplateDrawGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TemplateDrawGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {24, 175, 400, 400, 128, 64, 1000};
    for (int column = 0; column < 7; ++column)
        TemplateDrawGrid->setColumnWidth(column, Services.ScaleNumber(widths[column]));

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
