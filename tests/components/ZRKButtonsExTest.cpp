/*
 * These tests check the speed button twice over: its placement arithmetic, through plain calls to
 * LayoutGlyphAndCaption with a table of cases, and the live widget, through simulated mouse and
 * key input. Widget tests build on a fixture that shows a parent window, adds buttons to it and
 * sends them presses, moves and releases. Results are read from the button's getters, from signal
 * spies, or from the painting itself, by finding the box of pixels that have a chosen colour. A
 * derived fixture adds an image list with one red image, so that the glyph can be found by its
 * colour.
 */
#include "ZRKButtonsEx.h"
#include "ZRKImageList.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ---- glyph and caption layout ----

struct TLayoutCase
{
    // Doubles as the test's name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *Name;
    QRect Client;
    // Added to both results, so a pressed button can move glyph and caption together.
    QPoint Offset;
    QSize Glyph;
    QSize Text;
    TButtonLayout Layout;
    // Distance from the edge on the glyph's side; -1 asks the layout to compute it.
    int Margin;
    // Gap between glyph and caption; -1 asks for a computed gap, and the value is ignored when
    // either of the two is empty.
    int Spacing;
    bool RightToLeft;
    QPoint GlyphPos;
    // Position and size of the caption; an empty caption still gets a position, with a size of 0
    // by 0.
    QRect TextBounds;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name on
// failure instead of the raw bytes of the struct.
void PrintTo(const TLayoutCase &Case, std::ostream *os)
{
    *os << Case.Name;
}

// Carries no state; it only ties the parameter type to the test body and to the table that is
// instantiated below.
class GlyphCaptionLayout : public ::testing::TestWithParam<TLayoutCase>
{
};

TEST_P(GlyphCaptionLayout, PlacesGlyphAndCaption)
{
    const TLayoutCase &c = GetParam();
    // A pure function is called here, so these cases need no window and don't depend on style or
    // font.
    const TGlyphCaptionLayout l = LayoutGlyphAndCaption(c.Client, c.Offset, c.Glyph, c.Text, c.Layout,
                                                        c.Margin, c.Spacing, c.RightToLeft);
    EXPECT_EQ(l.GlyphPos, c.GlyphPos);
    EXPECT_EQ(l.TextBounds, c.TextBounds);
}

// Across the layout direction each part is centred by itself as (room - size + 1) div 2: in
// ThreeGaps the glyph gets y = (30 - 16 + 1) div 2 = 7 and the caption (30 - 13 + 1) div 2 = 9. In
// FixedMarginComputedSpacing the glyph sits at 100 - 2 - 16 = 82, and the caption is centred in
// the 82 pixels left over, at (82 - 40) div 2 = 21. In Top the computed margin is (60 - 16 - 4 -
// 13 + 1) div 2 = 14, which puts the caption at 14 + 16 + 4 = 34.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphCaptionLayout,
    ::testing::Values(
        // Without a caption the spacing is 0 and the glyph is centred: (23 - 16 + 1) div 2.
        TLayoutCase{"GlyphAlone",
                    {0, 0, 23, 22},
                    {},
                    {16, 16},
                    {0, 0},
                    blGlyphLeft,
                    -1,
                    4,
                    false,
                    {4, 3},
                    QRect(20, 11, 0, 0)},
        // Without a glyph the caption is centred alone.
        TLayoutCase{"CaptionAlone",
                    {0, 0, 60, 22},
                    {},
                    {0, 0},
                    {30, 13},
                    blGlyphLeft,
                    -1,
                    4,
                    false,
                    {15, 11},
                    QRect(15, 5, 30, 13)},
        // Margin and spacing both computed: three gaps of (100 - 16 - 40) div 3.
        TLayoutCase{"ThreeGaps",
                    {0, 0, 100, 30},
                    {},
                    {16, 16},
                    {40, 13},
                    blGlyphLeft,
                    -1,
                    -1,
                    false,
                    {14, 7},
                    QRect(44, 9, 40, 13)},
        TLayoutCase{"FixedMarginComputedSpacing",
                    {0, 0, 100, 30},
                    {},
                    {16, 16},
                    {40, 13},
                    blGlyphRight,
                    2,
                    -1,
                    false,
                    {82, 7},
                    QRect(21, 9, 40, 13)},
        TLayoutCase{"FixedBoth",
                    {0, 0, 100, 30},
                    {},
                    {16, 16},
                    {40, 13},
                    blGlyphLeft,
                    3,
                    5,
                    false,
                    {3, 7},
                    QRect(24, 9, 40, 13)},
        // Top and bottom centre across the width and lay out along the height.
        TLayoutCase{"Top",
                    {0, 0, 40, 60},
                    {},
                    {16, 16},
                    {30, 13},
                    blGlyphTop,
                    -1,
                    4,
                    false,
                    {12, 14},
                    QRect(5, 34, 30, 13)},
        TLayoutCase{"Bottom",
                    {0, 0, 40, 60},
                    {},
                    {16, 16},
                    {30, 13},
                    blGlyphBottom,
                    3,
                    2,
                    false,
                    {12, 41},
                    QRect(5, 26, 30, 13)},
        // Right-to-left text swaps the left and right layouts.
        TLayoutCase{"RightToLeft",
                    {0, 0, 100, 30},
                    {},
                    {16, 16},
                    {40, 13},
                    blGlyphLeft,
                    2,
                    -1,
                    true,
                    {82, 7},
                    QRect(21, 9, 40, 13)},
        // Everything moves with the paint rectangle and the pressed offset.
        TLayoutCase{"ClientAndOffset",
                    {3, 2, 23, 22},
                    {1, 1},
                    {16, 16},
                    {0, 0},
                    blGlyphLeft,
                    -1,
                    4,
                    false,
                    {8, 6},
                    QRect(24, 14, 0, 0)},
        // Too little room: the gaps become negative and divide toward zero ((21 - 56) div 3 = -11).
        TLayoutCase{"TooNarrow",
                    {0, 0, 21, 20},
                    {},
                    {16, 16},
                    {40, 13},
                    blGlyphLeft,
                    -1,
                    -1,
                    false,
                    {-11, 2},
                    QRect(-6, 4, 40, 13)}),
    [](const ::testing::TestParamInfo<TLayoutCase> &info) { return std::string(info.param.Name); });

