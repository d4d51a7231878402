#include "CheckTemplatePage.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

TCheckTemplatePage::TCheckTemplatePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpCheckTemplate, AServices, AParent), FLogic(AServices.State())
{
    btTemplateDisableElement =
        MakeButton(QStringLiteral("btTemplateDisableElement"), QStringLiteral("Disable selected"));
    btTemplateEnableElement =
        MakeButton(QStringLiteral("btTemplateEnableElement"), QStringLiteral("Enable selected"));
    CheckTemplateDrawGrid = new QTableWidget(2, 7, this);
    CheckTemplateDrawGrid->setObjectName(QStringLiteral("CheckTemplateDrawGrid"));
    CheckTemplateDrawGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("Resulting update script"),
                                                      QStringLiteral("Command"), QStringLiteral("Source"),
                                                      QStringLiteral("Target"), QStringLiteral("Update Mode"),
                                                      QStringLiteral("Flags")});
    CheckTemplateDrawGrid->verticalHeader()->hide();
    CheckTemplateDrawGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CheckTemplateDrawGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {24, 400, 175, 400, 400, 128, 64};
    for (int column = 0; column < 7; ++column)
        CheckTemplateDrawGrid->setColumnWidth(column, Services.ScaleNumber(widths[column]));

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btTemplateDisableElement, 0, 0);
    layout->addWidget(btTemplateEnableElement, 0, 1);
    layout->addWidget(CheckTemplateDrawGrid, 1, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
}
