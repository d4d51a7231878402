/*
 * Runs and paints a button with a glyph and a caption that takes no focus from clicks or the Tab
 * key and can be linked to another control. Mouse events move FState between up, down and
 * exclusive, and paintEvent brings it in line with the enabled state before it draws. Grouped
 * buttons find each other through their common parent: NotifyGroupDown calls ButtonPressed on each
 * sibling, which raises itself and copies the sender's setting. Releases over the button and its
 * shortcut end in Click, which emits the signal and may then pass the focus to the linked control.
 * The styled and the classic painter draw different frames but share DrawGlyphAndCaption.
 */
#include "ZRKButtonsEx.h"

#include "StrUtils.h"
#include "ZRKImageList.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <qdrawutil.h>

// Centres both parts across the layout axis, settles Margin and Spacing along it, then places the
// glyph and puts the text beside it. With client width 100, glyph 16, text 40, Margin -1 and
// Spacing 4, Margin becomes (100 - 16 - 4 - 40 + 1) / 2 = 20, the glyph starts at 20 and the text
// at 40, and 20 pixels remain on the right.
TGlyphCaptionLayout LayoutGlyphAndCaption(const QRect &Client, const QPoint &Offset, const QSize &GlyphSize,
                                          const QSize &TextSize, TButtonLayout Layout, int Margin,
                                          int Spacing, bool RightToLeft)
{
    // Right-to-left reading swaps the two horizontal layouts; top and bottom stay as they are.
    if (RightToLeft) {
        if (Layout == blGlyphLeft)
            Layout = blGlyphRight;
        else if (Layout == blGlyphRight)
            Layout = blGlyphLeft;
    }
    const int clientW = Client.width();
    const int clientH = Client.height();
    const int glyphW = GlyphSize.width();
    const int glyphH = GlyphSize.height();
    const int textW = TextSize.width();
    const int textH = TextSize.height();

    QPoint glyph;
    QPoint text;
    const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    if (horizontal) {
        // The added 1 rounds an odd remainder up: a glyph 16 high in a height of 23 starts at 4,
        // not 3.
        glyph.setY((clientH - glyphH + 1) / 2);
        text.setY((clientH - textH + 1) / 2);
    } else {
        glyph.setX((clientW - glyphW + 1) / 2);
        text.setX((clientW - textW + 1) / 2);
    }
    // A gap makes sense only between two parts. This also clears a negative Spacing, so a part
    // that stands alone is centred below and not put at a third.
    if (textW == 0 || glyphW == 0)
        Spacing = 0;

    // Lengths along the layout axis.
    const int client = horizontal ? clientW : clientH;
    const int glyphLen = horizontal ? glyphW : glyphH;
    const int textLen = horizontal ? textW : textH;
    if (Margin == -1) {
        // Both values are automatic, so the free room is split into three equal parts: 100 - 16 -
        // 40 leaves 44, which gives 14 each.
        if (Spacing < 0) {
            Margin = (client - glyphLen - textLen) / 3;
            Spacing = Margin;
        } else {
            Margin = (client - glyphLen - Spacing - textLen + 1) / 2;
        }
    } else if (Spacing < 0) {
        // With a fixed margin the text is centred in the room the glyph leaves: with Margin 4, 100
        // - 4 - 16 - 40 = 40 gives a gap of 20.
        Spacing = (client - Margin - glyphLen - textLen) / 2;
    }

    // Margin counts from the edge next to the glyph, so the right and bottom layouts work back
    // from the far side.
    switch (Layout) {
    case blGlyphLeft:
        glyph.setX(Margin);
        text.setX(glyph.x() + glyphW + Spacing);
        break;
    case blGlyphRight:
        glyph.setX(clientW - Margin - glyphW);
        text.setX(glyph.x() - Spacing - textW);
        break;
    case blGlyphTop:
        glyph.setY(Margin);
        text.setY(glyph.y() + glyphH + Spacing);
        break;
    case blGlyphBottom:
        glyph.setY(clientH - Margin - glyphH);
        text.setY(glyph.y() - Spacing - textH);
        break;
    }

    // Positions so far are relative to the client's corner; one shift for both parts keeps their
    // distance when the button is pressed.
    const QPoint shift = Client.topLeft() + Offset;
    TGlyphCaptionLayout result;
    result.GlyphPos = glyph + shift;
    result.TextBounds = QRect(text + shift, TextSize);
    return result;
}

