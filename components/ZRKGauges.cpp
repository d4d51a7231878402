/*
 * Draws a progress gauge into an off-screen picture and copies that to the widget in one step. The
 * setters store their value first and then call Refresh, which paints before it returns. Render
 * starts from black: the flat kinds draw on a second black picture that is XORed on, and the
 * percentage is XORed over it in white, while the Vista kinds paint straight on the picture and
 * add their own text. Limits and progress meet in PercentDone, which sets how far the bars, the
 * pie and the needle go.
 */
#include "ZRKGauges.h"

#include "QtColors.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Its colour bits are all zero, so an overlay pixel left black changes nothing when XORed onto a
// picture.
constexpr QRgb kBlack = 0xFF000000u;

QRgb RgbOf(TColor C)
{
    return kBlack | ColorToRgb(C);
}

TColor ColorOf(QRgb C)
{
    return RGBToColor(qRed(C), qGreen(C), qBlue(C));
}

// Round as the gauge's geometry does: halves to the even neighbour.
int RoundEven(double Value)
{
    // nearbyint follows the current rounding mode, by default to the nearest even: 2.5 gives 2 and
    // 3.5 gives 4.
    return static_cast<int>(std::nearbyint(Value));
}

void SetPixel(QImage &Image, int X, int Y, QRgb Color)
{
    // Points outside are dropped, so Line may run past the edge. The cast below needs a picture
    // with 32 bits per pixel.
    if (X < 0 || Y < 0 || X >= Image.width() || Y >= Image.height())
        return;
    reinterpret_cast<QRgb *>(Image.scanLine(Y))[X] = Color;
}

// Fills Left..Right-1 x Top..Bottom-1.
void FillRect(QImage &Image, const TGaugeRect &R, QRgb Color)
{
    const int left = std::max(R.Left, 0);
    const int right = std::min(R.Right, Image.width());
    const int top = std::max(R.Top, 0);
    const int bottom = std::min(R.Bottom, Image.height());
    for (int y = top; y < bottom; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(Image.scanLine(y));
        // Clipping can leave right below left; the max then makes the range empty, as std::fill
        // must not get a reversed one. Rectangle counts on this for the inside of a shape one
        // pixel wide.
        std::fill(line + left, line + std::max(left, right), Color);
    }
}

