/*
 * These tests check an image control, an icon reader, a tool bar and a paint panel without showing
 * a window. Pictures are made in memory, encoded to bytes, loaded through the control and compared
 * as properties or as pixels of a rendering onto a transparent image. Icon files are put together
 * byte by byte, so that single fields can be damaged on purpose, and stored sample icons are read
 * as well. One test switches a global drawing flag and has to put it back for the tests after it.
 */
#include "ZRKControls.h"
#include "IconFile.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Encodes into memory in any format that Qt can write; the name only reflects the default, and
// other tests ask for "bmp" or "ppm".
QByteArray PngOf(const QImage &image, const char *format = "png")
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

QImage Solid(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// Icon files are little-endian, so the bytes are put in that order whatever the byte order of the
// machine.
void Put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void Put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// An icon file of one bitmap image: BGRA (or BGR) pixels of one colour with the given alpha, and a mask
// that marks the right half of every row transparent.
QByteArray IconFile(int side, int bitCount, quint8 alpha)
{
    // The image part is built before the header because the directory entry has to state its size.
    QByteArray image;
    // The length of the bitmap header that starts here; the pixel rows follow directly after these
    // 40 bytes.
    Put32(image, 40);
    Put32(image, quint32(side));
    // The height in an icon counts the colour rows and the mask rows together, so it is twice the
    // visible height.
    Put32(image, quint32(side * 2));
    Put16(image, 1);
    Put16(image, quint16(bitCount));
    // The remaining six header fields are 0, among them the compression, which means plain pixels.
    for (int i = 0; i < 6; ++i)
        Put32(image, 0);
    // Rows are padded to a multiple of 4 bytes: 16 pixels of 24 bits give (384 + 31) / 32 * 4 = 48
    // bytes, and the mask row of 16 bits takes 4.
    const int colourStride = ((side * bitCount + 31) / 32) * 4;
    const int maskStride = ((side + 31) / 32) * 4;
    // Bitmaps store their bottom row first, but all rows are alike here, so the order makes no
    // difference.
    for (int y = 0; y < side; ++y) {
        QByteArray row;
        for (int x = 0; x < side; ++x) {
            row.append(char(0x10)).append(char(0x20)).append(char(0xC0)); // blue, green, red
            if (bitCount == 32)
                row.append(char(alpha));
        }
        row.resize(colourStride, '\0');
        image.append(row);
    }
    for (int y = 0; y < side; ++y) {
        QByteArray row(maskStride, '\0');
        // The leftmost pixel is the highest bit of a byte. With a side of 16, pixels 8 to 15 set
        // all the bits of byte 1, and byte 0 stays clear.
        for (int x = side / 2; x < side; ++x)
            row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        image.append(row);
    }
    // Six bytes of file header, with type 1 for icon and a count of one image, then a directory
    // entry of 16 bytes.
    QByteArray file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    file.append(char(side)).append(char(side)).append('\0').append('\0');
    Put16(file, 1);
    Put16(file, quint16(bitCount));
    Put32(file, quint32(image.size()));
    // The image begins after the 6 + 16 bytes written before it.
    Put32(file, 22);
    return file + image;
}

// Starts from full transparency and leaves out the window background, so an alpha of 0 in the
// result means that the control drew nothing there.
QImage Grab(QWidget &widget)
{
    QImage shot(widget.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    widget.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    return shot;
}

} // namespace

TEST(ZRKImage, DestinationRectangle)
{
    struct TCase
    {
        QSize Picture;
        QSize Control;
        bool Stretch, Proportional, Center;
        QRect Expected;
    };
    // Proportional sizes keep the ratio with integer division: 200 x 100 in a width of 100 gives a
    // height of 50, and centring puts it at (100 - 50) / 2 = 25. For 300 x 100 in 100 x 20 the
    // width would give a height of 33, which is too tall, so the height decides and the width
    // becomes 20 * 300 / 100 = 60.
    const TCase cases[] = {
        {{200, 100}, {100, 100}, true, true, false, {0, 0, 100, 50}},
        {{200, 100}, {100, 100}, true, true, true, {0, 25, 100, 50}},
        {{200, 100}, {100, 100}, false, true, false, {0, 0, 100, 50}}, // larger: proportional shrinks it
        {{16, 16}, {100, 100}, false, true, false, {0, 0, 16, 16}},    // smaller: proportional alone keeps it
        {{16, 16}, {100, 100}, false, true, true, {42, 42, 16, 16}},
        {{16, 16}, {100, 100}, true, true, false, {0, 0, 100, 100}},
        {{100, 200}, {100, 100}, true, true, true, {25, 0, 50, 100}},
        {{300, 100}, {100, 20}, true, true, false, {0, 0, 60, 20}}, // wide, then capped by the height
        {{100, 300}, {20, 100}, true, true, false, {0, 0, 20, 60}}, // tall, then capped by the width
        {{30, 20}, {100, 100}, true, false, false, {0, 0, 100, 100}},
        {{30, 20}, {100, 100}, false, false, true, {35, 40, 30, 20}},
        {{300, 200}, {100, 100}, false, false, false, {0, 0, 300, 200}},
        {{3, 1}, {10, 10}, true, true, false, {0, 0, 10, 3}}, // truncated, not rounded
    };
    for (const TCase &c : cases) {
        TZRKImage image;
        image.resize(c.Control);
        image.SetPicture(Solid(c.Picture.width(), c.Picture.height(), Qt::red));
        image.SetStretch(c.Stretch);
        image.SetProportional(c.Proportional);
        image.SetCenter(c.Center);
        EXPECT_EQ(image.CalcDestRect(), c.Expected)
            << c.Picture.width() << "x" << c.Picture.height() << " in " << c.Control.width() << "x"
            << c.Control.height() << " stretch " << c.Stretch << " proportional " << c.Proportional
            << " center " << c.Center;
    }
}

TEST(ZRKImage, PngIsReadThroughTheStreamAndDrawnSmoothlyIntoItsRectangle)
{
    // Left half red, right half blue: a smooth scaling mixes them at the seam, a plain stretch does not.
    QImage picture = Solid(200, 100, Qt::red);
    {
        QPainter painter(&picture);
        painter.fillRect(100, 0, 100, 100, Qt::blue);
    }
    TZRKImage image;
    // The seam falls at 95 * 100 / 200 = 47.5. The picture covers rows 24 to 70, so row 47 crosses
    // it while rows 10 and 85 lie outside.
    image.resize(95, 95); // the picture becomes 95 x 47 at (0, 24), its seam inside pixel 47
    image.SetStretch(true);
    image.SetProportional(true);
    image.SetCenter(true);
    QString error;
    ASSERT_TRUE(image.LoadPictureFromData(PngOf(picture), error)) << error.toStdString();
    EXPECT_EQ(image.PictureKind(), pkPng);
    ASSERT_FALSE(image.PreparedImage().isNull());
    // Counts the pixels of row 47 that contain both red and blue, which exist only where scaling
    // blended the two halves.
    const auto mixedPixels = [](const QImage &shot) {
        int mixed = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, 47);
            mixed += c.red() > 0 && c.blue() > 0;
        }
        return mixed;
    };
    const QImage shot = Grab(image);
    EXPECT_EQ(shot.pixelColor(10, 10).alpha(), 0) << "above the picture nothing is drawn";
    EXPECT_EQ(shot.pixelColor(10, 47), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(85, 47), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(45, 85).alpha(), 0) << "below the picture nothing is drawn";
    EXPECT_GT(mixedPixels(shot), 0) << "smooth scaling mixes the colours at the seam";

    ZRKControls::GdiPlusEnabled = false;
    // Changing the flag alone doesn't tell the control anything. Switching the centring off and on
    // makes it prepare its picture again and leaves the layout as it was.
    image.SetCenter(false);
    image.SetCenter(true);
    EXPECT_TRUE(image.PreparedImage().isNull());
    const QImage plain = Grab(image);
    // The flag is global, so it is restored right after the grab and before the expectations.
    ZRKControls::GdiPlusEnabled = true;
    EXPECT_EQ(plain.pixelColor(10, 47), QColor(Qt::red));
    EXPECT_EQ(mixedPixels(plain), 0) << "a plain stretch does not mix";
}