namespace {

// The text flags of the caption: the accelerator is underlined, lines break only where the caption does.
constexpr int kCaptionFlags = Qt::TextShowMnemonic;

// The list that draws a glyph in a state: a derived list's disabled or hot pictures when they match it.
TCustomImageList *GlyphList(TCustomImageList *Images, TButtonState State, bool Hot)
{
    // The cast gives null for a null list as well as for one of another class, and Images is then
    // returned unchanged.
    auto *derived = qobject_cast<TZRKImageList *>(Images);
    if (!derived)
        return Images;
    TCustomImageList *other = nullptr;
    // Disabled is tested first, so a disabled button under the pointer does not take hot pictures.
    if (State == bsDisabled)
        other = derived->DisabledImages();
    else if (Hot)
        other = derived->HotImages();
    // The caller uses the index checked against Images and a layout made for its size, so another
    // list may replace it only with equal count and dimensions.
    if (other && other->Count() == Images->Count() && other->Width() == Images->Width() &&
        other->Height() == Images->Height())
        return other;
    return Images;
}

} // namespace

TZRKSpeedButtonEx::TZRKSpeedButtonEx(QWidget *Parent) : QWidget(Parent)
{
    setGeometry(0, 0, 23, 22);
    setFocusPolicy(Qt::NoFocus);
    // Hot tracking follows every move over the button, not only moves with a button held.
    setMouseTracking(true);
    // The focus that matters is that of another widget, so the application's signal is watched.
    // With this as context object the connection ends with the button.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *Now) { FocusChanged(Now); });
}

TZRKSpeedButtonEx::~TZRKSpeedButtonEx() = default;

void TZRKSpeedButtonEx::SetCaption(const QString &Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    UpdateShortcut();
    update();
}

void TZRKSpeedButtonEx::UpdateShortcut()
{
    // 0 stands for no grabbed shortcut. The old one is released first, or the previous caption's
    // letter would still work.
    if (FShortcutId != 0) {
        releaseShortcut(FShortcutId);
        FShortcutId = 0;
    }
    // "&Open" gives Alt+O; a caption without a marked letter gives an empty sequence and nothing
    // is grabbed.
    const QKeySequence mnemonic = QKeySequence::mnemonic(FCaption);
    if (!mnemonic.isEmpty())
        FShortcutId = grabShortcut(mnemonic);
}

void TZRKSpeedButtonEx::SetAllowAllUp(bool Value)
{
    if (FAllowAllUp == Value)
        return;
    FAllowAllUp = Value;
    // The siblings take over the new setting in ButtonPressed, so the group agrees on it.
    NotifyGroupDown();
}

void TZRKSpeedButtonEx::SetGroupIndex(int Value)
{
    if (FGroupIndex == Value)
        return;
    FGroupIndex = Value;
    // If this button is down when it joins a group, a sibling that is also down is raised.
    NotifyGroupDown();
}

void TZRKSpeedButtonEx::SetDown(bool Value)
{
    // A button outside a group cannot stay down, so a request to lower it counts as one to raise
    // it.
    if (FGroupIndex == 0)
        Value = false;
    if (Value == FDown)
        return;
    // A down button of a group that must keep one button down cannot be raised by setting.
    if (FDown && !FAllowAllUp)
        return;
    FDown = Value;
    if (Value) {
        // After a press the state is bsDown, and the release handler repaints by itself once this
        // call returns.
        if (FState == bsUp)
            update();
        FState = bsExclusive;
        // Called after FDown is set, since the siblings read it from the sender.
        NotifyGroupDown();
    } else {
        FState = bsUp;
        repaint();
    }
}

void TZRKSpeedButtonEx::SetState(TButtonState Value)
{
    if (FState == Value)
        return;
    FState = Value;
    update();
}

