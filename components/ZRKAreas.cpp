/*
 * Lays out a small backslash markup, either to measure it or to draw it, and puts a label widget
 * on top. DrawMultiStyleText does both jobs in one loop: it gathers plain text into runs, hands
 * each run to a canvas for its width or its drawing, and changes the canvas font between runs as
 * commands come. Because measuring and drawing share that loop, the label's size and its painted
 * lines follow the same breaks. The label's setters store a value and then either just repaint or,
 * where the text extent may change, go through Changed, which refits the bounds first.
 */
#include "ZRKAreas.h"

#include "QtColors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero, with a 64-bit intermediate.
int MulDiv(int A, int B, int C)
{
    // A zero divisor gives -1 instead of a division fault; ChangeScale lets only a positive D
    // through.
    if (C == 0)
        return -1;
    const long long n = static_cast<long long>(A) * B;
    long long q = n / C;
    const long long r = n % C;
    // Division truncates toward zero, so the remainder decides whether to go one step further out.
    // The sign comes from the operands because q may be 0. 5 * 3 / 2 gives q = 7, r = 1, and 2 >=
    // 2 makes it 8; -5 * 3 / 2 becomes -8.
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(C)))
        q += ((n < 0) != (C < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

void ApplyMetrics(const QFontMetrics &Metrics, int &Height, int &ExternalLeading)
{
    Height = Metrics.ascent() + Metrics.descent();
    // A font can report a negative leading; clamped to 0, it cannot pull lines into each other.
    ExternalLeading = qMax(0, Metrics.leading());
}

bool IsLineBreakChar(QChar C)
{
    return C == QLatin1Char('\r') || C == QLatin1Char('\n');
}

} // namespace

TPainterMultiStyleCanvas::TPainterMultiStyleCanvas(QPainter &Painter) : FPainter(Painter)
{
    // Starting from the painter's own font and pen keeps its look when DrawMultiStyleText gets no
    // Font.
    Font = Painter.font();
    FontColor = Painter.pen().color();
}

void TPainterMultiStyleCanvas::GetTextMetrics(int &Height, int &ExternalLeading)
{
    // The painter's device supplies the metrics, so a measured run has the width it will have when
    // drawn there.
    ApplyMetrics(QFontMetrics(Font, FPainter.device()), Height, ExternalLeading);
}

int TPainterMultiStyleCanvas::TextWidth(const QString &Text)
{
    return QFontMetrics(Font, FPainter.device()).horizontalAdvance(Text);
}

int TPainterMultiStyleCanvas::TextOut(int X, int Y, const QString &Text)
{
    const QFontMetrics metrics(Font, FPainter.device());
    const int width = metrics.horizontalAdvance(Text);
    // The fill is exactly as wide as the advance returned to the caller, so the backgrounds of
    // neighbouring runs meet without a gap.
    if (OpaqueBackground)
        FPainter.fillRect(X, Y, width, metrics.ascent() + metrics.descent(), BackgroundColor);
    FPainter.setFont(Font);
    FPainter.setPen(FontColor);
    // drawText takes the baseline, hence the ascent on top of the top edge Y.
    FPainter.drawText(X, Y + metrics.ascent(), Text);
    return width;
}

void TScreenMultiStyleCanvas::GetTextMetrics(int &Height, int &ExternalLeading)
{
    ApplyMetrics(QFontMetrics(Font), Height, ExternalLeading);
}

int TScreenMultiStyleCanvas::TextWidth(const QString &Text)
{
    return QFontMetrics(Font).horizontalAdvance(Text);
}

void DrawMultiStyleText(TMultiStyleCanvas &Canvas, int X, int Y, bool DoDraw, QPoint &Extent, int WrapWidth,
                        const QString &Text, const QStringList *FontColors, const TMultiStyleFont *Font)
{
    // Set before the early return, so empty text measures 0 by 0 and not one line high.
    Extent = QPoint(0, 0);
    if (Text.isEmpty())
        return;
    if (Font != nullptr) {
        Canvas.Font = Font->Font;
        Canvas.FontColor = Font->Color;
    }
    // Taken after Font is applied: this is the colour that \C falls back to.
    const QColor startColor = Canvas.FontColor;
    int textHeight = 0;
    int externalLeading = 0;
    // Read once, before any command runs, so every line has the same height even if a later style
    // has other metrics.
    Canvas.GetTextMetrics(textHeight, externalLeading);

    int posX = X;
    int posY = Y;
    int lineWidth = 0;
    int lineIndex = 0;
    QString run;

    const auto lineBreak = [&] {
        lineWidth = 0;
        ++lineIndex;
        if (DoDraw) {
            // every line takes the height and the leading, as the extent counts them
            posX = X;
            posY = Y + lineIndex * (textHeight + externalLeading);
        }
    };
    const auto emitRun = [&] {
        if (run.isEmpty())
            return;
        // Drawing without wrapping skips the measuring, since TextOut returns the width that posX
        // needs.
        if (!DoDraw || WrapWidth > 0) {
            const int width = Canvas.TextWidth(run);
            // The test on lineWidth keeps the first run of a line in place however wide it is,
            // which would otherwise leave an empty line before it. With WrapWidth 50, runs of 30
            // and 25 make 55, so the second starts a new line.
            if (WrapWidth > 0 && lineWidth > 0 && lineWidth + width > WrapWidth)
                lineBreak();
            lineWidth += width;
            Extent.rx() = qMax(Extent.x(), lineWidth);
        }
        if (DoDraw)
            posX += Canvas.TextOut(posX, posY, run);
        run.clear();
    };
    // A style letter toggles, or with one following "0" or "1" switches off or on.
    const auto readSwitch = [&Text](int &I, bool Current) {
        if (I < Text.size() && (Text.at(I) == QLatin1Char('0') || Text.at(I) == QLatin1Char('1')))
            return Text.at(I++) == QLatin1Char('1');
        return !Current;
    };

    const int n = Text.size();
    int i = 0;
    while (i < n) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= n) {
                ++i; // a lone backslash at the end is dropped
                break;
            }
            const QChar command = Text.at(i + 1).toUpper();
            if (command == QLatin1Char('\\')) {
                run += QLatin1Char('\\');
                // The backslash closes the run it was added to, so with wrapping on a line may
                // break right after it.
                emitRun();
                i += 2;
                continue;
            }
            // Text gathered so far belongs to the old style and must go out before the command
            // changes the font or the line.
            emitRun();
            i += 2;
            QFont &f = Canvas.Font;
            switch (command.unicode()) {
            case 'B':
                f.setBold(readSwitch(i, f.bold()));
                break;
            case 'I':
                f.setItalic(readSwitch(i, f.italic()));
                break;
            case 'U':
                f.setUnderline(readSwitch(i, f.underline()));
                break;
            case 'S':
                f.setStrikeOut(readSwitch(i, f.strikeOut()));
                break;
            case 'C': {
                long long number = 0;
                bool any = false;
                while (i < n && Text.at(i) >= QLatin1Char('0') && Text.at(i) <= QLatin1Char('9')) {
                    any = true;
                    // Past this bound further digits are still consumed but no longer added, so
                    // number cannot overflow and stays too large for the list.
                    if (number <= 1000000000LL)
                        number = number * 10 + (Text.at(i).unicode() - '0');
                    ++i;
                }
                QColor color = startColor;
                // Entries count from 1: \C2 reads index 1. No digits, 0, a number beyond the list
                // or an unreadable entry leaves the starting colour.
                if (any && FontColors != nullptr && number >= 1 && number <= FontColors->size()) {
                    TColor value = 0;
                    if (TryStrToColor(FontColors->at(static_cast<int>(number - 1)), value))
                        color = TColorToQColor(value);
                }
                Canvas.FontColor = color.isValid() ? color : startColor;
                break;
            }
            case 'N':
                lineBreak();
                break;
            default:
                break; // an unknown command and its letter are dropped
            }
            continue;
        }
        if (IsLineBreakChar(c)) {
            // The pending run belongs to the line that ends here, so it goes out before the
            // position moves.
            emitRun();
            lineBreak();
            // CR LF and LF CR are one break
            if (i + 1 < n && IsLineBreakChar(Text.at(i + 1)) && Text.at(i + 1) != c)
                i += 2;
            else
                ++i;
            continue;
        }
        run += c;
        ++i;
        // Only wrapping needs word-sized runs; without it a run goes on to the next command or
        // line break.
        if (WrapWidth > 0 && c == QLatin1Char(' '))
            emitRun();
    }
    emitRun();
    // The leading lies between lines, so the last one is taken off: two lines of height 13 and
    // leading 2 give 2 * 15 - 2 = 28.
    Extent.ry() = (lineIndex + 1) * (textHeight + externalLeading) - externalLeading;
}

