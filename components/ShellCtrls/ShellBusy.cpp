/*
 * Pairs a wait cursor with frozen painting, remembering the view's earlier state so an inner scope
 * never thaws it early.
 */
#include "ShellBusy.h"

#include <QApplication>
#include <QWidget>

TShellBusy::TShellBusy(QWidget *AView) : FView(AView), FWasEnabled(AView && AView->updatesEnabled())
{
    if (FWasEnabled)
        FView->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TShellBusy::~TShellBusy()
{
    QApplication::restoreOverrideCursor();
    if (FWasEnabled)
        FView->setUpdatesEnabled(true);
}
