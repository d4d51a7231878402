#pragma once

#include "ColorUtils.h"
#include "ComponentErrors.h"

#include <QImage>
#include <QWidget>

// A progress gauge drawn off-screen and copied to the control in one piece. Five kinds give the classic
// flat looks; the two "Vista" kinds draw a glassy bar with a light frame, vertical and horizontal colour
// gradients and an optional glowing percentage text.

enum TGaugeKind
{
    gkText,
    gkHorizontalBar,
    gkVerticalBar,
    gkPie,
    gkNeedle,
    gkHorzBarVista,
    gkVertBarVista,
};

enum TBorderStyle
{
    bsNone,
    bsSingle,
};

// A rectangle as the drawing routines of the gauge take it: Right and Bottom lie just outside.
struct TGaugeRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// Trunc(Whole x Percent / 100).
int ScaleByPercent(int Percent, int Whole);
// Trunc(Part x 100 / Whole), 0 when Whole is 0. The limits of a gauge may lie the whole integer range apart,
// so the numbers are 64-bit.
int PercentOfWhole(qint64 Part, qint64 Whole);
// C1 moved towards C2 by Fraction (0 gives C1, 1 or more gives C2) in steps of 1/256, the step count
// rounded half to even; each channel moves by the floor of its share. System colours are not resolved.
TColor MixColors(TColor C1, TColor C2, double Fraction);
// A glassy bar of (Right - Left - 1) x (Bottom - Top - 1) pixels at (Left, Top): vertical gradient between
// four anchor colours, darker edges fading in over 25 columns from both sides. Background gives the grey of
// an empty bar, otherwise the bar is made from AColor (an RGB colour). Nothing when it would be less than
// 1 pixel wide or 2 pixels high.
void PaintGradientBar(QImage &Canvas, const TGaugeRect &Rect, TColor AColor, bool Background);

class TZRKGauge : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *SOutOfRange = "Value must be between %1 and %2";

    explicit TZRKGauge(QWidget *parent = nullptr);

    int MinValue() const { return FMinValue; }
    // A minimum above MaxValue raises EInvalidOperation (unless the form is being built).
    void SetMinValue(int Value);
    int MaxValue() const { return FMaxValue; }
    // A maximum below MinValue raises EInvalidOperation (unless the form is being built).
    void SetMaxValue(int Value);
    int Progress() const { return FCurValue; }
    // Clamped to the limits; repaints at once only when the shown percentage changes.
    void SetProgress(int Value);
    // Progress + Value, then a repaint in any case.
    void AddProgress(int Value);
    int PercentDone() const;

    TGaugeKind Kind() const { return FKind; }
    void SetKind(TGaugeKind Value);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);
    bool GlowText() const { return FGlowText; }
    void SetGlowText(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor Value);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    // The colour around the round kinds and under the glassy bar.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    // While the form that holds the gauge is being built, limits are taken in any order.
    void SetLoading(bool Value) { FLoading = Value; }

    // The picture the gauge shows at its present size, as the paint draws it.
    QImage Render() const;

    QSize sizeHint() const override { return QSize(100, 100); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Repaints now when the control is on screen.
    void Refresh();
    TGaugeRect PaintRectOf(const QImage &Image) const;
    void PaintTextKind(QImage &Overlay, const TGaugeRect &R) const;
    void PaintBarKind(QImage &Overlay, const TGaugeRect &R) const;
    void PaintPieKind(QImage &Overlay, const TGaugeRect &R) const;
    void PaintNeedleKind(QImage &Overlay, const TGaugeRect &R) const;
    void PaintPercentText(QImage &Image, const TGaugeRect &R) const;
    void PaintVistaKind(QImage &Image, const TGaugeRect &R, bool Vertical) const;
    // A system colour resolved with the control's palette.
    QRgb Rgb(TColor C) const;

    int FMinValue = 0;
    int FMaxValue = 100;
    int FCurValue = 0;
    TGaugeKind FKind = gkHorizontalBar;
    bool FShowText = true;
    bool FGlowText = false;
    TBorderStyle FBorderStyle = bsSingle;
    TColor FForeColor = clLime;
    TColor FBackColor = clWhite;
    TColor FColor = clBtnFace;
    bool FLoading = false;
};