// ---- the widget ----

QImage Solid(QColor Color, int Size = 8)
{
    // The default size of 8 matches the 8 x 8 image lists used by the glyph tests.
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Color);
    return image;
}

// Buttons on a shown parent, as on a dialog's tool panel.
struct SpeedButtonFixture : ::testing::Test
{
    // Owns every button and edit added to it. GoogleTest builds a new fixture for each test, so no
    // widget is carried over from one test to the next.
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();

    void SetUp() override
    {
        Window->resize(300, 100);
        Window->show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs its mouse
        // and focus steps on a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }

    // The parent window owns the button, so a test need not delete it. Each button is 25 x 25 at y
    // = 10; tests that add several use steps of 30 to keep them from overlapping. Group 0 means
    // that the button belongs to no group.
    TZRKSpeedButtonEx *AddButton(int Left, int GroupIndex = 0)
    {
        auto *button = new TZRKSpeedButtonEx(Window.get());
        button->setGeometry(Left, 10, 25, 25);
        button->SetGroupIndex(GroupIndex);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        button->show();
        return button;
    }

    // The point is in the button's own coordinates and may lie outside it, which is how the tests
    // release beside the button.
    static void Press(TZRKSpeedButtonEx *Button, QPoint At)
    {
        QTest::mousePress(Button, Qt::LeftButton, Qt::NoModifier, At);
    }
    static void Release(TZRKSpeedButtonEx *Button, QPoint At)
    {
        QTest::mouseRelease(Button, Qt::LeftButton, Qt::NoModifier, At);
    }
    // The default point lies well inside the 25 x 25 button.
    static void ClickAt(TZRKSpeedButtonEx *Button, QPoint At = QPoint(5, 5))
    {
        Press(Button, At);
        Release(Button, At);
    }

    // The bounding box of the pixels within a small distance of a colour in the button's painting.
    static QRect ColorBox(TZRKSpeedButtonEx *Button, QColor Color, int Tolerance = 0)
    {
        // Grabbing runs the button's paint code at once, without waiting for the event loop, so a
        // property set just before is already visible in the picture.
        const QImage image = Button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Starts as a null rectangle. Uniting it with the first matching pixel gives that pixel,
        // and if nothing matches it stays empty, which callers test with isEmpty.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                // Each channel is compared separately. Flat glyph colours are matched exactly,
                // while captions need a tolerance because smoothed text edges blend with the
                // background.
                if (std::abs(c.red() - Color.red()) <= Tolerance &&
                    std::abs(c.green() - Color.green()) <= Tolerance &&
                    std::abs(c.blue() - Color.blue()) <= Tolerance)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    }
};

TEST_F(SpeedButtonFixture, CreatedWithTheDocumentedDefaults)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    EXPECT_EQ(b->sizeHint(), QSize(23, 22));
    EXPECT_EQ(b->Spacing(), 4);
    EXPECT_EQ(b->Margin(), -1);
    EXPECT_EQ(b->Layout(), blGlyphLeft);
    EXPECT_TRUE(b->Transparent());
    EXPECT_EQ(b->ImageIndex(), -1);
    EXPECT_TRUE(b->AutoDisableFocusControl());
    EXPECT_FALSE(b->FocusRectDraw());
    EXPECT_FALSE(b->FocusControlOnClick());
    EXPECT_FALSE(b->AnyFlat());
    EXPECT_EQ(b->State(), bsUp);
    // Margins below -1 are not taken over: -1 already means a computed margin, and the property
    // stays there.
    b->SetMargin(-2);
    EXPECT_EQ(b->Margin(), -1);
}

