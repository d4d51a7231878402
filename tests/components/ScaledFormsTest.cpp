/*
 * Checks how forms and their controls grow from the text height they were designed for to that of
 * the current font. Reading a form works out a multiplier and a divisor, stores them in a scaled
 * form and passes them to a global hook, which runs a registry of callbacks over the components.
 * The later tests call that registry directly with fixed ratios, mostly 16/13, so their numbers do
 * not depend on the font. The hook and the registry are shared by the whole process, so a test
 * that changes either must put it back.
 */
#include "ScaledForms.h"
#include "ZRKControls.h"
#include "ZRKImageList.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QMargins>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct THookCall
{
    QWidget *Form;
    int M;
    int D;
};
// Kept outside the recorder because the hook's lambda captures nothing and can reach only globals.
std::vector<THookCall> HookCalls;

// Records the hook's calls and still runs the registry, as the real hook does.
class HookRecorder
{
public:
    // Saves the current hook before replacing it, so that the destructor can restore it even when
    // an ASSERT leaves the test early.
    HookRecorder() : FPrevious(FormScaleHook)
    {
        HookCalls.clear();
        FormScaleHook = [](QWidget &form, int M, int D) {
            HookCalls.push_back({&form, M, D});
            ScaleComponents(&form, M, D);
        };
    }
    ~HookRecorder() { FormScaleHook = FPrevious; }

private:
    TFormScaleHook FPrevious;
};

int OfferCount = 0;
bool CountingCallback(QObject *, int, int)
{
    ++OfferCount;
    return false;
}
// A second function with its own address, so that a replaced callback can be told from
// CountingCallback.
bool AnotherCallback(QObject *, int, int)
{
    return false;
}

// Names come in registry order, which lets a test check an entry's place as well as its presence.
QStringList RegisteredIDs()
{
    QStringList ids;
    for (const TScaleComponentInfo &info : ScaleComponentCallbacks())
        ids << info.MethodID;
    return ids;
}

// Makes ReadState callable from a test.
class TTestForm : public TScaledForm
{
public:
    using TScaledForm::ReadState;
};

} // namespace

