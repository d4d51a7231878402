/*
 * Checks image lists that are filled from named resources, from the choice of an icon entry up to
 * the finished pictures. Most of the data is made in memory: a fixture puts coloured discs into a
 * reader, a list is given a size and names, DoReload builds the pictures, and single pixels tell
 * which entry was used and how it was changed. Separate tests cover the pixel formulas, lists
 * filled by hand and links between lists. The last ones run against the program's real resources
 * and source files, and read colours from text. Size and names have to be set before a reload, and
 * a list filled by hand has to be initialized first.
 */
#include "ZRKImageList.h"
#include "ImageListFixtures.h"
#include "ZRKPackageTypes.h"

#include "QtColors.h"
#include "ScaledForms.h"
#include "TestPaths.h"

#include <QDirIterator>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The colours are opaque and differ in their strongest channel, so a pixel from the middle of a
// disc tells which entry it came from.
constexpr QRgb Red = 0xFFC82020;
constexpr QRgb Green = 0xFF20A040;
constexpr QRgb Blue = 0xFF2050D0;

// Red, green, blue and alpha, in this order. They are held as int so that a failure message prints
// numbers; 8-bit values would be streamed as characters.
struct TPixelCase
{
    int In[4];
    int Out[4];
};

// The procedure under test overwrites its four arguments, so it gets copies and the messages can
// still show the input.
void ExpectPixelFormula(void (*Proc)(std::uint8_t &, std::uint8_t &, std::uint8_t &, std::uint8_t &),
                        const TPixelCase &c)
{
    auto r = static_cast<std::uint8_t>(c.In[0]);
    auto g = static_cast<std::uint8_t>(c.In[1]);
    auto b = static_cast<std::uint8_t>(c.In[2]);
    auto a = static_cast<std::uint8_t>(c.In[3]);
    Proc(r, g, b, a);
    EXPECT_EQ(r, c.Out[0]) << c.In[0] << "," << c.In[1] << "," << c.In[2] << "," << c.In[3];
    EXPECT_EQ(g, c.Out[1]) << c.In[0] << "," << c.In[1] << "," << c.In[2] << "," << c.In[3];
    EXPECT_EQ(b, c.Out[2]) << c.In[0] << "," << c.In[1] << "," << c.In[2] << "," << c.In[3];
    EXPECT_EQ(a, c.Out[3]) << c.In[0] << "," << c.In[1] << "," << c.In[2] << "," << c.In[3];
}

// Grey is the weighted sum (77 R + 151 G + 28 B) / 256, averaged with 176. The weights add up to
// 256, so black gives (0 + 176) / 2 = 88 and white (255 + 176) / 2 = 215. Pure red gives 19635 /
// 256 = 76, then 252 / 2 = 126.
TEST(ImageListPixelFormulas, DisabledIsGreyBetween88And215WithAlphaKept)
{
    const TPixelCase cases[] = {
        {{0, 0, 0, 255}, {88, 88, 88, 255}},      {{255, 255, 255, 255}, {215, 215, 215, 255}},
        {{255, 0, 0, 200}, {126, 126, 126, 200}}, {{0, 255, 0, 255}, {163, 163, 163, 255}},
        {{0, 0, 255, 1}, {101, 101, 101, 1}},     {{100, 150, 200, 255}, {158, 158, 158, 255}},
        {{0, 0, 0, 0}, {88, 88, 88, 0}},
    };
    for (const TPixelCase &c : cases)
        ExpectPixelFormula(RenderPixelDisabled, c);
}

// Opaque pixels lose 15 in each colour channel, and pixels with less alpha lose 30 in alpha and
// keep their colour. Both stop at 0. Alpha 254 already counts as not opaque and becomes 224.
TEST(ImageListPixelFormulas, HotDarkensOpaquePixelsAndThinsTheOthers)
{
    const TPixelCase cases[] = {
        {{100, 20, 10, 255}, {85, 5, 0, 255}},
        {{10, 200, 15, 255}, {0, 185, 0, 255}},
        {{100, 100, 100, 128}, {100, 100, 100, 98}},
        {{1, 2, 3, 20}, {1, 2, 3, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 254}, {255, 255, 255, 224}},
    };
    for (const TPixelCase &c : cases)
        ExpectPixelFormula(RenderPixelHot, c);
}

// A reader with three plain icon groups of discs, one colour each.
class ImageListReaderTest : public ::testing::Test
{
protected:
    // Each name gets an entry at 16 and one at 32 pixels, so lists of other sizes have to scale
    // one of them.
    void SetUp() override
    {
        for (const auto &[name, color] : {std::pair{"XEDIT", Red}, {"XADD", Green}, {"XDELETE", Blue}}) {
            for (int size : {16, 32})
                Reader.AddIconEntry(QString::fromLatin1(name), QStringLiteral("%1x%1.png").arg(size),
                                    PngRgba(DiscImage(size, color)));
        }
    }

    // The pictures of a resource list loaded at Size.
    std::unique_ptr<TZRKImageListResource> Load(const QStringList &Names, int Size = 16)
    {
        // The list is filled when it is returned, and the caller owns it. It is never handed the
        // reader, so the fixture's scope has to be alive at the time of the reload.
        auto list = std::make_unique<TZRKImageListResource>();
        list->setObjectName(QStringLiteral("ImageListRes"));
        list->SetSize(Size, Size);
        list->SetResourceList(Names);
        list->DoReload();
        return list;
    }

