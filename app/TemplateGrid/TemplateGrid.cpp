/*
 * Shows the elements of a script as a table whose cells are painted entirely by its delegate. The
 * model takes its row count from the display list and supplies header texts and tooltips; the
 * delegate turns each cell into drawing operations and executes them. Row heights and painting use
 * the same metrics, scale and note colours, so a change to one of these, to the font or to the
 * list has to recompute the heights. After a change of the list or the columns the model is reset
 * first, because heights can only be given to rows the header already knows.
 */
#include "TemplateGrid/TemplateGrid.h"

#include "ZRKAreas.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

namespace {

// The grid draws its own lines, one pixel at the right and bottom edge of every cell.
constexpr int kGridLineWidth = 1;

QFont BoldFont(QFont Font)
{
    Font.setBold(true);
    return Font;
}

} // namespace

// Measures with the grid's font; notes are laid out by the markup engine without drawing.
class TTemplateGrid::TFontMetrics : public TTemplateGridMetrics
{
public:
    // Only the reference is stored, so this can be created while the grid is still being
    // constructed. The font is read at each call, so a font change needs no new metrics object.
    explicit TFontMetrics(const TTemplateGrid &Grid) : FGrid(Grid) {}

    int TextHeight() const override
    {
        return QFontMetrics(FGrid.font()).size(0, QStringLiteral("My")).height();
    }
    int TextWidth(const QString &Text, bool Bold) const override
    {
        // Bold text is usually wider, so it is measured with the same bold font that paint uses
        // for it.
        const QFontMetrics fm(Bold ? BoldFont(FGrid.font()) : FGrid.font());
        return fm.horizontalAdvance(Text);
    }
    QSize NoteExtent(const QString &Markup) const override
    {
        TScreenMultiStyleCanvas canvas;
        const TMultiStyleFont font{FGrid.font(), FGrid.palette().color(QPalette::Text)};
        QPoint extent;
        // The false argument measures without drawing; the result comes back in extent. Paint
        // passes the same font and colour list with true, so a note needs the height measured
        // here.
        DrawMultiStyleText(canvas, 0, 0, false, extent, 0, Markup, &FGrid.FNoteColors, &font);
        return QSize(extent.x(), extent.y());
    }

private:
    const TTemplateGrid &FGrid;
};

// The rows and columns of the grid; the delegate paints every cell, the model only answers hints.
class TTemplateGrid::TModel : public QAbstractTableModel
{
public:
    explicit TModel(TTemplateGrid *Grid) : QAbstractTableModel(Grid), FGrid(Grid) {}

