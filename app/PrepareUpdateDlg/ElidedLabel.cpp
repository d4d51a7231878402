#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TElidedLabel::TElidedLabel(QWidget *AParent) : QLabel(AParent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize TElidedLabel::minimumSizeHint() const
{
    // As narrow as an ellipsis; as high as all the lines.
    const QSize full = QLabel::minimumSizeHint();
    return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"))),
            full.height()};
}

QStringList TElidedLabel::ShownLines() const
{
    const int width = contentsRect().width();
    QStringList lines = text().split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = fontMetrics().elidedText(line, Qt::ElideRight, width);
    return lines;
}

void TElidedLabel::paintEvent(QPaintEvent *)
{
    // Every new text and every new width is painted, so the hint is kept right here.
    const QString shown = ShownLines().join(QLatin1Char('\n'));
    setToolTip(shown == text() ? QString() : text());
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), option.palette,
                          isEnabled(), shown, foregroundRole());
}