    // Reader is declared before Scope because Scope refers to it. Destruction runs the other way
    // round, so the scope ends while the reader still exists.
    TMemoryResourcesReader Reader;
    TSharedReaderScope Scope{Reader};
    TScreenBitsScope Screen{32};
};

// Stops at the first pixel that has any alpha. This is how the tests recognise the blank
// placeholder of an entry that could not be loaded.
bool AllTransparent(const QImage &Image)
{
    for (int y = 0; y < Image.height(); ++y) {
        for (int x = 0; x < Image.width(); ++x) {
            if (qAlpha(Image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

TEST_F(ImageListReaderTest, MarkersGiveHotAndDisabledLooksByThePixelFormulas)
{
    // The marked list is compared with a plain one pixel by pixel, so the expected values come
    // from the loaded pictures and not from the source discs.
    const auto list = Load({QStringLiteral("XEDIT"), QStringLiteral("!XADD!"), QStringLiteral("^XDELETE^")});
    const auto plain = Load({QStringLiteral("XEDIT"), QStringLiteral("XADD"), QStringLiteral("XDELETE")});
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->ColorDepth(), cd32Bit);
    EXPECT_EQ(list->GetImage(0), plain->GetImage(0));

    const QImage hot = list->GetImage(1);
    const QImage add = plain->GetImage(1);
    const QImage dis = list->GetImage(2);
    const QImage del = plain->GetImage(2);
    // The loops would also pass on empty pictures. These counters make sure that enough opaque and
    // enough soft edge pixels were compared.
    int opaque = 0;
    int rim = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb a = add.pixel(x, y);
            const QRgb h = hot.pixel(x, y);
            if (qAlpha(a) == 255) {
                ++opaque;
                EXPECT_EQ(h,
                          qRgba(qMax(0, qRed(a) - 15), qMax(0, qGreen(a) - 15), qMax(0, qBlue(a) - 15), 255));
            } else if (qAlpha(a) > 30) {
                ++rim;
                EXPECT_EQ(qAlpha(h), qAlpha(a) - 30);
                EXPECT_EQ(qRgb(qRed(h), qGreen(h), qBlue(h)), qRgb(qRed(a), qGreen(a), qBlue(a)));
            }
            const QRgb d = del.pixel(x, y);
            if (qAlpha(d) != 0) {
                // The grey formula is written out here instead of calling RenderPixelDisabled, so
                // that a mistake there cannot confirm itself.
                const int g = (((77 * qRed(d) + 151 * qGreen(d) + 28 * qBlue(d)) >> 8) + 176) >> 1;
                EXPECT_EQ(dis.pixel(x, y), qRgba(g, g, g, qAlpha(d)));
            } else {
                EXPECT_EQ(qAlpha(dis.pixel(x, y)), 0);
            }
        }
    }
    EXPECT_GT(opaque, 50);
    EXPECT_GT(rim, 4);

    // A linked disabled list then holds all three in grey.
    list->CreateAndSetDisabledImages();
    auto *disabled = qobject_cast<TZRKImageList *>(list->DisabledImages());
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->objectName(), QStringLiteral("ImageListResDis"));
    ASSERT_EQ(disabled->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const QImage img = disabled->GetImage(i);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb p = img.pixel(x, y);
                // The formula cannot leave 88..215, not even for the picture that was grey before
                // and goes through it a second time.
                if (qAlpha(p) != 0) {
                    EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                    EXPECT_GE(qRed(p), 88);
                    EXPECT_LE(qRed(p), 215);
                }
            }
        }
    }
}

// A name of two characters is taken as it stands, so !! finds the green entry of that name. !A! is
// long enough to be a marker pair around A and gives the red disc in its hot look, 200 - 15 = 185
// in red. The letters in xAx are no markers, and no entry has that name.
TEST_F(ImageListReaderTest, OnlyNamesOfThreeOrMoreCharactersCarryMarkers)
{
    Reader.AddIconEntry(QStringLiteral("A"), QStringLiteral("16x16.png"), PngRgba(DiscImage(16, Red)));
    Reader.AddIconEntry(QStringLiteral("!!"), QStringLiteral("16x16.png"), PngRgba(DiscImage(16, Green)));
    const auto list =
        Load({QStringLiteral("!!"), QStringLiteral("!A!"), QStringLiteral("xAx"), QStringLiteral("A")});
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->GetImage(0).pixel(8, 8), Green);
    EXPECT_EQ(list->GetImage(1).pixel(8, 8), qRgb(qRed(Red) - 15, qGreen(Red) - 15, qBlue(Red) - 15));
    EXPECT_TRUE(AllTransparent(list->GetImage(2)));
    EXPECT_EQ(list->GetImage(3).pixel(8, 8), Red);
}

