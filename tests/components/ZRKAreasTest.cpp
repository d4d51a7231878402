/*
 * These tests check a small markup language for text styles, colours and line breaks in three
 * stages: layout and drawing on a recording canvas, conversion to plain text, and the label widget
 * painted to an image. The fake canvas has fixed character widths, so run positions and extents
 * can be worked out by hand and compared exactly. The widget tests depend on real fonts, so they
 * compare with QFontMetrics or count pixels in regions instead. Colour commands index a list
 * starting at 1 and fall back to the start colour when the index or the entry is unusable.
 */
#include "ZRKAreas.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A canvas with fixed metrics: every character is 10 pixels wide (12 in bold), lines are 13 pixels high
// with an external leading of 2. It records what is drawn.
class TFakeCanvas : public TMultiStyleCanvas
{
public:
    // Filled by position in TextOut, so the order of these fields must match the initialiser
    // there.
    struct TRun
    {
        int X;
        int Y;
        QString Text;
        bool Bold;
        bool Italic;
        bool Underline;
        bool StrikeOut;
        QColor Color;
    };

    // The same colour as Start, which the colour tests expect whenever a command falls back.
    TFakeCanvas() { FontColor = QColor(1, 2, 3); }
    void GetTextMetrics(int &Height, int &ExternalLeading) override
    {
        Height = 13;
        ExternalLeading = 2;
    }
    // Counts its calls, while TextOut returns the same width without counting. That lets a test
    // prove that drawing did no separate measuring.
    int TextWidth(const QString &Text) override
    {
        ++Measured;
        return static_cast<int>(Text.size()) * (Font.bold() ? 12 : 10);
    }
    int TextOut(int X, int Y, const QString &Text) override
    {
        Runs.push_back(
            {X, Y, Text, Font.bold(), Font.italic(), Font.underline(), Font.strikeOut(), FontColor});
        return static_cast<int>(Text.size()) * (Font.bold() ? 12 : 10);
    }
    QString Drawn() const
    {
        QString s;
        for (const TRun &r : Runs)
            s += r.Text;
        return s;
    }

    std::vector<TRun> Runs;
    int Measured = 0;
};

// The hexadecimal entries hold blue, green and red in that order, so $0000FF is pure red. The
// blanks around the second entry must be ignored, and the third is deliberately unusable.
const QStringList Colors = {QStringLiteral("$0000FF"), QStringLiteral(" $008000 "), QStringLiteral("green")};
const QColor Start(1, 2, 3);

QPoint Draw(TFakeCanvas &Canvas, const QString &Text, int Wrap = 0, bool DoDraw = true,
            const QStringList *FontColors = &Colors)
{
    // Starts at a value no layout produces, so an extent that was never written shows up in the
    // comparison.
    QPoint extent(-1, -1);
    DrawMultiStyleText(Canvas, 5, 7, DoDraw, extent, Wrap, Text, FontColors);
    return extent;
}

TEST(MultiStyleMarkup, StylesSwitchPerRun)
{
    TFakeCanvas c;
    Draw(c, QStringLiteral("\\b1Key\\b0 x\\Bb\\Bc\\I1i\\U1u\\S1s\\i0\\u0\\S0n\\B2"));
    ASSERT_EQ(c.Runs.size(), 9u);
    EXPECT_EQ(c.Runs[0].Text, QStringLiteral("Key"));
    EXPECT_TRUE(c.Runs[0].Bold);
    EXPECT_EQ(c.Runs[1].Text, QStringLiteral(" x"));
    EXPECT_FALSE(c.Runs[1].Bold);
    // "Key" is three bold characters of 12 pixels, so the next run starts 36 pixels after the
    // origin.
    EXPECT_EQ(c.Runs[1].X, 5 + 36);
    EXPECT_TRUE(c.Runs[2].Bold);   // "b" after one toggle
    EXPECT_FALSE(c.Runs[3].Bold);  // "c" after the second
    EXPECT_TRUE(c.Runs[4].Italic); // "i"
    EXPECT_TRUE(c.Runs[5].Underline && c.Runs[5].Italic);
    EXPECT_TRUE(c.Runs[6].StrikeOut && c.Runs[6].Underline);
    EXPECT_EQ(c.Runs[7].Text, QStringLiteral("n"));
    EXPECT_FALSE(c.Runs[7].Italic || c.Runs[7].Underline || c.Runs[7].StrikeOut || c.Runs[7].Bold);
    // only one 0 or 1 is taken: "2" is text, drawn bold
    EXPECT_EQ(c.Runs[8].Text, QStringLiteral("2"));
    EXPECT_TRUE(c.Runs[8].Bold);
    EXPECT_TRUE(c.Font.bold()); // the canvas keeps the last style
}

