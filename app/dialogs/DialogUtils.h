#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

// Red frames around invalid inputs. A frame surrounds an input together with its companions (for an edit,
// the label whose buddy it is) and is drawn 3 pixels wide just outside them by one transparent overlay that
// lies over the background panel of the pages.

// One framed input and its companions.
class TControlInfo
{
public:
    // An edit box takes its label along: the first sibling label whose buddy it is.
    TControlInfo(QWidget *AMainControl, const QList<QWidget *> &AControls);
    ~TControlInfo();

    QWidget *MainControl() const { return FMainControl; }
    QList<QWidget *> Controls() const;
    // The bounds of the input united with those of its shown companions, in the coordinates of the input's
    // parent, or of Painter when one is given.
    QRect GetControlBoundsRect(const QWidget *Painter) const;

private:
    QPointer<QWidget> FMainControl;
    QList<QPointer<QWidget>> FControls;
};

// The frames shown, at most one per input.
class TInvalidValueFramePool
{
public:
    // Width of a frame in pixels; not scaled.
    static constexpr int FrameWidth = 3;

    TInvalidValueFramePool();
    ~TInvalidValueFramePool();
    TInvalidValueFramePool(const TInvalidValueFramePool &) = delete;
    TInvalidValueFramePool &operator=(const TInvalidValueFramePool &) = delete;

    void Clear();
    // Frames an input; nothing for null or for an input that already has a frame.
    void ShowFrame(QWidget *AMainControl, const QList<QWidget *> &AControls = {});
    // Removes the frame of an input (null: all frames); true when there was one.
    bool HideFrame(QWidget *AMainControl);
    bool HasFrame(const QWidget *AMainControl) const;
    int Count() const { return int(Items.size()); }
    const std::vector<std::unique_ptr<TControlInfo>> &Frames() const { return Items; }
    // The area the frames of all inputs (null) or of one input cover on Painter, counting only inputs that
    // are shown on screen; false when none counts.
    bool GetFrameRect(const QWidget *Painter, const QWidget *AMainControl, QRect &ARct) const;
    // Paints the frames that count onto Painter's surface.
    void Paint(QPainter &APainter, const QWidget *Painter, const QWidget *AMainControl) const;
    // The frame colour: an index into red, green, blue, yellow.
    QColor FrameColor() const;

    int X = 0;

private:
    static bool Counts(const TControlInfo &AInfo);
    TControlInfo *Find(const QWidget *AMainControl) const;

    std::vector<std::unique_ptr<TControlInfo>> Items;
};

// The transparent widget that draws the frames over the pages: a child of the background panel, always on
// top and as large as the panel, that lets the mouse through. Qt paints it after the panel and its children,
// so the frames always land on a freshly painted background. It follows the framed inputs when they move,
// change size, show or hide.
class TInvalidValueOverlay : public QWidget
{
public:
    TInvalidValueOverlay(TInvalidValueFramePool &APool, QWidget *ABkPanel);

    // The pool changed: watch its inputs and repaint.
    void FramesChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void Watch(QWidget *AWidget);

    TInvalidValueFramePool &FPool;
    QList<QPointer<QWidget>> FWatched;
};

// The widget with its object name set; the dialogs name their controls so that they can be found by name.
template <class T>
T *Named(T *AWidget, const char *AName)
{
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}

// Runs the work of a slot: an exception does not cross the event loop, its message reaches the operator in
// an error box owned by AParent.
void RunGuarded(QWidget *AParent, const std::function<void()> &AWork);
