/*
 * Centres a top-level dialog by its outer frame, on the work area of its screen or on its owner's
 * window, and leaves embedded widgets where they are.
 */
#include "DialogPlacement.h"

#include <QScreen>
#include <QWidget>

void CenterOnScreen(QWidget &ADialog)
{
    const QScreen *screen = ADialog.screen();
    if (!screen || !ADialog.isWindow())
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = ADialog.frameGeometry();
    ADialog.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void CenterOnOwner(QWidget &ADialog)
{
    if (!ADialog.isWindow())
        return;
    // The parent may be a control deep inside a form, so the window around it is the one centred
    // on.
    const QWidget *owner = ADialog.parentWidget() ? ADialog.parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) {
        CenterOnScreen(ADialog);
        return;
    }
    const QRect frame = ADialog.frameGeometry();
    ADialog.move(owner->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}