TEST(MultiStyleMarkup, ColoursComeFromTheListOrFallBackToTheStart)
{
    struct TCase
    {
        const char *Text;
        QColor Color;
        bool WithList;
    };
    // List entries count from 1, so 0 and 9 are both out of range for three colours. A missing
    // number, a number too large to hold and a missing list give the start colour too, and the
    // text is still drawn.
    const TCase cases[] = {
        {"\\C2red", QColor(0, 128, 0), true},
        {"\\C1red", QColor(255, 0, 0), true},
        {"\\C9x", Start, true},
        {"\\Cx", Start, true},
        {"\\C0x", Start, true},
        {"\\C3x", Start, true}, // "green" is not a number
        {"\\C1x", Start, false},
        {"\\C99999999999999999999x", Start, true},
    };
    for (const TCase &t : cases) {
        TFakeCanvas c;
        Draw(c, QString::fromLatin1(t.Text), 0, true, t.WithList ? &Colors : nullptr);
        ASSERT_EQ(c.Runs.size(), 1u) << t.Text;
        EXPECT_EQ(c.Runs[0].Color, t.Color) << t.Text;
    }
    // all digits belong to the command; back to the start after a colour
    TFakeCanvas c;
    // \C12 has no text before the next command, so it leaves no run. If only the 1 were taken, the
    // 2 would be drawn and there would be three runs.
    Draw(c, QStringLiteral("\\C12\\C2a\\Cb"));
    ASSERT_EQ(c.Runs.size(), 2u);
    EXPECT_EQ(c.Runs[0].Color, QColor(0, 128, 0));
    EXPECT_EQ(c.Runs[1].Color, Start);
}

TEST(MultiStyleMarkup, BackslashesAndUnknownCommands)
{
    struct TCase
    {
        const char *Text;
        const char *Drawn;
        size_t Runs;
    };
    const TCase cases[] = {
        {"a\\\\b", "a\\b", 2}, // a doubled backslash ends its run
        {"\\Qab", "ab", 1},    // unknown command dropped
        {"abc\\", "abc", 1},   // a lone backslash at the end
        {"\\.x", "x", 1},      // the grid notes' separator draws nothing
        {"", "", 0},
    };
    for (const TCase &t : cases) {
        TFakeCanvas c;
        // With drawing off nothing is recorded, so the same canvas can be used again and holds
        // only the runs of the second call.
        const QPoint extent = Draw(c, QString::fromLatin1(t.Text), 0, false);
        Draw(c, QString::fromLatin1(t.Text));
        EXPECT_EQ(c.Drawn(), QString::fromLatin1(t.Drawn)) << t.Text;
        EXPECT_EQ(c.Runs.size(), t.Runs) << t.Text;
        if (t.Runs == 0) {
            // Empty text has no height at all, not the 13 pixels of one line.
            EXPECT_EQ(extent, QPoint(0, 0));
        }
    }
}

struct TLayoutCase
{
    const char *Text;
    int Wrap;
    // where each run is drawn, relative to the origin (5, 7)
    std::vector<std::pair<int, int>> Positions;
    QPoint Extent;
};

// googletest finds this overload by argument lookup and uses it to describe a parameter, instead
// of printing the raw bytes of the struct.
void PrintTo(const TLayoutCase &c, std::ostream *os)
{
    *os << "wrap " << c.Wrap << ": " << ::testing::PrintToString(QString::fromLatin1(c.Text).toStdString());
}

class MultiStyleLayout : public ::testing::TestWithParam<TLayoutCase>
{
};