void TZRKSpeedButtonEx::NotifyGroupDown()
{
    if (FGroupIndex == 0 || !parentWidget())
        return;
    // Only direct children of the same parent form a group, so the same index under another parent
    // is independent. The list also holds this button, which ButtonPressed skips.
    const auto siblings =
        parentWidget()->findChildren<TZRKSpeedButtonEx *>(QString(), Qt::FindDirectChildrenOnly);
    for (TZRKSpeedButtonEx *button : siblings)
        button->ButtonPressed(FGroupIndex, this);
}

void TZRKSpeedButtonEx::ButtonPressed(int AGroupIndex, TZRKSpeedButtonEx *Sender)
{
    if (AGroupIndex != FGroupIndex || Sender == this)
        return;
    // The fields are written directly because SetDown refuses to raise a button when FAllowAllUp
    // is false, and here another button has just taken its place.
    if (Sender->FDown && FDown) {
        FDown = false;
        FState = bsUp;
        update();
    }
    // Copied without the setter, which would notify the group again.
    FAllowAllUp = Sender->FAllowAllUp;
}

void TZRKSpeedButtonEx::SetFlatUp(bool Value)
{
    if (FFlatUp == Value)
        return;
    FFlatUp = Value;
    update();
}

void TZRKSpeedButtonEx::SetFlatDown(bool Value)
{
    if (FFlatDown == Value)
        return;
    FFlatDown = Value;
    update();
}

void TZRKSpeedButtonEx::SetFlatHot(bool Value)
{
    if (FFlatHot == Value)
        return;
    FFlatHot = Value;
    update();
}

void TZRKSpeedButtonEx::SetAllFlat(bool Value)
{
    if (FFlatUp == Value && FFlatDown == Value && FFlatHot == Value)
        return;
    FFlatUp = FFlatDown = FFlatHot = Value;
    update();
}

void TZRKSpeedButtonEx::SetAutoDisableFocusControl(bool Value)
{
    if (FAutoDisableFocusControl == Value)
        return;
    FAutoDisableFocusControl = Value;
    // Switching on brings the linked control in line at once; switching off leaves it as it is.
    if (Value)
        SyncFocusControlEnabled();
}

void TZRKSpeedButtonEx::SyncFocusControlEnabled()
{
    if (FAutoDisableFocusControl && FFocusControl && FFocusControl->isEnabled() != isEnabled())
        FFocusControl->setEnabled(isEnabled());
}

void TZRKSpeedButtonEx::SetFocusControl(QWidget *Value)
{
    FFocusControl = Value;
    FFocusControlFocused = false;
    if (Value) {
        SyncFocusControlEnabled();
        // Read after the enabled state is synchronised, because disabling a widget can take its
        // focus away.
        FFocusControlFocused = Value->hasFocus();
    }
    update();
}

void TZRKSpeedButtonEx::SetFocusRectDraw(bool Value)
{
    if (FFocusRectDraw == Value)
        return;
    FFocusRectDraw = Value;
    // Refreshed here so that the first paint with the new setting starts from the present focus.
    FFocusControlFocused = FFocusControl && FFocusControl->hasFocus();
    update();
}

void TZRKSpeedButtonEx::FocusChanged(QWidget *Now)
{
    if (!FFocusControl)
        return;
    const bool focused = Now == FFocusControl;
    // The signal comes for focus changes across the whole application; the stored flag limits
    // repaints to those that concern the linked control.
    if (focused == FFocusControlFocused)
        return;
    FFocusControlFocused = focused;
    update();
}

bool TZRKSpeedButtonEx::HasGlyph() const
{
    // Layout and drawing both ask this first, so a missing list, an index out of range or an empty
    // picture size simply means no glyph.
    return FImages && FImageIndex >= 0 && FImageIndex < FImages->Count() && FImages->Width() > 0 &&
           FImages->Height() > 0;
}

bool TZRKSpeedButtonEx::FocusLook() const
{
    // Without a linked control the setting alone turns the focus look on.
    return FFocusRectDraw && (!FFocusControl || FFocusControlFocused);
}

