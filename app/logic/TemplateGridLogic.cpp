/*
 * Turns a template tree into grid rows and lays out the drawing steps of their cells.
 * InitTemplateDisplayList flattens the tree and stores each listed element's DispLevel;
 * UpdateTemplateGridRows then composes DispNote and DispIcon and measures the rows;
 * LayoutTemplateGridCell and GetTemplateGridHint only read those fields. So a changed tree needs
 * the list rebuilt first, then the rows updated, before cells are laid out. Row heights and
 * TCellPainter add up the same scaled paddings separately, so a change to one has to be made in
 * the other as well.
 */
#include "TemplateGridLogic.h"

#include "ColorUtils.h"
#include "EscapeUtils.h"
#include "StrUtils.h"
#include "WinPath.h"

#include <algorithm>

namespace {

const QString kPartSeparator = QStringLiteral("\r\n\r\n");

// Cuts every trailing character with a code up to 32, so tabs and line breaks go as well as
// spaces: "a \r\n" gives "a". A non-breaking space (code 160) stays, and a text of blanks alone
// becomes empty.
QString TrimRight(const QString &S)
{
    qsizetype n = S.size();
    while (n > 0 && S.at(n - 1).unicode() <= 32)
        --n;
    return S.left(n);
}

// The separator goes in only before a second or later part, so a note never starts with an empty
// line. Part itself isn't tested; callers leave out parts that have no text.
void AddNotePart(QString &Note, const QString &Part)
{
    if (!Note.isEmpty())
        Note += kPartSeparator;
    Note += Part;
}

// A null Conditions and an empty condition list both count as 0, so callers need no null check of
// their own before looping over the conditions.
int ConditionCount(const TElement &Element)
{
    return Element.Conditions ? Element.Conditions->Count() : 0;
}

// The number of lines of the element's condition box: its conditions, or one line for a bare ELSE.
int ConditionLines(const TElement &Element)
{
    const int n = ConditionCount(Element);
    if (n > 0)
        return n;
    return Element.ElsePrevElement ? 1 : 0;
}

// Being a container is what makes a block, with or without children. The row heights,
// TemplateSpanLastKind and the tree lines rely on this test, and Paint makes the same cast to
// choose between PaintBlock and PaintCommand.
bool IsBlock(const TElement &Element)
{
    return dynamic_cast<const TElements *>(&Element) != nullptr;
}

// A copy or create-directory command shows a fixed caption; other elements fall back to their tag
// name. PaintCommand calls this for the command, source and target kinds only.
QString CommandText(const TElement &Element, int Kind)
{
    switch (Kind) {
    case tgkCommand:
        if (dynamic_cast<const TCmdCopyFile *>(&Element))
            return QStringLiteral("COPY FILE");
        if (dynamic_cast<const TCmdCreateDir *>(&Element))
            return QStringLiteral("CREATE DIRECTORY");
        return Element.TagName();
    case tgkSource:
        if (auto *copy = dynamic_cast<const TCmdCopyFile *>(&Element))
            return copy->SourceFullName;
        return QString();
    case tgkTarget:
        return TemplateTargetText(Element);
    default:
        return QString();
    }
}

// Collects the steps for a single cell. It keeps references to the input, metrics and scale, so
// those must outlive it. A box that spans columns is laid out again in full for each cell it
// crosses, at the same grid coordinates, and clipping each cell to its own rectangle makes the
// pieces join up.
class TCellPainter
{
public:
    TCellPainter(const TTemplateCellInput &Input, const TTemplateGridMetrics &Metrics,
                 const TTemplateGridScale &Scale)
        : In(Input), M(Metrics), Sc(Scale), TH(Metrics.TextHeight()), P(Scale.S(4))
    {
        // The cell's own area without its grid lines, and inside it the text area.
        Cell = QRect(In.CellRect.left(), In.CellRect.top(), In.CellRect.width() - In.GridLineWidth,
                     In.CellRect.height() - In.GridLineWidth);
        // These margins are plain pixels and don't scale. A 100 x 31 cell at (0, 0) with 1-pixel
        // grid lines gives a Cell of 99 x 30 and an Inner of 95 x 28 at (2, 1).
        Inner = Cell.adjusted(2, 1, -2, -1);
        CellBottom = In.CellRect.bottom();
        // Spanned cells lay their boxes out from the command column's cell.
        SpanInnerLeft = In.SpanLeft + 2;
    }