TEST_P(MultiStyleLayout, RunsAreDrawnAtTheirWrapPoints)
{
    const TLayoutCase &t = GetParam();
    TFakeCanvas measure;
    EXPECT_EQ(Draw(measure, QString::fromLatin1(t.Text), t.Wrap, false), t.Extent) << t.Text;
    EXPECT_TRUE(measure.Runs.empty());
    TFakeCanvas c;
    const QPoint drawn = Draw(c, QString::fromLatin1(t.Text), t.Wrap);
    // Drawing without wrapping does not work out the width, so the full extent can be expected
    // from it only when a wrap width is given.
    if (t.Wrap > 0) {
        EXPECT_EQ(drawn, t.Extent) << t.Text;
    }
    ASSERT_EQ(c.Runs.size(), t.Positions.size()) << t.Text;
    for (size_t i = 0; i < c.Runs.size(); ++i) {
        EXPECT_EQ(c.Runs[i].X - 5, t.Positions[i].first) << t.Text << " run " << i;
        EXPECT_EQ(c.Runs[i].Y - 7, t.Positions[i].second) << t.Text << " run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MultiStyleLayout,
    ::testing::Values(
        // two words of 60 pixels (blank included) in 100: the second starts line 2
        TLayoutCase{"aaaaa bbbbb ", 100, {{0, 0}, {0, 15}}, {60, 28}},
        // a word wider than the wrap width stays on its own line
        TLayoutCase{"aaaaaaaaaaaaaaa", 100, {{0, 0}}, {150, 13}},
        TLayoutCase{"aaaaaaaaaaaaaaa b", 100, {{0, 0}, {0, 15}}, {160, 28}},
        // the words fit: one line, three runs
        TLayoutCase{"ab cd ef", 100, {{0, 0}, {30, 0}, {60, 0}}, {80, 13}},
        // exactly the wrap width still fits
        TLayoutCase{"aaaa bbbbb", 100, {{0, 0}, {50, 0}}, {100, 13}},
        // a command inside a word ends a run, so the word may break there
        TLayoutCase{"ab\\b1cd\\b0 e", 40, {{0, 0}, {0, 15}, {24, 15}, {0, 30}}, {34, 43}},
        TLayoutCase{"ab\\b1cd\\b0 e", 50, {{0, 0}, {20, 0}, {0, 15}, {10, 15}}, {44, 28}},
        // line breaks of every kind are one break each; every line starts a full line height lower
        TLayoutCase{"a\r\nb\n\rc\rd\ne", 0, {{0, 0}, {0, 15}, {0, 30}, {0, 45}, {0, 60}}, {10, 73}},
        TLayoutCase{"a\\Nb", 0, {{0, 0}, {0, 15}}, {10, 28}}, TLayoutCase{"a\\N", 0, {{0, 0}}, {10, 28}},
        TLayoutCase{"\n\n", 0, {}, {0, 43}},
        // without wrapping, blanks do not split runs
        TLayoutCase{"ab cd", 0, {{0, 0}}, {50, 13}}));

TEST(MultiStyleMarkup, DrawingWithoutWrappingMeasuresNothing)
{
    TFakeCanvas c;
    const QPoint extent = Draw(c, QStringLiteral("abc\\Ndef"), 0, true);
    EXPECT_EQ(c.Measured, 0);
    // The width stays 0 because nothing was measured, while the height is still right: 15 for the
    // first line and 13 for the second.
    EXPECT_EQ(extent, QPoint(0, 28));
    ASSERT_EQ(c.Runs.size(), 2u);
    EXPECT_EQ(c.Runs[1].Y, 7 + 15);
}

TEST(MultiStyleMarkup, AGivenFontReplacesTheCanvasFontAndStartColour)
{
    TFakeCanvas c;
    QFont bold;
    bold.setBold(true);
    const TMultiStyleFont font{bold, QColor(9, 9, 9)};
    QPoint extent;
    // The bare \C must return to the colour of the given font, not to the canvas colour that was
    // set before the call. The first bold character is 12 pixels wide, which places the second run
    // at 12.
    DrawMultiStyleText(c, 0, 0, true, extent, 0, QStringLiteral("a\\C1b\\Cc"), &Colors, &font);
    ASSERT_EQ(c.Runs.size(), 3u);
    EXPECT_TRUE(c.Runs[0].Bold);
    EXPECT_EQ(c.Runs[0].Color, QColor(9, 9, 9));
    EXPECT_EQ(c.Runs[2].Color, QColor(9, 9, 9));
    EXPECT_EQ(c.Runs[1].X, 12);
}

TEST(MultiStyleMarkup, PlainTextDropsTheMarkup)
{
    // Every kind of break comes out as CR LF, and a pair in either order counts as one break. Two
    // CR LF pairs in a row therefore stay two. Digits follow the same rule as in drawing: \C takes
    // them all, \B takes only a 0 or 1.
    const std::pair<const char *, const char *> cases[] = {
        {"\\b1Key\\b0\\Nnext\\C2!", "Key\r\nnext!"},
        {"a\\\\b", "a\\b"},
        {"x\\", "x"},
        {"\\Qy", "y"},
        {"a\rb\nc\r\nd\n\re", "a\r\nb\r\nc\r\nd\r\ne"},
        {"\r\n\r\n", "\r\n\r\n"},
        {"", ""},
        {"\\B1\\i0\\U\\s1t", "t"},
        {"\\C123x\\c", "x"},
        {"\\B2", "2"},
        {"\\.a", "a"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(MultiStyleTextToPlain(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// grab() paints the widget with its children without showing it. The RGB32 format makes every
// pixel opaque, so pixels can be compared directly with qRgb values.
QImage Render(QWidget &W)
{
    return W.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int CountPixels(const QImage &Image, const std::function<bool(QRgb)> &Pred)
{
    int n = 0;
    for (int y = 0; y < Image.height(); ++y) {
        for (int x = 0; x < Image.width(); ++x)
            n += Pred(Image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

TEST(MultiStyleTextLabel, AColouredRunIsPaintedInItsColour)
{
    TMultiStyleText label;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    label.setFont(f);
    label.SetFontColors({QStringLiteral("$0000FF")});
    label.SetFontColor(Qt::black);
    label.SetColor(clWhite);
    label.SetCaption(QStringLiteral("\\b1MM\\C1MM"));
    label.resize(200, 40);
    const QImage img = Render(label);
    // The limits leave room for antialiased edges, whose mixed colours count as neither red nor
    // black.
    const auto red = [](QRgb p) { return qRed(p) > 230 && qGreen(p) < 30 && qBlue(p) < 30; };
    const auto black = [](QRgb p) { return qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) < 30; };
    EXPECT_GT(CountPixels(img, red), 40);
    EXPECT_GT(CountPixels(img, black), 40);
    // the red run is the right half of the text
    const QImage left = img.copy(0, 0, 40, 40);
    EXPECT_EQ(CountPixels(left, red), 0);
    EXPECT_EQ(img.pixel(199, 0), qRgb(255, 255, 255));
}

TEST(MultiStyleTextLabel, RightAlignmentAndIndentPlaceTheText)
{
    TMultiStyleText label;
    label.SetColor(clWhite);
    label.SetFontColor(Qt::black);
    label.SetCaption(QStringLiteral("\\b1WWW"));
    label.resize(300, 30);
    label.SetHorizontalSpace(20);
    const auto dark = [](QRgb p) { return qGray(p) < 128; };
    QImage img = Render(label);
    // The indent applies at the side the text is aligned to: columns 0 to 19 stay empty on the
    // left here, and columns 280 to 299 on the right after the alignment changes.
    EXPECT_EQ(CountPixels(img.copy(0, 0, 20, 30), dark), 0);
    EXPECT_GT(CountPixels(img.copy(20, 0, 40, 30), dark), 0);
    label.SetAlignment(taRightJustify);
    img = Render(label);
    EXPECT_EQ(CountPixels(img.copy(280, 0, 20, 30), dark), 0);
    EXPECT_GT(CountPixels(img.copy(240, 0, 40, 30), dark), 0);
    EXPECT_EQ(CountPixels(img.copy(0, 0, 150, 30), dark), 0);
    label.SetLayout(tlBottom);
    img = Render(label);
    // With bottom layout the spare height lies above the text, so the top eight rows must be
    // empty.
    EXPECT_EQ(CountPixels(img.copy(0, 0, 300, 8), dark), 0);
}

TEST(MultiStyleTextLabel, AutoSizeFitsTheTextAndKeepsTheRightEdgeWhenRightAligned)
{
    QWidget parent;
    auto *label = new TMultiStyleText(&parent);
    EXPECT_EQ(label->size(), QSize(65, 17));
    label->setGeometry(200, 10, 65, 17);
    label->SetAlignment(taRightJustify);
    label->SetAutoSize(true);
    label->SetCaption(QStringLiteral("short"));
    // Taken once the label has fitted itself to "short". From here on, a wider text or indent must
    // grow the label to the left.
    const int right = label->geometry().right();
    const QFontMetrics fm(label->font());
    EXPECT_EQ(label->width(), fm.horizontalAdvance(QStringLiteral("short")));
    EXPECT_EQ(label->height(), fm.ascent() + fm.descent());
    label->SetCaption(QStringLiteral("a much longer text\\Nand a second line"));
    EXPECT_EQ(label->geometry().right(), right);
    EXPECT_EQ(label->y(), 10);
    EXPECT_GT(label->height(), fm.ascent() + fm.descent());
    label->SetHorizontalSpace(8);
    EXPECT_EQ(label->geometry().right(), right);
    // The width is that of the longest line plus the indent, which is added once.
    EXPECT_EQ(label->width(), 8 + fm.horizontalAdvance(QStringLiteral("a much longer text")));
}

TEST(MultiStyleTextLabel, WrappedHeightFollowsTheWidth)
{
    TMultiStyleText label;
    label.SetWordWrap(true);
    label.SetCaption(QStringLiteral("one two three four five six seven eight nine ten"));
    EXPECT_TRUE(label.hasHeightForWidth());
    // Both heights are asked for without resizing the label. At 2000 pixels everything fits on one
    // line, and at 60 it needs more than three times that height.
    const int narrow = label.heightForWidth(60);
    const int wide = label.heightForWidth(2000);
    const QFontMetrics fm(label.font());
    EXPECT_EQ(wide, fm.ascent() + fm.descent());
    EXPECT_GT(narrow, 3 * wide);
}

TEST(MultiStyleTextLabel, ScalingScalesTheIndentRoundingHalvesAway)
{
    TMultiStyleText label;
    label.SetHorizontalSpace(10);
    // 10 * 16 / 13 is about 12.3 and gives 12, while 5 * 3 / 2 is exactly 7.5 and goes up to 8.
    label.ChangeScale(16, 13);
    EXPECT_EQ(label.HorizontalSpace(), 12);
    label.SetHorizontalSpace(5);
    label.ChangeScale(3, 2);
    EXPECT_EQ(label.HorizontalSpace(), 8);
    label.ChangeScale(3, 3);
    // A zero divisor leaves the indent alone, as does the equal ratio before it.
    label.ChangeScale(3, 0);
    EXPECT_EQ(label.HorizontalSpace(), 8);
}

TEST(MultiStyleTextLabel, TransparentLabelsShowTheirParent)
{
    QWidget parent;
    // Without this the parent would not fill itself with its palette colour, and there would be
    // nothing definite to see through the label.
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(10, 200, 10));
    parent.setPalette(pal);
    parent.resize(100, 30);
    auto *label = new TMultiStyleText(&parent);
    label->SetColor(clWhite);
    label->setGeometry(0, 0, 100, 30);
    EXPECT_FALSE(label->TransparentSet());
    // The probed pixel lies well away from any text, so it shows the label's background or, once
    // transparent, the parent's.
    EXPECT_EQ(Render(parent).pixel(90, 20), qRgb(255, 255, 255));
    label->SetTransparent(true);
    EXPECT_TRUE(label->TransparentSet());
    EXPECT_EQ(Render(parent).pixel(90, 20), qRgb(10, 200, 10));
    // without TransparentCharBk every run is drawn on the label's colour
    label->SetCaption(QStringLiteral("W"));
    label->SetTransparentCharBk(false);
    const QImage img = Render(parent);
    EXPECT_EQ(img.pixel(90, 20), qRgb(10, 200, 10));
    // White can now come only from the box behind the letter, because the label's own area still
    // shows the parent's green.
    EXPECT_GT(CountPixels(img.copy(0, 0, 20, 15), [](QRgb p) { return p == qRgb(255, 255, 255); }), 10);
}

} // namespace