// A rectangle with a one-pixel outline in Pen on its outermost pixels and the inside in Brush.
void Rectangle(QImage &Image, const TGaugeRect &R, QRgb Pen, QRgb Brush)
{
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    FillRect(Image, R, Pen);
    FillRect(Image, {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, Brush);
}

// A line from (X1, Y1) towards (X2, Y2); the end point itself is not drawn.
void Line(QImage &Image, int X1, int Y1, int X2, int Y2, QRgb Color)
{
    const int dx = std::abs(X2 - X1);
    const int dy = -std::abs(Y2 - Y1);
    const int sx = X1 < X2 ? 1 : -1;
    const int sy = Y1 < Y2 ? 1 : -1;
    // Bresenham's method: err holds the balance between the two directions, and both tests below
    // can pass in one turn, which is a diagonal step. From (0, 0) to (3, 1) it sets (0, 0), (1, 0)
    // and (2, 1).
    int err = dx + dy;
    int x = X1;
    int y = Y1;
    while (x != X2 || y != Y2) {
        SetPixel(Image, x, y, Color);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The angle of a point seen from the middle of a bounding box, counter-clockwise from three o'clock, in
// degrees.
double AngleInBox(const TGaugeRect &Box, int X, int Y)
{
    const double cx = (Box.Left + Box.Right) / 2.0;
    const double cy = (Box.Top + Box.Bottom) / 2.0;
    // Y grows downwards in the picture, so it is subtracted from the centre to make angles grow
    // counter-clockwise.
    return std::atan2(cy - Y, X - cx) * 180.0 / std::numbers::pi;
}

// The ellipse inside Box (Right and Bottom just outside), outline in Pen, inside in Brush.
void Ellipse(QImage &Image, const TGaugeRect &Box, QRgb Pen, QRgb Brush)
{
    QPainter p(&Image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor::fromRgb(Pen), 0));
    p.setBrush(QColor::fromRgb(Brush));
    // Without antialiasing a one-pixel outline reaches one pixel past the given width and height,
    // so both are one less than the box.
    p.drawEllipse(QRect(Box.Left, Box.Top, Box.Right - Box.Left - 1, Box.Bottom - Box.Top - 1));
}

// The wedge of the ellipse inside Box from the ray through (X3, Y3) counter-clockwise to the ray through
// (X4, Y4); the same ray twice gives the whole ellipse.
void Pie(QImage &Image, const TGaugeRect &Box, int X3, int Y3, int X4, int Y4, QRgb Pen, QRgb Brush)
{
    const double start = AngleInBox(Box, X3, Y3);
    // The difference can be zero or negative; the loops bring it above 0 and up to 360. Two equal
    // rays give 0 and so become 360, the whole ellipse.
    double span = AngleInBox(Box, X4, Y4) - start;
    while (span <= 0.0)
        span += 360.0;
    while (span > 360.0)
        span -= 360.0;
    QPainter p(&Image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor::fromRgb(Pen), 0));
    p.setBrush(QColor::fromRgb(Brush));
    // Qt takes these angles in sixteenths of a degree, positive counter-clockwise.
    p.drawPie(QRect(Box.Left, Box.Top, Box.Right - Box.Left - 1, Box.Bottom - Box.Top - 1),
              static_cast<int>(std::lround(start * 16.0)), static_cast<int>(std::lround(span * 16.0)));
}

QImage BlackImageLike(const QImage &ATemplate)
{
    QImage image(ATemplate.size(), QImage::Format_RGB32);
    image.fill(kBlack);
    return image;
}

// Combines the overlay onto the image as the source-invert copy does: every colour bit XORed.
void XorOnto(QImage &Image, const QImage &Overlay)
{
    // Runs over the size of Image and reads both as 32-bit pixels, so Overlay must be at least as
    // large; BlackImageLike makes it the same size.
    for (int y = 0; y < Image.height(); ++y) {
        QRgb *target = reinterpret_cast<QRgb *>(Image.scanLine(y));
        const QRgb *source = reinterpret_cast<const QRgb *>(Overlay.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x)
            target[x] = 0xFF000000u | ((target[x] ^ source[x]) & 0x00FFFFFFu);
    }
}

QString PercentText(int Percent)
{
    return QStringLiteral("%1%").arg(Percent);
}

} // namespace

int ScaleByPercent(int Percent, int Whole)
{
    // Cuts towards zero: 50 percent of 99 is 49.5 and gives 49.
    return static_cast<int>(std::trunc(Whole * (Percent * 0.01)));
}

int PercentOfWhole(qint64 Part, qint64 Whole)
{
    if (Whole == 0)
        return 0;
    // The part is multiplied before dividing so that the fraction is not lost too early. 199 of
    // 200 gives 99, so 100 appears only when the whole is reached.
    return static_cast<int>(Part * 100 / Whole);
}

TColor MixColors(TColor C1, TColor C2, double Fraction)
{
    // The step count runs from 0 to 256, not 255, so that 256 lands exactly on C2. Halfway from 0
    // to 255 is 128 steps: 255 * 128 >> 8 = 127.
    int d = 0;
    if (Fraction >= 1.0)
        d = 256;
    else if (Fraction > 0.0)
        d = RoundEven(256.0 * Fraction);
    // The right shift of a negative step is the floor the mixing asks for.
    const auto mix = [d](int A, int B) { return A + (((B - A) * d) >> 8); };
    return RGBToColor(mix(GetRValue(C1), GetRValue(C2)), mix(GetGValue(C1), GetGValue(C2)),
                      mix(GetBValue(C1), GetBValue(C2)));
}