TEST_F(SpeedButtonFixture, ClicksOnlyWhenReleasedOnTheButton)
{
    struct Case
    {
        const char *Name;
        QPoint Release;
        int Clicks;
    };
    // A 25 x 25 button covers the coordinates 0 to 24, so 24 still counts as a click and 25 is
    // already outside, on both axes.
    const Case cases[] = {
        {"inside", {5, 5}, 1},           {"last column and row", {24, 24}, 1},
        {"bottom edge row", {5, 25}, 0}, {"right edge column", {25, 5}, 0},
        {"far outside", {60, 40}, 0},
    };
    for (const Case &c : cases) {
        TZRKSpeedButtonEx *b = AddButton(0);
        QSignalSpy clicks(b, &TZRKSpeedButtonEx::clicked);
        Press(b, QPoint(5, 5));
        // The state is checked while the mouse button is still held; after the release it must be
        // bsUp whether or not a click was counted.
        EXPECT_EQ(b->State(), bsDown) << c.Name;
        QTest::mouseMove(b, c.Release);
        Release(b, c.Release);
        EXPECT_EQ(clicks.count(), c.Clicks) << c.Name;
        EXPECT_EQ(b->State(), bsUp) << c.Name;
        // Removed at once, so the button of the next case doesn't share its place with this one.
        delete b;
    }
}

TEST_F(SpeedButtonFixture, DraggingOutAndBackShowsTheButtonUpAndDown)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    Press(b, QPoint(5, 5));
    // The move to x = 40 leaves the button while the mouse button is held; coming back must press
    // it again without a new press event.
    QTest::mouseMove(b, QPoint(40, 5));
    EXPECT_EQ(b->State(), bsUp);
    QTest::mouseMove(b, QPoint(6, 6));
    EXPECT_EQ(b->State(), bsDown);
    Release(b, QPoint(6, 6));
    EXPECT_EQ(b->State(), bsUp);
}

TEST_F(SpeedButtonFixture, DisabledButtonIgnoresTheMouse)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    QSignalSpy clicks(b, &TZRKSpeedButtonEx::clicked);
    b->setEnabled(false);
    ClickAt(b);
    EXPECT_EQ(clicks.count(), 0);
    // Painting comes before each state check, so the checks hold whether the state changes
    // together with the enabled flag or only when the button is drawn.
    b->grab();
    EXPECT_EQ(b->State(), bsDisabled);
    b->setEnabled(true);
    b->grab();
    EXPECT_EQ(b->State(), bsUp);
}

TEST_F(SpeedButtonFixture, DownNeedsAGroup)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    // Outside a group there is nothing to hold the button down, so the request is dropped and both
    // Down and State stay unchanged.
    b->SetDown(true);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(b->State(), bsUp);
}