void TZRKSpeedButtonEx::SetImages(TCustomImageList *Value)
{
    if (FImages == Value)
        return;
    // Otherwise the old list would go on triggering repaints of this button.
    if (FImages)
        disconnect(FImages, nullptr, this, nullptr);
    FImages = Value;
    if (FImages)
        connect(FImages, &TCustomImageList::Changed, this, qOverload<>(&QWidget::update));
    update();
}

void TZRKSpeedButtonEx::SetImageIndex(int Value)
{
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    update();
}

void TZRKSpeedButtonEx::SetLayout(TButtonLayout Value)
{
    if (FLayout == Value)
        return;
    FLayout = Value;
    update();
}

void TZRKSpeedButtonEx::SetMargin(int Value)
{
    // -1 asks for automatic placement and lower values are ignored, leaving the old margin.
    if (Value < -1 || FMargin == Value)
        return;
    FMargin = Value;
    update();
}

void TZRKSpeedButtonEx::SetSpacing(int Value)
{
    // Negative values are accepted and let LayoutGlyphAndCaption work out the gap.
    if (FSpacing == Value)
        return;
    FSpacing = Value;
    update();
}

void TZRKSpeedButtonEx::SetDownOffsetX(int Value)
{
    if (FDownOffset.x() == Value)
        return;
    FDownOffset.setX(Value);
    update();
}

void TZRKSpeedButtonEx::SetDownOffsetY(int Value)
{
    if (FDownOffset.y() == Value)
        return;
    FDownOffset.setY(Value);
    update();
}

void TZRKSpeedButtonEx::SetTransparent(bool Value)
{
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    // A transparent button must clear the attribute, so that Qt paints what lies behind before the
    // button draws.
    setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    update();
}

bool TZRKSpeedButtonEx::UsesFlatLook() const
{
    // The enabled state comes first because FState can still say pressed until the next paint
    // corrects it.
    if (!isEnabled())
        return FFlatUp;
    if (FState == bsDown || FState == bsExclusive)
        return FFlatDown;
    if (FMouseInControl)
        return FFlatHot;
    return FFlatUp;
}

bool TZRKSpeedButtonEx::StyledLook() const
{
    // The plain "windows" style gets the classic painter; under any other name the style draws the
    // frame.
    return style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

void TZRKSpeedButtonEx::ChangeScale(int M, int D)
{
    if (M == D || D <= 0)
        return;
    FSpacing = MulDiv(FSpacing, M, D);
    // -1 is a mode and not a length, so only a real margin is scaled: 4 scaled by 144 / 96 becomes
    // 6.
    if (FMargin > 0)
        FMargin = MulDiv(FMargin, M, D);
    update();
}

void TZRKSpeedButtonEx::Click()
{
    // The signal goes out before the focus moves. The conditions below are read afterwards, so
    // they see what a handler did to the linked control.
    emit clicked();
    if (FFocusControl && isEnabled() && FFocusControlOnClick && FFocusControl->isEnabled() &&
        FFocusControl->isVisible() && FFocusControl->focusPolicy() != Qt::NoFocus)
        FFocusControl->setFocus(Qt::MouseFocusReason);
}

// ---- mouse and keyboard ----

void TZRKSpeedButtonEx::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton || !isEnabled())
        return;
    // A group button that is already down keeps its exclusive look during the press.
    if (!FDown) {
        FState = bsDown;
        repaint();
    }
    // Marks a press that began on this button; moves and the release are judged by it.
    FDragging = true;
}

void TZRKSpeedButtonEx::mouseMoveEvent(QMouseEvent *Event)
{
    QWidget::mouseMoveEvent(Event);
    const QPoint p = Event->position().toPoint();
    if (FDragging) {
        // While the button is held, the look follows the pointer: up when it leaves and down when
        // it returns. A button that was already down stays exclusive.
        TButtonState state = bsUp;
        if (FDown)
            state = bsExclusive;
        else if (rect().contains(p))
            state = bsDown;
        SetState(state);
    } else if (!FMouseInControl) {
        // Makes up for an enter that MouseEnter ignored, for instance while another widget held
        // the mouse.
        UpdateMouseTracking(rect().contains(p));
    }
}

