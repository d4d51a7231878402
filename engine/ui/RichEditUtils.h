#pragma once

#include "update/ScriptListing.h"

#include <QList>
#include <QString>
#include <QTextFormat>
#include <QTextOption>

#include <memory>
#include <vector>

class QTextEdit;

// Coloured, monospaced report text in rich-text controls: runs of text with their own font, tab
// stops in points, and a buffer that lines up tab-separated columns before it writes them.

// Reads up to 21 decimal numbers (blanks, control characters, "," and ";" between them) and makes
// them the tab stops, in points, of the paragraph at the caret.
void SetRichEditTabStops(QTextEdit *ARichEdit, const QString &AText);
// The numbers SetRichEditTabStops reads from a text.
QList<int> ReadTabStopNumbers(const QString &AText);
// The character format of a run in the font given.
QTextCharFormat RichEditCharFormat(const TRichEditFontAttr &AFontAttr);
// The tab stops SetRichEditTabStops makes of a text, at the rich edit's resolution.
QList<QTextOption::Tab> RichEditTabPositions(const QTextEdit *ARichEdit, const QString &AText);
// The same at a resolution given in dots per inch, for a document that no control shows yet.
QList<QTextOption::Tab> RichEditTabPositions(int ALogicalDpiX, const QString &AText);
// Inserts the text at the caret in the font given; CR LF, LF and CR each end a paragraph.
void RichEditAddText(QTextEdit *ARichEdit, const QString &AText, const TRichEditFontAttr &AFontAttr);
// The text followed by a line end.
void RichEditAddLine(QTextEdit *ARichEdit, const QString &AText, const TRichEditFontAttr &AFontAttr);

class TRichEditLineItem
{
public:
    TRichEditLineItem(const QString &AText, const TRichEditFontAttr &AFontAttr)
        : Text(AText), FontAttr(AFontAttr)
    {
    }
    void Flush(QTextEdit *ARichEdit) const { RichEditAddText(ARichEdit, Text, FontAttr); }

    QString Text;
    TRichEditFontAttr FontAttr;
};

// Collects runs of text whose cells are separated by tabs; Flush sets the paragraph's tab stops so
// that the columns line up and then writes the runs.
class TRichEditLineBuffer
{
public:
    TRichEditLineBuffer(QTextEdit *ARichEdit, int ATabWidth, const QList<int> &AColExtraWidths = {});
    // Writes what is still buffered.
    ~TRichEditLineBuffer();
    TRichEditLineBuffer(const TRichEditLineBuffer &) = delete;
    TRichEditLineBuffer &operator=(const TRichEditLineBuffer &) = delete;

    void Clear() { FList.clear(); }
    void SetColExtraWidths(const QList<int> &AColExtraWidths) { ColExtraWidths = AColExtraWidths; }
    void AddText(const QString &s, const TRichEditFontAttr &AFontAttr);
    // An empty line right after another AddLine ends a table: what is buffered is written first.
    void AddLine(const QString &s, const TRichEditFontAttr &AFontAttr);
    void Flush();

    int ScreenDPI = 96;
    QTextEdit *RichEdit = nullptr;
    int TabWidth = 0;          // points added to every column
    QList<int> ColExtraWidths; // extra points per column, from the first
    bool LastCmdAddLine = false;
    int ParagraphOffsetByTabNum = -1; // the stop whose position becomes the left indent; -1 for none

private:
    std::vector<std::unique_ptr<TRichEditLineItem>> FList;
};

// The coloured listing of the update-script checker, written into a rich-text control.
class TRichEditListingSink : public TScriptListingSink
{
public:
    explicit TRichEditListingSink(QTextEdit *ARichEdit) : FRichEdit(ARichEdit) {}
    void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) override
    {
        RichEditAddText(FRichEdit, AText, AFontAttr);
    }

private:
    QTextEdit *FRichEdit;
};