    std::vector<TTemplateDrawOp> Ops;

    void Paint(const TElement &E)
    {
        const int kind = In.Kind;
        // Without an image list an icon cell goes on to the calls below, which draw nothing for
        // this kind.
        if (kind == tgkIcon && In.HasImages) {
            PaintIcon(E);
            return;
        }
        if (const auto *block = dynamic_cast<const TElements *>(&E)) {
            PaintBlock(*block);
        } else {
            PaintCommand(E);
        }
        // Only the command column carries tree lines. Level 0 has no parent box to join, and TreeX
        // counts from level 1.
        if (kind == tgkCommand && E.DispLevel > 0)
            PaintTreeLines(E);
    }

private:
    const TTemplateCellInput &In;
    const TTemplateGridMetrics &M;
    const TTemplateGridScale &Sc;
    const int TH;
    const int P;
    QRect Cell;
    QRect Inner;
    int CellBottom = 0;
    int SpanInnerLeft = 0;

    // In a selected row, boxes and their texts take the selection's text colour. Tree lines keep
    // their level colours because PaintTreeLines asks TemplateLevelColor directly.
    QColor LevelColor(const TElement &E) const
    {
        return In.Selected ? In.SelectedTextColor : TemplateLevelColor(E.DispLevel);
    }
    QColor PlainColor() const { return In.Selected ? In.SelectedTextColor : In.TextColor; }

    void Text(int X, int Y, const QString &S, bool Bold, const QColor &Color)
    {
        TTemplateDrawOp op;
        op.Kind = TTemplateDrawOp::dokText;
        op.Pos = QPoint(X, Y);
        op.Text = S;
        op.Bold = Bold;
        op.Color = Color;
        Ops.push_back(op);
    }

    // Indent is added as it is, so callers pass it already scaled. The top padding of S(2) is the
    // one that TemplateGridDefaultRowHeight allows for.
    void SlotText(const QString &S, int Indent = 0)
    {
        if (S.isEmpty())
            return;
        TTemplateDrawOp op;
        op.Kind = TTemplateDrawOp::dokSlotText;
        op.Rect = Inner.adjusted(Indent, Sc.S(2), 0, 0);
        op.Text = S;
        op.Color = PlainColor();
        Ops.push_back(op);
    }

    void Line(QPoint From, QPoint To, const QColor &Color, int Width = 1)
    {
        TTemplateDrawOp op;
        op.Kind = TTemplateDrawOp::dokLine;
        op.Pos = From;
        op.Pos2 = To;
        op.Color = Color;
        op.PenWidth = Width;
        Ops.push_back(op);
    }

