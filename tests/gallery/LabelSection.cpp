/*
 * Shows the label that draws several text styles from markup in its caption. The helper makes
 * labels of a fixed size, and the section function then changes colours, wrapping, alignment and
 * background on single ones. Two labels sit directly on a coloured panel, because transparency can
 * only be seen over something. The results go into three captioned rows.
 */
#include "Gallery.h"

#include "ZRKAreas.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

TMultiStyleText *Label(const QString &Caption, int Width = 360, int Height = 20)
{
    auto *label = new TMultiStyleText;
    label->SetCaption(Caption);
    label->setFixedSize(Width, Height);
    return label;
}

QWidget *MakeLabelSection()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);

    auto *styles =
        Label(QStringLiteral("plain \\b1bold\\b0 \\i1italic\\i0 \\u1underline\\u0 \\s1strike-out\\s0 "
                             "a\\\\b"),
              420);
    auto *rules =
        Label(QStringLiteral("\\b1Key password\\b0\\N\\C1at least 10 characters\\C \\N\\C2upper and lower "
                             "case letters\\C"),
              360, 48);
    rules->SetFontColors({QStringLiteral("$0000FF"), QStringLiteral("$008000")});
    layout->addWidget(
        GalleryRow(QStringLiteral("styles; colours from FontColors ($0000FF, $008000)"), {styles, rules}));

    auto *wrapped =
        Label(QStringLiteral("Word wrap: \\b1this long note\\b0 breaks after the blanks between its "
                             "words and keeps \\C1coloured runs\\C in their colour."),
              220, 80);
    wrapped->SetFontColors({QStringLiteral("$C06000")});
    wrapped->SetWordWrap(true);
    auto *right = Label(QStringLiteral("right-aligned, \\b1indent 10\\b0"), 220, 20);
    right->SetAlignment(taRightJustify);
    right->SetHorizontalSpace(10);
    right->SetColor(clWhite);
    auto *centred = Label(QStringLiteral("centred\\Nin both directions"), 220, 60);
    centred->SetAlignment(taCenter);
    centred->SetLayout(tlCenter);
    centred->SetColor(RGBToColor(0xFF, 0xF4, 0xD0));
    layout->addWidget(GalleryRow(QStringLiteral("word wrap; right alignment on white; centred"),
                                 {wrapped, right, centred}));

    auto *panel = new QFrame;
    panel->setFixedSize(420, 40);
    // Without this Qt would not fill the child frame with the palette's window colour set below.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(0xD8, 0xE8, 0xFF));
    panel->setPalette(pal);
    auto *transparent = new TMultiStyleText(panel);
    transparent->SetTransparent(true);
    transparent->SetCaption(QStringLiteral("transparent over a blue panel"));
    // Placed by hand, as the panel has no layout: the two labels cover y 2 to 19 and 20 to 37 of
    // its 40 pixels.
    transparent->setGeometry(6, 2, 200, 18);
    auto *charBk = new TMultiStyleText(panel);
    charBk->SetTransparent(true);
    // The label's ground still lets the panel through, while the runs of text get white behind
    // them.
    charBk->SetTransparentCharBk(false);
    charBk->SetColor(clWhite);
    charBk->SetCaption(QStringLiteral("runs on white \\b1(TransparentCharBk off)"));
    charBk->setGeometry(6, 20, 400, 18);
    auto *autoSized = Label(QStringLiteral("\\b1AutoSize\\b0 fits the text"), 10, 10);
    autoSized->SetColor(RGBToColor(0xE0, 0xFF, 0xE0));
    // Label fixed the size at 10 x 10, which sets both limits; they are lifted so that the
    // automatic size can take effect.
    autoSized->setMinimumSize(0, 0);
    autoSized->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    autoSized->SetAutoSize(true);
    // Fixes the fitted size again so that the row's layout leaves it alone.
    autoSized->setFixedSize(autoSized->sizeHint());
    layout->addWidget(GalleryRow(QStringLiteral("transparent; auto size"), {panel, autoSized}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Multi-style label (ZRKAreas)", MakeLabelSection)
