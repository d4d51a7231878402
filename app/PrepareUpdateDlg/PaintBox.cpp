/*
 * Passes paint and mouse events on to callbacks the owner sets; an unset callback means nothing
 * happens.
 */
#include "PaintBox.h"

#include <QPainter>

TPaintBox::TPaintBox(QWidget *AParent) : QWidget(AParent)
{
    // Otherwise Qt would report moves only while a button is held.
    setMouseTracking(true);
}

void TPaintBox::paintEvent(QPaintEvent *)
{
    if (!OnPaint)
        return;
    QPainter painter(this);
    OnPaint(painter);
}

void TPaintBox::mousePressEvent(QMouseEvent *AEvent)
{
    if (OnMouseDown)
        OnMouseDown(AEvent);
}

void TPaintBox::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (OnMouseMove)
        OnMouseMove(AEvent);
}

void TPaintBox::leaveEvent(QEvent *)
{
    if (OnMouseLeave)
        OnMouseLeave();
}
