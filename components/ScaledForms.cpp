/*
 * Brings forms built with design numbers to the text height of the font in use. ReadFormState
 * works out M / D, scales the child controls, records the scale and then calls FormScaleHook. A
 * static object in this file points that hook at ScaleComponents, which walks the form's object
 * tree and offers each object to the registered callbacks until one answers true. The order of
 * registration therefore decides which callback gets an object that several could take.
 */
#include "ScaledForms.h"

#include "ZRKControls.h"
#include "ZRKImageList.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QMargins>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <limits>
#include <vector>

// A constant initial value is in place before any constructor of a static object runs, so it
// cannot overwrite the hook that ScaledFormsUnit sets below.
TFormScaleHook FormScaleHook = nullptr;

TScaledForm::TScaledForm(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

// With a scale of 14 / 13, 65 becomes 70. The test for a divisor below 1 also keeps a zero from
// reaching the division.
int TScaledForm::ScaleNumber(int ANumber) const
{
    if (LastScaleDiv == LastScaleMul || LastScaleDiv <= 0)
        return ANumber;
    return MulDiv(ANumber, LastScaleMul, LastScaleDiv);
}

// Unlike ScaleNumber this keeps the fraction: 10 at 14 / 13 gives about 10.77.
double TScaledForm::ScaleExtNumber(double ANumber) const
{
    if (LastScaleDiv == LastScaleMul || LastScaleDiv <= 0)
        return ANumber;
    return ANumber * LastScaleMul / LastScaleDiv;
}

// The scale is recorded even when nothing is resized, and it replaces the previous one instead of
// being multiplied with it. FormScaleHook is not called here.
void TScaledForm::ChangeScale(int M, int D)
{
    if (M != D && D > 0) {
        ScaleChildControls(*this, M, D);
        resize(MulDiv(width(), M, D), MulDiv(height(), M, D));
    }
    LastScaleMul = M;
    LastScaleDiv = D;
}

void TScaledForm::ReadState(QSize ADesignClientSize)
{
    ReadFormState(*this, ADesignClientSize);
}

TFormScale ReadFormState(QWidget &AForm, QSize ADesignClientSize, int ADesignTextHeight)
{
    // This comes before any scaling because ScaleToolBar later multiplies the recorded original
    // button size. Tool bars that belong to another window inside the form's object tree are
    // passed over.
    for (TZRKToolBar *toolBar : AForm.findChildren<TZRKToolBar *>()) {
        if (toolBar->window() == &AForm)
            toolBar->ReadState();
    }
    auto *scaledForm = qobject_cast<TScaledForm *>(&AForm);
    int M = QFontMetrics(AForm.font()).height();
    int D = ADesignTextHeight;
    if (D > 0 && M != D) {
        ScaleChildControls(AForm, M, D);
    } else {
        // 1 / 1 lets the steps below run unconditionally: MulDiv leaves the numbers as they are
        // and never divides by a design height of 0.
        M = 1;
        D = 1;
    }
    // Recorded before the hook runs, so code called from the hook already gets the new scale from
    // ScaleNumber.
    if (scaledForm) {
        scaledForm->LastScaleMul = M;
        scaledForm->LastScaleDiv = D;
    }
    if (FormScaleHook)
        FormScaleHook(AForm, M, D);
    // A design size of 650 x 390 at 16 / 13 gives 800 x 480. A missing or empty size leaves the
    // form's size alone.
    if (ADesignClientSize.width() > 0 && ADesignClientSize.height() > 0)
        AForm.resize(MulDiv(ADesignClientSize.width(), M, D), MulDiv(ADesignClientSize.height(), M, D));
    return TFormScale{M, D};
}

namespace {

// A local static exists as soon as it is first used, even from another static object's
// constructor. ScaledFormsUnit uses it while being constructed, so the list is destroyed after
// that object and can still be cleared in its destructor.
QList<TScaleComponentInfo> &Registry()
{
    static QList<TScaleComponentInfo> registry;
    return registry;
}

bool NothingToScale(QObject *Component, int M, int D)
{
    return !Component || M == D || D < 1;
}

// The frame of every scaling callback: nothing to do (true) at 1:1 or without a component, a component of
// another class is not taken (false), and AScale scales one of class TWidget (true).
template <class TWidget, class TScale>
bool ScaleAs(QObject *Component, int M, int D, TScale AScale)
{
    if (NothingToScale(Component, M, D))
        return true;
    // The cast accepts subclasses too, so a callback for a base class placed earlier in the
    // registry takes their objects away from later ones.
    auto *widget = qobject_cast<TWidget *>(Component);
    if (!widget)
        return false;
    AScale(*widget);
    return true;
}

// Goes depth first, a parent before its children. Children are visited whether or not a callback
// took their parent. Both loops run over the live lists, so a callback must not add or remove
// children of AParent or registry entries.
void OfferChildren(QObject &AParent, int M, int D)
{
    for (QObject *child : AParent.children()) {
        // A separate window is skipped with everything below it. The widget test makes the cast
        // valid; objects that are no widgets are still offered.
        if (child->isWidgetType() && static_cast<QWidget *>(child)->isWindow())
            continue;
        for (const TScaleComponentInfo &info : Registry()) {
            if (info.OnScaleComponent && info.OnScaleComponent(child, M, D))
                break;
        }
        OfferChildren(*child, M, D);
    }
}

// Column widths and row heights of a grid: the individual sizes are computed before the default size is
// scaled (which resets them), then set again, so that they keep their proportions.
void ScaleGridSections(QTableView &AGrid, int M, int D)
{
    for (QHeaderView *header : {AGrid.horizontalHeader(), AGrid.verticalHeader()}) {
        const bool horizontal = header->orientation() == Qt::Horizontal;
        const int count = header->count();
        std::vector<int> sizes(static_cast<size_t>(count));
        // Read while the old sizes still stand: columns of 65 and 130 at 14 / 13 are remembered as
        // 70 and 140.
        for (int i = 0; i < count; ++i)
            sizes[size_t(i)] = MulDiv(horizontal ? AGrid.columnWidth(i) : AGrid.rowHeight(i), M, D);
        header->setDefaultSectionSize(MulDiv(header->defaultSectionSize(), M, D));
        for (int i = 0; i < count; ++i) {
            if (horizontal)
                AGrid.setColumnWidth(i, sizes[size_t(i)]);
            else
                AGrid.setRowHeight(i, sizes[size_t(i)]);
        }
    }
}

// The height is worked out from the current font and not from the old property value, so repeated
// scaling does not add up. With a text height of 26 and a scale of 26 / 13 it is 26 + 4 = 30.
bool ScaleOwnerDrawItems(QWidget &AControl, int M, int D)
{
    if (!AControl.property(kItemHeightProperty).isValid())
        return true;
    AControl.setProperty(kItemHeightProperty, QFontMetrics(AControl.font()).height() + MulDiv(2, M, D));
    // The new height can change the size the control asks for, so its layout is told as well as
    // the control repainted.
    AControl.updateGeometry();
    AControl.update();
    return true;
}

// The order is the order of the offers: base classes such as the draw grid's table view stand
// before their subclasses here. The texts serve as keys for replacing or removing an entry; no
// class is looked up by them.
void RegisterStartUpCallbacks()
{
    RegisterScaleComponentCallback(QStringLiteral("ZRKImageListResource"), ScaleImageListResource);
    RegisterScaleComponentCallback(QStringLiteral("ToolBar"), ScaleToolBar);
    RegisterScaleComponentCallback(QStringLiteral("ControlBar"), ScaleControlBar);
    RegisterScaleComponentCallback(QStringLiteral("DrawGrid"), ScaleDrawGrid);
    RegisterScaleComponentCallback(QStringLiteral("StringGrid"), ScaleStringGrid);
    RegisterScaleComponentCallback(QStringLiteral("ListBox"), ScaleListBox);
    RegisterScaleComponentCallback(QStringLiteral("CheckListBox"), ScaleCheckListBox);
    RegisterScaleComponentCallback(QStringLiteral("ComboBox"), ScaleComboBox);
    RegisterScaleComponentCallback(QStringLiteral("Button"), ScaleButton);
}

// The registry is filled before any form is made and emptied at exit.
struct TScaledFormsUnit
{
    TScaledFormsUnit()
    {
        RegisterStartUpCallbacks();
        FormScaleHook = [](QWidget &AForm, int M, int D) { ScaleComponents(&AForm, M, D); };
    }
    ~TScaledFormsUnit()
    {
        // The hook goes first, so a form read after this point no longer reaches the registry.
        FormScaleHook = nullptr;
        Registry().clear();
    }
};
const TScaledFormsUnit ScaledFormsUnit;

} // namespace

// A replaced callback keeps its position and with it its priority; a new one is tried last. A null
// Callback for an unknown MethodID does nothing.
void RegisterScaleComponentCallback(const QString &MethodID, TOnScaleComponentCallback Callback)
{
    QList<TScaleComponentInfo> &registry = Registry();
    for (qsizetype i = 0; i < registry.size(); ++i) {
        if (registry[i].MethodID.compare(MethodID, Qt::CaseInsensitive) != 0)
            continue;
        if (Callback)
            registry[i].OnScaleComponent = Callback;
        else
            registry.removeAt(i);
        // An ID occurs once in the list, so the search can end here; after a removal the index
        // would also point at the next entry.
        return;
    }
    if (Callback)
        registry.append(TScaleComponentInfo{MethodID, Callback});
}

// This is the live list, not a copy: later registrations show in it.
const QList<TScaleComponentInfo> &ScaleComponentCallbacks()
{
    return Registry();
}

// Component itself is not offered, only what lies below it.
void ScaleComponents(QObject *Component, int M, int D)
{
    if (NothingToScale(Component, M, D))
        return;
    OfferChildren(*Component, M, D);
}

// The integer division cuts off the remainder: 23 / 4 * 4 is 20. Sizes up to 4 stay, so that 3
// does not become 0.
int RoundImageListSize(int AScaledSize)
{
    return AScaledSize > 4 ? AScaledSize / 4 * 4 : AScaledSize;
}

// Both sizes are set before the reload, so the pictures are loaded once for the final size.
// Scaling starts from the current size, so a second pass adds to the first.
bool ScaleImageListResource(QObject *Component, int M, int D)
{
    return ScaleAs<TZRKImageListResource>(Component, M, D, [M, D](TZRKImageListResource &list) {
        const auto scaled = [M, D](int ASize) { return RoundImageListSize(MulDiv(ASize, M, D)); };
        list.SetWidth(scaled(list.Width()));
        list.SetHeight(scaled(list.Height()));
        list.DoReload();
    });
}

// The early return for a control bar leaves just the lambda: ScaleAs still answers true, and the
// button size is left alone along with the geometry.
bool ScaleToolBar(QObject *Component, int M, int D)
{
    return ScaleAs<QToolBar>(Component, M, D, [M, D](QToolBar &toolBar) {
        const QRect bounds = toolBar.geometry();
        auto *controlBar = qobject_cast<TZRKControlBar *>(toolBar.parentWidget());
        // A control bar whose scaling is off keeps its bands as they are.
        if (controlBar && !controlBar->ScalingEnabled())
            return;
        // On a control bar the bar's row decides the top and the height.
        if (controlBar)
            toolBar.setGeometry(MulDiv(bounds.x(), M, D), bounds.y(), MulDiv(bounds.width(), M, D),
                                bounds.height());
        else
            toolBar.setGeometry(MulDiv(bounds.x(), M, D), MulDiv(bounds.y(), M, D),
                                MulDiv(bounds.width(), M, D), MulDiv(bounds.height(), M, D));
        if (auto *zrkToolBar = qobject_cast<TZRKToolBar *>(&toolBar)) {
            // Button sizes start from the recorded original, so repeated passes do not multiply
            // up, whereas the geometry above is scaled from its current value.
            const QSize original = zrkToolBar->OriginalButtonSize();
            zrkToolBar->SetButtonSize(MulDiv(original.width(), M, D), MulDiv(original.height(), M, D));
        }
    });
}

// The walk reaches a control bar before the tool bars it holds, so the row size is scaled before
// their geometry.
bool ScaleControlBar(QObject *Component, int M, int D)
{
    return ScaleAs<TZRKControlBar>(Component, M, D, [M, D](TZRKControlBar &controlBar) {
        // A bar whose scaling is off keeps its rows as well as its bands.
        if (controlBar.ScalingEnabled())
            controlBar.SetRowSize(MulDiv(controlBar.RowSize(), M, D));
    });
}

bool ScaleDrawGrid(QObject *Component, int M, int D)
{
    return ScaleAs<QTableView>(Component, M, D, [M, D](QTableView &grid) { ScaleGridSections(grid, M, D); });
}

bool ScaleStringGrid(QObject *Component, int M, int D)
{
    // String grids are table views too, so the draw-grid entry before this one takes them; this one
    // serves only when that entry is removed.
    return ScaleAs<QTableWidget>(Component, M, D,
                                 [M, D](QTableWidget &grid) { ScaleGridSections(grid, M, D); });
}

// Every list view counts as handled, but one without the item-height property is left unchanged.
bool ScaleListBox(QObject *Component, int M, int D)
{
    return ScaleAs<QListView>(Component, M, D, [M, D](QListView &list) { ScaleOwnerDrawItems(list, M, D); });
}

bool ScaleCheckListBox(QObject *Component, int M, int D)
{
    // Check list boxes are list widgets, so the list-box entry before this one takes them too.
    return ScaleAs<QListWidget>(Component, M, D,
                                [M, D](QListWidget &list) { ScaleOwnerDrawItems(list, M, D); });
}

bool ScaleComboBox(QObject *Component, int M, int D)
{
    return ScaleAs<QComboBox>(Component, M, D,
                              [M, D](QComboBox &combo) { ScaleOwnerDrawItems(combo, M, D); });
}

bool ScaleButton(QObject *Component, int M, int D)
{
    return ScaleAs<QPushButton>(Component, M, D, [M, D](QPushButton &button) {
        const QVariant value = button.property(kImageMarginsProperty);
        // A button without the property gives an invalid value, which cannot be converted, and is
        // left alone.
        if (!value.canConvert<QMargins>())
            return;
        const QMargins margins = value.value<QMargins>();
        button.setProperty(
            kImageMarginsProperty,
            QVariant::fromValue(QMargins(MulDiv(margins.left(), M, D), MulDiv(margins.top(), M, D),
                                         MulDiv(margins.right(), M, D), MulDiv(margins.bottom(), M, D))));
    });
}
