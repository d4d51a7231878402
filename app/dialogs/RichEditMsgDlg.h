#pragma once

#include "update/ScriptListing.h"

#include <QDialog>
#include <QList>
#include <QRect>

#include <memory>

class QFrame;
class QPushButton;
class QTextEdit;
class TRichEditLineBuffer;

// Shows formatted text (reports with lined-up columns) and sizes itself to it. The text panel is disabled
// by default, so the text is display-only; callers that want it scrolled and selected enable BkPanel.
class TRichEditMsgDlgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRichEditMsgDlgForm(QWidget *parent = nullptr);
    ~TRichEditMsgDlgForm() override;

    // The size the text last asked for.
    QRect LastRequestSize;

    void Clear();
    void SetParagraphOffsetByTabNum(int ANum);
    void SetColExtraWidths(const QList<int> &AWidths);
    void AddText(const QString &s, const TRichEditFontAttr &AFontAttr);
    void AddLine(const QString &s, const TRichEditFontAttr &AFontAttr);
    void Flush();
    // Holds back repaints and starts an empty buffer; EndUpdate writes what is buffered and repaints.
    void BeginUpdate();
    void EndUpdate();
    // Grows the dialog to the text, up to three quarters of the screen's work area, then shows the top of
    // the text. Callers that want the text wrapped at a width set the dialog's width first.
    void AdjustHeight();
    void RichEditResizeRequest(const QRect &ARect);

    QFrame *BkPanel;
    QTextEdit *RichEdit;
    QPushButton *btOK;

protected:
    void showEvent(QShowEvent *event) override;
    std::unique_ptr<TRichEditLineBuffer> RichEditLineBuffer;

private:
    // The rich edit's size in a client area of AClient.
    QSize RichEditSizeFor(QSize AClient) const;

    QWidget *FStrip;
    int FUpdateCount = 0;
};
