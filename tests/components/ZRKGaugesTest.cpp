/*
 * Checks the gauge widget and the free functions behind it by numbers: mixed colours, percentages,
 * paint counts and single pixels. The functions are fed tables and edge values. The widget is
 * configured through its setters and then read back, watched for paint events on screen, or drawn
 * by Render into an image that is probed at chosen coordinates. Several tests carry one gauge
 * through a number of stages, so a stage starts with the limits, kind, size and progress that the
 * stage before it left behind, and their order matters.
 */
#include "ZRKGauges.h"

#include <QEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace {

// A TColor keeps red in its lowest byte and a QRgb keeps blue there, so the channels are taken
// apart and put together again: 0x0000FF is red as a TColor but would be blue if it were read as a
// QRgb.
QRgb Rgb(TColor C)
{
    return qRgb(GetRValue(C), GetGValue(C), GetBValue(C));
}

// The alpha byte is forced to 0xFF because qRgb yields opaque values. An image format that leaves
// alpha at 0 would otherwise make equal colours compare as different.
QRgb PixelAt(const QImage &AImage, int X, int Y)
{
    return AImage.pixel(X, Y) | 0xFF000000u;
}

// Counts the paints a widget receives.
class TPaintCounter : public QObject
{
public:
    // Qt drops an event filter by itself when either object is destroyed, so nothing has to be
    // uninstalled.
    explicit TPaintCounter(QWidget *AWidget) { AWidget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        // False passes the event on to the widget; true would swallow it, and the paint being
        // counted would never take place.
        return false;
    }
};

// A gauge on screen whose paints are counted; the first paint of the show is not counted.
struct TShownGauge
{
    // Both members exist before this body runs, so the counter also sees the paints caused by the
    // show. Pending events are worked off before the reset; otherwise a late paint would be
    // charged to the first setter of a test.
    TShownGauge()
    {
        Gauge.resize(120, 24);
        Gauge.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Gauge));
        QCoreApplication::processEvents();
        Counter.Count = 0;
    }
    // The gauge has to be declared before the counter, because members are built in declaration
    // order and the counter installs its filter on the gauge.
    TZRKGauge Gauge;
    TPaintCounter Counter{&Gauge};
};

struct TMixCase
{
    TColor C1;
    TColor C2;
    double Fraction;
    TColor Expected;
    // GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case by
    // its two colours and the fraction.
    friend void PrintTo(const TMixCase &C, std::ostream *AOut)
    {
        *AOut << ColorToStr(C.C1).toStdString() << " " << ColorToStr(C.C2).toStdString() << " " << C.Fraction;
    }
};

class GaugeMixColors : public ::testing::TestWithParam<TMixCase>
{
};