TEST_F(ImageListReaderTest, MissingAndBrokenEntriesKeepLaterIndexes)
{
    Reader.AddIconEntry(QStringLiteral("BROKEN"), QStringLiteral("16x16.png"), PngRgba(DiscImage(16, Red)));
    // The error is raised while the data is read, after the entry was found, so it covers another
    // path than the missing name NOPE.
    Reader.OnGetData = [](const QString &Name) {
        if (Name.startsWith(QLatin1String("BROKEN")))
            throw std::runtime_error("read error");
    };
    // A single icon outside an icon group does not count as a loadable entry, so LONE also ends up
    // blank.
    Reader.AddSingleIcon(QStringLiteral("LONE"), PngRgba(DiscImage(16, Red)));
    const auto list = Load(
        {QStringLiteral("NOPE"), QStringLiteral("BROKEN"), QStringLiteral("LONE"), QStringLiteral("XADD")});
    // A blank picture holds the place of each failed name. Without it XADD would move from index 3
    // to 0, and code that uses fixed indexes would show the wrong icon.
    ASSERT_EQ(list->Count(), 4);
    EXPECT_TRUE(AllTransparent(list->GetImage(0)));
    EXPECT_TRUE(AllTransparent(list->GetImage(1)));
    EXPECT_TRUE(AllTransparent(list->GetImage(2)));
    EXPECT_EQ(list->GetImage(3).pixel(8, 8), Green);
}