    int rowCount(const QModelIndex &Parent = {}) const override
    {
        // A table has no child rows, hence 0 below a valid parent. The count comes from a helper
        // and not from the list's size, so CurrentIndex and paint check a row against the list
        // before using it.
        return Parent.isValid() ? 0 : TemplateGridBodyRowCount(FGrid->FDisplayList);
    }
    int columnCount(const QModelIndex &Parent = {}) const override
    {
        return Parent.isValid() ? 0 : int(FGrid->FColumnKinds.size());
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (!Index.isValid())
            return {};
        if (Role == Qt::ToolTipRole) {
            const QString hint = FGrid->CellHint(Index.column(), Index.row());
            // An invalid variant means there is no tooltip for the cell.
            return hint.isEmpty() ? QVariant() : QVariant(hint);
        }
        return {};
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
            return TemplateGridHeaderText(FGrid->ColumnKind(Section));
        if (Orientation == Qt::Horizontal && Role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }

    // Called after the list or the column kinds have changed. The view then reads both counts
    // again and drops its selection and current cell, so a caller that wants to keep the selection
    // has to restore it.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TTemplateGrid *FGrid;
};

TTemplateGrid::TTemplateGrid(QWidget *Parent)
    : QTableView(Parent), FMetrics(std::make_unique<TFontMetrics>(*this)), FNoteColors(TemplateNoteColors())
{
    // Set before the model is attached, because columnCount reads it.
    FColumnKinds = {tgkIcon, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags, tgkNote};
    FModel = new TModel(this);
    setModel(FModel);
    setItemDelegate(new TTemplateGridDelegate(this));
    // The delegate draws the lines itself, since it has to leave some of them out.
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The commands act on the rows from the top of the selection to its bottom, so the selection is one
    // range: a plain click starts a new one; Ctrl+click and Shift+click make it run from its start to the
    // clicked row, the rows between included.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Fixed stops the user from dragging row borders; resizeSection in ApplyRowHeights still
    // works. The minimum of 1 keeps the style from enlarging low rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    UpdateHeaderHeight();
    // The leading :: selects the free function that computes the heights; the member of the same
    // name hides it here.
    ApplyRowHeights(::UpdateTemplateGridRows(FDisplayList, *FMetrics, FScale, FProcessingView));
}

TTemplateGrid::~TTemplateGrid() = default;

void TTemplateGrid::SetColumnKinds(const QList<int> &Kinds)
{
    FColumnKinds = Kinds;
    FModel->Reset();
    ApplyRowHeights(::UpdateTemplateGridRows(FDisplayList, *FMetrics, FScale, FProcessingView));
}

int TTemplateGrid::ColumnKind(int Column) const
{
    // A column outside the list gives -1. Paint relies on this when it asks for the column to the
    // right of the last one.
    return Column >= 0 && Column < FColumnKinds.size() ? FColumnKinds.at(Column) : -1;
}

void TTemplateGrid::SetScale(int Mul, int Div)
{
    FScale = TTemplateGridScale{Mul, Div};
    UpdateHeaderHeight();
    UpdateTemplateGridRows(FProcessingView);
}

void TTemplateGrid::SetNoteColors(const QStringList &Colors)
{
    FNoteColors = Colors;
    UpdateTemplateGridRows(FProcessingView);
}

void TTemplateGrid::SetImages(TCustomImageList *Images, int WarningImageIndex)
{
    // The old list must be disconnected first, or its changes would go on repainting this grid. A
    // null list is accepted and leaves the icons undrawn.
    if (FImages)
        disconnect(FImages, nullptr, viewport(), nullptr);
    FImages = Images;
    FWarningImageIndex = WarningImageIndex;
    if (FImages)
        connect(FImages, &TCustomImageList::Changed, viewport(), qOverload<>(&QWidget::update));
    viewport()->update();
}

void TTemplateGrid::InitTemplateDisplayList(TScript *Script, bool ProcessingView)
{
    // The list keeps plain pointers to the script's elements and paint dereferences them, so it
    // must be rebuilt or cleared before a repaint once elements are deleted. A null script leaves
    // it empty.
    FDisplayList.clear();
    if (Script)
        ::InitTemplateDisplayList(*Script, FDisplayList);
    FModel->Reset();
    UpdateTemplateGridRows(ProcessingView);
}

void TTemplateGrid::UpdateTemplateGridRows(bool ProcessingView)
{
    // Remembered so that later changes of font, scale, colours or columns recompute the heights
    // for the same view.
    FProcessingView = ProcessingView;
    ApplyRowHeights(::UpdateTemplateGridRows(FDisplayList, *FMetrics, FScale, ProcessingView));
    // Needed even when no height changes, since the contents of the cells may have.
    viewport()->update();
}

void TTemplateGrid::ClearDisplayList()
{
    FDisplayList.clear();
    FModel->Reset();
    ApplyRowHeights(::UpdateTemplateGridRows(FDisplayList, *FMetrics, FScale, FProcessingView));
}

void TTemplateGrid::ApplyRowHeights(const std::vector<int> &Heights)
{
    QHeaderView *rows = verticalHeader();
    // Heights beyond the model's rows are ignored, as the header has no section for them.
    const int count = std::min(int(Heights.size()), FModel->rowCount());
    // Setting the default size also resizes the existing visible rows, so it must come before the
    // individual heights. With a default of 20 and heights 20, 34, 20, the loop then resizes only
    // the middle row.
    if (count > 0)
        rows->setDefaultSectionSize(TemplateGridDefaultRowHeight(*FMetrics, FScale));
    for (int r = 0; r < count; ++r) {
        if (rows->sectionSize(r) != Heights[size_t(r)])
            rows->resizeSection(r, Heights[size_t(r)]);
    }
}

void TTemplateGrid::UpdateHeaderHeight()
{
    QHeaderView *header = horizontalHeader();
    // The header gets a font of its own and so does not follow the grid's font by itself; this has
    // to run again after each font change.
    header->setFont(BoldFont(font()));
    header->setFixedHeight(TemplateGridHeaderRowHeight(*FMetrics, FScale));
}

void TTemplateGrid::changeEvent(QEvent *Event)
{
    QTableView::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        UpdateHeaderHeight();
        UpdateTemplateGridRows(FProcessingView);
    }
}

TElement *TTemplateGrid::CurrentElement() const
{
    const int index = CurrentIndex();
    return index >= 0 ? FDisplayList.at(index) : nullptr;
}