// Walks the text by the same rules as DrawMultiStyleText, so a command added there must be skipped
// here as well. "\B1Hi\NYou" becomes "Hi", CR LF, "You".
QString MultiStyleTextToPlain(const QString &Text)
{
    QString out;
    const int n = Text.size();
    int i = 0;
    while (i < n) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= n)
                break;
            const QChar command = Text.at(i + 1).toUpper();
            i += 2;
            switch (command.unicode()) {
            case '\\':
                out += QLatin1Char('\\');
                break;
            case 'B':
            case 'I':
            case 'U':
            case 'S':
                // One digit at most belongs to a style letter: "\B12" leaves "2" as text.
                if (i < n && (Text.at(i) == QLatin1Char('0') || Text.at(i) == QLatin1Char('1')))
                    ++i;
                break;
            case 'C':
                while (i < n && Text.at(i) >= QLatin1Char('0') && Text.at(i) <= QLatin1Char('9'))
                    ++i;
                break;
            case 'N':
                out += QStringLiteral("\r\n");
                break;
            default:
                break;
            }
            continue;
        }
        if (IsLineBreakChar(c)) {
            out += QStringLiteral("\r\n");
            if (i + 1 < n && IsLineBreakChar(Text.at(i + 1)) && Text.at(i + 1) != c)
                i += 2;
            else
                ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

TMultiStyleText::TMultiStyleText(QWidget *Parent) : QWidget(Parent)
{
    // The attribute tells Qt that paintEvent covers the whole area, so it has to follow FOpaque.
    setAttribute(Qt::WA_OpaquePaintEvent, FOpaque);
    resize(65, 17);
}

void TMultiStyleText::Changed()
{
    // The bounds are fitted before the layout is told and the repaint is queued, so both work with
    // the new size.
    AdjustBounds();
    updateGeometry();
    update();
}

void TMultiStyleText::SetCaption(const QString &Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    Changed();
}

void TMultiStyleText::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    update();
}