TEST_F(SpeedButtonFixture, GroupKeepsOneButtonDown)
{
    TZRKSpeedButtonEx *first = AddButton(0, 1);
    TZRKSpeedButtonEx *second = AddButton(30, 1);
    TZRKSpeedButtonEx *other = AddButton(60, 2);
    // A button of group 2 is put down first, to show later that clicks in group 1 leave it alone.
    other->SetDown(true);

    ClickAt(first);
    EXPECT_TRUE(first->Down());
    // A button held down by its group reports bsExclusive, in contrast to bsDown, which the tests
    // see while an ungrouped button is being pressed.
    EXPECT_EQ(first->State(), bsExclusive);
    ClickAt(second);
    EXPECT_TRUE(second->Down());
    EXPECT_FALSE(first->Down());
    EXPECT_EQ(first->State(), bsUp);
    EXPECT_TRUE(other->Down()); // another group

    // Without all-up the down button stays down, by click or by setting.
    QSignalSpy clicks(second, &TZRKSpeedButtonEx::clicked);
    // Clicking the button that is already down still emits clicked, although nothing about its
    // state changes.
    ClickAt(second);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(second->Down());
    EXPECT_EQ(second->State(), bsExclusive);
    second->SetDown(false);
    EXPECT_TRUE(second->Down());
}

TEST_F(SpeedButtonFixture, AllUpSpreadsThroughTheGroup)
{
    TZRKSpeedButtonEx *first = AddButton(0, 1);
    TZRKSpeedButtonEx *second = AddButton(30, 1);
    // Set on one button only; the other one has to pick it up through their common group.
    first->SetAllowAllUp(true);
    EXPECT_TRUE(second->AllowAllUp());

    ClickAt(first);
    ClickAt(first); // raised again: no button of the group is down
    EXPECT_FALSE(first->Down());
    EXPECT_FALSE(second->Down());

    // Pressing a button raises the other and hands it the presser's all-up.
    first->SetDown(true);
    // Leaving the group first keeps the next line from reaching the other button directly. The
    // changed all-up then arrives only through rejoining, which is the path under test.
    second->SetGroupIndex(0);
    second->SetAllowAllUp(false);
    second->SetGroupIndex(1); // tells the group: everyone takes its all-up
    EXPECT_FALSE(first->AllowAllUp());
    // Rejoining passes on the all-up setting but raises no button, because the one that joins is
    // itself up.
    EXPECT_TRUE(first->Down());
    ClickAt(second);
    EXPECT_TRUE(second->Down());
    EXPECT_FALSE(first->Down());
    EXPECT_FALSE(first->AllowAllUp());
}

TEST_F(SpeedButtonFixture, ReleasedOutsideAGroupButtonKeepsItsState)
{
    TZRKSpeedButtonEx *b = AddButton(0, 1);
    QSignalSpy clicks(b, &TZRKSpeedButtonEx::clicked);
    Press(b, QPoint(5, 5));
    // At y = 40 the release is outside, and without a move before it the button still thinks it is
    // pressed. The release must therefore judge its own position and not rely on the last move.
    Release(b, QPoint(5, 40)); // no move in between
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(b->State(), bsUp);
    // The second half starts from a down button, which must look held down during the press and
    // after the cancelled click alike.
    b->SetDown(true);
    Press(b, QPoint(5, 5));
    EXPECT_EQ(b->State(), bsExclusive);
    Release(b, QPoint(5, 40));
    EXPECT_EQ(b->State(), bsExclusive);
    EXPECT_TRUE(b->Down());
}

TEST_F(SpeedButtonFixture, MouseMoveMakesAFlatButtonHot)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    b->SetFlatHot(true);
    EXPECT_FALSE(b->UsesFlatLook());
    // Parks the pointer elsewhere in the window first, so the following move really enters the
    // button, wherever the pointer was before.
    QTest::mouseMove(Window.get(), QPoint(200, 80));
    QTest::mouseMove(b, QPoint(5, 5));
    EXPECT_TRUE(b->MouseInControl());
    EXPECT_TRUE(b->UsesFlatLook());
    // Leaving must clear both the tracked pointer and the flat look, since only the hot form was
    // made flat.
    QTest::mouseMove(Window.get(), QPoint(200, 80));
    EXPECT_FALSE(b->MouseInControl());
    EXPECT_FALSE(b->UsesFlatLook());
}