void PaintGradientBar(QImage &Canvas, const TGaugeRect &Rect, TColor AColor, bool Background)
{
    // The bar is one pixel smaller each way than Rect; PaintVistaKind builds its rectangles on
    // this to stay inside the frame.
    const int w = Rect.Right - Rect.Left - 1;
    const int h = Rect.Bottom - Rect.Top - 1;
    if (w <= 0 || h <= 1)
        return;
    // Keeps the three colour bytes only. A system colour must be resolved before the call, as
    // MixColors does not do it.
    const TColor c = AColor & 0x00FFFFFF;
    TColor anchors[4];
    TColor edge1;
    TColor edge2;
    if (Background) {
        anchors[0] = 0xFDFDFD;
        anchors[1] = 0xE5E5E5;
        anchors[2] = 0xD0D0D0;
        anchors[3] = 0xF0F0F0;
        edge1 = 0xC8C8C8;
        edge2 = 0xFDFDFD;
    } else {
        anchors[0] = MixColors(c, clWhite, 0.95);
        anchors[1] = MixColors(c, clWhite, 0.5);
        anchors[2] = MixColors(c, clBlack, 0.4);
        anchors[3] = MixColors(c, clBlack, 0.2);
        edge1 = MixColors(c, clBlack, 0.2);
        edge2 = MixColors(c, clWhite, 0.5);
    }
    // The upper five sixths or so run from anchor 0 to 1, the rest between anchors 2 and 3. With h
    // = 20 the split is row 16, and since the lower part divides by the full height it starts at
    // 16 / 20 = 0.8 of the way to anchor 3.
    const int split = static_cast<int>(std::trunc(h / 1.2));
    std::vector<TColor> rows(static_cast<size_t>(h));
    for (int k = 0; k < h; ++k)
        rows[size_t(k)] = k < split ? MixColors(anchors[0], anchors[1], double(k) / split)
                                    : MixColors(anchors[2], anchors[3], double(k) / h);

    // One half is computed and mirrored. An odd width includes the middle column: w = 5 gives
    // columns 0 to 2.
    const int half = (w + 1) / 2;
    for (int j = 0; j < half; ++j) {
        const TColor column = j < 25 ? MixColors(edge1, edge2, j / 25.0) : edge2;
        for (int k = 0; k < h; ++k) {
            // The shift sets how much of the column colour is mixed in: an eighth in the outermost
            // column, half in the lower part, and a quarter in the upper part and the last row.
            const int shift = j > 0 && k >= split && k != h - 1 ? 1 : (j == 0 ? 3 : 2);
            const TColor row = rows[size_t(k)];
            const auto channel = [shift](int Row, int Column) { return Row + ((Column - Row) >> shift); };
            const QRgb pixel =
                qRgb(channel(GetRValue(row), GetRValue(column)), channel(GetGValue(row), GetGValue(column)),
                     channel(GetBValue(row), GetBValue(column)));
            // The mirrored pixel is skipped for the middle column of an odd width, where both
            // positions are the same.
            SetPixel(Canvas, Rect.Left + j, Rect.Top + k, pixel);
            if (j < w - 1 - j)
                SetPixel(Canvas, Rect.Left + w - 1 - j, Rect.Top + k, pixel);
        }
    }
}

TZRKGauge::TZRKGauge(QWidget *parent) : QWidget(parent)
{
    // The whole control is drawn from one picture on every paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Matches sizeHint, so a gauge without a layout starts at the same size.
    resize(100, 100);
}

void TZRKGauge::SetMinValue(int Value)
{
    if (Value == FMinValue)
        return;
    // Checked before anything is stored, so a refused minimum leaves the gauge as it was. The
    // 64-bit step keeps the message number from overflowing when the maximum is INT_MIN.
    if (Value > FMaxValue && !FLoading)
        throw EInvalidOperation(QString::fromLatin1(SOutOfRange).arg(-INT_MAX).arg(qint64(FMaxValue) - 1));
    FMinValue = Value;
    // A raised minimum takes the progress with it, so that the progress never lies below it.
    if (FCurValue < Value)
        FCurValue = Value;
    Refresh();
}

