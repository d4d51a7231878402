#pragma once

#include "ColorUtils.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

// Text in several styles from one markup text (the letter after a backslash in either case):
//   \\ a backslash; \B \I \U \S toggle bold, italic, underline, strike-out, followed by 0 or 1 to switch
//   off or on; \C<n> colour n (from 1) of a colour list, the starting colour for none; \N and CR, LF, CR LF,
//   LF CR a line break; a backslash before any other character, or at the end, is dropped.
// Callers that put free text into markup double its backslashes first (DoubleChar).

// What the markup drawing needs of a canvas. Font and FontColor are its current font; the markup changes
// them and leaves them as the last command set them.
class TMultiStyleCanvas
{
public:
    virtual ~TMultiStyleCanvas() = default;

    QFont Font;
    QColor FontColor;
    // A background in BackgroundColor behind each run, or none.
    bool OpaqueBackground = false;
    QColor BackgroundColor;

    // Height (ascent plus descent) and external leading of the current font.
    virtual void GetTextMetrics(int &Height, int &ExternalLeading) = 0;
    // Width of a text in the current font.
    virtual int TextWidth(const QString &Text) = 0;
    // Draws a text in the current font with its top-left corner at (X, Y); returns its width.
    virtual int TextOut(int X, int Y, const QString &Text) = 0;
};

// A canvas over a painter (its device gives the metrics).
class TPainterMultiStyleCanvas : public TMultiStyleCanvas
{
public:
    explicit TPainterMultiStyleCanvas(QPainter &Painter);
    void GetTextMetrics(int &Height, int &ExternalLeading) override;
    int TextWidth(const QString &Text) override;
    int TextOut(int X, int Y, const QString &Text) override;

private:
    QPainter &FPainter;
};

// A canvas that only measures, with the screen's metrics.
class TScreenMultiStyleCanvas : public TMultiStyleCanvas
{
public:
    void GetTextMetrics(int &Height, int &ExternalLeading) override;
    int TextWidth(const QString &Text) override;
    int TextOut(int X, int Y, const QString &Text) override { return TextWidth(Text); }
};

// A font with its colour, as the drawing takes it.
struct TMultiStyleFont
{
    QFont Font;
    QColor Color;
};

// Lays the markup out from (X, Y) and, with DoDraw, draws it. With WrapWidth above 0 a line breaks before a
// run (a word with its trailing blank, or text up to the next command) that would pass that width; a run
// wider than WrapWidth stays on a line of its own. Extent gives the width of the widest line and the height
// of all lines (line breaks at the end count). A call that draws without wrapping measures nothing, so its
// Extent.x stays 0. With Font given the canvas takes it first.
void DrawMultiStyleText(TMultiStyleCanvas &Canvas, int X, int Y, bool DoDraw, QPoint &Extent, int WrapWidth,
                        const QString &Text, const QStringList *FontColors = nullptr,
                        const TMultiStyleFont *Font = nullptr);

// The text without its markup; every line break becomes CR LF.
QString MultiStyleTextToPlain(const QString &Text);

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter,
};

enum TTextLayout
{
    tlTop,
    tlCenter,
    tlBottom,
};

// A label that shows its caption's markup, word-wrapped and aligned as set, and can size itself to its
// text.
class TMultiStyleText : public QWidget
{
    Q_OBJECT

public:
    explicit TMultiStyleText(QWidget *Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // The colour table of \C, one colour per line ("$0000FF", or decimal).
    QStringList FontColors() const { return FFontColors; }
    void SetFontColors(const QStringList &Value);
    // Indent of the text from the left (and, right-aligned, from the right) edge.
    int HorizontalSpace() const { return FHorzSpace; }
    void SetHorizontalSpace(int Value);
    // On a transparent label: draw the text without a background (else on Color behind each run).
    bool TransparentCharBk() const { return FTransparentCharBk; }
    void SetTransparentCharBk(bool Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // A transparent label lets its parent show through.
    bool Transparent() const { return !FOpaque; }
    void SetTransparent(bool Value);
    bool TransparentSet() const { return FTransparentSet; }
    // The background; clDefault is the parent's colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // The starting colour of the text (the palette's text colour unless set).
    QColor FontColor() const;
    void SetFontColor(const QColor &Value);

    // The text to draw: the caption.
    virtual QString GetDrawText() const { return FCaption; }
    // Fits the bounds to the text when AutoSize is set; a right-aligned label keeps its right edge.
    void AdjustBounds();
    // Scales the indent with the form (the form scales the rest).
    void ChangeScale(int M, int D);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return FWordWrap; }
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    int WrapWidthFor(int Width) const;
    QPoint MeasureText(int WrapWidth) const;
    QColor BackgroundColor() const;
    void Changed();

    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = false;
    QStringList FFontColors;
    int FHorzSpace = 0;
    bool FTransparentCharBk = true;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    bool FTransparentSet = false;
    bool FOpaque = true;
    TColor FColor = clDefault;
    QString FCaption;
    bool FAdjusting = false;
};