    // The rectangle from (Left, Top) to (Right, Bottom), right and bottom edges excluded.
    void RoundRect(int Left, int Top, int Right, int Bottom, QSize Radius, int Width, const QColor &Color)
    {
        TTemplateDrawOp op;
        op.Kind = TTemplateDrawOp::dokRoundRect;
        // QRect built from two corners includes both of them, hence the - 1: Left 10 and Right 20
        // give a width of 10.
        op.Rect = QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1));
        op.Radius = Radius;
        op.PenWidth = Width;
        op.Color = Color;
        Ops.push_back(op);
    }

    void Note(const TElement &E)
    {
        if (E.DispNote.isEmpty())
            return;
        TTemplateDrawOp op;
        op.Kind = TTemplateDrawOp::dokNote;
        // The same point as Inner's left edge and its top plus S(2), so a note's first line stands
        // level with the slot texts of its row.
        op.Pos = QPoint(Cell.left() + 2, Cell.top() + Sc.S(2) + 1);
        op.Text = E.DispNote;
        op.Color = PlainColor();
        Ops.push_back(op);
    }

    void PaintIcon(const TElement &E)
    {
        // Any icon kind but the warning gives -1 and draws nothing. The range check also covers a
        // WarningImageIndex left at its default of -1 or lying beyond the image list.
        const int index = E.DispIcon == elikWarning ? In.WarningImageIndex : -1;
        if (index < 0 || index >= In.ImageCount)
            return;
        TTemplateDrawOp op;
        op.Kind = TTemplateDrawOp::dokIcon;
        op.ImageIndex = index;
        // Centres the image on the first text line: a text height of 19 and an image 16 high move
        // it down by 1. An image taller than the text starts at the line's top instead of moving
        // up.
        op.Pos = QPoint(Inner.left() + Sc.S(2),
                        Inner.top() + Sc.S(2) + std::max(0, (TH - In.ImageSize.height()) / 2));
        Ops.push_back(op);
    }

    // The lead word and the condition lines from (X, Y); gives the right edge of the texts and the line
    // position after the last line.
    void ConditionLines(const TElement &E, const QString &Lead, int X, int Y, const QColor &Color, int &Right,
                        int &YEnd)
    {
        // Within the class this name hides the free ConditionLines, which only counts lines.
        // Example with X = 10, a lead 12 wide and S(8) = 8: conditions start at 30. A first one 50
        // wide ends at 80; the second, after a binding word 25 wide, starts at 63 and, if 30 wide,
        // ends at 93, so Right is 93.
        Text(X, Y, Lead, true, Color);
        const int leadWidth = M.TextWidth(Lead, true);
        Right = X + leadWidth;
        const int textX = X + leadWidth + Sc.S(8);
        const int n = ConditionCount(E);
        for (int i = 0; i < n; ++i) {
            const int y = Y + i * TH;
            int x = textX;
            // The element has one binding for all its conditions, and it is written before each
            // one but the first, where the lead word stands.
            if (i > 0) {
                const QString binding = QString::fromLatin1(
                    E.Conditions->Binding() == cbdOR ? STemplateBindingOr : STemplateBindingAnd);
                Text(x, y, binding, true, Color);
                x += M.TextWidth(binding, true) + Sc.S(8);
            }
            const QString display = E.Conditions->GetItem(i)->GetDisplayText();
            Text(x, y, display, false, Color);
            // Right starts at the lead word's edge and only grows, so the box fits its widest line
            // and a bare ELSE still gets a box around the word.
            Right = std::max(Right, x + M.TextWidth(display, false));
        }
        // A bare ELSE has no conditions but still takes one line, as the free ConditionLines
        // counts it for the row height.
        YEnd = Y + std::max(1, n) * TH;
    }

    void PaintBlock(const TElements &E)
    {
        const int kind = In.Kind;
        // The range has to end at the kind TemplateSpanLastKind gives for a block. The flags cell
        // of a block stays empty.
        if (kind >= tgkCommand && kind <= tgkUpdateMode) {
            const QColor c = LevelColor(E);
            // Each level moves the box right by S(16). Unscaled, with SpanLeft 40 and level 2, x0
            // is 42 + 2 + 32 = 76, the name starts at 80 and its outline at 72.
            const int x0 = SpanInnerLeft + Sc.S(2) + Sc.S(16) * E.DispLevel;
            const int t = Inner.top();
            QString name;
            // A container that is not a TBlockInfo has no name here and gets an empty name box.
            if (auto *info = dynamic_cast<const TBlockInfo *>(&E))
                name = info->Name;
            Text(x0 + P, t + 2 * P, name, true, c);
            RoundRect(x0 - P, t + P, x0 + 3 * P + M.TextWidth(name, true), t + 3 * P + TH, QSize(TH, TH), 1,
                      c);
            // Follows the bottom of the lowest box, where the line down to the children begins.
            // With P = 4, a text height of 13 and t = 1, the name box ends at 26. Two conditions
            // add a box from 30 to 64, inside the row height of 69 that UpdateTemplateGridRows
            // gives.
            int lowest = t + 3 * P + TH;
            const QString lead = TemplateLeadWord(E);
            if (!lead.isEmpty()) {
                const int top = t + 4 * P + TH;
                int right = 0;
                int yEnd = 0;
                ConditionLines(E, lead, x0 + P, top + P, c, right, yEnd);
                RoundRect(x0 - P, top, right + 2 * P, yEnd + P, QSize(P, P), 2, c);
                lowest = yEnd + P;
            }
            // x0 + P is the x that TreeX gives for the children's level, so this line runs
            // straight into the tree lines of the rows below.
            if (E.HaveChilds())
                Line(QPoint(x0 + P, lowest), QPoint(x0 + P, CellBottom), c);
        } else if (kind == tgkNote || kind == tgkResult) {
            Note(E);
        }
    }

    void PaintCommand(const TElement &E)
    {
        const int kind = In.Kind;
        const QString lead = TemplateLeadWord(E);
        if (kind >= tgkCommand && kind <= tgkTarget) {
            const QString text = CommandText(E, kind);
            // Without a condition box each column shows only its own text, and just the command
            // column is indented by the level.
            if (lead.isEmpty()) {
                SlotText(text, kind == tgkCommand ? Sc.S(2) + Sc.S(16) * E.DispLevel : 0);
                return;
            }
            const QColor c = LevelColor(E);
            const int x0 = SpanInnerLeft + Sc.S(2) + Sc.S(16) * E.DispLevel;
            const int top = Inner.top();
            int right = 0;
            int yEnd = 0;
            ConditionLines(E, lead, x0 + P, top + P, c, right, yEnd);
            RoundRect(x0 - P, top, right + 2 * P, yEnd + P, QSize(P, P), 2, c);
            // Leaves 2 x P between the box's bottom edge, at yEnd + P, and the command's text. The
            // elbow drawn below fills that gap.
            const int y = yEnd + 3 * P;
            if (kind == tgkCommand) {
                Text(x0 + Sc.S(16), y, text, false, PlainColor());
                const int mid = y + TH / 2;
                Line(QPoint(x0 + P, y - 2 * P), QPoint(x0 + P, mid), c);
                // Both ends of a line are drawn, so the - 1 makes the arm exactly S(8) long. It
                // stops short of the text, which starts at x0 + S(16).
                Line(QPoint(x0 + P, mid), QPoint(x0 + P + Sc.S(8) - 1, mid), c);
            } else if (!text.isEmpty()) {
                // Source and target texts stand at their own column's left edge, on the same line
                // as the command, though the box above them is laid out from the command column.
                Text(Cell.left() + 2, y, text, false, PlainColor());
            }
            return;
        }
        if (auto *copy = dynamic_cast<const TCmdCopyFile *>(&E)) {
            if (kind == tgkUpdateMode) {
                SlotText(TemplateUpdateModeText(copy->UpdateMode));
                return;
            }
            if (kind == tgkFlags) {
                SlotText(TemplateFlagsText(*copy));
                return;
            }
        }
        if (kind == tgkNote || kind == tgkResult)
            Note(E);
    }

    // The x of the line that joins elements of this level to their parent, one indent step left of
    // their own. It matches x0 + P in PaintBlock for Level - 1.
    int TreeX(int Level) const { return Inner.left() + Sc.S(2) + P + Sc.S(16) * (Level - 1); }

    void PaintTreeLines(const TElement &E)
    {
        const int level = E.DispLevel;
        // The line belongs to the parent's box, so it takes the parent's level colour.
        const QColor c = TemplateLevelColor(level - 1);
        // The arm must meet the middle of the row's first text line, and that line starts lower in
        // a block (2 x P, inside the name box) than in a condition box (P) or a plain slot text
        // (S(2)).
        int mid = 0;
        if (IsBlock(E))
            mid = Inner.top() + 2 * P + TH / 2;
        else if (!TemplateLeadWord(E).isEmpty())
            mid = Inner.top() + P + TH / 2;
        else
            mid = Cell.top() + 1 + Sc.S(2) + TH / 2;
        const int x = TreeX(level);
        // The line above reaches down through this row's top; this row carries it on through its own
        // bottom grid line so that the next row joins it without a gap.
        Line(QPoint(x, Cell.top()), QPoint(x, E.IsLast() ? mid : CellBottom), c);
        Line(QPoint(x, mid), QPoint(x + Sc.S(8) - 1, mid), c);
        // Carries the lines of outer levels through this row while those ancestors still have
        // siblings below. For an element at level 3 whose parent is last but whose level 1
        // grandparent is not, only the line at TreeX(1) is added. Ancestors at level 0 have no
        // such line.
        for (const TElement *a = E.Parent; a; a = a->Parent) {
            if (a->DispLevel >= 1 && !a->IsLast())
                Line(QPoint(TreeX(a->DispLevel), Cell.top()), QPoint(TreeX(a->DispLevel), CellBottom),
                     TemplateLevelColor(a->DispLevel - 1));
        }
    }
};

} // namespace