void TZRKGauge::SetMaxValue(int Value)
{
    if (Value == FMaxValue)
        return;
    if (Value < FMinValue && !FLoading)
        throw EInvalidOperation(QString::fromLatin1(SOutOfRange).arg(qint64(FMinValue) + 1).arg(INT_MAX));
    FMaxValue = Value;
    // A lowered maximum pulls the progress down with it.
    if (FCurValue > Value)
        FCurValue = Value;
    Refresh();
}

void TZRKGauge::SetProgress(int Value)
{
    const int value = Value < FMinValue ? FMinValue : (Value > FMaxValue ? FMaxValue : Value);
    if (value == FCurValue)
        return;
    // With limits 0 and 1000, going from 500 to 505 stays at 50 percent: the value is stored but
    // nothing is painted.
    const int before = PercentDone();
    FCurValue = value;
    if (PercentDone() != before)
        Refresh();
}

void TZRKGauge::AddProgress(int Value)
{
    // Added in 64 bits and clamped to the int range, so a large step ends at a limit instead of
    // wrapping round.
    const qint64 sum = qint64(FCurValue) + Value;
    SetProgress(static_cast<int>(std::clamp<qint64>(sum, INT_MIN, INT_MAX)));
    Refresh();
}

int TZRKGauge::PercentDone() const
{
    // The limits can lie 2^32 - 1 apart, so they are widened before the subtraction. Equal limits
    // give 0 percent.
    return PercentOfWhole(qint64(FCurValue) - FMinValue, qint64(FMaxValue) - FMinValue);
}

void TZRKGauge::SetKind(TGaugeKind Value)
{
    // Setting the same value again costs no paint; the setters below work alike.
    if (Value != FKind) {
        FKind = Value;
        Refresh();
    }
}

void TZRKGauge::SetShowText(bool Value)
{
    if (Value != FShowText) {
        FShowText = Value;
        Refresh();
    }
}

void TZRKGauge::SetGlowText(bool Value)
{
    if (Value != FGlowText) {
        FGlowText = Value;
        Refresh();
    }
}

void TZRKGauge::SetBorderStyle(TBorderStyle Value)
{
    if (Value != FBorderStyle) {
        FBorderStyle = Value;
        Refresh();
    }
}

void TZRKGauge::SetForeColor(TColor Value)
{
    if (Value != FForeColor) {
        FForeColor = Value;
        Refresh();
    }
}

void TZRKGauge::SetBackColor(TColor Value)
{
    if (Value != FBackColor) {
        FBackColor = Value;
        Refresh();
    }
}

void TZRKGauge::SetColor(TColor Value)
{
    if (Value != FColor) {
        FColor = Value;
        Refresh();
    }
}

void TZRKGauge::Refresh()
{
    // repaint draws before it returns, while update would wait for the event loop. A gauge thus
    // moves on during a long job that handles no events.
    if (isVisible())
        repaint();
}

QRgb TZRKGauge::Rgb(TColor C) const
{
    const QColor color = TColorToQColor(C, palette());
    // A colour that does not resolve to a valid one is painted black.
    return color.isValid() ? color.rgb() : kBlack;
}

TGaugeRect TZRKGauge::PaintRectOf(const QImage &Image) const
{
    TGaugeRect r{0, 0, Image.width(), Image.height()};
    // A 100 x 100 picture gives 1, 1, 99, 99. Below three pixels the rectangle is empty and
    // FillRect draws nothing.
    if (FBorderStyle == bsSingle) {
        // The rim stays black and is the frame.
        ++r.Left;
        ++r.Top;
        --r.Right;
        --r.Bottom;
    }
    return r;
}

QImage TZRKGauge::Render() const
{
    // A picture without width or height would be null and could not be painted on, so it is at
    // least 1 x 1.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(kBlack);
    const TGaugeRect r = PaintRectOf(image);
    // These kinds go without the XOR step and draw their own text, so they return before
    // PaintPercentText.
    if (FKind == gkHorzBarVista || FKind == gkVertBarVista) {
        PaintVistaKind(image, r, FKind == gkVertBarVista);
        return image;
    }
    QImage overlay = BlackImageLike(image);
    switch (FKind) {
    case gkText:
        PaintTextKind(overlay, r);
        break;
    case gkHorizontalBar:
    case gkVerticalBar:
        PaintBarKind(overlay, r);
        break;
    case gkPie:
        PaintPieKind(overlay, r);
        break;
    case gkNeedle:
        PaintNeedleKind(overlay, r);
        break;
    default:
        break;
    }
    XorOnto(image, overlay);
    if (FShowText)
        PaintPercentText(image, r);
    return image;
}

void TZRKGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
}

void TZRKGauge::PaintTextKind(QImage &Overlay, const TGaugeRect &R) const
{
    FillRect(Overlay, R, Rgb(FBackColor));
}

void TZRKGauge::PaintBarKind(QImage &Overlay, const TGaugeRect &R) const
{
    // With a border w and h equal R.Right and R.Bottom: 100 pixels give 98 + 1 = 99. They serve
    // below as outer edges, not as sizes.
    const int w = R.Right - R.Left + 1;
    const int h = R.Bottom - R.Top + 1;
    FillRect(Overlay, R, Rgb(FBackColor));
    const QRgb fore = Rgb(FForeColor);
    if (FKind == gkHorizontalBar) {
        // At width 100 with a border, 50 percent gives 49 and fills columns 1 to 48.
        const int fill = std::min(ScaleByPercent(PercentDone(), w), w);
        if (fill > 0)
            Rectangle(Overlay, {R.Left, R.Top, fill, h}, fore, fore);
    } else {
        int fill = ScaleByPercent(PercentDone(), h);
        // With a border, a full bar would start at row 0 and cover the frame; one pixel less makes
        // it start at row 1.
        if (fill >= h)
            fill = h - 1;
        Rectangle(Overlay, {R.Left, h - fill, w, h}, fore, fore);
    }
}

void TZRKGauge::PaintPieKind(QImage &Overlay, const TGaugeRect &R) const
{
    // The extra pixel makes w and h equal R.Right and R.Bottom with and without a border, as box
    // needs them.
    const int extra = FBorderStyle == bsSingle ? 1 : 0;
    const int w = R.Right - R.Left + extra;
    const int h = R.Bottom - R.Top + extra;
    FillRect(Overlay, R, Rgb(FColor));
    const QRgb fore = Rgb(FForeColor);
    const TGaugeRect box{R.Left, R.Top, w, h};
    Ellipse(Overlay, box, fore, Rgb(FBackColor));
    const int percent = PercentDone();
    // At 0 both rays would point to twelve o'clock, which Pie takes as the whole ellipse.
    if (percent > 0) {
        const int mx = w / 2;
        const int my = h / 2;
        // The wedge runs clockwise from twelve o'clock. At 25 percent the angle is pi, so the
        // point is (2 * mx, my) at three o'clock; at 100 percent it is back at the top and the pie
        // is full.
        const double angle = std::numbers::pi * (percent / 50.0 + 0.5);
        Pie(Overlay, box, RoundEven(mx * (1 - std::cos(angle))), RoundEven(my * (1 - std::sin(angle))), mx, 0,
            fore, fore);
    }
}

void TZRKGauge::PaintNeedleKind(QImage &Overlay, const TGaugeRect &R) const
{
    const int extra = FBorderStyle == bsSingle ? 1 : 0;
    const int w = R.Right - R.Left + extra;
    const int h = R.Bottom - R.Top + extra;
    const int x = R.Left;
    const int y = R.Top;
    const int b = R.Bottom;
    FillRect(Overlay, R, Rgb(FColor));
    const QRgb fore = Rgb(FForeColor);
    // The upper half of an ellipse twice the control's height.
    Pie(Overlay, {x, y, w, 2 * h - 1}, x + w, b - 1, x, b - 1, fore, Rgb(FBackColor));
    // With a border this is the bottom row of the frame; without one the row lies below the
    // picture and SetPixel drops it.
    Line(Overlay, x, b, x + w, b, fore);
    const int percent = PercentDone();
    if (percent > 0) {
        const int mx = width() / 2;
        // The needle swings over half a turn: near 0 percent it points left, at 50 straight up to
        // (mx, 0), and at 100 right.
        const double angle = std::numbers::pi * percent / 100.0;
        Line(Overlay, mx, b - 1, RoundEven(mx * (1 - std::cos(angle))),
             RoundEven((b - 1) * (1 - std::sin(angle))), fore);
    }
}

