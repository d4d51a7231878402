/*
 * Shows the gauge in its kinds, at several fill levels and with different borders and text
 * effects. One helper makes a gauge of fixed size, and the section function arranges the results
 * in three captioned rows. The low and full values are included because the ends of the range are
 * where drawing is most likely to differ.
 */
#include "Gallery.h"

#include "ZRKGauges.h"

#include <QVBoxLayout>

namespace {

// The gauge's range is left as the control sets it, so Percent is a true percentage only while
// that range is 0 to 100.
TZRKGauge *Gauge(TGaugeKind Kind, int Percent, QSize Size, bool Bold = false, bool Glow = false,
                 TBorderStyle Border = bsSingle)
{
    auto *gauge = new TZRKGauge;
    gauge->setFixedSize(Size);
    gauge->SetKind(Kind);
    gauge->SetBorderStyle(Border);
    gauge->SetGlowText(Glow);
    if (Bold) {
        // Changes a copy of the gauge's font and sets it back, so that family and size stay as
        // inherited.
        QFont font = gauge->font();
        font.setBold(true);
        gauge->setFont(font);
    }
    gauge->SetProgress(Percent);
    return gauge;
}

QWidget *MakeGaugeSection()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(
        GalleryRow(QStringLiteral("gkText 33%; gkHorizontalBar 0%, 45%, 100%; gkVerticalBar 70%"),
                   {Gauge(gkText, 33, QSize(80, 24)), Gauge(gkHorizontalBar, 0, QSize(140, 24)),
                    Gauge(gkHorizontalBar, 45, QSize(140, 24)), Gauge(gkHorizontalBar, 100, QSize(140, 24)),
                    Gauge(gkVerticalBar, 70, QSize(40, 90))}));
    // Made ahead of its row because the helper has no colour parameters.
    auto *bluePie = Gauge(gkPie, 62, QSize(90, 90));
    bluePie->SetForeColor(clNavy);
    bluePie->SetBackColor(clSilver);
    layout->addWidget(
        GalleryRow(QStringLiteral("gkPie 25%, 62% in navy on silver; gkNeedle 0%, 40%, 100%"),
                   {Gauge(gkPie, 25, QSize(90, 90)), bluePie, Gauge(gkNeedle, 0, QSize(120, 64)),
                    Gauge(gkNeedle, 40, QSize(120, 64)), Gauge(gkNeedle, 100, QSize(120, 64))}));
    // The trailing arguments are bold, glow and border. The 64% gauge differs from its neighbours
    // in the border, and the vertical one goes without bold and glow.
    layout->addWidget(GalleryRow(
        QStringLiteral(
            "gkHorzBarVista without border, bold glowing text (the FTP job dialog's gauge): 0%, 37%, "
            "100%; with the black single border 64%; gkVertBarVista 55%"),
        {Gauge(gkHorzBarVista, 0, QSize(200, 22), true, true, bsNone),
         Gauge(gkHorzBarVista, 37, QSize(200, 22), true, true, bsNone),
         Gauge(gkHorzBarVista, 100, QSize(200, 22), true, true, bsNone),
         Gauge(gkHorzBarVista, 64, QSize(200, 22), true, true, bsSingle),
         Gauge(gkVertBarVista, 55, QSize(30, 90), false, false, bsNone)}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Gauge (ZRKGauges)", MakeGaugeSection)