QColor TemplateLevelColor(int Level)
{
    // In C++ the remainder of a negative number is negative, so 5 is added before the second
    // modulo: -1 gives index 4, and 7 gives 2.
    const int index = ((Level % 5) + 5) % 5;
    return QColor(QRgb(TemplateLevelColors[index]));
}

QStringList TemplateNoteColors()
{
    // The order is part of the markup: the notes composed below use \c2 for errors, \c3 for the
    // element's own note and \c4 for the processing note, so moving an entry recolours them.
    const TColor colors[] = {clBlack, clRed, clBlue, clGreen};
    QStringList list;
    for (TColor c : colors)
        list << QString::number(c);
    return list;
}

int TTemplateGridScale::S(int N) const
{
    // Each value is rounded by itself, so sums of scaled values and a scaled sum can differ. At
    // 110/100, S(4) is 4 and four of them make 16, while S(16) is 18. Layout and height formulas
    // must therefore use the same terms.
    if (Mul == Div || Div <= 0)
        return N;
    return MulDiv(N, Mul, Div);
}

QString TemplateGridHeaderText(int Kind)
{
    switch (Kind) {
    case tgkCommand:
        return QStringLiteral("Command");
    case tgkSource:
        return QStringLiteral("Source");
    case tgkTarget:
        return QStringLiteral("Target");
    case tgkUpdateMode:
        return QStringLiteral("Update Mode");
    case tgkFlags:
        return QStringLiteral("Flags");
    case tgkNote:
        return QStringLiteral("Note");
    case tgkResult:
        return QStringLiteral("Resulting update script");
    default:
        return QString();
    }
}