void TZRKSpeedButtonEx::mouseReleaseEvent(QMouseEvent *Event)
{
    QWidget::mouseReleaseEvent(Event);
    if (!FDragging)
        return;
    FDragging = false;
    // The pointer must lie on the button: its right column and bottom row are at Width - 1, Height - 1.
    const bool inside = rect().contains(Event->position().toPoint());
    if (FGroupIndex == 0) {
        FState = bsUp;
        // Cleared so that UpdateMouseTracking at the end can enter afresh, as MouseEnter does
        // nothing for a flat button already marked hot.
        FMouseInControl = false;
        update();
    } else if (inside) {
        // SetDown refuses to raise the last down button when FAllowAllUp is false; FDown then
        // stays true and the button is repainted as down.
        SetDown(!FDown);
        if (FDown)
            repaint();
    } else {
        // Released elsewhere: the button shows again what it was before the press.
        FState = FDown ? bsExclusive : bsUp;
        repaint();
    }
    // Comes after the state has settled, so handlers of clicked see the new down state.
    if (inside)
        Click();
    UpdateMouseTracking(inside);
}

void TZRKSpeedButtonEx::mouseDoubleClickEvent(QMouseEvent *Event)
{
    // Qt's base handler passes the event on to mousePressEvent, so the second press of a double
    // click also acts as an ordinary press.
    QWidget::mouseDoubleClickEvent(Event);
    if (FDown)
        emit doubleClicked();
}

void TZRKSpeedButtonEx::UpdateMouseTracking(bool Inside)
{
    if (!AnyFlat() || !isEnabled())
        return;
    if (Inside)
        MouseEnter();
    else
        MouseLeave();
}

void TZRKSpeedButtonEx::MouseEnter()
{
    // Flat buttons turn hot only while no widget holds the mouse; under a styled look the flag is
    // set regardless.
    const bool tracks =
        (AnyFlat() && !FMouseInControl && isEnabled() && !QWidget::mouseGrabber()) || StyledLook();
    if (!tracks)
        return;
    FMouseInControl = true;
    // A disabled button has no hot look, so the flag changes without a repaint.
    if (isEnabled())
        update();
}

void TZRKSpeedButtonEx::MouseLeave()
{
    // In the classic look a flat button being held stays marked until the release; the styled look
    // clears the mark at once.
    const bool tracks = (AnyFlat() && FMouseInControl && isEnabled() && !FDragging) || StyledLook();
    if (!tracks)
        return;
    FMouseInControl = false;
    if (isEnabled())
        update();
}

void TZRKSpeedButtonEx::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    MouseEnter();
}

void TZRKSpeedButtonEx::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    MouseLeave();
}

void TZRKSpeedButtonEx::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    switch (Event->type()) {
    case QEvent::EnabledChange:
        SyncFocusControlEnabled();
        // Enabling a button under a resting pointer brings no enter event, so the pointer's place
        // is asked for here. While disabled the call returns early.
        UpdateMouseTracking(underMouse());
        update();
        break;
    case QEvent::FontChange:
        update();
        break;
    default:
        break;
    }
}

bool TZRKSpeedButtonEx::event(QEvent *Event)
{
    if (Event->type() == QEvent::Shortcut) {
        auto *shortcut = static_cast<QShortcutEvent *>(Event);
        // The id tells this button's own shortcut from others. It goes straight to Click, without
        // a pressed look and without changing FDown.
        if (shortcut->shortcutId() == FShortcutId && isEnabled() && isVisible()) {
            Click();
            return true;
        }
    }
    return QWidget::event(Event);
}

// ---- painting ----