// The placeholder is an area in the fill colour. It is normally invisible because that colour is
// the transparent one; with red as the fill colour it shows.
TEST_F(ImageListReaderTest, FillColourOtherThanTheTransparentOneShowsInMissingEntries)
{
    auto list = std::make_unique<TZRKImageListResource>();
    list->SetResourceFillColor(clRed);
    list->SetResourceList({QStringLiteral("NOPE")});
    list->DoReload();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetImage(0).pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(ImageListReaderTest, ReloadAnnouncesOneChangeAndBracketsTheReads)
{
    auto list = std::make_unique<TZRKImageListResource>();
    list->SetResourceList({QStringLiteral("XEDIT"), QStringLiteral("!XADD!"), QStringLiteral("^XDELETE^")});
    QSignalSpy spy(list.get(), &TCustomImageList::Changed);
    const int done = Reader.DoneCount;
    // Setting the property to true works as a command: it reloads at once and reads as false again
    // afterwards. Three names still give a single Changed signal and a single closing call to the
    // reader.
    list->SetReloadFromResource(true);
    EXPECT_FALSE(list->ReloadFromResource());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(Reader.DoneCount, done + 1);
}

TEST_F(ImageListReaderTest, LoadedLoadsOnceOnlyWhenAskedTo)
{
    TZRKImageListResource list;
    list.SetResourceList({QStringLiteral("XEDIT")});
    list.SetLoadFromResourcesOnCreate(false);
    // This call loads nothing and does not use up the one load either: the next call, with the
    // option turned on, fills the list.
    list.Loaded();
    EXPECT_EQ(list.Count(), 0);
    list.SetLoadFromResourcesOnCreate(true);
    list.Loaded();
    EXPECT_EQ(list.Count(), 1);
    list.SetResourceList({QStringLiteral("XEDIT"), QStringLiteral("XADD")});
    // The list now has two names, but the load on creation has already taken place, so the count
    // stays at 1 until someone asks for a reload.
    list.Loaded();
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(ImageListReaderTest, SizeChangeAndReloadTakeTheMatchingEntry)
{
    const auto list = Load({QStringLiteral("XEDIT")}, 32);
    ASSERT_EQ(list->Count(), 1);
    // A size with an entry of its own is taken over unscaled, so the picture matches the source
    // disc in every pixel.
    EXPECT_EQ(list->GetImage(0), DiscImage(32, Red));
    // 16 -> 20 by form scaling: the 16 px entry scaled up smoothly, not a shifted copy
    const auto scaled = Load({QStringLiteral("XEDIT")}, 20);
    EXPECT_EQ(scaled->GetImage(0).size(), QSize(20, 20));
    EXPECT_EQ(scaled->GetImage(0).pixel(10, 10), Red);
    EXPECT_EQ(qAlpha(scaled->GetImage(0).pixel(0, 0)), 0);
}

// An icon group with one 16 x 16 entry at each of 4, 8 and 32 bits per pixel.
class IconSelectionTest : public ::testing::Test
{
protected:
    // Each depth at 16 pixels has its own colour, so the centre of a loaded icon reveals which
    // entry was chosen. The larger entry gives the choice by width something to decide between.
    void SetUp() override
    {
        Reader.AddIconEntry(QStringLiteral("DEPTH"), QStringLiteral("16x16-04.png"),
                            PngPalette(16, 16, 4, Red));
        Reader.AddIconEntry(QStringLiteral("DEPTH"), QStringLiteral("16x16-08.png"),
                            PngPalette(16, 16, 8, Green));
        Reader.AddIconEntry(QStringLiteral("DEPTH"), QStringLiteral("16x16-32.png"),
                            PngRgba(DiscImage(16, Blue)));
        Reader.AddIconEntry(QStringLiteral("DEPTH"), QStringLiteral("48x48.png"),
                            PngRgba(DiscImage(48, Blue)));
    }
    TMemoryResourcesReader Reader;
};

TEST_F(IconSelectionTest, PngHeaderGivesTheBitsOfEachEntry)
{
    // The bits are those of a whole pixel: a palette picture has its index depth, and RGBA has
    // four channels of 8 bits, which makes 32.
    struct TCase
    {
        QByteArray Png;
        int Bits;
    };
    const TCase cases[] = {
        {PngPalette(16, 16, 4, Red), 4}, {PngPalette(16, 16, 8, Red), 8}, {PngRgba(DiscImage(16, Red)), 32}};
    for (const TCase &c : cases) {
        int w = 0;
        int h = 0;
        int bits = 0;
        ASSERT_TRUE(ReadPngHeader(c.Png, w, h, bits));
        EXPECT_EQ(bits, c.Bits);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 16);
    }
    int w = 0;
    int h = 0;
    int bits = 0;
    // The first input is long enough but lacks the PNG signature. The second is a real PNG cut
    // after 20 bytes, which is the signature, the chunk head and the width, so the height and the
    // depth are missing.
    EXPECT_FALSE(ReadPngHeader(QByteArray("GIF89a...................................."), w, h, bits));
    EXPECT_FALSE(ReadPngHeader(PngRgba(DiscImage(16, Red)).left(20), w, h, bits));
}

TEST_F(IconSelectionTest, TheMostBitsNotAboveTheRequestWinElseTheFewest)
{
    struct TCase
    {
        int Bits;
        QRgb Centre;
    };
    // At 24 bits the 32-bit entry is too deep and the 8-bit one wins. At 1 bit no entry is low
    // enough, so the one with the fewest bits, 4, is used.
    const TCase cases[] = {{24, Green}, {32, Blue}, {8, Green}, {4, Red}, {1, Red}};
    for (const TCase &c : cases) {
        const TZRKIcon icon = LoadResourceIcon(Reader, QStringLiteral("DEPTH"), 16, 16, c.Bits);
        ASSERT_FALSE(icon.IsNull()) << c.Bits;
        // Alpha is masked out, since an icon loaded at a low depth need not carry any.
        EXPECT_EQ(icon.Color.pixel(8, 8) & 0xFFFFFF, c.Centre & 0xFFFFFF) << c.Bits;
    }
    EXPECT_TRUE(LoadResourceIcon(Reader, QStringLiteral("NONE"), 16, 16, 32).IsNull());
}

TEST_F(IconSelectionTest, AnotherSizeTakesTheNearestWidthAndScalesIt)
{
    // From 20 the distance to 16 is 4 and to 48 it is 28, so the small entry is scaled up. For 40
    // below it is 24 against 8, and the large one is scaled down.
    const TZRKIcon icon = LoadResourceIcon(Reader, QStringLiteral("DEPTH"), 20, 20, 32);
    ASSERT_EQ(icon.Size(), QSize(20, 20));
    EXPECT_EQ(icon.Color.pixel(10, 10), Blue);
    EXPECT_TRUE(MaskIsTransparent(icon.Mask, 0, 0));
    // at 24 bits the 8-bit entry of the nearest width is scaled and composed on light grey without alpha
    const TZRKIcon low = LoadResourceIcon(Reader, QStringLiteral("DEPTH"), 20, 20, 24);
    ASSERT_EQ(low.Size(), QSize(20, 20));
    // Without alpha the top byte of the pixel is 0, so the expected colour has to lose its alpha
    // as well.
    EXPECT_EQ(low.Color.pixel(10, 10), Green & 0xFFFFFF);
    EXPECT_FALSE(low.HasAlpha());
    // closer to 48 than to 16
    const TZRKIcon big = LoadResourceIcon(Reader, QStringLiteral("DEPTH"), 40, 40, 32);
    ASSERT_EQ(big.Size(), QSize(40, 40));
    EXPECT_EQ(big.Color.pixel(20, 20), Blue);
}

// The same palette entry is loaded twice. At 24 bits it stays without alpha; at 32 bits each pixel
// must get alpha 255, since an alpha of 0 would make the whole icon invisible.
TEST_F(IconSelectionTest, IconWithoutAlphaBecomesOpaqueAtItsNativeSizeWith32Bits)
{
    TMemoryResourcesReader reader;
    reader.AddIconEntry(QStringLiteral("OLD"), QStringLiteral("16x16.png"), PngPalette(16, 16, 8, Green));
    const TZRKIcon asIs = LoadResourceIcon(reader, QStringLiteral("OLD"), 16, 16, 24);
    ASSERT_FALSE(asIs.IsNull());
    EXPECT_FALSE(asIs.HasAlpha());
    const TZRKIcon full = LoadResourceIcon(reader, QStringLiteral("OLD"), 16, 16, 32);
    ASSERT_EQ(full.Size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(full.Color.pixel(x, y), Green) << x << "," << y;
    }
}

// Without high-quality resampling the system scales icons and stretches bitmaps: only the source's own
// alpha values and colours appear.
class LibraryBuildTest : public ImageListReaderTest
{
protected:
    void SetUp() override
    {
        ImageListReaderTest::SetUp();
        // This switch is global and not part of the fixture. TearDown has to set it back, or the
        // tests that run afterwards would scale without smoothing too.
        GdiPlusEnabled = false;
    }
    void TearDown() override { GdiPlusEnabled = true; }
};

// Collects the distinct alpha values. Hard edges give at most 0 and 255, while smooth resampling
// adds values in between.
QSet<int> AlphaValues(const QImage &Image)
{
    QSet<int> values;
    for (int y = 0; y < Image.height(); ++y) {
        for (int x = 0; x < Image.width(); ++x)
            values.insert(qAlpha(Image.pixel(x, y)));
    }
    return values;
}

TEST_F(LibraryBuildTest, IconsAreScaledByTheSystemAndBitmapsStretched)
{
    const TZRKIcon icon = LoadResourceIcon(Reader, QStringLiteral("XEDIT"), 20, 20, 32);
    ASSERT_EQ(icon.Size(), QSize(20, 20));
    // The disc itself has the alpha values 0, 128 and 255. Removing them must leave nothing,
    // because a smooth scaling would have mixed new ones.
    EXPECT_TRUE(AlphaValues(icon.Color).subtract({0, 128, 255}).isEmpty());

    // The square covers 8..23 of 32 pixels, so at half the size it covers exactly 4..11 and no
    // target pixel lies across its edge. The magenta around it becomes transparent.
    QImage bitmap(32, 32, QImage::Format_RGB32);
    bitmap.fill(qRgb(255, 0, 255));
    for (int y = 8; y < 24; ++y) {
        for (int x = 8; x < 24; ++x)
            bitmap.setPixel(x, y, qRgb(0, 0, 200));
    }
    Reader.AddBitmap(QStringLiteral("BMP"), bitmap);
    const auto list = Load({QStringLiteral("BMP")});
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(AlphaValues(list->GetImage(0)), QSet<int>({0, 255}));
    EXPECT_EQ(list->GetImage(0).pixel(8, 8), qRgb(0, 0, 200));
    EXPECT_EQ(qAlpha(list->GetImage(0).pixel(1, 1)), 0);
}

TEST_F(ImageListReaderTest, BitmapsOfTheListSizeAreMaskedAndOthersConverted)
{
    QImage same(16, 16, QImage::Format_RGB32);
    same.fill(qRgb(255, 0, 255));
    same.setPixel(3, 4, qRgb(10, 20, 30));
    Reader.AddBitmap(QStringLiteral("SAME"), same);
    QImage big(32, 32, QImage::Format_RGB32);
    big.fill(qRgb(255, 0, 255));
    // The square covers 7..24 here, so at half the size its edges fall at 3.5 and 12.5, in the
    // middle of a pixel.
    for (int y = 7; y < 25; ++y) {
        for (int x = 7; x < 25; ++x)
            big.setPixel(x, y, qRgb(0, 0, 200));
    }
    Reader.AddBitmap(QStringLiteral("BIG"), big);
    QImage palette = big.convertToFormat(QImage::Format_Indexed8);
    Reader.AddBitmap(QStringLiteral("PAL"), palette);

    const auto list = Load({QStringLiteral("SAME"), QStringLiteral("BIG"), QStringLiteral("PAL")});
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetImage(0).pixel(3, 4), qRgb(10, 20, 30));
    EXPECT_EQ(qAlpha(list->GetImage(0).pixel(0, 0)), 0);
    // A bitmap of the list's own size is not resampled, so its pixels are either fully visible or
    // fully transparent.
    EXPECT_EQ(AlphaValues(list->GetImage(0)), QSet<int>({0, 255}));
    for (int i : {1, 2}) {
        const QImage img = list->GetImage(i);
        EXPECT_EQ(img.pixel(8, 8), qRgb(0, 0, 200)) << i;
        EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0) << i;
        // the edge of the square falls between two pixels: resampled, it is half transparent
        EXPECT_GT(AlphaValues(img).size(), 2) << i;
    }
}