void AddElementsToDisplayList(TElements &Elements, int Level, TTemplateDisplayList &List)
{
    // DispLevel is written only for elements that get listed; those inside a collapsed container
    // keep their former value. Nothing is cleared here, so a repeated call on the same list adds
    // the elements again.
    for (int i = 0; i < Elements.Count(); ++i) {
        TElement *child = Elements.GetItem(i);
        child->DispLevel = Level;
        List.append(child);
        if (auto *container = dynamic_cast<TElements *>(child); container && container->DispExpanded)
            AddElementsToDisplayList(*container, Level + 1, List);
    }
}

void InitTemplateDisplayList(TScript &Script, TTemplateDisplayList &List)
{
    List.clear();
    AddElementsToDisplayList(Script, 0, List);
}

QString TemplateNotePlainText(const QString &Text)
{
    // Doubling keeps a backslash in a path or message from being read as a markup code. Codes must
    // therefore be put in front after this call, never passed through it.
    return DoubleChar(TrimRight(Text), QLatin1Char('\\'));
}

void ComposeTemplateNote(TElement &Element, bool ProcessingView)
{
    QString note;
    TElementIconKind icon = elikNone;
    const QString errorLead = QStringLiteral("\\c2\\b1ERROR: \\b0\\.");
    if (!ProcessingView) {
        QString reason;
        // A failed check with an empty reason leaves both the note and the icon unmarked.
        if (!Element.CheckSettings(reason) && !reason.isEmpty()) {
            AddNotePart(note, errorLead + TemplateNotePlainText(reason));
            icon = elikWarning;
        }
        if (!Element.Note.isEmpty())
            AddNotePart(note, QStringLiteral("\\c3\\.") + TemplateNotePlainText(Element.Note));
    } else {
        // Parts appear in a fixed order: description, processing note, output, error. The
        // processing result is looked at only when there is a description, so without one it sets
        // neither colour nor icon.
        if (!Element.ProcessingDesc.isEmpty()) {
            const QString text = TemplateNotePlainText(Element.ProcessingDesc);
            switch (Element.ProcessingResult) {
            case sprDisabled:
            case sprIgnored:
                AddNotePart(note, QStringLiteral("\\c2\\b1") + text + QStringLiteral("\\b0"));
                break;
            case sprCantEvalCondition:
            case sprSourceNotFound:
                AddNotePart(note, QStringLiteral("\\c3\\i1") + text + QStringLiteral("\\i0"));
                break;
            default:
                AddNotePart(note, QStringLiteral("\\c3\\.") + text);
                break;
            }
            if (Element.ProcessingResult == sprDisabled)
                icon = elikWarning;
        }
        if (!Element.ProcessingNote.isEmpty())
            AddNotePart(note, QStringLiteral("\\c4\\i1") + TemplateNotePlainText(Element.ProcessingNote) +
                                  QStringLiteral("\\i0"));
        // The generator's output is markup already.
        if (!Element.ProcessingOutput.isEmpty())
            AddNotePart(note, QStringLiteral("\\c1\\.") + TrimRight(Element.ProcessingOutput));
        if (!Element.ProcessingError.isEmpty()) {
            AddNotePart(note, errorLead + TemplateNotePlainText(Element.ProcessingError));
            icon = elikWarning;
        }
    }
    // Both fields are replaced on every call, so nothing composed for the other view remains.
    Element.DispNote = note;
    Element.DispIcon = icon;
}