// The fraction becomes a whole number of 256ths, limited to 0..256, and each channel moves from
// the first colour by the floored share of the difference. White to silver at 0.5 is 128 steps:
// (192 - 255) x 128 / 256 is -31.5, floored to -32, which gives 223 or 0xDF. Truncation would give
// 0xE0. The fractions -0.5 and 7.0 end at the first and the second colour.
TEST_P(GaugeMixColors, MixesInStepsOf256WithHalvesToEvenAndFlooredChannels)
{
    const TMixCase &c = GetParam();
    EXPECT_EQ(ColorToStr(c.Expected), ColorToStr(MixColors(c.C1, c.C2, c.Fraction)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, GaugeMixColors,
    ::testing::Values(
        TMixCase{0xFF00FF, 0x00FF00, 0.0, 0xFF00FF}, TMixCase{0xFF00FF, 0x00FF00, 1.0, 0x00FF00},
        TMixCase{clWhite, clSilver, 0.5, 0xDFDFDF}, TMixCase{0x123456, 0x654321, -0.5, 0x123456},
        TMixCase{0x123456, 0x654321, 7.0, 0x654321},
        // 256 x 0.5/256 is 0.5: to the even 0; 1.5/256 and 2.5/256 both give 2 steps.
        TMixCase{clBlack, clWhite, 0.5 / 256, 0x000000}, TMixCase{clBlack, clWhite, 1.5 / 256, 0x010101},
        TMixCase{clBlack, clWhite, 2.5 / 256, 0x010101}, TMixCase{clBlack, clWhite, 3.5 / 256, 0x030303},
        // Falling channels take the floor: 255 - 255/256 is 254.
        TMixCase{clWhite, clBlack, 1.0 / 256, 0xFEFEFE}, TMixCase{0x0000FF, 0x000000, 0.5, 0x00007F}),
    [](const ::testing::TestParamInfo<TMixCase> &AInfo) { return "Case" + std::to_string(AInfo.index); });

// A whole of 0 has to give 0 and not a division by zero. Negative parts are cut towards zero:
// -33.3 becomes -33, where a floor would give -34.
TEST(GaugeNumbers, PercentagesAreSixtyFourBitAndTruncated)
{
    EXPECT_EQ(0, PercentOfWhole(5, 0));
    EXPECT_EQ(33, PercentOfWhole(1, 3));
    EXPECT_EQ(66, PercentOfWhole(2, 3));
    EXPECT_EQ(-33, PercentOfWhole(-1, 3));
    // Limits the whole integer range apart: the products do not fit in 32 bits.
    EXPECT_EQ(50, PercentOfWhole(qint64(INT_MAX), qint64(INT_MAX) * 2));
    EXPECT_EQ(100, PercentOfWhole(qint64(UINT_MAX), qint64(UINT_MAX)));
    EXPECT_EQ(0, ScaleByPercent(0, 118));
    EXPECT_EQ(59, ScaleByPercent(50, 118));
    EXPECT_EQ(118, ScaleByPercent(100, 118));
    EXPECT_EQ(38, ScaleByPercent(33, 118)) << "38.94, truncated";
}

TEST(Gauge, ProgressIsClampedAndLimitsInTheWrongOrderAreRefused)
{
    TZRKGauge gauge;
    EXPECT_EQ(0, gauge.MinValue());
    EXPECT_EQ(100, gauge.MaxValue());
    EXPECT_EQ(gkHorizontalBar, gauge.Kind());
    EXPECT_TRUE(gauge.ShowText());
    EXPECT_EQ(bsSingle, gauge.BorderStyle());
    EXPECT_EQ(clLime, gauge.ForeColor());
    EXPECT_EQ(clWhite, gauge.BackColor());
    EXPECT_EQ(QSize(100, 100), gauge.size());

    gauge.SetProgress(150);
    EXPECT_EQ(100, gauge.Progress());
    gauge.SetProgress(-5);
    EXPECT_EQ(0, gauge.Progress());
    gauge.SetProgress(INT_MAX);
    // The progress is already 100 here, so a plain 32-bit sum with INT_MAX would overflow before
    // it could be clamped.
    gauge.AddProgress(INT_MAX);
    EXPECT_EQ(100, gauge.Progress()) << "no overflow";

    try {
        // The upper bound in the message is the current maximum less one, 100 - 1 = 99. The
        // refusal below names the minimum plus one, 10 + 1 = 11.
        gauge.SetMinValue(200);
        ADD_FAILURE() << "a minimum above the maximum";
    } catch (const EInvalidOperation &e) {
        EXPECT_STREQ("Value must be between -2147483647 and 99", e.what());
    }
    gauge.SetMinValue(10);
    try {
        gauge.SetMaxValue(5);
        ADD_FAILURE() << "a maximum below the minimum";
    } catch (const EInvalidOperation &e) {
        EXPECT_STREQ("Value must be between 11 and 2147483647", e.what());
    }
    // Both refused calls must leave the limits as they were; the stages below build on 10 and 100.
    EXPECT_EQ(10, gauge.MinValue());
    EXPECT_EQ(100, gauge.MaxValue());

    // Raising the minimum lifts the progress, lowering the maximum brings it down.
    gauge.SetProgress(10);
    gauge.SetMinValue(40);
    EXPECT_EQ(40, gauge.Progress());
    gauge.SetProgress(90);
    gauge.SetMaxValue(60);
    EXPECT_EQ(60, gauge.Progress());

    // Equal limits: nothing is done, whatever the progress.
    gauge.SetMaxValue(40);
    gauge.SetProgress(1000);
    EXPECT_EQ(0, gauge.PercentDone());

    // While the form is built, any order goes.
    TZRKGauge loading;
    // With the default maximum of 100, a minimum of 500 would be refused outside loading. A form
    // sets its properties one after the other, so the pair may be in the wrong order for a moment.
    // Afterwards 750 lies 250 into a range of 500, which is 50%.
    loading.SetLoading(true);
    EXPECT_NO_THROW(loading.SetMinValue(500));
    EXPECT_NO_THROW(loading.SetMaxValue(1000));
    loading.SetLoading(false);
    loading.SetProgress(750);
    EXPECT_EQ(50, loading.PercentDone());

    TZRKGauge wide;
    // The range is 2 x INT_MAX wide and 0 lies INT_MAX above the minimum, so both differences and
    // their product with 100 need 64 bits to come out at 50%.
    wide.SetMinValue(INT_MIN + 1);
    wide.SetMaxValue(INT_MAX);
    wide.SetProgress(0);
    EXPECT_EQ(50, wide.PercentDone());
}

// The counts are read right after each setter, with no event processing in between, so a setter
// has to paint before it returns. Paints that were merely scheduled would not have arrived yet.
TEST(Gauge, RepaintsOnlyWhenTheShownPercentageChanges)
{
    TShownGauge shown;
    TZRKGauge &gauge = shown.Gauge;
    // The percentage is 0 before and after this call, yet one paint is expected: a changed limit
    // repaints by itself.
    gauge.SetMaxValue(300);
    EXPECT_EQ(1, shown.Counter.Count);
    gauge.SetProgress(100);
    EXPECT_EQ(33, gauge.PercentDone());
    EXPECT_EQ(2, shown.Counter.Count);
    gauge.SetProgress(100);
    // 101 of 300 is 33.67 and is cut to 33, so the new value is stored without a paint. At 102 the
    // share is exactly 34 and the picture changes.
    gauge.SetProgress(101);
    EXPECT_EQ(2, shown.Counter.Count) << "33% all along";
    EXPECT_EQ(101, gauge.Progress());
    gauge.SetProgress(102);
    EXPECT_EQ(34, gauge.PercentDone());
    EXPECT_EQ(3, shown.Counter.Count);
    gauge.AddProgress(0);
    EXPECT_EQ(4, shown.Counter.Count) << "AddProgress repaints in any case";
    gauge.SetKind(gkHorizontalBar);
    gauge.SetForeColor(clLime);
    gauge.SetShowText(true);
    EXPECT_EQ(4, shown.Counter.Count) << "unchanged properties";
    // These four setters each change a property, so each adds one paint: 4 + 4 = 8.
    gauge.SetKind(gkPie);
    gauge.SetGlowText(true);
    gauge.SetBorderStyle(bsNone);
    gauge.SetBackColor(clBlue);
    EXPECT_EQ(8, shown.Counter.Count);

    TZRKGauge hidden;
    TPaintCounter counter(&hidden);
    hidden.SetProgress(50);
    EXPECT_EQ(0, counter.Count) << "nothing on screen, nothing painted";
}

TEST(Gauge, ShowsPercentSignedText)
{
    TZRKGauge gauge;
    gauge.SetMaxValue(3);
    gauge.SetProgress(1);
    EXPECT_EQ(33, gauge.PercentDone());
    gauge.SetKind(gkText);
    gauge.resize(80, 30);
    // The digits are drawn inverted: white background gives dark text in the middle.
    const QImage image = gauge.Render();
    // The outermost ring of pixels is left out of the count, because the default border draws a
    // dark frame there that would pass for text. The threshold is low so that the result does not
    // hang on the font in use.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100 && x > 0 && y > 0 && x < 79 && y < 29)
                ++dark;
    EXPECT_GT(dark, 10);
}

TEST(Gauge, BarsFillTheirShareInsideTheBlackFrame)
{
    TZRKGauge gauge;
    gauge.resize(102, 22);
    // The digits would be drawn over the middle of the bar and change the pixels probed below.
    gauge.SetShowText(false);
    gauge.SetProgress(50);
    QImage image = gauge.Render();
    // The rim is black; the paint area 1..100 x 1..20 is 101 wide, half of it is 50 pixels.
    for (int x = 0; x < 102; ++x) {
        EXPECT_EQ(0xFF000000u, PixelAt(image, x, 0)) << x;
        EXPECT_EQ(0xFF000000u, PixelAt(image, x, 21)) << x;
    }
    EXPECT_EQ(Rgb(clLime), PixelAt(image, 1, 1));
    EXPECT_EQ(Rgb(clLime), PixelAt(image, 49, 20));
    EXPECT_EQ(Rgb(clWhite), PixelAt(image, 50, 10));
    EXPECT_EQ(Rgb(clWhite), PixelAt(image, 100, 10));

    // At 100% the fill reaches column 100, the last one before the frame, and must not run over
    // the frame in column 101.
    gauge.SetProgress(100);
    image = gauge.Render();
    EXPECT_EQ(Rgb(clLime), PixelAt(image, 100, 20));
    EXPECT_EQ(0xFF000000u, PixelAt(image, 101, 20));

    gauge.SetKind(gkVerticalBar);
    gauge.resize(22, 102);
    gauge.SetProgress(25);
    image = gauge.Render();
    // 101 rows, a quarter is 25: rows 76..100 are filled.
    EXPECT_EQ(Rgb(clWhite), PixelAt(image, 10, 75));
    EXPECT_EQ(Rgb(clLime), PixelAt(image, 10, 76));
    EXPECT_EQ(Rgb(clLime), PixelAt(image, 20, 100));
    EXPECT_EQ(0xFF000000u, PixelAt(image, 10, 101));
}

// The probed points lie 20 pixels from the centre in both directions, about 28 away and so well
// inside a radius of 50, one in each quarter. Point 3,3 is about 66 from the centre and keeps the
// widget colour.
TEST(Gauge, PieAndNeedleShowTheShareClockwiseFromTheTop)
{
    TZRKGauge gauge;
    gauge.resize(101, 101);
    gauge.SetKind(gkPie);
    gauge.SetShowText(false);
    gauge.SetColor(clGray);
    gauge.SetBackColor(clWhite);
    gauge.SetForeColor(clBlue);
    gauge.SetProgress(25);
    QImage image = gauge.Render();
    EXPECT_EQ(Rgb(clBlue), PixelAt(image, 70, 30)) << "the upper right quarter";
    EXPECT_EQ(Rgb(clWhite), PixelAt(image, 30, 30));
    EXPECT_EQ(Rgb(clWhite), PixelAt(image, 70, 70));
    EXPECT_EQ(Rgb(clGray), PixelAt(image, 3, 3)) << "outside the circle";
    gauge.SetProgress(75);
    image = gauge.Render();
    EXPECT_EQ(Rgb(clBlue), PixelAt(image, 70, 70));
    EXPECT_EQ(Rgb(clBlue), PixelAt(image, 30, 70));
    EXPECT_EQ(Rgb(clWhite), PixelAt(image, 30, 30));
    // At 100% the start and the end of the sweep fall on the same angle, which could just as well
    // mean an empty slice; the full circle has to be filled.
    gauge.SetProgress(100);
    image = gauge.Render();
    EXPECT_EQ(Rgb(clBlue), PixelAt(image, 30, 30)) << "the whole circle";

    gauge.SetKind(gkNeedle);
    gauge.resize(101, 51);
    gauge.SetProgress(50);
    image = gauge.Render();
    // The needle stands upright from the middle of the bottom.
    EXPECT_EQ(Rgb(clBlue), PixelAt(image, 50, 30));
    EXPECT_EQ(Rgb(clWhite), PixelAt(image, 30, 30));
    EXPECT_EQ(Rgb(clGray), PixelAt(image, 2, 3)) << "outside the half circle";
}

TEST(Gauge, GradientBarsFadeTheirEdgesAndSkipTooSmallBars)
{
    QImage canvas(90, 12, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // The canvas is larger than the rectangle and black beforehand, so a pixel that is still black
    // shows that the bar did not reach it.
    PaintGradientBar(canvas, {0, 0, 81, 11}, clWhite, true);
    // Row 0 is the first anchor FDFDFD; the edge column C8C8C8 pulls it by 1/8: 253 - 7.
    EXPECT_EQ(qRgb(0xF6, 0xF6, 0xF6), PixelAt(canvas, 0, 0));
    EXPECT_EQ(PixelAt(canvas, 0, 0), PixelAt(canvas, 79, 0)) << "mirrored";
    // Column 24 mixes the edge colours by 24/25 (246 steps): FA, a quarter of the way from FD.
    EXPECT_EQ(qRgb(0xFC, 0xFC, 0xFC), PixelAt(canvas, 24, 0));
    EXPECT_EQ(qRgb(0xFD, 0xFD, 0xFD), PixelAt(canvas, 40, 0)) << "the middle takes the row colour";
    EXPECT_EQ(0xFF000000u, PixelAt(canvas, 80, 0)) << "Right - Left - 1 columns";
    EXPECT_EQ(0xFF000000u, PixelAt(canvas, 10, 10)) << "Bottom - Top - 1 rows";
    EXPECT_NE(0xFF000000u, PixelAt(canvas, 10, 9));

    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::black);
    // The first rectangle leaves 1 - 0 - 1 = 0 columns and the second 2 - 0 - 1 = 1 row. Neither
    // may draw anything.
    PaintGradientBar(small, {0, 0, 1, 10}, clWhite, true);
    PaintGradientBar(small, {0, 0, 10, 2}, clWhite, true);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(0xFF000000u, PixelAt(small, x, y)) << x << "," << y;
}

TEST(Gauge, GlassyBarKeepsItsFrameAndStopsBeforeTheRightEdge)
{
    TZRKGauge gauge;
    gauge.resize(100, 20);
    gauge.SetKind(gkHorzBarVista);
    gauge.SetBorderStyle(bsNone);
    gauge.SetShowText(false);
    gauge.SetForeColor(0x00C000);
    gauge.SetColor(clWhite);
    gauge.SetProgress(100);
    const QImage image = gauge.Render();
    // The corner value equals what MixColors gives for white and silver at 0.5.
    EXPECT_EQ(qRgb(0xDF, 0xDF, 0xDF), PixelAt(image, 0, 0)) << "corners";
    EXPECT_EQ(qRgb(0xDF, 0xDF, 0xDF), PixelAt(image, 99, 19));
    EXPECT_EQ(Rgb(clSilver), PixelAt(image, 50, 0)) << "the top line";
    EXPECT_EQ(qRgb(160, 160, 160), PixelAt(image, 0, 10)) << "the frame";
    EXPECT_EQ(qRgb(160, 160, 160), PixelAt(image, 99, 10));
    EXPECT_EQ(qRgb(160, 160, 160), PixelAt(image, 50, 19));
    // The full bar is capped one column short of the width, so it ends inside the frame: the frame's right
    // line stays.
    const QRgb green = PixelAt(image, 50, 10);
    // The bar is shaded, so its colour is tested by how far green exceeds red and not by an exact
    // value.
    EXPECT_GT(qGreen(green), qRed(green) + 40) << "the bar is green";
    EXPECT_GT(qGreen(PixelAt(image, 98, 10)), qRed(PixelAt(image, 98, 10)) + 20);
    EXPECT_EQ(qRgb(160, 160, 160), PixelAt(image, 99, 10));

    // Half: the progress bar ends at column 1 + 50 - 1 = 49; beyond it the grey background bar.
    gauge.SetProgress(50);
    const QImage half = gauge.Render();
    EXPECT_GT(qGreen(PixelAt(half, 48, 10)), qRed(PixelAt(half, 48, 10)) + 20);
    const QRgb background = PixelAt(half, 60, 10);
    EXPECT_EQ(qRed(background), qGreen(background)) << "grey";

    // An inner height under 2 pixels: only the frame.
    gauge.resize(100, 3);
    const QImage flat = gauge.Render();
    EXPECT_EQ(qRgb(255, 255, 255), PixelAt(flat, 5, 1));
    EXPECT_EQ(qRgb(255, 255, 255), PixelAt(flat, 50, 1));

    gauge.SetKind(gkVertBarVista);
    gauge.resize(20, 100);
    gauge.SetShowText(false);
    gauge.SetProgress(50);
    const QImage vertical = gauge.Render();
    // A vertical bar grows from the bottom: at 50% of 100 rows, row 90 is filled and row 20 is
    // not.
    EXPECT_GT(qGreen(PixelAt(vertical, 10, 90)), qRed(PixelAt(vertical, 10, 90)) + 20);
    const QRgb top = PixelAt(vertical, 10, 20);
    EXPECT_EQ(qRed(top), qGreen(top)) << "grey above the fill";
}

// The same gauge is rendered twice with nothing but the glow changed, so pixels that got clearly
// lighter belong to the halo. The dark green bar gives it something to stand out against.
TEST(Gauge, GlowingTextKeepsALightHaloAroundTheDigits)
{
    TZRKGauge gauge;
    gauge.resize(120, 24);
    gauge.SetKind(gkHorzBarVista);
    gauge.SetBorderStyle(bsNone);
    QFont bold = gauge.font();
    bold.setBold(true);
    gauge.setFont(bold);
    gauge.SetForeColor(0x00A000);
    gauge.SetProgress(60);
    gauge.SetGlowText(false);
    const QImage plain = gauge.Render();
    gauge.SetGlowText(true);
    const QImage glowing = gauge.Render();
    int lighter = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (qGray(glowing.pixel(x, y)) > qGray(plain.pixel(x, y)) + 60)
                ++lighter;
    EXPECT_GT(lighter, 20) << "the halo lightens the bar around the text";
}

} // namespace