int TTemplateGrid::CurrentIndex() const
{
    // The lower-case currentIndex is Qt's and returns a cell; this method reduces it to a position
    // in the display list, or -1 when there is no current cell or its row has no element.
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    return row >= 0 && row < FDisplayList.size() ? row : -1;
}

bool TTemplateGrid::SelectElement(const TElement *Element)
{
    // The cast only satisfies indexOf, which compares pointers. For an element that is not listed
    // the selection stays as it is.
    const int index = int(FDisplayList.indexOf(const_cast<TElement *>(Element)));
    return index >= 0 && SetCurrentIndex(index);
}

bool TTemplateGrid::SetCurrentIndex(int Index)
{
    if (Index < 0 || Index >= FDisplayList.size())
        return false;
    // The current column is kept, limited to the last one: with four columns, column 6 becomes 3.
    // Without a current cell it is column 0.
    const int column = std::max(0, currentIndex().isValid() ? currentIndex().column() : 0);
    const QModelIndex cell = FModel->index(Index, std::min(column, FModel->columnCount() - 1));
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(cell);
    return true;
}

void TTemplateGrid::SelectRows(int Top, int Bottom)
{
    const int last = int(FDisplayList.size()) - 1;
    if (last < 0 || FModel->columnCount() == 0)
        return;
    // The bounds may come in either order and may lie outside the list. With five elements, 7 and
    // 2 select rows 2 to 4, and 7 and 9 select just row 4.
    const int top = std::clamp(std::min(Top, Bottom), 0, last);
    const int bottom = std::clamp(std::max(Top, Bottom), 0, last);
    const QItemSelection rows(FModel->index(top, 0), FModel->index(bottom, FModel->columnCount() - 1));
    // Only the selection changes; the current cell stays, so CurrentElement can still return an
    // element outside the new range.
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TTemplateGrid::SelectedRange(int &Top, int &Bottom) const
{
    // The selected rows come in no guaranteed order, so the loop looks for the smallest and
    // largest. On false, Top and Bottom are left untouched.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty() || FDisplayList.isEmpty())
        return false;
    int top = rows.first().row();
    int bottom = top;
    for (const QModelIndex &i : rows) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
    }
    const int last = int(FDisplayList.size()) - 1;
    // Rows without an element are cut off, so both results can be used as positions in the display
    // list.
    Top = std::clamp(top, 0, last);
    Bottom = std::clamp(bottom, 0, last);
    return true;
}

QString TTemplateGrid::CellHint(int Column, int Index) const
{
    // The converter is passed along so that the hint can show marked-up text as plain text.
    return GetTemplateGridHint(ColumnKind(Column), Index, FDisplayList, MultiStyleTextToPlain);
}

int TTemplateGrid::TextHeight() const
{
    return FMetrics->TextHeight();
}

const TTemplateGridMetrics &TTemplateGrid::Metrics() const
{
    return *FMetrics;
}

// ---- painting ----

TTemplateGridDelegate::TTemplateGridDelegate(TTemplateGrid *Grid) : QAbstractItemDelegate(Grid), FGrid(Grid)
{
}

QSize TTemplateGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &Index) const
{
    // Returns the size the cell already has, so resizing to contents changes nothing; the heights
    // come from ApplyRowHeights alone.
    return QSize(FGrid->columnWidth(Index.column()), FGrid->rowHeight(Index.row()));
}

void TTemplateGridDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option,
                                  const QModelIndex &Index) const
{
    const TTemplateGrid &grid = *FGrid;
    const QRect cell = Option.rect;
    const int kind = grid.ColumnKind(Index.column());
    const int row = Index.row();
    // A row without an element still gets its background and grid lines, but no contents.
    TElement *element = row < grid.FDisplayList.size() ? grid.FDisplayList.at(row) : nullptr;
    const bool selected = Option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        Option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;

    Painter->save();
    // A box can run across several columns, and each cell paints only its own slice of it.
    // Intersecting keeps the clip the view has already set.
    Painter->setClipRect(cell, Qt::IntersectClip);
    Painter->fillRect(cell, Option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

    // Grid lines. A cell whose box goes on into the next column leaves its right line out, so the box
    // shows no line.
    const QColor lineColor =
        QColor::fromRgba(QRgb(grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &Option, &grid)));
    bool spansRight = false;
    // The box goes on only if the next column shows the very next kind. If the last kind of the
    // span is tgkCommand + 2, the cells of tgkCommand and tgkCommand + 1 omit their right line and
    // the third draws it.
    if (element && kind >= tgkCommand && kind < TemplateSpanLastKind(*element))
        spansRight = grid.ColumnKind(Index.column() + 1) == kind + 1;
    Painter->setPen(QPen(lineColor, kGridLineWidth));
    // QRect's right and bottom are the last pixels inside: a cell at 0 with width 100 has its
    // right line at 99.
    Painter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    if (!spansRight)
        Painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());

    if (element) {
        TTemplateCellInput in;
        in.Kind = kind;
        in.CellRect = cell;
        const int commandColumn = int(grid.FColumnKinds.indexOf(tgkCommand));
        // The cells of a row measure the box from this common left edge, so their slices join up.
        // The position is negative when the command column is scrolled partly out of view. Without
        // that column the cell's own edge is used.
        in.SpanLeft = commandColumn >= 0 ? grid.columnViewportPosition(commandColumn) : cell.left();
        in.GridLineWidth = kGridLineWidth;
        in.Selected = selected;
        in.TextColor = Option.palette.color(group, QPalette::Text);
        in.SelectedTextColor = Option.palette.color(group, QPalette::HighlightedText);
        if (grid.FImages) {
            in.HasImages = true;
            in.ImageCount = grid.FImages->Count();
            in.ImageSize = QSize(grid.FImages->Width(), grid.FImages->Height());
            in.WarningImageIndex = grid.FWarningImageIndex;
        }
        // Uses the metrics and scale that the row heights were computed with; other values could
        // make the contents overflow the row.
        const std::vector<TTemplateDrawOp> ops =
            LayoutTemplateGridCell(element, in, *grid.FMetrics, grid.FScale);

        const QFont normal = grid.font();
        const QFont bold = BoldFont(normal);
        const int th = grid.TextHeight();
        Painter->setRenderHint(QPainter::Antialiasing, false);
        Painter->setBrush(Qt::NoBrush);
        for (const TTemplateDrawOp &op : ops) {
            switch (op.Kind) {
            case TTemplateDrawOp::dokText:
                Painter->setFont(op.Bold ? bold : normal);
                Painter->setPen(op.Color);
                // The width is measured after setFont, so bold text gets its bold width. The spare
                // pixel matters because drawText clips to the rectangle.
                Painter->drawText(
                    QRect(op.Pos, QSize(QFontMetrics(Painter->font()).horizontalAdvance(op.Text) + 1, th)),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, op.Text);
                break;
            case TTemplateDrawOp::dokSlotText:
                Painter->setFont(normal);
                Painter->setPen(op.Color);
                // Without the single-line flag, line breaks in the text are kept; the rectangle
                // from the layout limits what shows.
                Painter->drawText(op.Rect, Qt::AlignLeft | Qt::AlignTop, op.Text);
                break;
            case TTemplateDrawOp::dokRoundRect: {
                QPen pen(op.Color, op.PenWidth);
                pen.setJoinStyle(Qt::MiterJoin);
                Painter->setPen(pen);
                Painter->setRenderHint(QPainter::Antialiasing, true);
                // The pen is centred on the outline; keep a wide pen inside the rectangle.
                const qreal inset = op.PenWidth / 2.0;
                // With a pen 2 wide and a left edge at 10, the inset of 1 moves the outline to 11,
                // so the pen covers 10 to 12.
                const QRectF r = QRectF(op.Rect).adjusted(inset, inset, 1 - inset, 1 - inset);
                // The operation gives the full width and height of the corner ellipse, while Qt
                // expects radii: a width of 8 becomes 4.
                Painter->drawRoundedRect(r, op.Radius.width() / 2.0, op.Radius.height() / 2.0);
                // Switched off again so that later lines of the same cell stay sharp.
                Painter->setRenderHint(QPainter::Antialiasing, false);
                break;
            }
            case TTemplateDrawOp::dokLine:
                Painter->setPen(QPen(op.Color, op.PenWidth));
                Painter->drawLine(op.Pos, op.Pos2);
                break;
            case TTemplateDrawOp::dokIcon:
                if (grid.FImages)
                    grid.FImages->Draw(*Painter, op.Pos.x(), op.Pos.y(), op.ImageIndex, true);
                break;
            case TTemplateDrawOp::dokNote: {
                TPainterMultiStyleCanvas canvas(*Painter);
                const TMultiStyleFont font{normal, op.Color};
                QPoint extent;
                // The extent is required by the call but not used here, as the row already has its
                // height from NoteExtent.
                DrawMultiStyleText(canvas, op.Pos.x(), op.Pos.y(), true, extent, 0, op.Text,
                                   &grid.FNoteColors, &font);
                break;
            }
            }
        }
    }
    // Undoes the clip, pen, font and render hint, which would otherwise carry over into the next
    // cell.
    Painter->restore();
}