void TZRKSpeedButtonEx::paintEvent(QPaintEvent *)
{
    // bsDisabled is derived here and not in a setter. Once the button is enabled again, the next
    // paint restores exclusive or up from FDown. Dropping FDragging keeps a press begun earlier
    // from ending as a click.
    if (!isEnabled()) {
        FState = bsDisabled;
        FDragging = false;
    } else if (FState == bsDisabled) {
        FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
    }
    QPainter painter(this);
    painter.setFont(font());
    if (StyledLook())
        PaintStyled(painter);
    else
        PaintClassic(painter);
    // Ended before the signal, because a widget takes one active painter at a time and a handler
    // may want to open its own.
    painter.end();
    emit afterPaint();
}

void TZRKSpeedButtonEx::PaintStyled(QPainter &Painter)
{
    const QRect client = rect();
    if (!FTransparent)
        Painter.fillRect(client, palette().brush(QPalette::Button));

    // At most one of disabled, pressed, hot and defaulted is true, each ruling out the ones after
    // it.
    const bool disabled = FState == bsDisabled;
    const bool pressed = FState == bsDown || FState == bsExclusive;
    const bool hot = !disabled && !pressed && FMouseInControl;
    // The defaulted look marks the button whose focus control has the focus; it has no flat form.
    const bool defaulted = !disabled && !pressed && !hot && FocusLook();
    const bool flat = UsesFlatLook();
    QRect paintRect = client;
    // The defaulted look needs the full button panel, so it overrides flat.
    if (!flat || defaulted) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = client;
        // initFrom takes these bits from the widget itself; they are replaced by the button's own
        // hot and focus tracking.
        opt.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
        opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (hot)
            opt.state |= QStyle::State_MouseOver;
        if (defaulted)
            opt.features |= QStyleOptionButton::DefaultButton;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &Painter, this);
        // The style says how much its frame takes, so the content keeps clear of it.
        paintRect = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    } else {
        QStyleOptionToolButton opt;
        opt.initFrom(this);
        opt.rect = client;
        opt.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
        opt.state |= QStyle::State_AutoRaise;
        if (pressed)
            opt.state |= QStyle::State_Sunken;
        else if (hot)
            opt.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        // A flat button stays flat while it is neither pressed nor hot.
        if (pressed || hot)
            style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &Painter, this);
        // The inset applies whether or not a panel was drawn, so the content does not jump when
        // the button turns hot.
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
        paintRect = client.adjusted(frame, frame, -frame, -frame);
    }

    QPoint offset;
    // A pressed flat button moves one pixel right on top of FDownOffset: an offset of (0, 1) gives
    // (1, 1).
    if (pressed) {
        if (flat)
            offset = QPoint(1, 0);
        offset += FDownOffset;
    }
    DrawGlyphAndCaption(Painter, paintRect, offset, true);
}

