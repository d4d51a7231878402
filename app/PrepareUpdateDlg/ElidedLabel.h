#pragma once

#include <QLabel>

// A label of plain text lines that takes only the room its layout can spare: each line too long for the
// width is cut with an ellipsis, and the whole text then shows as its hint. It never pushes its neighbours
// aside, so a long update name in the title bar leaves the page's title readable.
class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TElidedLabel(QWidget *AParent = nullptr);

    QSize minimumSizeHint() const override;
    // The lines as they are drawn at the label's width.
    QStringList ShownLines() const;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
};