// Three different operations are refused before initialization with the list's own exception type,
// and the message starts with the object name so that the list can be found on its form.
TEST(ImageListOperations, AddingBeforeInitializationRaisesWithTheListName)
{
    TZRKImageList list;
    list.setObjectName(QStringLiteral("Images"));
    try {
        list.AddIconResource(QStringLiteral("XEDIT"));
        FAIL() << "no exception";
    } catch (const EImageListError &e) {
        EXPECT_STREQ(e.what(), "Images: TZRKImageList has not been Initialized.");
    }
    EXPECT_THROW(list.RenderImagesHot(), EImageListError);
    EXPECT_THROW(list.AddImages(&list), EImageListError);
    list.InitializeImageList();
    QImage image(16, 16, QImage::Format_ARGB32);
    try {
        // The list is initialized now but empty, so index 0 does not exist. This failure has an
        // exception type of its own.
        list.Replace(0, image, NewImageMask(16, 16, false));
        FAIL() << "no exception";
    } catch (const EInvalidOperation &e) {
        EXPECT_STREQ(e.what(), "Unable to Replace Image");
    }
}

TEST(ImageListOperations, GetBitmapExLeavesTheImageAloneOutOfRange)
{
    TZRKImageList list;
    list.InitializeImageList();
    list.Add(DiscImage(16, Red));
    // The unusual size and colour would show at once if a failing call resized or cleared the
    // image.
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    const QImage before = image;
    // The refused cases are an index below zero, an index equal to the count, and no target image.
    EXPECT_FALSE(list.GetBitmapEx(-1, &image, clWhite));
    EXPECT_FALSE(list.GetBitmapEx(1, &image, clWhite));
    EXPECT_FALSE(list.GetBitmapEx(0, nullptr, clWhite));
    EXPECT_EQ(image, before);
    ASSERT_TRUE(list.GetBitmapEx(0, &image, clWhite));
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 8), Red);

    int glyphs = 0;
    QImage glyph;
    // The number of glyphs is set to 2 even when the index is out of range and no picture is
    // drawn.
    EXPECT_FALSE(list.SetGlyph(5, &glyph, clWhite, glyphs));
    EXPECT_EQ(glyphs, 2);
    ASSERT_TRUE(list.SetGlyph(0, &glyph, clWhite, glyphs));
    // The glyph holds the normal picture on the left and the disabled one on the right, each 16
    // wide. Column 24 is therefore column 8 of the disabled half, where the red disc gives (82 +
    // 176) / 2 = 129.
    EXPECT_EQ(glyph.size(), QSize(32, 16));
    EXPECT_EQ(glyph.pixel(8, 8), Red);
    const int g = (((77 * qRed(Red) + 151 * qGreen(Red) + 28 * qBlue(Red)) >> 8) + 176) >> 1;
    EXPECT_EQ(glyph.pixel(24, 8), qRgb(g, g, g));
}