TEST_F(SpeedButtonFixture, FlatLookFollowsTheState)
{
    // The group is needed for SetDown to take effect further down.
    TZRKSpeedButtonEx *b = AddButton(0, 1);
    // Only the down form is flat, so the look changes with the state: not flat while up, flat once
    // the button is down.
    b->SetFlatDown(true);
    EXPECT_FALSE(b->UsesFlatLook());
    b->SetDown(true);
    EXPECT_TRUE(b->UsesFlatLook());
    // AllFlat writes the three single settings together, which is why switching it off clears the
    // FlatDown set above.
    b->SetAllFlat(false);
    EXPECT_FALSE(b->UsesFlatLook());
    b->SetAllFlat(true);
    EXPECT_TRUE(b->FlatUp() && b->FlatDown() && b->FlatHot());
    b->setEnabled(false);
    // The button is still down and FlatDown is still on, yet the look is not flat: for a disabled
    // button FlatUp decides alone.
    b->SetFlatUp(false);
    EXPECT_FALSE(b->UsesFlatLook()); // a disabled button looks as when up
}

TEST_F(SpeedButtonFixture, FocusControlFollowsTheButton)
{
    auto *edit = new QLineEdit(Window.get());
    edit->setGeometry(100, 10, 100, 25);
    edit->show();
    auto *other = new QLineEdit(Window.get());
    other->setGeometry(100, 50, 100, 25);
    other->show();
    TZRKSpeedButtonEx *b = AddButton(0);
    b->SetFocusControl(edit);

    // With the automatic link on, the edit follows the button in both directions; with it off,
    // disabling the button leaves the edit enabled.
    b->setEnabled(false);
    EXPECT_FALSE(edit->isEnabled());
    b->setEnabled(true);
    EXPECT_TRUE(edit->isEnabled());
    b->SetAutoDisableFocusControl(false);
    b->setEnabled(false);
    EXPECT_TRUE(edit->isEnabled());
    b->SetAutoDisableFocusControl(true); // switched on: the control takes the button's state
    EXPECT_FALSE(edit->isEnabled());
    b->setEnabled(true);
    EXPECT_TRUE(edit->isEnabled());

    // The focus look shows only while the control has the focus.
    QApplication::setActiveWindow(Window.get());
    // Focus starts on a third widget, so that the edit can gain and lose it in a controlled way.
    // The window was activated first because a widget only has the focus inside the active window.
    other->setFocus();
    b->SetFocusRectDraw(true);
    EXPECT_FALSE(b->FocusLook());
    // Created just before the focus change, so earlier paints aren't counted and a count above 0
    // means that the change caused a repaint.
    QSignalSpy painted(b, &TZRKSpeedButtonEx::afterPaint);
    edit->setFocus();
    EXPECT_TRUE(b->FocusLook());
    // The repaint is delivered by the event loop, so the test runs the loop for up to a second
    // instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.count() > 0; }, 1000));
    other->setFocus();
    EXPECT_FALSE(b->FocusLook());

    // A click hands the focus over when asked to.
    ClickAt(b);
    // Handing over the focus is off by default, and the click doesn't draw the focus to the button
    // itself either.
    EXPECT_TRUE(other->hasFocus());
    b->SetFocusControlOnClick(true);
    ClickAt(b);
    EXPECT_TRUE(edit->hasFocus());

    // Without a focus control the focus look is drawn whenever it is on.
    b->SetFocusControl(nullptr);
    EXPECT_TRUE(b->FocusLook());
    delete other;
}

TEST_F(SpeedButtonFixture, FocusControlThatGoesAwayIsForgotten)
{
    auto *edit = new QLineEdit(Window.get());
    TZRKSpeedButtonEx *b = AddButton(0);
    b->SetFocusControl(edit);
    // The edit is deleted while the button still refers to it. The getter must then give null, and
    // the click after it has to run through without touching the deleted widget.
    delete edit;
    EXPECT_EQ(b->FocusControl(), nullptr);
    ClickAt(b);
}

TEST_F(SpeedButtonFixture, FlatButtonShowsTheFocusLookAsADefaultButton)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    b->SetAllFlat(true);
    // With the flat look the window's own background shows through, so a box of this colour that
    // spans the full 25 x 25 pixels means that the background reaches all four sides.
    const QColor background = Window->palette().color(QPalette::Window);
    // Flat and neither pressed nor hot: nothing but the (missing) glyph is drawn.
    EXPECT_TRUE(ColorBox(b, background).contains(QRect(0, 0, 25, 25)));
    // The defaulted look has no flat form: the button gets its frame.
    b->SetFocusRectDraw(true);
    const QImage image = b->grab().toImage();
    // The point (0, 12) lies on the left edge at half height, where a frame is drawn but an
    // unframed button shows only the background.
    EXPECT_NE(QColor(image.pixel(0, 12)), background);
}

