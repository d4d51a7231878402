/*
 * Writes runs of text in their own fonts into a QTextEdit and works out the tab stops that line up
 * tab-separated columns. TRichEditLineBuffer holds runs until Flush, which measures them, sets
 * stops and margin on the caret's paragraph and then inserts them through RichEditAddText. FontOf
 * serves both measuring and writing, so the widths fit the inserted text. Stops are computed in
 * points and become pixels only when they enter a block format.
 */
#include "RichEditUtils.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace {

constexpr int kMaxTabStops = 21;
constexpr int kTabNumberLimit = 10000;

QFont FontOf(const TRichEditFontAttr &attr)
{
    QFont font(attr.Name);
    // A size of zero or less keeps Qt's default, as setPointSize accepts only positive values.
    if (attr.Size > 0)
        font.setPointSize(attr.Size);
    font.setBold(attr.Style & TRichEditFontAttr::fsBold);
    font.setItalic(attr.Style & TRichEditFontAttr::fsItalic);
    font.setUnderline(attr.Style & TRichEditFontAttr::fsUnderline);
    font.setStrikeOut(attr.Style & TRichEditFontAttr::fsStrikeOut);
    if (attr.Pitch == TRichEditFontAttr::fpFixed) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    } else if (attr.Pitch == TRichEditFontAttr::fpVariable) {
        font.setFixedPitch(false);
    }
    return font;
}

// Points of the rich edit's document to its layout units (pixels at the control's resolution).
qreal PointsToPixels(int dpi, int points)
{
    return qreal(points) * dpi / 72.0;
}
qreal PointsToPixels(const QTextEdit *edit, int points)
{
    return PointsToPixels(edit->logicalDpiX(), points);
}
// The fraction is cut off: at 96 dpi, 50 pixels are 37.5 points and give 37.
int PixelsToPoints(const QTextEdit *edit, qreal pixels)
{
    return int(pixels * 72.0 / edit->logicalDpiX());
}

QList<QTextOption::Tab> TabsFromPoints(int dpi, const QList<int> &points)
{
    QList<QTextOption::Tab> tabs;
    for (int p : points)
        tabs.append(QTextOption::Tab(PointsToPixels(dpi, p), QTextOption::LeftTab));
    return tabs;
}

} // namespace