TEST(ImageListOperations, LinkedListsAnnounceTheirChangesAndUnlinkWhenGone)
{
    TZRKImageList list;
    list.InitializeImageList();
    list.Add(DiscImage(16, Red));
    auto *disabled = new TZRKImageList;
    list.SetDisabledImages(disabled);
    // The new list was neither initialized nor filled here; the refresh does both from this list's
    // pictures. The spy starts afterwards, so the signals of the setup are not counted.
    list.RefreshDisabledImages();
    QSignalSpy spy(&list, &TCustomImageList::Changed);
    // The change is made in the linked list, but the signal counted is that of the list that
    // refers to it, so its users repaint as well.
    disabled->RenderImagesHot();
    EXPECT_EQ(spy.count(), 1);

    // drawing disabled takes the linked list's picture
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(0);
    {
        QPainter p(&canvas);
        list.Draw(p, 0, 0, 0, false);
    }
    EXPECT_EQ(canvas.pixel(8, 8), disabled->GetImage(0).pixel(8, 8));

    // The list must notice that its partner is gone, or the pointer would dangle. One more signal
    // follows, from the explicit Change below, so the deletion itself announces nothing.
    delete disabled;
    EXPECT_EQ(list.DisabledImages(), nullptr);
    list.Change();
    EXPECT_EQ(spy.count(), 2);
}

TEST(ImageListOperations, CustomRenderingRunsTheAssignedProcedureOnly)
{
    TZRKImageList list;
    list.InitializeImageList();
    list.Add(DiscImage(16, Red));
    int calls = 0;
    list.OnRenderPixelCustom = [&calls](std::uint8_t &R, std::uint8_t &, std::uint8_t &, std::uint8_t &) {
        ++calls;
        R = 7;
    };
    list.RenderImagesCustom();
    // The procedure runs once for each of the 16 x 16 pixels, the transparent ones around the disc
    // included.
    EXPECT_EQ(calls, 256);
    EXPECT_EQ(qRed(list.GetImage(0).pixel(8, 8)), 7);
    list.SetCustomRenderType(crtImage);
    // No image procedure is assigned yet. The call has to accept that and do nothing.
    list.RenderImageCustom(0);
    int imageCalls = 0;
    // The image procedure is called once per picture and gets the mask along with it: transparent
    // in the corner, opaque inside the disc.
    list.OnRenderImageCustom = [&imageCalls](QImage &Image, QImage &Mask) {
        ++imageCalls;
        EXPECT_EQ(Image.size(), QSize(16, 16));
        EXPECT_TRUE(MaskIsTransparent(Mask, 0, 0));
        EXPECT_FALSE(MaskIsTransparent(Mask, 8, 8));
    };
    list.RenderImageCustom(0);
    EXPECT_EQ(imageCalls, 1);
}

