/*
 * Shows and edits one element: its conditions in a grid, their binding, the "else" check box, a
 * note and the fields put into FOwnFields. The data lives in TElementDlgLogic. PushToControls and
 * PullFromControls copy the plain fields to and from it, while the condition buttons change it
 * directly, then refresh the grid and select the row it returns. The grid's model stores nothing
 * and reads the logic on demand. Rows are numbered from 1 outside the grid, as in the logic, and
 * from 0 in Qt's model. The constructor creates the controls; FinishForm must follow to lay them
 * out and size them.
 */
#include "ElementDlg.h"

#include "ConditionDlg.h"
#include "DialogPlacement.h"
#include "Prompt.h"
#include "ZRKButtonsEx.h"
#include "ZRKImageList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Sizes in design pixels; FinishForm passes them through ScaleNumber before use.
constexpr int kDesignButtonSize = 25;
constexpr int kDesignBindingWidth = 80;
constexpr int kDesignMinWidth = 483;
constexpr int kDesignMinHeight = 460;

// Text in a cell of the condition grid: inside the cell by 2 pixels left and right, 1 top and bottom,
// a little lower than the top.
QRect TextRect(const QRect &Cell, int Down)
{
    // setTop moves only the top edge, so the text area gets lower, not shifted: a cell of 100 x 20
    // at 0,0 with Down 1 gives 96 x 17 at 2,2.
    QRect r = Cell.adjusted(2, 1, -2, -1);
    r.setTop(r.top() + Down);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The condition grid

class TConditionsGrid::TModel : public QAbstractTableModel
{
public:
    TModel(TElementDlgLogic &ALogic, QObject *AParent) : QAbstractTableModel(AParent), FLogic(ALogic) {}

    int rowCount(const QModelIndex &Parent = {}) const override
    {
        // The logic's count includes the heading row, which Qt draws in a header of its own. A
        // valid parent means a cell, and cells of a table have no rows below them.
        return Parent.isValid() ? 0 : FLogic.ConditionGridRowCount() - 1;
    }
    int columnCount(const QModelIndex &Parent = {}) const override { return Parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (!Index.isValid() || (Role != Qt::DisplayRole && Role != Qt::ToolTipRole))
            return {};
        // From Qt's row, starting at 0, to the logic's, where 0 is the heading: the first
        // condition row is 1.
        const int row = Index.row() + 1;
        // Only the condition column answers for the tool tip, so a text cut off by the column can
        // still be read.
        if (Index.column() == 0)
            return Role == Qt::DisplayRole ? FLogic.BindingWordAtRow(row) : QVariant();
        const TCondition *condition = FLogic.ConditionAtRow(row);
        return condition ? condition->GetDisplayText() : QVariant();
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal)
            return {};
        if (Role == Qt::DisplayRole)
            return Section == 1 ? QStringLiteral("Condition") : QString();
        if (Role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }
    void Reset()
    {
        // Nothing stands between the two calls because the logic has already changed; they only
        // make the view read everything again. A reset also drops the current row and the
        // selection, so the caller has to restore them.
        beginResetModel();
        endResetModel();
    }
    void Repaint() { emit dataChanged(index(0, 0), index(rowCount() - 1, 1)); }

private:
    TElementDlgLogic &FLogic;
};

namespace {

// Paints the cells' texts top-left aligned on the selection or base colour.
class TConditionsGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Extra pixels above the text, set by SetRowHeights to suit the scaling.
    int Down = 1;

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool selected = Option.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group =
            Option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        // The view paints its other cells with the same painter, so pen and font are put back
        // afterwards.
        Painter->save();
        Painter->fillRect(Option.rect,
                          Option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
        Painter->setPen(Option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->setFont(Option.font);
        // Line breaks in a text are drawn as spaces, so a condition stays on one line, cut at the
        // cell's edge without an ellipsis.
        Painter->drawText(TextRect(Option.rect, Down), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }
};

} // namespace

TConditionsGrid::TConditionsGrid(TElementDlgLogic &ALogic, QWidget *AParent) : QTableView(AParent)
{
    // Model and delegate are children of the grid and go with it. The model keeps a reference to
    // the logic, which must therefore outlive the grid's use of it.
    FModel = new TModel(ALogic, this);
    setModel(FModel);
    setItemDelegate(new TConditionsGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Delete and the move buttons act on the rows from the top of the selection to its bottom, so the
    // selection is one range: a plain click starts a new one; Ctrl+click and Shift+click make it run from its
    // start to the clicked row, the rows between included.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    // The columns can be dragged, but a width given to the condition column lasts only until the
    // next resize or refresh, when FitConditionColumn sets it anew.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    QFont bold = font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    // Starting widths: FinishForm scales the first, and FitConditionColumn replaces the second.
    setColumnWidth(0, 32);
    setColumnWidth(1, 1000);
}

void TConditionsGrid::FitConditionColumn()
{
    // The condition column fills the grid and grows with its longest text, so that only long conditions
    // need the scroll bar.
    const QFontMetrics fm(font());
    int widest = 0;
    for (int row = 0; row < model()->rowCount(); ++row)
        widest = std::max(widest, fm.horizontalAdvance(model()->index(row, 1).data().toString()));
    // The 8 pixels include the 2 that TextRect takes on each side. With a viewport of 400 and a
    // first column of 32, texts up to 360 wide leave the column at 368; one of 500 makes it 508,
    // and the scroll bar appears.
    setColumnWidth(1, std::max(viewport()->width() - columnWidth(0), widest + 8));
}

void TConditionsGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    FitConditionColumn();
}

int TConditionsGrid::Row() const
{
    const QModelIndex current = currentIndex();
    // 0, the heading's number, stands for no current row.
    return current.isValid() ? current.row() + 1 : 0;
}

void TConditionsGrid::SetRow(int ARow)
{
    // A row outside the grid is ignored and the current one stays; RefreshConditionsGrid relies on
    // this when no rows are left.
    if (ARow < 1 || ARow > model()->rowCount())
        return;
    // The binding column stays in view.
    const QModelIndex cell = model()->index(ARow - 1, 0);
    // Makes the row current and selects the whole of it in one step, so that Row and SelectedRows
    // agree afterwards.
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(cell);
}

bool TConditionsGrid::SelectedRows(int &Top, int &Bottom) const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        // Without a selection the current row stands for it.
        if (Row() < 1)
            return false;
        Top = Bottom = Row();
        return true;
    }
    // Qt promises no order for the selected rows, so both ends are searched for: model rows 4, 2
    // and 3 give Top 3 and Bottom 5.
    Top = Bottom = rows.first().row() + 1;
    for (const QModelIndex &i : rows) {
        Top = std::min(Top, i.row() + 1);
        Bottom = std::max(Bottom, i.row() + 1);
    }
    return true;
}