int TemplateGridBodyRowCount(const TTemplateDisplayList &List)
{
    // An empty template still has one body row. It has no element, and LayoutTemplateGridCell
    // gives no steps for a null one.
    return std::max<int>(1, int(List.size()));
}

int TemplateGridDefaultRowHeight(const TTemplateGridMetrics &Metrics, const TTemplateGridScale &Scale)
{
    // Padding above and below one text line, plus 2 unscaled pixels for the cell's edges. Unscaled
    // with a text height of 13 this is 4 + 13 + 2 = 19; the S(16) minimum counts only for very
    // small fonts.
    return std::max(Scale.S(16), 2 * Scale.S(2) + Metrics.TextHeight() + 2);
}

int TemplateGridHeaderRowHeight(const TTemplateGridMetrics &Metrics, const TTemplateGridScale &Scale)
{
    return std::max(Scale.S(16), 2 * Scale.S(3) + Metrics.TextHeight() + 2);
}

std::vector<int> UpdateTemplateGridRows(const TTemplateDisplayList &List, const TTemplateGridMetrics &Metrics,
                                        const TTemplateGridScale &Scale, bool ProcessingView)
{
    const int th = Metrics.TextHeight();
    const int defaultHeight = TemplateGridDefaultRowHeight(Metrics, Scale);
    // Starts with the default height everywhere, which the single row of an empty list and the
    // rows of null entries keep.
    std::vector<int> heights(size_t(TemplateGridBodyRowCount(List)), defaultHeight);
    for (qsizetype i = 0; i < List.size(); ++i) {
        TElement *e = List.at(i);
        if (!e)
            continue;
        int h = defaultHeight;
        const int n = ConditionLines(*e);
        if (IsBlock(*e)) {
            // Unscaled with a text height of 13, a block is 16 + 13 + 2 = 31 high, and two
            // conditions add 12 + 26 for a total of 69. The paddings repeat those of PaintBlock.
            int b = 4 * Scale.S(4) + th + 2;
            if (n > 0)
                b += 3 * Scale.S(4) + n * th;
            h = std::max(h, b);
        } else if (n > 0) {
            // The extra line is the command's own text below the condition box: one condition
            // gives 20 + 26 + 2 = 48 with the same measures.
            h = std::max(h, 5 * Scale.S(4) + (n + 1) * th + 2);
        }
        // Has to come before the measuring below, which reads the DispNote written here.
        ComposeTemplateNote(*e, ProcessingView);
        if (!e->DispNote.isEmpty())
            h = std::max(h, 2 * Scale.S(2) + Metrics.NoteExtent(e->DispNote).height() + 2);
        heights[size_t(i)] = h;
    }
    return heights;
}

QString TemplateLeadWord(const TElement &Element)
{
    const bool conditions = ConditionCount(Element) > 0;
    if (conditions)
        return Element.ElsePrevElement ? QStringLiteral("ELSE IF") : QStringLiteral("IF");
    return Element.ElsePrevElement ? QStringLiteral("ELSE") : QString();
}

int TemplateSpanLastKind(const TElement &Element)
{
    // These answers must match the column ranges in PaintBlock and PaintCommand, or a box would be
    // cut off or its cells treated as separate.
    if (IsBlock(Element))
        return tgkUpdateMode;
    return TemplateLeadWord(Element).isEmpty() ? tgkCommand : tgkTarget;
}

