/*
 * Shows the image speed button in its states, glyph layouts and two styles. The section builds one
 * image list and one classic style, both owned by the section's box, and hands them to the row
 * builders. These make their buttons through one helper and then set the state to be shown. The
 * mouse-over look comes from an event sent by hand, so the page looks the same wherever the
 * pointer is.
 */
#include "Gallery.h"

#include "ZRKButtonsEx.h"
#include "ZRKImageList.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

// The order matters: a button's image index is a position in this list, so 0 is XEDIT and 5 is
// XMOVEDOWN. ToolPanel also makes one button per entry.
const QStringList ConditionIcons = {QStringLiteral("XEDIT"),    QStringLiteral("XADD"),
                                    QStringLiteral("XADDCOPY"), QStringLiteral("XDELETE"),
                                    QStringLiteral("XMOVEUP"),  QStringLiteral("XMOVEDOWN")};

TZRKImageListResource *ConditionImages(QObject *Owner)
{
    auto *list = new TZRKImageListResource(Owner);
    // Size and names are set before the reload, and the disabled and hot sets are made after it.
    // Keep that order.
    list->SetSize(16, 16);
    list->SetResourceList(ConditionIcons);
    list->DoReload();
    list->CreateAndSetDisabledImages();
    list->CreateAndSetHotImages();
    return list;
}

// The button has no glyph when Images is null and Index is -1, as Layouts uses it for the caption
// alone.
TZRKSpeedButtonEx *Button(QWidget *Parent, TCustomImageList *Images, int Index, QSize Size = QSize(25, 25))
{
    auto *b = new TZRKSpeedButtonEx(Parent);
    b->setFixedSize(Size);
    b->SetImages(Images);
    b->SetImageIndex(Index);
    return b;
}

// Shows a button as it looks with the mouse over it.
void MakeHot(TZRKSpeedButtonEx *B)
{
    // sendEvent handles the event before it returns and does not take it over, so it can live on
    // the stack.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(B, &enter);
}

// The tool panel of the command dialogs: six flat buttons, flat when pressed and hot.
QWidget *ToolPanel(TCustomImageList *Images, QStyle *Style)
{
    // A null Style leaves the buttons in the application's style. setStyle does not take
    // ownership, so a style passed in must be kept alive by the caller.
    auto *panel = new QWidget;
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (int i = 0; i < ConditionIcons.size(); ++i) {
        TZRKSpeedButtonEx *b = Button(panel, Images, i);
        if (Style)
            b->setStyle(Style);
        b->SetFlatDown(true);
        b->SetFlatHot(true);
        row->addWidget(b);
        // Counted from 0, so these are the second and fourth buttons named in the row's caption.
        if (i == 1)
            MakeHot(b);
        if (i == 3)
            b->setEnabled(false);
    }
    return panel;
}

QWidget *States(TCustomImageList *Images, QStyle *Style)
{
    auto *panel = new QWidget;
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    // Hands the button back, so that a state can be set in the same statement or the button kept
    // in a variable.
    const auto add = [&](TZRKSpeedButtonEx *b) {
        if (Style)
            b->setStyle(Style);
        row->addWidget(b);
        return b;
    };
    add(Button(panel, Images, 0));                          // up
    add(Button(panel, Images, 1))->SetAllFlat(true);        // flat up
    TZRKSpeedButtonEx *hot = add(Button(panel, Images, 1)); // flat, with the mouse over it
    hot->SetAllFlat(true);
    MakeHot(hot);
    TZRKSpeedButtonEx *down = add(Button(panel, Images, 2)); // down in its group
    // This button and the next down one sit in different groups, 1 and 2, so that pressing one
    // does not release the other.
    down->SetGroupIndex(1);
    down->SetDown(true);
    TZRKSpeedButtonEx *flatDown = add(Button(panel, Images, 3));
    flatDown->SetGroupIndex(2);
    flatDown->SetFlatDown(true);
    flatDown->SetDown(true);
    add(Button(panel, Images, 4))->setEnabled(false); // disabled
    TZRKSpeedButtonEx *focus = add(Button(panel, Images, 5, QSize(60, 25)));
    focus->SetCaption(QStringLiteral("&Focus"));
    focus->SetFocusRectDraw(true); // no focus control: the focus look always shows
    row->addStretch(1);
    return panel;
}

QWidget *Layouts(TCustomImageList *Images)
{
    auto *panel = new QWidget;
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    const std::pair<TButtonLayout, const char *> layouts[] = {
        {blGlyphLeft, "Left"}, {blGlyphRight, "Right"}, {blGlyphTop, "Top"}, {blGlyphBottom, "Bottom"}};
    for (const auto &[layout, name] : layouts) {
        // A glyph above or below the caption needs height, one beside it needs width: 64 by 48
        // against 80 by 28.
        const bool vertical = layout == blGlyphTop || layout == blGlyphBottom;
        TZRKSpeedButtonEx *b = Button(panel, Images, 1, vertical ? QSize(64, 48) : QSize(80, 28));
        b->SetLayout(layout);
        b->SetCaption(QString::fromLatin1(name));
        row->addWidget(b);
    }
    TZRKSpeedButtonEx *spread = Button(panel, Images, 0, QSize(110, 28));
    spread->SetCaption(QStringLiteral("Spread"));
    // A spacing of -1 asks for equal gaps around glyph and caption instead of a fixed distance
    // between them.
    spread->SetSpacing(-1);
    row->addWidget(spread);
    TZRKSpeedButtonEx *text = Button(panel, nullptr, -1, QSize(80, 28));
    text->SetCaption(QStringLiteral("No glyph"));
    row->addWidget(text);
    row->addStretch(1);
    return panel;
}

QWidget *MakeSpeedButtonSection()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    TZRKImageListResource *images = ConditionImages(box);
    // One style object serves both classic panels. The box owns it, since no button does.
    QStyle *classic = QStyleFactory::create(QStringLiteral("Windows"));
    classic->setParent(box);

    layout->addWidget(
        GalleryRow(QStringLiteral("condition tool panel: flat down and hot (second hot, fourth disabled)"),
                   {ToolPanel(images, nullptr)}));
    layout->addWidget(
        GalleryRow(QStringLiteral("up, flat up, flat hot, down in a group, flat down, disabled, focus look"),
                   {States(images, nullptr)}));
    layout->addWidget(GalleryRow(QStringLiteral("the same in the classic look"),
                                 {ToolPanel(images, classic), States(images, classic)}));
    layout->addWidget(
        GalleryRow(QStringLiteral("glyph left, right, top, bottom; spread with equal gaps; caption alone"),
                   {Layouts(images)}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Image speed button (ZRKButtonsEx)", MakeSpeedButtonSection)
