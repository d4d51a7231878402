#pragma once

#include "script/ScriptUtils.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// The template grids of the template editor and of the main form's template and check pages: a
// template tree flattened into rows, blocks drawn as coloured boxes across several columns, condition
// boxes, tree lines joining children to their block, and a note column of styled text. Everything here
// is free of widgets: the grid widget measures texts through TTemplateGridMetrics and paints the
// primitives that LayoutTemplateGridCell lays out. Rows are the model's rows: display item i is shown
// in body row i, below the header.

// The elements of a template in display order; the list does not own them.
using TTemplateDisplayList = QList<TElement *>;

// The logical column kinds; a grid maps its columns onto them.
enum TTemplateGridColumnKind
{
    tgkIcon = 0,
    tgkCommand = 1,
    tgkSource = 2,
    tgkTarget = 3,
    tgkUpdateMode = 4,
    tgkFlags = 5,
    tgkNote = 6,
    tgkResult = 7,
};

inline constexpr int TemplateGridKindCount = 8;

// Five colours (0xRRGGBB) indexed by a nesting level modulo 5: red, orange, green, teal, azure.
inline constexpr quint32 TemplateLevelColors[5] = {0xE00000, 0xE08000, 0x00A000, 0x008080, 0x0080E0};
QColor TemplateLevelColor(int Level);

// The colour list of the note markup: black, red, blue and green as decimal "$BBGGRR" values, so that
// markup colours 1 to 4 select them.
QStringList TemplateNoteColors();

inline constexpr char STemplateBindingAnd[] = "AND";
inline constexpr char STemplateBindingOr[] = "OR";

// The form's scale: S(n) is n x Mul / Div rounded as MulDiv, or n itself when Mul = Div or Div <= 0.
struct TTemplateGridScale
{
    int Mul = 1;
    int Div = 1;
    int S(int N) const;
};

// Text measures of the grid's font.
class TTemplateGridMetrics
{
public:
    virtual ~TTemplateGridMetrics() = default;
    // The height of "My".
    virtual int TextHeight() const = 0;
    virtual int TextWidth(const QString &Text, bool Bold) const = 0;
    // The extent of a note's markup laid out without wrapping, with the note colours.
    virtual QSize NoteExtent(const QString &Markup) const = 0;
};

// The header text of a column kind ("" for the icon column and for unknown kinds).
QString TemplateGridHeaderText(int Kind);

// Appends the children of Elements in order with DispLevel := Level, each expanded container's
// children right after it at Level + 1.
void AddElementsToDisplayList(TElements &Elements, int Level, TTemplateDisplayList &List);
// The whole template without its root.
void InitTemplateDisplayList(TScript &Script, TTemplateDisplayList &List);

// A text for the note markup: trailing blanks and line breaks trimmed, every backslash doubled.
QString TemplateNotePlainText(const QString &Text);
// Composes DispNote and DispIcon of an element for the edit view (its check and its note) or the
// processing view (the generator's results).
void ComposeTemplateNote(TElement &Element, bool ProcessingView);

// The number of grid rows below the header: one per element, at least one.
int TemplateGridBodyRowCount(const TTemplateDisplayList &List);
int TemplateGridDefaultRowHeight(const TTemplateGridMetrics &Metrics, const TTemplateGridScale &Scale);
int TemplateGridHeaderRowHeight(const TTemplateGridMetrics &Metrics, const TTemplateGridScale &Scale);
// Composes the note of every listed element for the view and gives the height of every body row.
std::vector<int> UpdateTemplateGridRows(const TTemplateDisplayList &List, const TTemplateGridMetrics &Metrics,
                                        const TTemplateGridScale &Scale, bool ProcessingView);

// "ELSE IF", "IF", "ELSE" or "".
QString TemplateLeadWord(const TElement &Element);
// The last column kind that the element's boxes span from the command column: 4 for a block, 3 for a
// command with a lead word, 1 when nothing spans.
int TemplateSpanLastKind(const TElement &Element);
// The target as the grid shows it.
QString TemplateTargetText(const TElement &Element);
// The "Update Mode" and "Flags" texts of a copy command.
QString TemplateUpdateModeText(TFileUpdateMode Mode);
QString TemplateFlagsText(const TCmdCopyFile &Cmd);

// Turns note markup into plain text (the markup engine's MultiStyleTextToPlain).
using TMarkupToPlain = QString (*)(const QString &);
// The hint of a cell; empty outside the list and for cells without one.
QString GetTemplateGridHint(int Kind, int Index, const TTemplateDisplayList &List,
                            TMarkupToPlain MarkupToPlain);

// One drawing step of a cell.
struct TTemplateDrawOp
{
    enum TOpKind
    {
        dokText,      // Text at Pos (top left), one line
        dokSlotText,  // Text into Rect: left and top aligned, one line per line of text, no wrapping
        dokRoundRect, // Rect outlined with rounded corners of Radius (ellipse width, height)
        dokLine,      // from Pos to Pos2, both included
        dokIcon,      // image ImageIndex at Pos
        dokNote,      // note markup Text at Pos, no wrapping
    };

    TOpKind Kind = dokText;
    QPoint Pos;
    QPoint Pos2;
    QRect Rect;
    QSize Radius;
    QString Text;
    bool Bold = false;
    QColor Color;
    int PenWidth = 1;
    int ImageIndex = -1;
};

// What a cell is painted from. Coordinates are the grid's: CellRect is the cell's whole rectangle,
// its grid lines included (GridLineWidth pixels at its right and bottom edge), and SpanLeft is the left
// edge of the command column's cell in the same row, from which every spanned cell lays out its box.
struct TTemplateCellInput
{
    int Kind = tgkIcon;
    QRect CellRect;
    int SpanLeft = 0;
    int GridLineWidth = 1;
    bool Selected = false;
    QColor TextColor;         // the grid font's colour
    QColor SelectedTextColor; // the colour of text in a selected row
    bool HasImages = false;   // an image list is given
    int ImageCount = 0;
    QSize ImageSize;
    int WarningImageIndex = -1;
};

// The drawing steps of one body cell of Element (null for rows past the list: nothing). Every step is
// meant to be clipped to CellRect.
std::vector<TTemplateDrawOp> LayoutTemplateGridCell(const TElement *Element, const TTemplateCellInput &Input,
                                                    const TTemplateGridMetrics &Metrics,
                                                    const TTemplateGridScale &Scale);