QString TemplateTargetText(const TElement &Element)
{
    if (auto *copy = dynamic_cast<const TCmdCopyFile *>(&Element)) {
        // An empty TargetPath skips the delimiter step, so the text is then the file name alone.
        // With no TargetFileName the name is taken from the source path, as the file keeps its
        // name.
        QString text = copy->TargetPath;
        if (!text.isEmpty())
            text = winpath::IncludeTrailingDelimiter(text);
        return text + (copy->TargetFileName.isEmpty() ? winpath::ExtractFileName(copy->SourceFullName)
                                                      : copy->TargetFileName);
    }
    if (auto *dir = dynamic_cast<const TCmdCreateDir *>(&Element))
        return winpath::ExcludeTrailingDelimiter(dir->TargetPath);
    return QString();
}

QString TemplateUpdateModeText(TFileUpdateMode Mode)
{
    switch (Mode) {
    case umIfNotExists:
        return QStringLiteral("If not exists");
    case umIfExists:
        return QStringLiteral("If exists");
    case umIfExistsOlder:
        return QStringLiteral("If exists older");
    case umIfExistsNewer:
        return QStringLiteral("If exists newer");
    case umNever:
        return QStringLiteral("Never");
    // The plain case shows no text, and SlotText then adds no drawing step.
    case umAlways:
        break;
    }
    return QString();
}

QString TemplateFlagsText(const TCmdCopyFile &Cmd)
{
    QStringList flags;
    if (Cmd.ParentBlockAdjustSrcByThis)
        flags << QStringLiteral("SP");
    if (Cmd.AutoCreateDirectory)
        flags << QStringLiteral("ACF");
    return flags.join(QStringLiteral(", "));
}

namespace {

QString UpdateModeHint(TFileUpdateMode Mode)
{
    switch (Mode) {
    case umIfNotExists:
        return QStringLiteral("Copy file if not exists on target path");
    case umIfExists:
        return QStringLiteral("Copy file only if already exists on target path");
    case umIfExistsOlder:
        return QStringLiteral("Copy file if already exists on target path, but is older");
    case umIfExistsNewer:
        return QStringLiteral("Copy file if already exists on target path, but is newer");
    case umNever:
        return QStringLiteral("Don't copy (ignore) this file");
    case umAlways:
        break;
    }
    return QString();
}

} // namespace

QString GetTemplateGridHint(int Kind, int Index, const TTemplateDisplayList &List,
                            TMarkupToPlain MarkupToPlain)
{
    // Covers the row shown for an empty list as well as indexes past the end and null entries.
    if (Index < 0 || Index >= List.size() || !List.at(Index))
        return QString();
    const TElement &e = *List.at(Index);
    // Tested before the element's type, so blocks have note hints too. The hint comes from
    // DispNote and is current only after UpdateTemplateGridRows; without a converter it is empty,
    // so raw markup is never shown.
    if (Kind == tgkNote || Kind == tgkResult) {
        return MarkupToPlain ? TrimRight(MarkupToPlain(e.DispNote)) : QString();
    }
    if (auto *copy = dynamic_cast<const TCmdCopyFile *>(&e)) {
        switch (Kind) {
        case tgkSource:
            return copy->SourceFullName;
        case tgkTarget:
            return TemplateTargetText(e);
        case tgkUpdateMode:
            return UpdateModeHint(copy->UpdateMode);
        case tgkFlags: {
            QStringList lines;
            if (copy->ParentBlockAdjustSrcByThis)
                lines << QStringLiteral("Set the source path according to the found actual location of this "
                                        "file (SP)");
            if (copy->AutoCreateDirectory)
                lines << QStringLiteral("Automatically create target folders if they don't exist (ACF)");
            return lines.join(QStringLiteral("\r\n"));
        }
        default:
            return QString();
        }
    }
    if (dynamic_cast<const TCmdCreateDir *>(&e) && Kind == tgkTarget)
        return TemplateTargetText(e);
    return QString();
}

std::vector<TTemplateDrawOp> LayoutTemplateGridCell(const TElement *Element, const TTemplateCellInput &Input,
                                                    const TTemplateGridMetrics &Metrics,
                                                    const TTemplateGridScale &Scale)
{
    if (!Element)
        return {};
    TCellPainter painter(Input, Metrics, Scale);
    painter.Paint(*Element);
    // Ops is a member of a local object, so a plain return would copy the vector; the move hands
    // over its storage, and the painter isn't used afterwards.
    return std::move(painter.Ops);
}