TEST_F(SpeedButtonFixture, ScalingTakesSpacingAndAPositiveMargin)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    // The spacing goes from 4 to 4 * 2 / 1 = 8, while the margin of -1 is a marker and not a
    // length, so it must not become -2.
    b->ChangeScale(2, 1);
    EXPECT_EQ(b->Spacing(), 8);
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(0);
    b->ChangeScale(2, 1);
    EXPECT_EQ(b->Margin(), 0);
    b->SetMargin(3);
    // The margin becomes 3 * 3 / 2 = 4.5 and is rounded to 5.
    b->ChangeScale(3, 2); // 4.5 rounds away from zero
    EXPECT_EQ(b->Margin(), 5);
    // A divisor of 0 changes nothing; it must be caught before the division.
    b->ChangeScale(5, 0);
    EXPECT_EQ(b->Margin(), 5);
}

TEST_F(SpeedButtonFixture, AcceleratorClicks)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    b->SetCaption(QStringLiteral("&Go"));
    QSignalSpy clicks(b, &TZRKSpeedButtonEx::clicked);
    QApplication::setActiveWindow(Window.get());
    // The key goes to the window and not to the button: Alt+G has to reach it as a shortcut taken
    // from the ampersand in its caption, and that works only in the active window.
    QTest::keyClick(Window.get(), Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
    b->setEnabled(false);
    // The count stays at 1, so the shortcut is ignored while the button is disabled.
    QTest::keyClick(Window.get(), Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(SpeedButtonFixture, DoubleClickOfADownButton)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    QSignalSpy doubles(b, &TZRKSpeedButtonEx::doubleClicked);
    // Outside a group the button is never held down, so a double click is not reported as one.
    QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(doubles.count(), 0);
    b->SetGroupIndex(1);
    // Without all-up the button remains down through the clicks that make up the double click,
    // which is the condition for the signal.
    b->SetDown(true);
    QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(doubles.count(), 1);
}

struct SpeedButtonGlyph : SpeedButtonFixture
{
    // SetImages is given its address, so the list is a member and lives through the whole test
    // body.
    TCustomImageList Images;
    TZRKSpeedButtonEx *Button = nullptr;

    void SetUp() override
    {
        // The base must run first because AddButton needs the window.
        SpeedButtonFixture::SetUp();
        Images.SetSize(8, 8);
        Images.SetColorDepth(cd32Bit);
        Images.Add(Solid(Qt::red));
        // Group 1 lets the tests put the button down with SetDown.
        Button = AddButton(0, 1);
        Button->SetImages(&Images);
        Button->SetImageIndex(0);
    }
};

TEST_F(SpeedButtonGlyph, GlyphIsCentredAndMissingIndexesDrawNothing)
{
    // Red occurs only in the glyph, so its box is the glyph itself; 8 x 8 shows that it was drawn
    // without scaling.
    const QRect up = ColorBox(Button, Qt::red);
    EXPECT_EQ(up.size(), QSize(8, 8));
    // The list holds just index 0, so these are the "no image" value and the first index past the
    // end.
    for (int index : {-1, 1}) {
        Button->SetImageIndex(index);
        EXPECT_TRUE(ColorBox(Button, Qt::red).isEmpty()) << index;
    }
}

TEST_F(SpeedButtonGlyph, CaptionIsLaidOutAloneWhenTheGlyphIsNotDrawn)
{
    Button->resize(80, 25);
    Button->SetCaption(QStringLiteral("Go"));
    QPalette pal = Button->palette();
    // Pure blue keeps the caption apart from the red glyph and from the greys of the button, so
    // one colour search finds only text.
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 255));
    Button->setPalette(pal);
    const QRect withGlyph = ColorBox(Button, QColor(0, 0, 255), 60);
    Button->SetImageIndex(-1);
    const QRect alone = ColorBox(Button, QColor(0, 0, 255), 60);
    ASSERT_FALSE(alone.isEmpty());
    // The caption no longer leaves room for a glyph: it moves left by half of glyph and spacing.
    EXPECT_EQ(withGlyph.left() - alone.left(), (8 + 4) / 2);
}