void TConditionsGrid::RefreshConditionsGrid()
{
    // Read before the reset, which clears it. The same row number is selected again, or the last
    // row when fewer remain: with row 5 current and three rows left, row 3 becomes current.
    const int row = Row();
    FModel->Reset();
    FitConditionColumn();
    if (row > 0)
        SetRow(std::min(row, model()->rowCount()));
}

void TConditionsGrid::SetRowHeights(int ADefault, int AHeader, int ATextDown)
{
    verticalHeader()->setDefaultSectionSize(ADefault);
    // The minimum is only ever lowered, so that a style with a larger one does not keep the rows
    // from being as low as asked.
    verticalHeader()->setMinimumSectionSize(std::min(ADefault, verticalHeader()->minimumSectionSize()));
    horizontalHeader()->setFixedHeight(AHeader);
    // The cast holds because the constructor installs this delegate; setting another kind on the
    // grid would break it. A negative offset counts as 0.
    static_cast<TConditionsGridDelegate *>(itemDelegate())->Down = std::max(0, ATextDown);
}

// ---------------------------------------------------------------------------------------------------------
// The form

TElementDlgForm::TElementDlgForm(std::unique_ptr<TElementDlgLogic> ALogic, const QString &AElseCaption,
                                 QWidget *AParent)
    : TScaledForm(AParent), FLogicOwner(std::move(ALogic)), FLogic(*FLogicOwner)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    chbElsePrevElement = new QCheckBox(AElseCaption, this);
    chbElsePrevElement->setObjectName(QStringLiteral("chbElsePrevElement"));
    lbCondBinding = new QLabel(QStringLiteral("Conditions binding"), this);
    cbCondBinding = new QComboBox(this);
    cbCondBinding->setObjectName(QStringLiteral("cbCondBinding"));
    cbCondBinding->addItems({QStringLiteral("AND"), QStringLiteral("OR")});
    // Filling an empty list selects its first entry, so the choice is cleared again: no binding is
    // shown until PushToControls sets one.
    cbCondBinding->setCurrentIndex(-1);
    lbCondBinding->setBuddy(cbCondBinding);

    ImageList = new TZRKImageListResource(this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->SetSize(16, 16);
    // The order matters: the tool buttons below pick their pictures by position in this list, from
    // 0 for XEDIT to 5 for XMOVEDOWN.
    ImageList->SetResourceList({QStringLiteral("XEDIT"), QStringLiteral("XADD"), QStringLiteral("XADDCOPY"),
                                QStringLiteral("XDELETE"), QStringLiteral("XMOVEUP"),
                                QStringLiteral("XMOVEDOWN")});
    ImageList->DoReload();

    ToolPanel = new QWidget(this);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    auto *tools = new QHBoxLayout(ToolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    const auto toolButton = [this, tools](const char *Name, int ImageIndex, const char *Hint) {
        auto *button = new TZRKSpeedButtonEx(ToolPanel);
        button->setObjectName(QString::fromLatin1(Name));
        button->SetImages(ImageList);
        button->SetImageIndex(ImageIndex);
        button->SetFlatDown(true);
        button->SetFlatHot(true);
        button->SetFocusRectDraw(false);
        button->SetFocusControlOnClick(false);
        button->setToolTip(QString::fromLatin1(Hint));
        tools->addWidget(button);
        return button;
    };
    btCondEdit = toolButton("btCondEdit", 0, "Edit condition");
    btCondAdd = toolButton("btCondAdd", 1, "Add condition");
    btCondAddCopy = toolButton("btCondAddCopy", 2, "Add a copy of the condition");
    btCondDelete = toolButton("btCondDelete", 3, "Delete conditions");
    btCondMoveUp = toolButton("btCondMoveUp", 4, "Move condition up");
    btCondMoveDown = toolButton("btCondMoveDown", 5, "Move condition down");

    DrawGrid = new TConditionsGrid(FLogic, this);
    DrawGrid->setObjectName(QStringLiteral("DrawGrid"));
    lbNote = new QLabel(QStringLiteral("Note"), this);
    MemoNote = new QPlainTextEdit(this);
    MemoNote->setObjectName(QStringLiteral("MemoNote"));
    MemoNote->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MemoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lbNote->setBuddy(MemoNote);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    // Has no parent until FinishForm adds it to the form's layout, which then owns it.
    FOwnFields = new QVBoxLayout;
    FOwnFields->setSpacing(2);

    connect(btOK, &QPushButton::clicked, this, &TElementDlgForm::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btCondEdit, &TZRKSpeedButtonEx::clicked, this, &TElementDlgForm::btCondEditClick);
    connect(btCondAdd, &TZRKSpeedButtonEx::clicked, this, &TElementDlgForm::btCondAddClick);
    connect(btCondAddCopy, &TZRKSpeedButtonEx::clicked, this, &TElementDlgForm::btCondAddCopyClick);
    connect(btCondDelete, &TZRKSpeedButtonEx::clicked, this, &TElementDlgForm::btCondDeleteClick);
    connect(btCondMoveUp, &TZRKSpeedButtonEx::clicked, this, &TElementDlgForm::btCondMoveUpClick);
    connect(btCondMoveDown, &TZRKSpeedButtonEx::clicked, this, &TElementDlgForm::btCondMoveDownClick);
    // Connected after the list has been filled and cleared, so those changes do not reach the slot
    // and write into the logic.
    connect(cbCondBinding, &QComboBox::currentIndexChanged, this, &TElementDlgForm::cbCondBindingChange);
    connect(DrawGrid, &QAbstractItemView::doubleClicked, this, &TElementDlgForm::DrawGridDblClick);
}

// Runs once per form: a widget takes only one layout, and Qt refuses a second.
void TElementDlgForm::FinishForm(QSize ADesignClientSize)
{
    auto *bindingRow = new QHBoxLayout;
    bindingRow->addWidget(lbCondBinding);
    bindingRow->addWidget(cbCondBinding);
    bindingRow->addStretch(1);
    bindingRow->addWidget(ToolPanel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(FOwnFields);
    layout->addSpacing(4);
    layout->addWidget(chbElsePrevElement);
    layout->addLayout(bindingRow);
    // The stretch factors share the spare height about 3 to 2 between the grid and the note; the
    // other rows keep their own height.
    layout->addWidget(DrawGrid, 3);
    layout->addWidget(lbNote);
    layout->addWidget(MemoNote, 2);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    ReadState(ADesignClientSize);
    cbCondBinding->setFixedWidth(ScaleNumber(kDesignBindingWidth));
    for (TZRKSpeedButtonEx *button :
         {btCondEdit, btCondAdd, btCondAddCopy, btCondDelete, btCondMoveUp, btCondMoveDown})
        button->setFixedSize(ScaleNumber(kDesignButtonSize), ScaleNumber(kDesignButtonSize));
    // Set before the refresh at the end, because FitConditionColumn subtracts this width from the
    // viewport's.
    DrawGrid->setColumnWidth(0, ScaleNumber(32));
    // Row heights follow the grid's font but do not fall below 16 scaled pixels. Where ScaleNumber
    // returns its argument, a text height of 13 gives rows of 19, a heading of 21 and a text
    // offset of 1; where it doubles, the offset becomes 3.
    const int th = QFontMetrics(DrawGrid->font()).size(0, QStringLiteral("My")).height();
    DrawGrid->SetRowHeights(std::max(ScaleNumber(16), th + ScaleNumber(6)),
                            std::max(ScaleNumber(16), th + ScaleNumber(8)), ScaleNumber(2) - 1);
    setMinimumSize(ScaleNumber(kDesignMinWidth), ScaleNumber(kDesignMinHeight));
    RefreshConditionsGrid();
}

void TElementDlgForm::PullFromControls()
{
    PullOwn();
    FLogic.chbElsePrevElement = chbElsePrevElement->isChecked();
    // The list's index is the logic's value too, -1 meaning that no binding is chosen.
    FLogic.cbCondBinding = cbCondBinding->currentIndex();
    FLogic.MemoNote = MemoNote->toPlainText();
}

void TElementDlgForm::PushToControls()
{
    PushOwn();
    chbElsePrevElement->setChecked(FLogic.chbElsePrevElement);
    {
        // Without the blocker, setting the index would run cbCondBindingChange, which writes to
        // the logic and repaints the grid while the form is still being filled.
        const QSignalBlocker blocker(cbCondBinding);
        cbCondBinding->setCurrentIndex(FLogic.cbCondBinding);
    }
    MemoNote->setPlainText(FLogic.MemoNote);
    // Comes last, when the logic and the binding list agree, and also fits the condition column to
    // the new texts.
    RefreshConditionsGrid();
}

void TElementDlgForm::RefreshConditionsGrid()
{
    DrawGrid->RefreshConditionsGrid();
}

bool TElementDlgForm::CheckSettings(QString &ErrMsg)
{
    // The check runs on the logic's fields, so the controls are read first. What was read stays in
    // the logic even when the check fails.
    PullFromControls();
    return FLogic.CheckSettings(ErrMsg);
}

void TElementDlgForm::btOKClick()
{
    QString error;
    if (CheckSettings(error)) {
        done(mrOk);
        return;
    }
    // A failed check leaves the dialog open; without a text it does so silently.
    if (!error.isEmpty())
        ShowErrorMsg(this, error);
}

std::unique_ptr<TCondition> TElementDlgForm::AskCondition(const TCondition *AInit)
{
    std::unique_ptr<TCondition> condition;
    QString error;
    // Null is returned for a cancelled dialog and for a failed one alike. The failure has been
    // reported here, so callers just stop on null.
    if (ExecConditionDlg(this, AInit, condition, error) == cdrFailed && !error.isEmpty())
        ShowErrorMsg(this, error);
    return condition;
}

void TElementDlgForm::btCondAddClick()
{
    std::unique_ptr<TCondition> condition = AskCondition(nullptr);
    if (!condition)
        return;
    const int row = FLogic.AddCondition(std::move(condition));
    RefreshConditionsGrid();
    // Has to follow the refresh, which selects the previously current row again; only then is the
    // new condition's row selected.
    DrawGrid->SetRow(row);
}

void TElementDlgForm::btCondAddCopyClick()
{
    // With no current row the logic is asked for row 0. A null answer, here as for a row without a
    // condition, ends the command.
    const TCondition *source = FLogic.ConditionAtRow(DrawGrid->Row());
    if (!source)
        return;
    // The source only fills the dialog, which hands back a separate object; the original stays in
    // its row unchanged.
    std::unique_ptr<TCondition> condition = AskCondition(source);
    if (!condition)
        return;
    const int row = FLogic.AddCondition(std::move(condition));
    RefreshConditionsGrid();
    DrawGrid->SetRow(row);
}

void TElementDlgForm::btCondEditClick()
{
    // Taken before the dialog opens, so that the same row is replaced and selected afterwards.
    const int row = DrawGrid->Row();
    const TCondition *old = FLogic.ConditionAtRow(row);
    if (!old)
        return;
    std::unique_ptr<TCondition> condition = AskCondition(old);
    if (!condition)
        return;
    // The old condition has served its purpose by now and is not touched again after its row
    // receives the new one.
    FLogic.ReplaceCondition(row, std::move(condition));
    RefreshConditionsGrid();
    DrawGrid->SetRow(row);
}

void TElementDlgForm::btCondDeleteClick()
{
    int top = 0;
    int bottom = 0;
    if (!DrawGrid->SelectedRows(top, bottom))
        return;
    // Counts conditions, not rows, so the question names the number that will really go; a range
    // without any ends without asking.
    const int count = FLogic.ConditionCountInRows(top, bottom);
    if (count == 0)
        return;
    if (AskConfirmation(this, DeleteConditionsQuestion(count), mbYes | mbNo, mbNo) != mrYes)
        return;
    FLogic.DeleteConditionRows(top, bottom);
    // No row is selected explicitly: the refresh keeps the current row number, or takes the last
    // row when the list has become shorter.
    RefreshConditionsGrid();
}

void TElementDlgForm::btCondMoveUpClick()
{
    // A negative result means that nothing moved, and the grid is left as it is. Otherwise the
    // returned row is selected, so that the next click starts from there.
    const int row = FLogic.MoveConditionUp(DrawGrid->Row());
    if (row < 0)
        return;
    RefreshConditionsGrid();
    DrawGrid->SetRow(row);
}

void TElementDlgForm::btCondMoveDownClick()
{
    // Works as the move up does: a negative row stops before the refresh, any other becomes the
    // current one.
    const int row = FLogic.MoveConditionDown(DrawGrid->Row());
    if (row < 0)
        return;
    RefreshConditionsGrid();
    DrawGrid->SetRow(row);
}

void TElementDlgForm::cbCondBindingChange()
{
    // The binding words of the grid follow the list at once.
    FLogic.cbCondBinding = cbCondBinding->currentIndex();
    // A repaint is enough, as the model asks the logic for the words while painting; a reset would
    // lose the selection. It goes to the viewport because a scroll area draws its cells there and
    // not on itself.
    DrawGrid->viewport()->update();
}

void TElementDlgForm::showEvent(QShowEvent *event)
{
    TScaledForm::showEvent(event);
    // Done on every show event and after the base class has handled it, so the frame is measured
    // as that leaves it.
    CenterOnScreen(*this);
}