void TZRKSpeedButtonEx::PaintClassic(QPainter &Painter)
{
    QRect paintRect = rect();
    const bool down = FState == bsDown || FState == bsExclusive;
    const QPalette &pal = palette();
    if (UsesFlatLook()) {
        if (down || (FMouseInControl && FState != bsDisabled)) {
            // A null brush makes the panel draw its edge alone, so the parent stays visible
            // inside.
            const QBrush *fill = FTransparent ? nullptr : &pal.brush(QPalette::Button);
            // A one-pixel edge: sunken outside when down, raised inside when hot.
            qDrawShadePanel(&Painter, paintRect, pal, down, 1, fill);
        } else if (!FTransparent) {
            Painter.fillRect(paintRect, pal.brush(QPalette::Button));
        }
        // Applied even when no edge was drawn, so the glyph and the caption keep their place
        // between the looks.
        paintRect.adjust(1, 1, -1, -1);
    } else {
        qDrawWinButton(&Painter, paintRect, pal, down, &pal.brush(QPalette::Button));
        paintRect.adjust(2, 2, -2, -2);
    }

    QPoint offset;
    if (down) {
        // A dotted fill sets a button that stays down apart from one being pressed; a flat one
        // loses it while the pointer is over it.
        if (FState == bsExclusive && (!UsesFlatLook() || !FMouseInControl))
            Painter.fillRect(paintRect, QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
        // The classic look uses this fixed shift and leaves FDownOffset to the styled one.
        offset = QPoint(1, 1);
    }
    DrawGlyphAndCaption(Painter, paintRect, offset, false);
}

void TZRKSpeedButtonEx::DrawGlyphAndCaption(QPainter &Painter, const QRect &PaintRect, const QPoint &Offset,
                                            bool Styled)
{
    // A glyph that is not drawn takes no room: the caption is then laid out alone.
    QSize glyphSize(0, 0);
    if (HasGlyph())
        glyphSize = QSize(FImages->Width(), FImages->Height());
    QSize textSize(0, 0);
    if (!FCaption.isEmpty()) {
        // Measured with the same flags as the drawing, so the accelerator mark takes no width and
        // line breaks in the caption count. The zero height does not limit the result.
        const QRect measured =
            Painter.fontMetrics().boundingRect(QRect(0, 0, PaintRect.width(), 0), kCaptionFlags, FCaption);
        textSize = measured.size();
    }
    const TGlyphCaptionLayout layout =
        LayoutGlyphAndCaption(PaintRect, Offset, glyphSize, textSize, FLayout, FMargin, FSpacing,
                              layoutDirection() == Qt::RightToLeft);
    // The glyph goes first, so the caption stays on top where a small button makes them overlap.
    DrawImageGlyph(Painter, layout.GlyphPos, Styled);
    DrawCaptionText(Painter, layout.TextBounds, Styled);

    if (FocusLook()) {
        // Two pixels inside the button, or the content area where a thicker frame leaves less. The
        // classic look moves it in by one more.
        QRect focus = rect().adjusted(2, 2, -2, -2);
        if (!PaintRect.contains(focus))
            focus = PaintRect;
        if (!Styled)
            focus.adjust(1, 1, -1, -1);
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = focus;
        opt.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &Painter, this);
    }
}

void TZRKSpeedButtonEx::DrawImageGlyph(QPainter &Painter, const QPoint &Pos, bool Styled)
{
    if (!HasGlyph())
        return;
    TCustomImageList *list = GlyphList(FImages, FState, FMouseInControl);
    if (Styled) {
        // Without pictures of its own for the disabled look the glyph is drawn in grey.
        const bool enabled = FState != bsDisabled || list != FImages.data();
        // Pictures from a disabled list are drawn as enabled, or they would be greyed a second
        // time.
        list->Draw(Painter, Pos.x(), Pos.y(), FImageIndex, dsTransparent, enabled);
        return;
    }
    // An exclusive button gets no fill behind the glyph, which would cover the dotted pattern from
    // PaintClassic.
    if (FTransparent || FState == bsExclusive) {
        list->Draw(Painter, Pos.x(), Pos.y(), FImageIndex, dsTransparent, true);
    } else {
        Painter.fillRect(QRect(Pos, QSize(list->Width(), list->Height())), palette().brush(QPalette::Button));
        list->Draw(Painter, Pos.x(), Pos.y(), FImageIndex, dsTransparent, true);
    }
}

void TZRKSpeedButtonEx::DrawCaptionText(QPainter &Painter, const QRect &Bounds, bool Styled)
{
    if (FCaption.isEmpty())
        return;
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | kCaptionFlags;
    const QPalette &pal = palette();
    Painter.setBrush(Qt::NoBrush);
    if (!Styled && FState == bsDisabled) {
        // The light copy, one pixel down and right, must come before the dark one, which then lies
        // over it and gives an engraved look.
        Painter.setPen(pal.color(QPalette::Light));
        Painter.drawText(Bounds.translated(1, 1), flags, FCaption);
        Painter.setPen(pal.color(QPalette::Dark));
        Painter.drawText(Bounds, flags, FCaption);
        return;
    }
    // The colour group is chosen from FState, so an enabled button keeps its active text colour
    // even in an inactive window.
    const QPalette::ColorGroup group = FState == bsDisabled ? QPalette::Disabled : QPalette::Active;
    Painter.setPen(pal.color(group, QPalette::ButtonText));
    Painter.drawText(Bounds, flags, FCaption);
}
