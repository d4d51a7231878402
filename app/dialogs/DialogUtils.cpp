/*
 * Keeps a pool of invalid inputs and draws coloured frames around them on a transparent widget
 * laid over the page panel. The pool holds which inputs are framed and works out their rectangles
 * from the live widgets at each paint, so no position is stored that could go stale. The overlay
 * watches the framed widgets and has the pool paint. The pool does not notify the overlay, so
 * FramesChanged is to be called after frames are added or removed. RunGuarded stands apart and
 * turns exceptions into error boxes.
 */
#include "DialogUtils.h"

#include "Prompt.h"
#include "StrUtils.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <array>
#include <exception>

namespace {

bool IsEditBox(const QWidget *AWidget)
{
    return qobject_cast<const QLineEdit *>(AWidget) || qobject_cast<const QPlainTextEdit *>(AWidget) ||
           qobject_cast<const QTextEdit *>(AWidget);
}

// A widget's rectangle in the coordinates of ATarget; through the screen when ATarget is no ancestor.
QRect MapRect(const QWidget *AWidget, const QWidget *ATarget)
{
    const QRect local(QPoint(0, 0), AWidget->size());
    if (ATarget == AWidget)
        return local;
    if (ATarget->isAncestorOf(AWidget))
        return QRect(AWidget->mapTo(ATarget, local.topLeft()), local.size());
    const QPoint topLeft = ATarget->mapFromGlobal(AWidget->mapToGlobal(local.topLeft()));
    // bottomRight of a QRect is its last pixel inside, and the two-point constructor counts both
    // corners, so the size survives the trip: a 100 x 20 widget maps 0,0 and 99,19 and comes out
    // 100 x 20 again.
    const QPoint bottomRight = ATarget->mapFromGlobal(AWidget->mapToGlobal(local.bottomRight()));
    return QRect(topLeft, bottomRight);
}

} // namespace

TControlInfo::TControlInfo(QWidget *AMainControl, const QList<QWidget *> &AControls)
    : FMainControl(AMainControl)
{
    for (QWidget *control : AControls) {
        if (control)
            FControls << control;
    }
    if (!AMainControl || !IsEditBox(AMainControl) || !AMainControl->parentWidget())
        return;
    for (QObject *child : AMainControl->parentWidget()->children()) {
        auto *label = qobject_cast<QLabel *>(child);
        if (label && label->buddy() == AMainControl) {
            // A label also passed in AControls is then listed twice, which changes nothing because
            // the rectangles are united.
            FControls << label;
            break;
        }
    }
}

TControlInfo::~TControlInfo()
{
    FControls.clear();
}

QList<QWidget *> TControlInfo::Controls() const
{
    QList<QWidget *> controls;
    for (const QPointer<QWidget> &control : FControls) {
        if (control)
            controls << control.data();
    }
    return controls;
}

QRect TControlInfo::GetControlBoundsRect(const QWidget *Painter) const
{
    if (!FMainControl)
        return QRect();
    // Without Painter and without a parent the input is measured in its own coordinates, so its
    // rectangle starts at 0,0.
    const QWidget *target = Painter ? Painter : FMainControl->parentWidget();
    if (!target)
        target = FMainControl;
    QRect bounds = NormalizedRect(MapRect(FMainControl, target));
    for (const QPointer<QWidget> &control : FControls) {
        // A companion that is hidden has no place on screen worth framing.
        if (control && !control->isHidden())
            bounds = UnionOfRects(bounds, NormalizedRect(MapRect(control, target)));
    }
    return bounds;
}

TInvalidValueFramePool::TInvalidValueFramePool() = default;

TInvalidValueFramePool::~TInvalidValueFramePool()
{
    Clear();
}

void TInvalidValueFramePool::Clear()
{
    Items.clear();
}

TControlInfo *TInvalidValueFramePool::Find(const QWidget *AMainControl) const
{
    for (const auto &item : Items) {
        if (item->MainControl() == AMainControl)
            return item.get();
    }
    return nullptr;
}

void TInvalidValueFramePool::ShowFrame(QWidget *AMainControl, const QList<QWidget *> &AControls)
{
    if (!AMainControl || Find(AMainControl))
        return;
    Items.push_back(std::make_unique<TControlInfo>(AMainControl, AControls));
}

bool TInvalidValueFramePool::HideFrame(QWidget *AMainControl)
{
    if (!AMainControl) {
        const bool had = !Items.empty();
        Clear();
        return had;
    }
    const auto it = std::find_if(Items.begin(), Items.end(), [AMainControl](const auto &item) {
        return item->MainControl() == AMainControl;
    });
    if (it == Items.end())
        return false;
    Items.erase(it);
    return true;
}

bool TInvalidValueFramePool::HasFrame(const QWidget *AMainControl) const
{
    return Find(AMainControl) != nullptr;
}

bool TInvalidValueFramePool::Counts(const TControlInfo &AInfo)
{
    // The input is held by a QPointer: once deleted it reads as null here, so its entry may stay
    // in the pool without being drawn.
    const QWidget *control = AInfo.MainControl();
    // isVisible holds only when every ancestor up to the window is shown: inputs of a page that is not
    // current keep their frames but are not drawn.
    return control && control->isVisible() && control->window()->isVisible() &&
           !control->window()->isMinimized();
}