// X11 reports its true-colour screens as 24 bits deep, and Qt composes alpha on them as on any other: the
// pictures keep their soft edges there, at every size that the form scaling gives them.
TEST_F(ImageListReaderTest, TrueColourScreensKeepSoftEdgesAtScaledSizes)
{
    struct TCase
    {
        int Bits, M, D, Expected;
    };
    // The scaled size is brought to a multiple of 4. 16 x 14 / 13 is about 17 and goes to 16; 16 x
    // 16 / 13 is about 19.7 and gives 20; 16 x 150 / 100 is 24.
    const TCase cases[] = {
        {24, 1, 1, 16},   {24, 14, 13, 16}, // ScaleNumber(16) would be 17
        {24, 16, 13, 20}, {24, 150, 100, 24}, {30, 16, 13, 20}, {32, 14, 13, 16},
    };
    for (const TCase &c : cases) {
        TScreenBitsScope screen(c.Bits);
        SCOPED_TRACE(QStringLiteral("%1 bits, scale %2/%3").arg(c.Bits).arg(c.M).arg(c.D).toStdString());
        QWidget form;
        // The form is the parent, so it deletes the list, and ScaleComponents reaches the list
        // through the form.
        auto *list = new TZRKImageListResource(&form);
        list->SetSize(16, 16);
        list->SetResourceList({QStringLiteral("XEDIT"), QStringLiteral("!XADD!")});
        // The pictures are loaded at 16 pixels before the scaling, so the checks below also show
        // that scaling rebuilds them at the new size and does not leave the list empty.
        list->DoReload();
        ScaleComponents(&form, c.M, c.D);
        EXPECT_EQ(list->Width(), c.Expected);
        EXPECT_EQ(list->Height(), c.Expected);
        EXPECT_EQ(list->Width() % 4, 0);
        EXPECT_EQ(list->DisplayPixelFormat(), pf32bit);
        EXPECT_EQ(list->InternalPixelFormat(), pf32bit);
        EXPECT_EQ(list->PreferedPixelFormat(), pf32bit);
        EXPECT_EQ(list->ColorDepth(), cd32Bit);
        ASSERT_EQ(list->Count(), 2);
        for (int i = 0; i < 2; ++i) {
            const QImage image = list->GetImage(i);
            EXPECT_EQ(image.size(), QSize(c.Expected, c.Expected));
            // Once 0 and 255 are taken out, what is left are the soft edge values. An empty set
            // means that the edges became hard.
            QSet<int> alpha = AlphaValues(image);
            alpha.remove(0);
            alpha.remove(255);
            EXPECT_FALSE(alpha.isEmpty()) << "image " << i << " lost its semi-transparent rim";
        }
    }
}

TEST_F(ImageListReaderTest, ScreensUnder24BitsEmbossTheDisabledLookAndHaveNoHotLook)
{
    // This scope lies inside the fixture's 32-bit one and replaces its depth until the end of the
    // test.
    TScreenBitsScope screen(16);
    const auto list = Load({QStringLiteral("^XEDIT^"), QStringLiteral("!XADD!"), QStringLiteral("XADD")});
    EXPECT_EQ(list->DisplayPixelFormat(), pf16bit);
    ASSERT_EQ(list->Count(), 3);
    // The hot marker is accepted but has no effect at this depth: the marked name gives the same
    // picture as the plain one.
    EXPECT_EQ(list->GetImage(1), list->GetImage(2));
    const QPalette pal;
    // An embossed picture is built from three system colours, so none of the icon's own green, red
    // or blue may remain.
    const QSet<QRgb> allowed = {TColorToQColor(clBtnFace).rgb(), TColorToQColor(clBtnHighlight).rgb(),
                                TColorToQColor(clBtnShadow).rgb()};
    const QImage emboss = list->GetImage(0);
    int shadow = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb p = emboss.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            EXPECT_TRUE(allowed.contains(p | 0xFF000000u)) << x << "," << y;
            shadow += (p | 0xFF000000u) == TColorToQColor(clBtnShadow).rgb();
        }
    }
    EXPECT_GT(shadow, 50);
    // the highlight one pixel down and right of the shape is part of the picture
    EXPECT_NE(qAlpha(emboss.pixel(15, 8)), 0);
}

TEST(ImageListOperations, AddImageFromAnotherListConvertsItsSize)
{
    TZRKImageList source;
    source.SetSize(32, 32);
    source.InitializeImageList();
    source.Add(DiscImage(32, Blue));
    TZRKImageList list;
    list.InitializeImageList();
    // The result is the index of the new picture. An index past the end and a missing source both
    // give -1 and add nothing, so the count stays at 1.
    EXPECT_EQ(list.AddImageFromImageList(&source, 0), 0);
    EXPECT_EQ(list.AddImageFromImageList(&source, 3), -1);
    EXPECT_EQ(list.AddImageFromImageList(nullptr, 0), -1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetImage(0).pixel(8, 8), Blue);
    EXPECT_EQ(qAlpha(list.GetImage(0).pixel(0, 0)), 0);
}

// The program's own resources.
const char *const ProgramResourceNames[] = {
    "XEDIT",     "XADD",       "XADDB",     "XADDCOPY",  "XDELETE",     "XMOVEUP",   "XMOVEDOWN",
    "XMOVEUPB",  "XMOVEDOWNB", "XWARNING",  "XSERVER",   "XFOLDEROPEN", "XFILE",     "XZIPFILE",
    "XNEW",      "XOPEN",      "XSAVE",     "WAITANIM0", "WAITANIM1",   "WAITANIM2", "WAITANIM3",
    "WAITANIM4", "WAITANIM5",  "WAITANIM6", "WAITANIM7",
};

