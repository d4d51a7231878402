#pragma once

#include <QWidget>

#include <functional>

class QPainter;

// A plain surface whose owner paints it and handles its mouse: the step panel of the wizard.
class TPaintBox : public QWidget
{
public:
    explicit TPaintBox(QWidget *AParent = nullptr);

    std::function<void(QPainter &)> OnPaint;
    std::function<void(QMouseEvent *)> OnMouseDown;
    std::function<void(QMouseEvent *)> OnMouseMove;
    std::function<void()> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void leaveEvent(QEvent *) override;
};