void TMultiStyleText::SetAutoSize(bool Value)
{
    if (Value == FAutoSize)
        return;
    FAutoSize = Value;
    // Switching on fits the label at once; switching off changes no bounds, as AdjustBounds then
    // returns early. The layout is told because minimumSizeHint depends on the flag.
    AdjustBounds();
    updateGeometry();
}

void TMultiStyleText::SetFontColors(const QStringList &Value)
{
    // Colours do not alter the extent, so a repaint is enough.
    FFontColors = Value;
    update();
}

void TMultiStyleText::SetHorizontalSpace(int Value)
{
    if (Value == FHorzSpace)
        return;
    FHorzSpace = Value;
    Changed();
}

void TMultiStyleText::SetTransparentCharBk(bool Value)
{
    if (Value == FTransparentCharBk)
        return;
    FTransparentCharBk = Value;
    update();
}

void TMultiStyleText::SetLayout(TTextLayout Value)
{
    if (Value == FLayout)
        return;
    FLayout = Value;
    update();
}

void TMultiStyleText::SetWordWrap(bool Value)
{
    if (Value == FWordWrap)
        return;
    FWordWrap = Value;
    Changed();
}

void TMultiStyleText::SetTransparent(bool Value)
{
    // Recorded even when the value stays the same, so a call that sets the default can be told
    // from no call.
    FTransparentSet = true;
    if (Value == !FOpaque)
        return;
    FOpaque = !Value;
    setAttribute(Qt::WA_OpaquePaintEvent, FOpaque);
    update();
}

void TMultiStyleText::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    update();
}

QColor TMultiStyleText::FontColor() const
{
    return palette().color(foregroundRole());
}

void TMultiStyleText::SetFontColor(const QColor &Value)
{
    // The colour is kept in the palette under the widget's foreground role, so an inherited colour
    // applies until one is set.
    QPalette pal = palette();
    pal.setColor(foregroundRole(), Value);
    setPalette(pal);
    update();
}