TEST(ScaledForms, MulDivRoundsHalvesAwayFromZero)
{
    struct TCase
    {
        int Number, Numerator, Denominator, Expected;
    };
    // Halves move away from zero on both sides: 5 * 1 / 2 is 2.5 and gives 3, and -5 gives -3. A
    // zero divisor or a result beyond int gives -1, as with 0x40000000 * 4 / 2, which is 2^31. The
    // product alone may exceed int: 46341 * 46341 does, yet dividing by 46341 brings it back into
    // range. A caller cannot tell the error value from a true -1, as in -1 * 1 / 2.
    const TCase cases[] = {
        {100, 16, 13, 123},
        {16, 16, 13, 20},
        {16, 150, 100, 24},
        {2, 16, 13, 2},
        {1, 1, 2, 1},
        {3, 1, 2, 2},
        {5, 1, 2, 3},
        {-1, 1, 2, -1},
        {-5, 1, 2, -3},
        {5, -1, 2, -3},
        {7, 1, -2, -4},
        {-7, 1, -2, 4},
        {4, 1, 3, 1},
        {5, 1, 3, 2},
        {-4, 1, 3, -1},
        {0, 5, 7, 0},
        {10, 3, 0, -1},
        {0x40000000, 4, 1, -1},
        {0x40000000, 4, 2, -1},
        {46341, 46341, 46341, 46341},
        {2147483647, 2, 2, 2147483647},
        {-2147483647 - 1, 1, 1, -2147483647 - 1},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(MulDiv(c.Number, c.Numerator, c.Denominator), c.Expected)
            << c.Number << " * " << c.Numerator << " / " << c.Denominator;
}

TEST(ScaledForms, ScaleNumberUsesTheLastScale)
{
    TScaledForm form;
    EXPECT_EQ(form.LastScaleMul, 1);
    EXPECT_EQ(form.LastScaleDiv, 1);
    EXPECT_EQ(form.ScaleNumber(100), 100);
    form.LastScaleMul = 16;
    form.LastScaleDiv = 13;
    EXPECT_EQ(form.ScaleNumber(100), 123);
    EXPECT_EQ(form.ScaleNumber(-100), -123);
    EXPECT_DOUBLE_EQ(form.ScaleExtNumber(13.0), 16.0);
    // image sizes keep to multiples of 4: 16 by 14 / 13 stays 16 where a plain number becomes 17
    EXPECT_EQ(form.ScaleImageListSize(16), 20);
    // The divisor is still 13. 16 * 14 / 13 is 17.2, so a plain number gives 17 and an image size
    // goes down to 16. A size of 3 stays 3 and is not rounded down to 0.
    form.LastScaleMul = 14;
    EXPECT_EQ(form.ScaleNumber(16), 17);
    EXPECT_EQ(form.ScaleImageListSize(16), 16);
    EXPECT_EQ(form.ScaleImageListSize(3), 3);
    form.LastScaleMul = 16;
    // With a zero divisor the number comes back unchanged, so the -1 that MulDiv gives for this
    // case must not reach the caller.
    form.LastScaleDiv = 0;
    EXPECT_EQ(form.ScaleNumber(100), 100);
    EXPECT_DOUBLE_EQ(form.ScaleExtNumber(2.5), 2.5);
    form.LastScaleMul = 7;
    form.LastScaleDiv = 7;
    EXPECT_EQ(form.ScaleNumber(100), 100);
    // ChangeScale replaces the stored pair and does not multiply it by the old one: 5 * 3 / 2 is
    // 7.5, which rounds to 8.
    form.ChangeScale(3, 2);
    EXPECT_EQ(form.LastScaleMul, 3);
    EXPECT_EQ(form.LastScaleDiv, 2);
    EXPECT_EQ(form.ScaleNumber(5), 8);
}

TEST(ScaledForms, ReadingAFormRecordsItsScaleAndCallsTheHook)
{
    HookRecorder recorder;
    TTestForm form;
    const int textHeight = QFontMetrics(form.font()).height();
    // At a height of 13 the form would be read at 1/1, like the second form below, and the checks
    // of M and D would fail for no fault in the scaling.
    ASSERT_NE(textHeight, 13) << "the test font must not measure the design height";

    form.ReadState(QSize(466, 100));
    ASSERT_EQ(HookCalls.size(), 1u);
    EXPECT_EQ(HookCalls[0].Form, &form);
    EXPECT_EQ(HookCalls[0].M, textHeight);
    EXPECT_EQ(HookCalls[0].D, 13);
    EXPECT_EQ(form.LastScaleMul, textHeight);
    EXPECT_EQ(form.LastScaleDiv, 13);
    EXPECT_EQ(form.size(), QSize(MulDiv(466, textHeight, 13), MulDiv(100, textHeight, 13)));

    // A form read where its font measures the design height is not scaled.
    TTestForm same;
    HookCalls.clear();
    // The last argument is the text height the form was designed for. Giving the measured height
    // makes the ratio 1/1 on any font, and the hook is still called once.
    ReadFormState(same, QSize(328, 169), textHeight);
    ASSERT_EQ(HookCalls.size(), 1u);
    EXPECT_EQ(HookCalls[0].M, 1);
    EXPECT_EQ(HookCalls[0].D, 1);
    EXPECT_EQ(same.ScaleNumber(100), 100);
    EXPECT_EQ(same.size(), QSize(328, 169));

    // Plain forms get the hook too.
    QWidget plain;
    HookCalls.clear();
    ReadFormState(plain);
    ASSERT_EQ(HookCalls.size(), 1u);
    EXPECT_EQ(HookCalls[0].Form, &plain);
}

TEST(ScaledForms, RegistryReplacesInPlaceAndRemoves)
{
    const QStringList startUp = RegisteredIDs();
    // These entries are there before any test registers one. The list matches only if the other
    // tests remove what they add.
    EXPECT_EQ(startUp, QStringList({"ZRKImageListResource", "ToolBar", "ControlBar", "DrawGrid", "StringGrid",
                                    "ListBox", "CheckListBox", "ComboBox", "Button"}));

    RegisterScaleComponentCallback(QStringLiteral("Counter"), CountingCallback);
    RegisterScaleComponentCallback(QStringLiteral("Other"), AnotherCallback);
    // Names are matched without regard to case, so this replaces the function of "Counter" and
    // adds no third entry.
    RegisterScaleComponentCallback(QStringLiteral("COUNTER"), AnotherCallback);
    QStringList expected = startUp;
    expected << "Counter"
             << "Other";
    EXPECT_EQ(RegisteredIDs(), expected) << "a replaced entry keeps its name and place";
    EXPECT_EQ(ScaleComponentCallbacks()[startUp.size()].OnScaleComponent, AnotherCallback);
    // A null callback removes the entry, and removing a name that was never registered does
    // nothing.
    RegisterScaleComponentCallback(QStringLiteral("counter"), nullptr);
    RegisterScaleComponentCallback(QStringLiteral("Missing"), nullptr);
    expected.removeAll("Counter");
    EXPECT_EQ(RegisteredIDs(), expected);
    RegisterScaleComponentCallback(QStringLiteral("Other"), nullptr);
    EXPECT_EQ(RegisteredIDs(), startUp);
}

TEST(ScaledForms, ComponentsAreOfferedOnlyWhenTheScaleChanges)
{
    QWidget form;
    auto *panel = new QWidget(&form);
    new QObject(panel);
    new QWidget(panel);
    auto *dialog = new QDialog(&form); // a window of its own scales when it is read
    new QWidget(dialog);
    RegisterScaleComponentCallback(QStringLiteral("Counter"), CountingCallback);
    OfferCount = 0;
    // Nothing is offered for an equal pair, a zero divisor or a null form.
    ScaleComponents(&form, 2, 2);
    ScaleComponents(&form, 2, 0);
    ScaleComponents(nullptr, 3, 2);
    EXPECT_EQ(OfferCount, 0);
    ScaleComponents(&form, 3, 2);
    // The three are the panel, the plain QObject and the widget inside it. The form itself is not
    // offered, and the dialog is skipped together with its child.
    EXPECT_EQ(OfferCount, 3);
    // The registry outlives this test, and an entry left behind would show up in the start-up list
    // of another one.
    RegisterScaleComponentCallback(QStringLiteral("Counter"), nullptr);
}

TEST(ScaledForms, ToolBarsScaleFromTheirOriginalButtonSize)
{
    QWidget form;
    auto *freeBar = new TZRKToolBar(&form);
    freeBar->SetButtonSize(136, 22);
    freeBar->addAction(QStringLiteral("Load"));
    freeBar->setGeometry(13, 26, 130, 26);
    auto *controlBar = new TZRKControlBar(&form);
    auto *bandBar = new TZRKToolBar;
    bandBar->addAction(QStringLiteral("Edit"));
    controlBar->AddBand(bandBar);
    const QRect bandBefore = bandBar->geometry();
    // Must come before the size is changed to 50 x 50, since the size recorded here is the base
    // for later scaling. The form's own text height gives 1/1, so nothing moves yet.
    ReadFormState(form, QSize(), QFontMetrics(form.font()).height()); // records the button sizes only
    EXPECT_EQ(freeBar->OriginalButtonSize(), QSize(136, 22));

    freeBar->SetButtonSize(50, 50); // a later change does not move the base of the scaling
    ScaleComponents(&form, 16, 13);
    // 136 * 16 / 13 is 167.4 and 22 * 16 / 13 is 27.1. Scaling from 50 would have given 62 for
    // both.
    EXPECT_EQ(freeBar->ButtonWidth(), 167);
    EXPECT_EQ(freeBar->ButtonHeight(), 27);
    EXPECT_EQ(freeBar->geometry(), QRect(16, 32, 160, 32));
    EXPECT_EQ(controlBar->RowSize(), 32);
    EXPECT_EQ(bandBar->ButtonHeight(), 27);
    EXPECT_EQ(bandBar->geometry().top(), bandBefore.top()) << "the control bar's row places the band";
    EXPECT_EQ(bandBar->geometry().height(), 28);
}

TEST(ScaledForms, ControlBarWithScalingOffKeepsItsLayout)
{
    QWidget form;
    auto *controlBar = new TZRKControlBar(&form);
    controlBar->SetScalingEnabled(false);
    auto *band = new TZRKToolBar;
    band->addAction(QStringLiteral("Edit"));
    controlBar->AddBand(band);
    const QRect before = band->geometry();
    // Both passes run, the one over child controls and the one over components, because either
    // could resize the bar. At 20/10 the row would become 52 and the buttons 44.
    ScaleChildControls(form, 20, 10);
    ScaleComponents(&form, 20, 10);
    EXPECT_EQ(controlBar->RowSize(), 26);
    EXPECT_EQ(band->ButtonHeight(), 22);
    EXPECT_EQ(band->geometry(), before);
}

TEST(ScaledForms, GridsKeepTheProportionsOfTheirColumns)
{
    QWidget form;
    auto *grid = new QTableWidget(3, 3, &form);
    // Lowers the header's own limit, so that it does not interfere with the narrow sections used
    // here.
    grid->horizontalHeader()->setMinimumSectionSize(5);
    // A new default size also resizes the sections that exist, so the single widths are set after
    // it.
    grid->horizontalHeader()->setDefaultSectionSize(100);
    grid->verticalHeader()->setMinimumSectionSize(5);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setColumnWidth(0, 24);
    grid->setColumnWidth(1, 175);
    grid->setColumnWidth(2, 400);
    grid->setRowHeight(1, 40);
    ScaleComponents(&form, 16, 13);
    // Each width is scaled by itself: 24 gives 29.5 and so 30, 175 gives 215.4 and so 215, 400
    // gives 492.3 and so 492.
    EXPECT_EQ(grid->columnWidth(0), 30);
    EXPECT_EQ(grid->columnWidth(1), 215);
    EXPECT_EQ(grid->columnWidth(2), 492);
    EXPECT_EQ(grid->horizontalHeader()->defaultSectionSize(), 123);
    EXPECT_EQ(grid->rowHeight(0), 25);
    EXPECT_EQ(grid->rowHeight(1), 49);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 25);
}