bool TInvalidValueFramePool::GetFrameRect(const QWidget *Painter, const QWidget *AMainControl,
                                          QRect &ARct) const
{
    // Tells the first rectangle from the later ones: it is taken as it is, so the empty starting
    // QRect does not enter the union.
    bool any = false;
    QRect area;
    for (const auto &item : Items) {
        if (AMainControl && item->MainControl() != AMainControl)
            continue;
        if (Counts(*item)) {
            // The frame lies outside the bounds, so they grow by its width on each side: an input
            // of 100 x 20 at 10,10 gives 106 x 26 at 7,7.
            const QRect rect = item->GetControlBoundsRect(Painter).adjusted(-FrameWidth, -FrameWidth,
                                                                            FrameWidth, FrameWidth);
            area = any ? UnionOfRects(area, rect) : rect;
            any = true;
        }
        // An input has at most one entry, so the search ends here even when that entry did not
        // count.
        if (AMainControl)
            break;
    }
    if (any)
        ARct = area;
    return any;
}

QColor TInvalidValueFramePool::FrameColor() const
{
    static const std::array<QColor, 4> colors = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255),
                                                 QColor(255, 255, 0)};
    // An index out of range goes to the opposite end instead of the nearest one: 4 and above give
    // red, negative values yellow.
    int index = X;
    if (index > 3)
        index = 0;
    if (index < 0)
        index = 3;
    return colors[static_cast<std::size_t>(index)];
}

void TInvalidValueFramePool::Paint(QPainter &APainter, const QWidget *Painter,
                                   const QWidget *AMainControl) const
{
    const QColor color = FrameColor();
    for (const auto &item : Items) {
        if (AMainControl && item->MainControl() != AMainControl)
            continue;
        if (Counts(*item)) {
            const QRect r = item->GetControlBoundsRect(Painter);
            // Right and bottom are the first pixels past the framed area.
            const int left = r.left();
            const int top = r.top();
            const int right = r.left() + r.width();
            const int bottom = r.top() + r.height();
            const int w = FrameWidth;
            // Four strips that meet without overlapping: top and bottom take the corners, the
            // sides only the height between. QRect includes both corner points, hence the -1. For
            // bounds of 100 x 20 at 10,10 and width 3, the top strip covers x 7 to 112 and y 7 to
            // 9, the right one x 110 to 112 and y 10 to 29.
            APainter.fillRect(QRect(QPoint(left - w, top - w), QPoint(right + w - 1, top - 1)), color);
            APainter.fillRect(QRect(QPoint(left - w, top), QPoint(left - 1, bottom - 1)), color);
            APainter.fillRect(QRect(QPoint(right, top), QPoint(right + w - 1, bottom - 1)), color);
            APainter.fillRect(QRect(QPoint(left - w, bottom), QPoint(right + w - 1, bottom + w - 1)), color);
        }
        if (AMainControl)
            break;
    }
}

// The pool is kept by reference and must outlive the overlay; the panel must not be null, as its
// size is read here.
TInvalidValueOverlay::TInvalidValueOverlay(TInvalidValueFramePool &APool, QWidget *ABkPanel)
    : QWidget(ABkPanel), FPool(APool)
{
    setObjectName(QStringLiteral("InvalidValueOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(ABkPanel->rect());
    ABkPanel->installEventFilter(this);
    raise();
    show();
}

void TInvalidValueOverlay::FramesChanged()
{
    for (const auto &item : FPool.Frames()) {
        Watch(item->MainControl());
        for (QWidget *control : item->Controls())
            Watch(control);
    }
    update();
}

void TInvalidValueOverlay::Watch(QWidget *AWidget)
{
    if (!AWidget || FWatched.contains(AWidget))
        return;
    // Entries of deleted widgets have turned null and are dropped. A widget whose frame has gone
    // stays watched, which is why eventFilter asks the pool's count before it repaints.
    FWatched.removeAll(nullptr);
    FWatched << AWidget;
    AWidget->installEventFilter(this);
}

void TInvalidValueOverlay::paintEvent(QPaintEvent *)
{
    if (FPool.Count() == 0)
        return;
    QPainter painter(this);
    // Rectangles in the panel's coordinates fit this painter because the overlay's geometry is the
    // panel's rect(), which starts at 0,0.
    FPool.Paint(painter, parentWidget(), nullptr);
}

bool TInvalidValueOverlay::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const QEvent::Type type = AEvent->type();
    // A child added to the panel later would be stacked above the overlay and hide the frames, so
    // each addition raises it again.
    if (AWatched == parentWidget()) {
        if (type == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (type == QEvent::ChildAdded)
            raise();
    } else if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
               type == QEvent::Hide) {
        if (FPool.Count() > 0)
            update();
    }
    // The base class returns false, so the watched widgets still receive their events.
    return QWidget::eventFilter(AWatched, AEvent);
}

void RunGuarded(QWidget *AParent, const std::function<void()> &AWork)
{
    try {
        AWork();
    } catch (const std::exception &e) {
        ShowErrorMsg(AParent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorMsg(AParent, QStringLiteral("Unexpected error"));
    }
}