QColor TMultiStyleText::BackgroundColor() const
{
    const QColor c = TColorToQColor(FColor, palette());
    return c.isValid() ? c : palette().color(QPalette::Window);
}

int TMultiStyleText::WrapWidthFor(int Width) const
{
    // 0 means no wrapping to DrawMultiStyleText, so a label narrower than its indent is held at 1
    // to keep wrapping: width 10 with indent 20 gives 1, not -10.
    return FWordWrap ? qMax(1, Width - FHorzSpace) : 0;
}

QPoint TMultiStyleText::MeasureText(int WrapWidth) const
{
    // Needs no painter, so it can run outside paintEvent. The font is passed in because this
    // canvas starts with a default one.
    TScreenMultiStyleCanvas canvas;
    const TMultiStyleFont font{this->font(), FontColor()};
    QPoint extent;
    DrawMultiStyleText(canvas, 0, 0, false, extent, WrapWidth, GetDrawText(), &FFontColors, &font);
    return extent;
}

void TMultiStyleText::AdjustBounds()
{
    if (!FAutoSize || FAdjusting)
        return;
    // setGeometry can bring resizeEvent, which calls back into this method; the flag ends that
    // recursion.
    FAdjusting = true;
    const QPoint extent = MeasureText(WrapWidthFor(width()));
    const QRect old = geometry();
    const int newWidth = FHorzSpace + extent.x();
    // With x 100, width 80 and a new width of 50 the left edge moves to 130, and the right edge
    // stays at 180.
    const int left = FAlignment == taRightJustify ? old.x() + old.width() - newWidth : old.x();
    setGeometry(left, old.y(), newWidth, extent.y());
    FAdjusting = false;
}

void TMultiStyleText::ChangeScale(int M, int D)
{
    // Going through the setter also refits the bounds. An indent of 8 scaled by 144 / 96 becomes
    // 12.
    if (M != D && D > 0)
        SetHorizontalSpace(MulDiv(FHorzSpace, M, D));
}

QSize TMultiStyleText::sizeHint() const
{
    const QPoint extent = MeasureText(WrapWidthFor(width()));
    return {FHorzSpace + extent.x(), extent.y()};
}

QSize TMultiStyleText::minimumSizeHint() const
{
    // a wrapped text takes the width it is given and the height it needs for it
    return FAutoSize && !FWordWrap ? sizeHint() : QSize(0, 0);
}

int TMultiStyleText::heightForWidth(int Width) const
{
    return MeasureText(WrapWidthFor(Width)).y();
}

void TMultiStyleText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TPainterMultiStyleCanvas canvas(painter);
    const QRect r = rect();
    const QColor background = BackgroundColor();
    if (FOpaque) {
        painter.fillRect(r, background);
    } else if (!FTransparentCharBk) {
        canvas.OpaqueBackground = true;
        canvas.BackgroundColor = background;
    }
    const int wrap = WrapWidthFor(r.width());
    const TMultiStyleFont font{this->font(), FontColor()};
    // One past the last pixel, unlike QRect::right(), so the subtractions below need no
    // correction.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    int x = r.x() + FHorzSpace;
    int y = r.y();
    QPoint extent;
    // Text at the top left needs no extent, so the measuring pass is skipped for it.
    if (FAlignment != taLeftJustify || FLayout != tlTop) {
        DrawMultiStyleText(canvas, 0, 0, false, extent, wrap, GetDrawText(), &FFontColors, &font);
        // In a width of 100 with indent 4 and text 30 wide, right-aligned text starts at 66 and
        // centred text at 35; centring leaves the indent out.
        if (FAlignment == taRightJustify)
            x = right - FHorzSpace - extent.x();
        else if (FAlignment == taCenter)
            x = (right + r.x() - extent.x()) / 2;
        if (FLayout == tlCenter)
            y = (bottom + r.y() - extent.y()) / 2;
        else if (FLayout == tlBottom)
            y = bottom - extent.y();
    }
    // Font is passed again because the measuring pass may have left the canvas in the style of its
    // last command.
    DrawMultiStyleText(canvas, x, y, true, extent, wrap, GetDrawText(), &FFontColors, &font);
}

void TMultiStyleText::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    AdjustBounds();
}

void TMultiStyleText::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // A new font changes the extent, so the bounds are refitted as for a new caption.
    if (Event->type() == QEvent::FontChange)
        Changed();
}