// Stops at the first character that is neither digit nor separator: "10, 20;30x40" gives 10, 20
// and 30.
QList<int> ReadTabStopNumbers(const QString &AText)
{
    QList<int> numbers;
    qsizetype i = 0;
    const qsizetype size = AText.size();
    while (i < size && numbers.size() < kMaxTabStops) {
        const QChar c = AText.at(i);
        if (c.unicode() <= 32 || c == u',' || c == u';') {
            ++i;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        int value = 0;
        while (i < size && AText.at(i) >= u'0' && AText.at(i) <= u'9') {
            value = value * 10 + (AText.at(i).unicode() - '0');
            // Checked after each digit, so value stays at 100009 or less and cannot overflow;
            // "100001" gives 100001 and then 1.
            if (value > kTabNumberLimit)
                break; // this digit also starts the next number, so i stays on it
            ++i;
        }
        numbers.append(value);
    }
    return numbers;
}

QTextCharFormat RichEditCharFormat(const TRichEditFontAttr &AFontAttr)
{
    QTextCharFormat format;
    format.setFont(FontOf(AFontAttr));
    // The low 24 bits of Color are read as 0xRRGGBB; the top byte is forced to opaque.
    format.setForeground(QColor::fromRgb(QRgb(0xFF000000u | AFontAttr.Color)));
    return format;
}

QList<QTextOption::Tab> RichEditTabPositions(const QTextEdit *ARichEdit, const QString &AText)
{
    return RichEditTabPositions(ARichEdit->logicalDpiX(), AText);
}

QList<QTextOption::Tab> RichEditTabPositions(int ALogicalDpiX, const QString &AText)
{
    return TabsFromPoints(ALogicalDpiX, ReadTabStopNumbers(AText));
}

void SetRichEditTabStops(QTextEdit *ARichEdit, const QString &AText)
{
    if (!ARichEdit || AText.isEmpty())
        return;
    QTextCursor cursor = ARichEdit->textCursor();
    // Starting from the present format keeps the paragraph's indents and margins; a text without
    // any number sets an empty list of stops.
    QTextBlockFormat format = cursor.blockFormat();
    format.setTabPositions(RichEditTabPositions(ARichEdit, AText));
    cursor.setBlockFormat(format);
    ARichEdit->setTextCursor(cursor);
}

void RichEditAddText(QTextEdit *ARichEdit, const QString &AText, const TRichEditFontAttr &AFontAttr)
{
    if (!ARichEdit)
        return;
    QTextCursor cursor = ARichEdit->textCursor();
    // Moving to the start of a selection also drops it, so the new text goes before the selected
    // text instead of replacing it.
    cursor.setPosition(std::min(cursor.position(), cursor.anchor()));
    const QTextCharFormat format = RichEditCharFormat(AFontAttr);
    QString text = AText;
    // CR LF has to be replaced before lone CR, or each pair would become two paragraph ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    cursor.insertText(text, format);
    ARichEdit->setTextCursor(cursor);
}

void RichEditAddLine(QTextEdit *ARichEdit, const QString &AText, const TRichEditFontAttr &AFontAttr)
{
    RichEditAddText(ARichEdit, AText + QStringLiteral("\r\n"), AFontAttr);
}

TRichEditLineBuffer::TRichEditLineBuffer(QTextEdit *ARichEdit, int ATabWidth,
                                         const QList<int> &AColExtraWidths)
    : RichEdit(ARichEdit), TabWidth(ATabWidth), ColExtraWidths(AColExtraWidths)
{
    // Flush divides font widths by this resolution, so it must not be zero; without a screen 96 is
    // used.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? int(screen->logicalDotsPerInchX()) : 0;
    ScreenDPI = dpi < 1 ? 96 : dpi;
}

// Flush may write to the rich edit here, so the control must outlive a buffer that still holds
// runs.
TRichEditLineBuffer::~TRichEditLineBuffer()
{
    Flush();
}

void TRichEditLineBuffer::AddText(const QString &s, const TRichEditFontAttr &AFontAttr)
{
    FList.push_back(std::make_unique<TRichEditLineItem>(s, AFontAttr));
    LastCmdAddLine = false;
}

void TRichEditLineBuffer::AddLine(const QString &s, const TRichEditFontAttr &AFontAttr)
{
    // The empty line itself is not part of the finished table; it becomes the first run of the
    // next one.
    if (LastCmdAddLine && s.isEmpty())
        Flush();
    FList.push_back(std::make_unique<TRichEditLineItem>(s + QStringLiteral("\r\n"), AFontAttr));
    LastCmdAddLine = true;
}

void TRichEditLineBuffer::Flush()
{
    if (FList.empty()) {
        LastCmdAddLine = false;
        return;
    }
    // 1. Measure the cells; a cell may be made of runs in several fonts.
    QList<int> widths; // pixels per column
    // Both carry over from one run to the next, so a cell begun in one font and finished in
    // another gets the sum of its parts.
    int column = 0;
    int cell = 0;
    for (const auto &item : FList) {
        const QFontMetrics metrics(FontOf(item->FontAttr));
        const QString &text = item->Text;
        qsizetype start = 0;
        // Runs one step past the last character so that text after the last separator is measured
        // too.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool atEnd = i == text.size();
            const QChar c = atEnd ? QChar() : text.at(i);
            if (!atEnd && c != u'\t' && c != u'\r' && c != u'\n')
                continue;
            cell += metrics.horizontalAdvance(text.mid(start, i - start));
            if (!atEnd && c == u'\t') {
                if (widths.size() <= column)
                    widths.resize(column + 1, 0);
                // Only a tab records a width; the last cell of a line needs no stop after it and
                // is left out.
                widths[column] = std::max(widths[column], cell);
                ++column;
                cell = 0;
            } else if (!atEnd) {
                if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                    ++i;
                column = 0;
                cell = 0;
            }
            start = i + 1;
        }
    }
    if (RichEdit) {
        // 2. Place the stops: one column more than measured, at least as many as the paragraph has.
        QTextCursor cursor = RichEdit->textCursor();
        QTextBlockFormat format = cursor.blockFormat();
        const int columns = std::max<int>(int(widths.size()) + 1, int(format.tabPositions().size()));
        widths.resize(columns, 0);
        QList<int> stops;
        int position = PixelsToPoints(RichEdit, format.textIndent());
        for (int k = 0; k < columns; ++k) {
            // Example at 96 dpi with TabWidth 10 and no extra widths: columns of 96 and 48 pixels
            // put the stops at 72 + 10 = 82 and 82 + 36 + 10 = 128 points.
            position +=
                widths[k] * 72 / ScreenDPI + TabWidth + (k < ColExtraWidths.size() ? ColExtraWidths[k] : 0);
            stops.append(position);
        }
        // 3. Set them, and the left indent when a stop is named for it.
        format.setTabPositions(TabsFromPoints(RichEdit->logicalDpiX(), stops));
        const bool indentByStop = ParagraphOffsetByTabNum >= 0 && ParagraphOffsetByTabNum < stops.size();
        format.setLeftMargin(indentByStop ? PointsToPixels(RichEdit, stops[ParagraphOffsetByTabNum]) : 0);
        // Must come before the runs are written: paragraphs begun by their line ends take over
        // this format.
        cursor.setBlockFormat(format);
        RichEdit->setTextCursor(cursor);
    }
    // 4. Write the runs.
    std::vector<std::unique_ptr<TRichEditLineItem>> items;
    // The buffer is already empty while the runs are written; with a null RichEdit they are
    // dropped.
    items.swap(FList);
    LastCmdAddLine = false;
    for (const auto &item : items)
        item->Flush(RichEdit);
}