// Asks the resource compiler itself what it would pack, so the result follows the resource file
// and not a copy of its contents. An output line holds the resource path, a tab and the source
// file; the first field is kept without its leading colon.
QSet<QString> CompiledResourcePaths()
{
    QProcess rcc;
    rcc.start(QStringLiteral(ZAD_RCC_EXECUTABLE),
              {QStringLiteral("--list-mapping"),
               SourceDir() + QStringLiteral("/components/resources/ZRKResources.qrc")});
    EXPECT_TRUE(rcc.waitForFinished(60000));
    EXPECT_EQ(rcc.exitCode(), 0) << rcc.readAllStandardError().toStdString();
    QSet<QString> paths;
    for (const QString &line : QString::fromUtf8(rcc.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString path = line.section(QLatin1Char('\t'), 0, 0).trimmed();
        if (!path.isEmpty())
            paths.insert(path.startsWith(QLatin1Char(':')) ? path.mid(1) : path);
    }
    return paths;
}

TEST(ProgramResources, RccListsEveryNameTheCodeUses)
{
    const QSet<QString> paths = CompiledResourcePaths();
    // An empty result means that the tool did not run properly. Stopping here avoids a long list
    // of missing names that would hide the cause.
    ASSERT_FALSE(paths.isEmpty());
    QSet<QString> names;
    for (const char *name : ProgramResourceNames)
        names.insert(QString::fromLatin1(name));
    // every resource name written in the program's code, markers removed
    static const QRegularExpression literal(
        QStringLiteral("\"[!^]?(X[A-Z]{3,}|WAITANIM[0-9]|aboutpng)[!^]?\""));
    for (const QString &folder : {QStringLiteral("/components"), QStringLiteral("/app")}) {
        QDirIterator it(SourceDir() + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = literal.globalMatch(text); m.hasNext();)
                names.insert(m.next().captured(1));
        }
    }
    for (const QString &name : names) {
        // This resource is raw data and not an icon group, so it has one path and no sizes.
        if (name == QLatin1String("aboutpng")) {
            EXPECT_TRUE(paths.contains(QStringLiteral("/RCDATA/aboutpng")));
            continue;
        }
        for (int size : {16, 32})
            EXPECT_TRUE(paths.contains(QStringLiteral("/GROUP_ICON/%1/%2x%2.png").arg(name).arg(size)))
                << name.toStdString() << " " << size;
    }
    // Checked once more outside the loop, because the name is in the set only if the scan found it
    // in the code.
    EXPECT_TRUE(paths.contains(QStringLiteral("/RCDATA/aboutpng")));
}

TEST(ProgramResources, EveryIconLoadsOpaqueArtworkAtSeveralSizes)
{
    TScreenBitsScope screen(32);
    // The resources are required to hold 16 and 32 pixel entries; the other sizes also exercise
    // the choice of an entry and its scaling.
    for (int size : {16, 20, 24, 32, 40}) {
        TZRKImageListResource list;
        list.SetSize(size, size);
        QStringList names;
        for (const char *name : ProgramResourceNames)
            names << QString::fromLatin1(name);
        list.SetResourceList(names);
        list.DoReload();
        ASSERT_EQ(list.Count(), names.size());
        for (int i = 0; i < list.Count(); ++i) {
            // A missing icon would leave a wholly transparent placeholder, and a lost mask a
            // wholly opaque square. Asking for both 0 and 255 rules out the two.
            const QSet<int> alpha = AlphaValues(list.GetImage(i));
            EXPECT_TRUE(alpha.contains(255)) << names[i].toStdString() << " at " << size;
            EXPECT_TRUE(alpha.contains(0)) << names[i].toStdString() << " at " << size;
        }
    }
    const QByteArray logo =
        GetSharedResourcesReader().GetData(QLatin1String(RT_RCDATA), QStringLiteral("aboutpng"));
    EXPECT_FALSE(QImage::fromData(logo, "PNG").isNull());
    EXPECT_FALSE(
        GetSharedResourcesReader().Exists(QLatin1String(RT_GROUP_ICON), QStringLiteral("NOSUCHICON")));
}

TEST(ColorText, ColoursAreReadAsIntegersOrDollarHex)
{
    struct TCase
    {
        const char *Text;
        bool Ok;
        TColor Color;
    };
    // The hex digits follow the TColor order with red lowest, so $0000FF is red. $FF00000F does
    // not fit a positive 32-bit integer and is taken as the negative value with the same bits.
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
    const TCase cases[] = {
        {"$0000FF", true, clRed},
        {" $008000 ", true, clGreen},
        {"255", true, 255},
        {"-1", true, -1},
        {"$FF00000F", true, clBtnFace},
        {"", false, 0},
        {"$", false, 0},
        {"0x0000FF", false, 0},
        {"12a", false, 0},
        {"$123456789", false, 0},
        {"red", false, 0},
        {"4294967296", false, 0},
    };
    for (const TCase &c : cases) {
        // The start value matches none of the expected colours, so the test also shows that failed
        // input leaves the caller's variable untouched.
        TColor color = 12345;
        EXPECT_EQ(TryStrToColor(QString::fromLatin1(c.Text), color), c.Ok) << c.Text;
        EXPECT_EQ(color, c.Ok ? c.Color : 12345) << c.Text;
    }
    EXPECT_EQ(ColorToStr(clRed), QStringLiteral("$0000FF"));
    EXPECT_EQ(TColorToQColor(RGBToColor(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_FALSE(TColorToQColor(clNone).isValid());
}

} // namespace
