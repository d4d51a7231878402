#pragma once

#include "TemplateGridLogic.h"
#include "ZRKImageList/CustomImageList.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class TTemplateGrid;

// The template grid of the template editor and of the main form's template and check pages: one row
// per element of a template, the columns mapped onto the column kinds of TemplateGridLogic.h. Blocks
// and condition boxes are painted across several columns by the delegate, which also draws the grid
// lines so that no line cuts through such a box. The grid shows the elements it is given and owns
// none of them: rebuild the display list whenever the template's tree changes.
class TTemplateGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TTemplateGrid(QWidget *Parent = nullptr);
    ~TTemplateGrid() override;

    // The kind of every grid column, in grid order (the editor: 0 to 6; the check page: 0, 7, 1 to 5).
    void SetColumnKinds(const QList<int> &Kinds);
    const QList<int> &ColumnKinds() const { return FColumnKinds; }
    int ColumnKind(int Column) const;
    // The form's scale (LastScaleMul, LastScaleDiv); rows are sized again.
    void SetScale(int Mul, int Div);
    TTemplateGridScale Scale() const { return FScale; }
    // The colour list of the note markup (TemplateNoteColors() by default).
    void SetNoteColors(const QStringList &Colors);
    const QStringList &NoteColors() const { return FNoteColors; }
    // The list the warning icon comes from (none: the icon column stays empty), not owned.
    void SetImages(TCustomImageList *Images, int WarningImageIndex);

    // Lists the template's elements (the root is never listed) and sizes the rows for the view.
    void InitTemplateDisplayList(TScript *Script, bool ProcessingView);
    // Composes every listed element's note for the view and sizes the rows again. Notes live on the
    // elements, so two grids showing the same template show what the last call composed.
    void UpdateTemplateGridRows(bool ProcessingView);
    // Forgets the elements (call before the template they belong to goes away).
    void ClearDisplayList();
    const TTemplateDisplayList &DisplayList() const { return FDisplayList; }
    bool ProcessingView() const { return FProcessingView; }

    // The element of the current row, or null.
    TElement *CurrentElement() const;
    // The display index of the current row, -1 when no element row is current.
    int CurrentIndex() const;
    // Makes the element's row current and selects it alone; false when it is not listed.
    bool SelectElement(const TElement *Element);
    bool SetCurrentIndex(int Index);
    // Selects the rows Top to Bottom (display items) and leaves the current row where it is.
    void SelectRows(int Top, int Bottom);
    // The selected rows as display indexes, top <= bottom, clamped to the list; false when none.
    bool SelectedRange(int &Top, int &Bottom) const;
    // The hint of a cell (grid column, display index).
    QString CellHint(int Column, int Index) const;

    // The height of "My" in the grid's font.
    int TextHeight() const;
    // Measures the grid's texts and notes.
    const TTemplateGridMetrics &Metrics() const;

protected:
    void changeEvent(QEvent *Event) override;

private:
    friend class TTemplateGridDelegate;
    class TModel;
    class TFontMetrics;

    void ApplyRowHeights(const std::vector<int> &Heights);
    void UpdateHeaderHeight();

    TModel *FModel = nullptr;
    std::unique_ptr<TFontMetrics> FMetrics;
    TTemplateDisplayList FDisplayList;
    QList<int> FColumnKinds;
    TTemplateGridScale FScale;
    QStringList FNoteColors;
    QPointer<TCustomImageList> FImages;
    int FWarningImageIndex = -1;
    bool FProcessingView = false;
};

// Paints the cells of a TTemplateGrid.
class TTemplateGridDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit TTemplateGridDelegate(TTemplateGrid *Grid);
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;

private:
    TTemplateGrid *FGrid;
};
