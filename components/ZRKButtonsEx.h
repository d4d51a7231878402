#pragma once

#include "ZRKImageList/CustomImageList.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QStyleOptionButton;

// A flat push button in the manner of a tool-bar speed button whose glyph comes from an image list.
// It has separate flat looks for the up, down and hot states, optional radio groups (buttons with the
// same group index on one parent), and an optional focus control that it can focus on a click, keep
// enabled in step with itself, and mark with a focus rectangle while that control has the focus.

enum TButtonLayout
{
    blGlyphLeft,
    blGlyphRight,
    blGlyphTop,
    blGlyphBottom
};

enum TButtonState
{
    bsUp,
    bsDisabled,
    bsDown,     // pressed while the mouse holds it
    bsExclusive // stays down
};

// Where glyph and caption go inside a button's paint rectangle.
struct TGlyphCaptionLayout
{
    QPoint GlyphPos;
    QRect TextBounds;
};

// Places a glyph of GlyphSize and a caption of TextSize (an empty size for no caption) in Client, moved
// by Offset. Margin -1 centres along the layout axis; Spacing -1 spreads glyph and caption with equal
// gaps. RightToLeft swaps the left and right layouts.
TGlyphCaptionLayout LayoutGlyphAndCaption(const QRect &Client, const QPoint &Offset, const QSize &GlyphSize,
                                          const QSize &TextSize, TButtonLayout Layout, int Margin,
                                          int Spacing, bool RightToLeft);

class TZRKSpeedButtonEx : public QWidget
{
    Q_OBJECT

public:
    explicit TZRKSpeedButtonEx(QWidget *Parent = nullptr);
    ~TZRKSpeedButtonEx() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);

    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);

    bool FlatUp() const { return FFlatUp; }
    void SetFlatUp(bool Value);
    bool FlatDown() const { return FFlatDown; }
    void SetFlatDown(bool Value);
    bool FlatHot() const { return FFlatHot; }
    void SetFlatHot(bool Value);
    // The one flat switch of older forms: all three looks at once.
    void SetAllFlat(bool Value);

    bool AutoDisableFocusControl() const { return FAutoDisableFocusControl; }
    void SetAutoDisableFocusControl(bool Value);
    QWidget *FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget *Value);
    bool FocusRectDraw() const { return FFocusRectDraw; }
    void SetFocusRectDraw(bool Value);
    bool FocusControlOnClick() const { return FFocusControlOnClick; }
    void SetFocusControlOnClick(bool Value) { FFocusControlOnClick = Value; }

    TCustomImageList *Images() const { return FImages; }
    void SetImages(TCustomImageList *Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout Value);
    // Pixels from the edge to the glyph, -1 to centre; values below -1 are refused.
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    // Pixels between glyph and caption, -1 to compute them.
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    // The extra shift of glyph and caption in the styled pressed look.
    int DownOffsetX() const { return FDownOffset.x(); }
    void SetDownOffsetX(int Value);
    int DownOffsetY() const { return FDownOffset.y(); }
    void SetDownOffsetY(int Value);
    // The parent shows through where the button draws nothing.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    TButtonState State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }
    // The flat flag of the current state.
    bool UsesFlatLook() const;
    bool AnyFlat() const { return FFlatUp || FFlatDown || FFlatHot; }
    // The styled look (the platform's button theme) rather than the classic sunken and raised edges,
    // which the classic Windows style gets.
    bool StyledLook() const;
    // The focus rectangle and the defaulted look are drawn: focus look on, and the focus control (when
    // there is one) has the focus.
    bool FocusLook() const;

    // The form scaling step: spacing and a positive margin follow the scale.
    Q_INVOKABLE void ChangeScale(int M, int D);
    // What a click does: the clicked signal, then the focus control takes the focus when asked to.
    void Click();

    QSize sizeHint() const override { return QSize(23, 22); }

signals:
    void clicked();
    // A double click on a button that is down.
    void doubleClicked();
    // At the end of every paint.
    void afterPaint();

protected:
    bool event(QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void SetState(TButtonState Value);
    void NotifyGroupDown();
    void ButtonPressed(int AGroupIndex, TZRKSpeedButtonEx *Sender);
    void UpdateMouseTracking(bool Inside);
    void MouseEnter();
    void MouseLeave();
    void FocusChanged(QWidget *Now);
    void SyncFocusControlEnabled();
    bool HasGlyph() const;
    void UpdateShortcut();
    void PaintStyled(QPainter &Painter);
    void PaintClassic(QPainter &Painter);
    void DrawGlyphAndCaption(QPainter &Painter, const QRect &PaintRect, const QPoint &Offset, bool Styled);
    void DrawImageGlyph(QPainter &Painter, const QPoint &Pos, bool Styled);
    void DrawCaptionText(QPainter &Painter, const QRect &Bounds, bool Styled);

    QString FCaption;
    bool FAutoDisableFocusControl = true;
    QPointer<QWidget> FFocusControl;
    bool FFocusRectDraw = false;
    bool FFocusControlOnClick = false;
    bool FFocusControlFocused = false;
    int FGroupIndex = 0;
    QPointer<TCustomImageList> FImages;
    int FImageIndex = -1;
    bool FDown = false;
    bool FDragging = false;
    bool FAllowAllUp = false;
    TButtonLayout FLayout = blGlyphLeft;
    int FSpacing = 4;
    bool FTransparent = true;
    int FMargin = -1;
    bool FFlatUp = false;
    bool FFlatDown = false;
    bool FFlatHot = false;
    bool FMouseInControl = false;
    QPoint FDownOffset;
    TButtonState FState = bsUp;
    int FShortcutId = 0;
};