TEST_F(SpeedButtonGlyph, PressedGlyphMovesByTheLookOffset)
{
    struct Case
    {
        const char *Name;
        bool Classic;
        bool Flat;
        // The offset requested through the properties; the next field is the movement that is
        // really expected on screen.
        QPoint DownOffset;
        QPoint Shift;
    };
    // The classic style ignores the requested offset and moves by (1, 1). Other styles move by
    // exactly the offset, and their flat form adds one pixel to the right, so (0, 2) becomes (1,
    // 2).
    const Case cases[] = {
        {"classic", true, false, {3, 3}, {1, 1}}, {"classic flat", true, true, {3, 3}, {1, 1}},
        {"styled", false, false, {}, {0, 0}},     {"styled with offset", false, false, {2, 1}, {2, 1}},
        {"styled flat", false, true, {}, {1, 0}}, {"styled flat with offset", false, true, {0, 2}, {1, 2}},
    };
    // setStyle doesn't take ownership, so the style is held here for as long as the button uses
    // it.
    std::unique_ptr<QStyle> classic(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(classic);
    for (const Case &c : cases) {
        Button->SetDown(false);
        // Without all-up a grouped button can't be raised by SetDown(false), and the raised
        // position could not be measured.
        Button->SetAllowAllUp(true);
        Button->setStyle(c.Classic ? classic.get() : QApplication::style());
        Button->SetFlatUp(c.Flat);
        Button->SetFlatDown(c.Flat);
        Button->SetFlatHot(c.Flat);
        Button->SetDownOffsetX(c.DownOffset.x());
        Button->SetDownOffsetY(c.DownOffset.y());
        Button->SetDown(false);
        // Both positions are measured within the same case, so only the movement counts and not
        // where each style places the glyph.
        const QRect up = ColorBox(Button, Qt::red);
        Button->SetDown(true);
        const QRect down = ColorBox(Button, Qt::red);
        ASSERT_FALSE(up.isEmpty()) << c.Name;
        EXPECT_EQ(down.topLeft() - up.topLeft(), c.Shift) << c.Name;
    }
    // Back to the application's style before the local one is destroyed, because the button
    // outlives this function.
    Button->setStyle(nullptr);
}

TEST_F(SpeedButtonGlyph, DisabledAndHotGlyphsComeFromMatchingLists)
{
    TZRKImageList list;
    list.InitializeImageList();
    list.SetSize(8, 8);
    list.Add(Solid(Qt::red));
    TZRKImageList disabled;
    disabled.InitializeImageList();
    disabled.SetSize(8, 8);
    disabled.Add(Solid(Qt::blue));
    // A second image makes the counts differ, two against one, which keeps the disabled list from
    // being used at first.
    disabled.Add(Solid(Qt::blue));
    list.SetDisabledImages(&disabled);
    Button->SetImages(&list);

    std::unique_ptr<QStyle> classic(QStyleFactory::create(QStringLiteral("Windows")));
    Button->setStyle(classic.get());
    Button->setEnabled(false);
    // Another image count: the normal picture is drawn.
    EXPECT_FALSE(ColorBox(Button, Qt::red).isEmpty());
    // Both lists now hold one image, so index 0 means the same picture in each and the blue one
    // replaces the red. No setter is called on the button: the counts are compared anew when it
    // paints.
    disabled.Delete(1);
    EXPECT_TRUE(ColorBox(Button, Qt::red).isEmpty());
    EXPECT_FALSE(ColorBox(Button, Qt::blue).isEmpty());
    Button->setStyle(nullptr);
}

TEST_F(SpeedButtonFixture, CaptionWithoutGlyphIsCentred)
{
    TZRKSpeedButtonEx *b = AddButton(0);
    b->resize(80, 25);
    b->SetCaption(QStringLiteral("Go"));
    b->SetFocusRectDraw(false);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 255));
    b->setPalette(pal);
    const QRect text = ColorBox(b, QColor(0, 0, 255), 60);
    ASSERT_FALSE(text.isEmpty());
    // The gap on the left is compared with the gap on the right; right() is the last column
    // inside, hence 80 - 1. Three pixels are allowed because letters don't fill their measured
    // width evenly.
    EXPECT_LE(std::abs((text.left() - 0) - (80 - 1 - text.right())), 3);
}

} // namespace
