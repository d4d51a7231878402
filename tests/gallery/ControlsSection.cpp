/*
 * Builds the gallery section for the picture control, the control bar with its tool bars, and the
 * paint panel. The macro at the end registers the function during static initialisation, and main
 * calls it later, when a QApplication exists and widgets may be made. Each group is put into a
 * captioned row, and the rows are stacked in one box that is handed back to the gallery.
 */
#include "Gallery.h"

#include "ZRKControls.h"
#include "ZRKImageList.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

TZRKImage *Logo(int Width, int Height, bool Stretch, bool Proportional, bool Center)
{
    auto *image = new TZRKImage;
    image->setFixedSize(Width, Height);
    image->setStyleSheet(QStringLiteral("background: #eef;"));
    // Qt needs this attribute before a plain QWidget subclass paints a style sheet background; the
    // tint makes the control's area visible around the picture.
    image->setAttribute(Qt::WA_StyledBackground);
    image->SetStretch(Stretch);
    image->SetProportional(Proportional);
    image->SetCenter(Center);
    QString error;
    image->LoadPictureFromResource(QStringLiteral("aboutpng"), error);
    return image;
}

QWidget *MakeControlsSection()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);

    // The 1 x 1 size is provisional, since the picture's own size is known only after Logo has
    // loaded it.
    auto *natural = Logo(1, 1, false, false, false);
    natural->setFixedSize(natural->Picture().size());
    layout->addWidget(
        GalleryRow(QStringLiteral("TZRKImage: the logo resource \"aboutpng\" at its size; 40 x 40 "
                                  "proportional stretch (the main form's); 120 x 60 centred; "
                                  "120 x 60 plain stretch"),
                   {natural, Logo(40, 40, true, true, false), Logo(120, 60, true, true, true),
                    Logo(120, 60, true, false, false)}));

    auto *bar = new TZRKControlBar;
    bar->setFrameShape(QFrame::StyledPanel);
    // Owned by the bar, so the list goes away together with it.
    auto *images = new TZRKImageListResource(bar);
    images->SetResourceList({QStringLiteral("XEDIT"), QStringLiteral("XADD"), QStringLiteral("XDELETE"),
                             QStringLiteral("XMOVEUP"), QStringLiteral("XMOVEDOWN")});
    images->DoReload();
    auto *tools = new TZRKToolBar;
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->setIconSize(QSize(images->Width(), images->Height()));
    const QStringList captions = {QStringLiteral("Edit"), QStringLiteral("Add"), QStringLiteral("Delete"),
                                  QStringLiteral("Move Up"), QStringLiteral("Move Down")};
    // The caption index is also the picture index, so both lists must keep the same order.
    // Separators follow Add and Delete, giving Edit, Add | Delete | Move Up, Move Down.
    for (int i = 0; i < captions.size(); ++i) {
        tools->addAction(QIcon(QPixmap::fromImage(images->GetImage(i))), captions[i]);
        if (i == 1 || i == 2)
            tools->addSeparator();
    }
    bar->AddBand(tools);
    auto *second = new TZRKToolBar;
    second->addAction(QIcon(QPixmap::fromImage(images->GetImage(0))), QString());
    bar->AddBand(second, 1);
    bar->setFixedWidth(520);
    layout->addWidget(GalleryRow(
        QStringLiteral("TZRKControlBar with two rows of TZRKToolBar bands (button size 23 x 22)"), {bar}));

    auto *panel = new TZRKPaintPanel;
    panel->setFixedSize(240, 50);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto *edit = new QLabel(QStringLiteral("invalid value"), panel);
    edit->setGeometry(20, 14, 120, 22);
    QObject::connect(panel, &TZRKPaintPanel::OnPaint, [edit](TZRKPaintPanel *sender) {
        // Qt allows painting on a widget only during its paint event, so this handler depends on
        // the signal being emitted from there.
        QPainter painter(sender);
        painter.setPen(QPen(Qt::red, 2));
        // A child is painted over its parent, so the frame must lie outside the label: 20, 14, 120
        // x 22 grows to 17, 11, 126 x 28.
        painter.drawRect(edit->geometry().adjusted(-3, -3, 3, 3));
    });
    layout->addWidget(
        GalleryRow(QStringLiteral("TZRKPaintPanel: its OnPaint draws a red frame after the panel"), {panel}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Image, bars and panel (ZRKControls)", MakeControlsSection)