TEST(ZRKImage, LogoComesFromTheProgramsResources)
{
    TZRKImage image;
    QString error;
    ASSERT_TRUE(image.LoadPictureFromResource(QStringLiteral("aboutpng"), error)) << error.toStdString();
    EXPECT_EQ(image.PictureKind(), pkPng);
    EXPECT_GT(image.Picture().width(), 0);
    EXPECT_FALSE(image.PreparedImage().isNull());
    // A failed load names the resource in the error and leaves the previous picture in place.
    EXPECT_FALSE(image.LoadPictureFromResource(QStringLiteral("nosuchpng"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("nosuchpng")));
    EXPECT_EQ(image.PictureKind(), pkPng);
}

TEST(ZRKImage, KindsAndDamagedData)
{
    TZRKImage image;
    QString error;
    ASSERT_TRUE(image.LoadPictureFromData(PngOf(Solid(8, 8, Qt::green, QImage::Format_RGB32), "bmp"), error));
    EXPECT_EQ(image.PictureKind(), pkBitmap);
    EXPECT_FALSE(image.PreparedImage().isNull());
    // The PPM format serves as one that is neither bitmap, PNG nor icon.
    ASSERT_TRUE(image.LoadPictureFromData(PngOf(Solid(8, 8, Qt::green, QImage::Format_RGB32), "ppm"), error));
    EXPECT_EQ(image.PictureKind(), pkOther);
    EXPECT_TRUE(image.PreparedImage().isNull()) << "other formats are stretch-drawn";
    EXPECT_FALSE(Grab(image).isNull());

    EXPECT_FALSE(image.LoadPictureFromData("not a picture at all", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(image.PictureKind(), pkOther) << "the picture shown stays";
    QByteArray truncated = PngOf(Solid(50, 50, Qt::red));
    // Sixty bytes keep the PNG signature and its size header, so the format is still recognised
    // and the failure comes from the incomplete data behind them.
    truncated.truncate(60);
    EXPECT_FALSE(image.LoadPictureFromData(truncated, error));
}

TEST(ZRKImage, IconMaskDecidesTransparencyWithoutAlpha)
{
    struct TCase
    {
        int BitCount;
        quint8 Alpha;
        int LeftAlpha;  // pixels the mask marks opaque
        int RightAlpha; // pixels the mask marks transparent
    };
    // With 32 bits and alpha 0 everywhere, taking the alpha literally would make the whole icon
    // invisible, so the mask is used instead. With alpha 128 the mask is ignored even on the right
    // half.
    const TCase cases[] = {
        {24, 0, 255, 0},     // no alpha channel: the mask alone decides
        {32, 0, 255, 0},     // an empty alpha channel counts as none
        {32, 128, 128, 128}, // a real alpha channel stays
    };
    for (const TCase &c : cases) {
        TZRKImage image;
        image.resize(16, 16);
        QString error;
        ASSERT_TRUE(image.LoadPictureFromData(IconFile(16, c.BitCount, c.Alpha), error))
            << error.toStdString();
        EXPECT_EQ(image.PictureKind(), pkIcon);
        // Column 2 lies in the opaque left half of the mask and column 12 in the transparent right
        // half, with the border at 8.
        EXPECT_EQ(image.Picture().pixelColor(2, 2).alpha(), c.LeftAlpha) << c.BitCount << " bits";
        EXPECT_EQ(image.Picture().pixelColor(12, 2).alpha(), c.RightAlpha) << c.BitCount << " bits";
        // Also checks the channel order: if blue and red were swapped, this would be 0x10.
        EXPECT_EQ(image.Picture().pixelColor(2, 2).red(), 0xC0);
        const QImage shot = Grab(image);
        EXPECT_EQ(shot.pixelColor(2, 2).alpha(), c.LeftAlpha);
        EXPECT_EQ(shot.pixelColor(12, 2).alpha(), c.RightAlpha);
    }
}

TEST(IconFile, DamagedIconsAreRefused)
{
    QImage image;
    QString error;
    const QByteArray good = IconFile(16, 32, 0);
    // The undamaged file must be accepted first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(ReadIconFile(good, image, error));
    std::vector<QByteArray> bad;
    bad.push_back(good.left(good.size() - 1)); // mask cut short
    QByteArray hugeWidth = good;
    // Offset 22 is the start of the image, and its width follows the 4-byte header length. Writing
    // through data() gives the copy its own bytes, so the good file stays intact.
    qToLittleEndian<quint32>(70000, hugeWidth.data() + 22 + 4);
    bad.push_back(hugeWidth);
    QByteArray compressed = good;
    qToLittleEndian<quint32>(1, compressed.data() + 22 + 16);
    // The compression field, 16 bytes into the bitmap header; anything but 0 announces packed
    // pixels.
    bad.push_back(compressed);
    QByteArray pastEnd = good;
    // Offset 18 in the file holds the image's position. Pointing it at the file's end leaves no
    // bytes for the image.
    qToLittleEndian<quint32>(quint32(good.size()), pastEnd.data() + 18);
    bad.push_back(pastEnd);
    // Only the file header remains, which promises an entry that doesn't follow.
    bad.push_back(good.left(6));
    for (const QByteArray &data : bad) {
        EXPECT_FALSE(ReadIconFile(data, image, error)) << data.size();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(IconFile, EveryDepthOfTheSeedsIsRead)
{
    // The fuzz seeds (tests/data/icons/make_icons.py): the right half of each mask is transparent.
    const QDir seeds(testsupport::SourceDir() + QStringLiteral("/fuzz/corpus/icon_file"));
    const QStringList names = seeds.entryList({QStringLiteral("*.ico")}, QDir::Files, QDir::Name);
    // Guards the loop as well: with a missing or empty folder it would run zero times and the test
    // would pass without reading anything.
    ASSERT_EQ(names.size(), 8);
    for (const QString &name : names) {
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QImage image;
        QString error;
        ASSERT_TRUE(ReadIconFile(file.readAll(), image, error)) << name.toStdString() << error.toStdString();
        EXPECT_EQ(image.size(), QSize(16, 16)) << name.toStdString();
        // For this icon only reading and size are checked, since the alpha values expected below
        // don't apply to it.
        if (name == QStringLiteral("alpha32.ico"))
            continue;
        EXPECT_EQ(image.pixelColor(3, 3).alpha(), 255) << name.toStdString();
        // Of the two images the 32-bit one wins, and its own alpha (opaque everywhere) stays.
        EXPECT_EQ(image.pixelColor(12, 3).alpha(), name == QStringLiteral("two.ico") ? 255 : 0)
            << name.toStdString();
    }
}

TEST(ZRKImage, TransparentBitmapKeysOutItsBottomLeftColour)
{
    QImage bitmap = Solid(10, 10, Qt::white, QImage::Format_RGB32);
    // One black pixel away from the corner; the bottom left corner stays white, so white is the
    // colour that becomes transparent.
    bitmap.setPixelColor(5, 5, Qt::black);
    TZRKImage image;
    image.resize(10, 10);
    image.SetPicture(bitmap);
    EXPECT_TRUE(image.testAttribute(Qt::WA_OpaquePaintEvent)) << "an opaque bitmap covering the control";
    image.SetTransparent(true);
    // Keyed-out pixels must let the parent show through, so the control may no longer claim to
    // cover its whole area.
    EXPECT_FALSE(image.testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage shot = Grab(image);
    EXPECT_EQ(shot.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));
}

TEST(ZRKImage, CanvasOnlyOnBitmaps)
{
    TZRKImage image;
    image.resize(20, 10);
    QString error;
    {
        // The control has no picture yet, so asking for a canvas creates a white bitmap of the
        // control's size, 20 x 10. The inner block ends the canvas before the picture is read or
        // drawn.
        auto canvas = image.Canvas(error);
        ASSERT_TRUE(canvas);
        canvas->fillRect(0, 0, 5, 5, Qt::blue);
    }
    EXPECT_EQ(image.PictureKind(), pkBitmap);
    EXPECT_EQ(image.Picture().size(), QSize(20, 10));
    EXPECT_EQ(image.Picture().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(image.Picture().pixelColor(10, 5), QColor(Qt::white));
    EXPECT_EQ(Grab(image).pixelColor(1, 1), QColor(Qt::blue)) << "the control shows the change";

    // A loaded PNG can't be drawn on: the call gives null and the error text, and the picture need
    // not be asked for its kind first.
    ASSERT_TRUE(image.LoadPictureFromData(PngOf(Solid(4, 4, Qt::red)), error));
    EXPECT_EQ(image.Canvas(error), nullptr);
    EXPECT_EQ(error, QString::fromLatin1(TZRKImage::SCannotModifyImage));
}

TEST(ZRKImage, AutoSizeFollowsThePictureAndProgressIsReported)
{
    TZRKImage image;
    EXPECT_EQ(image.size(), QSize(105, 105));
    // Switched on before loading, so the control grows or shrinks from its default 105 x 105 as
    // soon as the picture arrives.
    image.SetAutoSize(true);
    std::vector<TProgressStage> stages;
    QObject::connect(&image, &TZRKImage::OnProgress,
                     [&](TZRKImage *, TProgressStage stage, int, bool, const QRect &, const QString &) {
                         stages.push_back(stage);
                     });
    QString error;
    ASSERT_TRUE(image.LoadPictureFromData(PngOf(Solid(40, 30, Qt::red)), error));
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.sizeHint(), QSize(40, 30));
    // Exactly one start and one end are reported, in this order, with no running stage between
    // them.
    EXPECT_EQ(stages, (std::vector<TProgressStage>{psStarting, psEnding}));
}

TEST(ZRKToolBar, ButtonsTakeTheButtonSize)
{
    TZRKToolBar bar;
    EXPECT_EQ(bar.OriginalButtonSize(), QSize(23, 22));
    QAction *action = bar.addAction(QStringLiteral("Move Up"));
    bar.SetButtonSize(136, 30);
    EXPECT_EQ(bar.OriginalButtonSize(), QSize(23, 22)) << "only reading the form records it";
    // Takes over the current button size as the original one; setting the size before this changes
    // only the buttons.
    bar.ReadState();
    EXPECT_EQ(bar.OriginalButtonSize(), QSize(136, 30));
    auto *button = qobject_cast<QToolButton *>(bar.widgetForAction(action));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->minimumWidth(), 136);
    EXPECT_EQ(button->height(), 30);
    // An action added after the size was set must get the same width, so the bar has to apply it
    // to new buttons too.
    QAction *later = bar.addAction(QStringLiteral("Delete"));
    EXPECT_EQ(bar.widgetForAction(later)->minimumWidth(), 136);
}

TEST(ZRKPaintPanel, AnnouncesEveryPaintAfterItsOwn)
{
    TZRKPaintPanel panel;
    panel.resize(50, 50);
    panel.setAutoFillBackground(true);
    panel.setPalette(QPalette(Qt::green));
    int paints = 0;
    // The handler runs inside the panel's paint event, which is what allows it to open its own
    // painter on the panel. That painter ends when the handler returns.
    QObject::connect(&panel, &TZRKPaintPanel::OnPaint, [&](TZRKPaintPanel *sender) {
        EXPECT_EQ(sender, &panel);
        ++paints;
        QPainter painter(sender);
        painter.fillRect(0, 0, 10, 10, Qt::red);
    });
    const QImage shot = Grab(panel);
    // One rendering gives one announcement. The red corner then shows that it comes after the
    // green background, which remains at (30, 30) where the handler drew nothing.
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red)) << "the handler draws over the panel";
    EXPECT_EQ(shot.pixelColor(30, 30), QColor(Qt::green));
}