TEST(ScaledForms, OwnerDrawnItemsAndButtonMargins)
{
    QWidget form;
    auto *ownerDrawn = new QListWidget(&form);
    ownerDrawn->setProperty(kItemHeightProperty, 15);
    auto *plainList = new QListWidget(&form);
    auto *combo = new QComboBox(&form);
    combo->setProperty(kItemHeightProperty, 15);
    auto *button = new QPushButton(&form);
    button->setProperty(kImageMarginsProperty, QVariant::fromValue(QMargins(2, 3, 4, 13)));
    ScaleComponents(&form, 16, 13);
    const int textHeight = QFontMetrics(form.font()).height();
    // The old height of 15 is not multiplied. The new one is the text height plus 2 scaled by the
    // ratio: 2 * 16 / 13 rounds to 2 here, and 2 * 3 / 1 gives the 6 at the end.
    EXPECT_EQ(ownerDrawn->property(kItemHeightProperty).toInt(), textHeight + 2);
    EXPECT_EQ(combo->property(kItemHeightProperty).toInt(), textHeight + 2);
    // Without the property a list is not owner-drawn, and scaling must not add it.
    EXPECT_FALSE(plainList->property(kItemHeightProperty).isValid());
    // Each side is rounded separately: 2.5 to 2, 3.7 to 4, 4.9 to 5, and 13 to exactly 16.
    EXPECT_EQ(button->property(kImageMarginsProperty).value<QMargins>(), QMargins(2, 4, 5, 16));
    ScaleComponents(&form, 3, 1);
    EXPECT_EQ(ownerDrawn->property(kItemHeightProperty).toInt(), textHeight + 6);
}

TEST(ScaledForms, ImageListsReloadAtTheScaledSize)
{
    struct TCase
    {
        int Size, M, D, Expected;
    };
    const TCase cases[] = {
        {16, 16, 13, 20},                     // MulDiv gives 20, already a multiple of 4
        {16, 150, 100, 24}, {16, 17, 13, 20}, // 21 rounds down to 20
        {32, 16, 13, 36},                     // 39 rounds down to 36
        {3, 16, 13, 4},                       // 4 or less is not rounded
        {2, 16, 13, 2},
    };
    for (const TCase &c : cases) {
        QWidget form;
        auto *list = new TZRKImageListResource(&form);
        list->SetSize(c.Size, c.Size);
        // Two names give two images. The count must still be 2 after scaling, so a reload replaces
        // the images and does not append to them.
        list->SetResourceList({QStringLiteral("XEDIT"), QStringLiteral("XADD")});
        ScaleComponents(&form, c.M, c.D);
        EXPECT_EQ(list->Width(), c.Expected) << c.Size << " by " << c.M << "/" << c.D;
        EXPECT_EQ(list->Height(), c.Expected) << c.Size << " by " << c.M << "/" << c.D;
        EXPECT_EQ(list->Count(), 2) << "reloaded from the resources";
    }
}
