/*
 * Shows the tool's icons as strips, one picture list per icon size and one strip per look, in a
 * grid with a label on the left. LoadList fills a list and derives its disabled and hot variants,
 * and TImageStrip paints the pictures of such a list side by side. Further rows cover name
 * markers, the animation frames and a picture read directly from the resources. The lists belong
 * to the section's box, and the strips only point to them.
 */
#include "Gallery.h"

#include "ZRKImageList.h"
#include "ZRKPackageTypes.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace {

const QStringList ToolIcons = {
    QStringLiteral("XEDIT"),     QStringLiteral("XADD"),     QStringLiteral("XADDB"),
    QStringLiteral("XADDCOPY"),  QStringLiteral("XDELETE"),  QStringLiteral("XMOVEUP"),
    QStringLiteral("XMOVEDOWN"), QStringLiteral("XMOVEUPB"), QStringLiteral("XMOVEDOWNB"),
    QStringLiteral("XWARNING"),  QStringLiteral("XSERVER"),  QStringLiteral("XFOLDEROPEN"),
    QStringLiteral("XFILE"),     QStringLiteral("XZIPFILE"), QStringLiteral("XNEW"),
    QStringLiteral("XOPEN"),     QStringLiteral("XSAVE"),
};

enum class TLook
{
    Normal,
    Disabled,
    Hot,
};

// One row of an image list's pictures in one look.
class TImageStrip : public QWidget
{
public:
    TImageStrip(TZRKImageList *List, TLook Look, QWidget *Parent = nullptr)
        : QWidget(Parent), FList(List), FLook(Look)
    {
        // A cell is the picture's width plus 6, so five pictures of 32 pixels need 5 * 38 = 190 by
        // 36. The size is taken once, so the list must be loaded before its strip is made.
        setFixedSize(List->Count() * (List->Width() + 6), List->Height() + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        TCustomImageList *source = FList;
        // Without a hot list the strip falls back to the normal pictures.
        if (FLook == TLook::Hot && FList->HotImages() != nullptr)
            source = FList->HotImages();
        // Count and spacing come from the main list even when the hot one draws, so the columns of
        // all looks line up; at 32 pixels picture 2 starts at x = 76.
        for (int i = 0; i < FList->Count(); ++i)
            source->Draw(p, i * (FList->Width() + 6), 2, i, FLook != TLook::Disabled);
    }

private:
    // Not owned; the list has to outlive the strip's last paint.
    TZRKImageList *FList;
    TLook FLook;
};

TZRKImageListResource *LoadList(QObject *Owner, const QStringList &Names, int Size)
{
    auto *list = new TZRKImageListResource(Owner);
    list->setObjectName(QStringLiteral("Images%1").arg(Size));
    // Size and names are set before the reload that uses them, and the disabled and hot lists come
    // last because they are made from the loaded pictures.
    list->SetSize(Size, Size);
    list->SetResourceList(Names);
    list->DoReload();
    list->CreateAndSetDisabledImages();
    list->CreateAndSetHotImages();
    return list;
}

QWidget *MakeImageListSection()
{
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(12);
    // Counts on through all the groups below. The first loop fills 13 rows, three for each of four
    // sizes and one for 20 pixels, so the marker row is row 13.
    int row = 0;
    for (int size : {16, 20, 24, 32, 48}) {
        TZRKImageListResource *list = LoadList(box, ToolIcons, size);
        const std::pair<TLook, const char *> looks[] = {
            {TLook::Normal, "normal"}, {TLook::Disabled, "disabled"}, {TLook::Hot, "hot"}};
        for (const auto &[look, name] : looks) {
            if (size == 20 && look != TLook::Normal)
                continue;
            grid->addWidget(new QLabel(QStringLiteral("%1 px %2").arg(size).arg(QLatin1String(name))), row,
                            0);
            grid->addWidget(new TImageStrip(list, look), row, 1, Qt::AlignLeft);
            ++row;
        }
    }
    // markers in the resource list: "!XADD!" hot, "^XDELETE^" disabled, an unknown name keeps its place
    TZRKImageListResource *marked =
        LoadList(box,
                 {QStringLiteral("XEDIT"), QStringLiteral("!XADD!"), QStringLiteral("^XDELETE^"),
                  QStringLiteral("NOSUCH"), QStringLiteral("XSAVE")},
                 32);
    grid->addWidget(new QLabel(QStringLiteral("32 px XEDIT, !XADD!, ^XDELETE^, NOSUCH, XSAVE")), row, 0);
    // Drawn in the normal look, so any difference between the pictures comes from the markers in
    // their names.
    grid->addWidget(new TImageStrip(marked, TLook::Normal), row, 1, Qt::AlignLeft);
    ++row;
    QStringList frames;
    for (int i = 0; i < 8; ++i)
        frames << QStringLiteral("WAITANIM%1").arg(i);
    for (int size : {32, 48}) {
        grid->addWidget(new QLabel(QStringLiteral("WAITANIM0-7 at %1 px").arg(size)), row, 0);
        grid->addWidget(new TImageStrip(LoadList(box, frames, size), TLook::Normal), row, 1, Qt::AlignLeft);
        ++row;
    }
    auto *logo = new QLabel;
    // Read as raw resource bytes and decoded here, without going through an image list.
    QImage image;
    image.loadFromData(
        GetSharedResourcesReader().GetData(QLatin1String(RT_RCDATA), QStringLiteral("aboutpng")), "PNG");
    logo->setPixmap(QPixmap::fromImage(image));
    grid->addWidget(new QLabel(QStringLiteral("aboutpng")), row, 0);
    grid->addWidget(logo, row, 1, Qt::AlignLeft);
    // The empty third column takes the spare width, so labels and strips stay together on the
    // left.
    grid->setColumnStretch(2, 1);
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Image lists and resources (ZRKImageList)", MakeImageListSection)