void TZRKGauge::PaintPercentText(QImage &Image, const TGaugeRect &R) const
{
    QImage overlay = BlackImageLike(Image);
    const QString text = PercentText(PercentDone());
    {
        // The inner block ends the painter before the overlay is read for the XOR.
        QPainter p(&overlay);
        p.setFont(font());
        const QFontMetrics metrics(font());
        const int x = (R.Right - R.Left + 1 - metrics.horizontalAdvance(text)) / 2;
        const int y = (R.Bottom - R.Top + 1 - metrics.height()) / 2;
        p.setClipRect(QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top));
        p.setPen(Qt::white);
        // drawText takes the baseline, so the ascent is added to the top of the text.
        p.drawText(QPoint(x, y + metrics.ascent()), text);
    }
    // The digits show inverted against whatever lies beneath them.
    XorOnto(Image, overlay);
}

void TZRKGauge::PaintVistaKind(QImage &Image, const TGaugeRect &R, bool Vertical) const
{
    const int w = R.Right - R.Left;
    const int h = R.Bottom - R.Top;
    if (w < 1 || h < 1)
        return;
    Rectangle(Image, R, qRgb(160, 160, 160), qRgb(255, 255, 255));
    Line(Image, R.Left + 1, R.Top, R.Right - 1, R.Top, RgbOf(clSilver));
    const QRgb corner = RgbOf(MixColors(clWhite, clSilver, 0.5));
    SetPixel(Image, R.Left, R.Top, corner);
    SetPixel(Image, R.Left, R.Bottom - 1, corner);
    SetPixel(Image, R.Right - 1, R.Top, corner);
    SetPixel(Image, R.Right - 1, R.Bottom - 1, corner);

    // PaintGradientBar leaves out the last row and column, so only the left and top edges move in.
    // With a border at width 100 the bar covers columns 2 to 97, between the frame columns 1 and
    // 98.
    const TGaugeRect inner{R.Left + 1, R.Top + 1, R.Right, R.Bottom};
    PaintGradientBar(Image, inner, ColorOf(Rgb(FColor)), true);
    const TColor fore = ColorOf(Rgb(FForeColor));
    if (!Vertical) {
        int fill = ScaleByPercent(PercentDone(), w);
        // The cap puts the right edge of a full bar exactly on inner.Right; one pixel more would
        // cover the frame.
        if (fill >= w)
            fill = w - 1;
        if (fill > 0)
            PaintGradientBar(Image, {inner.Left, inner.Top, inner.Left + fill, inner.Bottom}, fore, false);
    } else {
        // Grows upwards from the bottom; the cap likewise makes a full bar start at inner.Top.
        int fill = ScaleByPercent(PercentDone(), h);
        if (fill >= h)
            fill = h - 1;
        if (fill > 0)
            PaintGradientBar(Image, {inner.Left, inner.Bottom - fill, inner.Right, inner.Bottom}, fore,
                             false);
    }

    if (!FShowText)
        return;
    const QString text = PercentText(PercentDone());
    QPainter p(&Image);
    p.setFont(font());
    const QFontMetrics metrics(font());
    const int x = (w - metrics.horizontalAdvance(text) + 1) / 2;
    const int y = (h - metrics.height() + 1) / 2 + metrics.ascent();
    p.setClipRect(QRect(R.Left, R.Top, w, h));
    // The glow is the same text drawn around the final position in light grey. It must come first,
    // so that the real text lies on top.
    if (FGlowText) {
        p.setPen(QColor(240, 240, 240));
        static constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                  {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
        for (const auto &n : kNeighbours)
            p.drawText(QPoint(x + n[0], y + n[1]), text);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QPoint(x, y), text);
}
