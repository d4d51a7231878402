/*
 * Builds a message window whose formatted text comes in through a line buffer and whose size is
 * then fitted to that text. Text passed to AddText and AddLine is in the RichEdit at the latest
 * after Flush or EndUpdate, and AdjustHeight measures the document, so it belongs after the last
 * flush. Showing comes last, because the window is centred with the size it has at that moment.
 * LastRequestSize is the shared result of measuring, written by the document's size signal and by
 * AdjustHeight.
 */
#include "RichEditMsgDlg.h"

#include "DialogPlacement.h"
#include "RichEditMsgDlgLogic.h"
#include "ScaledForms.h"
#include "ui/RichEditUtils.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

TRichEditMsgDlgForm::TRichEditMsgDlgForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RichEditMsgDlgForm"));
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    BkPanel = new QFrame(this);
    BkPanel->setObjectName(QStringLiteral("BkPanel"));
    RichEdit = new QTextEdit(BkPanel);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->setFrameShape(QFrame::NoFrame);
    RichEdit->setReadOnly(true);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Disabled only to keep the text display-only: it keeps its colours.
    QPalette palette = RichEdit->palette();
    for (const QPalette::ColorRole role :
         {QPalette::Base, QPalette::Text, QPalette::Window, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    RichEdit->setPalette(palette);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);

    auto *panelLayout = new QVBoxLayout(BkPanel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    panelLayout->addWidget(RichEdit);
    auto *strip = FStrip = new QWidget(this);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addStretch();
    stripLayout->addWidget(btOK);
    stripLayout->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BkPanel, 1);
    layout->addWidget(strip);

    connect(btOK, &QPushButton::clicked, this, [this] { done(1); });
    // The document gives fractional sizes, which are rounded up: a text 100.2 high asks for 101,
    // so its last row is not cut off.
    connect(RichEdit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF &size) {
                RichEditResizeRequest(
                    QRect(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height()))));
            });

    const TFormScale scale = ReadFormState(*this, QSize(328, 169));
    // A fixed height also sets minimumHeight(), which RichEditSizeFor reads because it is right
    // even before the layout has run.
    strip->setFixedHeight(scale.Scale(33));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(scale.Scale(11));
    RichEdit->setFont(font);
    BkPanel->setEnabled(false);

    LastRequestSize = QRect();
    RichEditLineBuffer = std::make_unique<TRichEditLineBuffer>(RichEdit, 10);
}

TRichEditMsgDlgForm::~TRichEditMsgDlgForm()
{
    // The RichEdit still exists here: QDialog deletes its child widgets only after this destructor
    // and the members' own.
    RichEditLineBuffer->Clear();
}

void TRichEditMsgDlgForm::RichEditResizeRequest(const QRect &ARect)
{
    LastRequestSize = ARect;
}

void TRichEditMsgDlgForm::Clear()
{
    RichEdit->clear();
    RichEditLineBuffer->Clear();
}

void TRichEditMsgDlgForm::SetParagraphOffsetByTabNum(int ANum)
{
    RichEditLineBuffer->ParagraphOffsetByTabNum = ANum;
}

void TRichEditMsgDlgForm::SetColExtraWidths(const QList<int> &AWidths)
{
    RichEditLineBuffer->SetColExtraWidths(AWidths);
}

void TRichEditMsgDlgForm::AddText(const QString &s, const TRichEditFontAttr &AFontAttr)
{
    RichEditLineBuffer->AddText(s, AFontAttr);
}

void TRichEditMsgDlgForm::AddLine(const QString &s, const TRichEditFontAttr &AFontAttr)
{
    RichEditLineBuffer->AddLine(s, AFontAttr);
}

void TRichEditMsgDlgForm::Flush()
{
    RichEditLineBuffer->Flush();
}

void TRichEditMsgDlgForm::BeginUpdate()
{
    // Calls may nest. Only the outermost one stops repainting, but each one clears the buffer, so
    // flush any waiting text before a nested call.
    if (FUpdateCount++ == 0)
        RichEdit->setUpdatesEnabled(false);
    RichEditLineBuffer->Clear();
}

void TRichEditMsgDlgForm::EndUpdate()
{
    // Flushed while repainting is still off, so the text is not drawn piece by piece. Without a
    // matching BeginUpdate the count stays at 0 and the call only flushes.
    RichEditLineBuffer->Flush();
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        RichEdit->setUpdatesEnabled(true);
}

void TRichEditMsgDlgForm::AdjustHeight()
{
    // The rich edit's size follows from the dialog's (a hidden dialog has not laid it out yet), and the
    // text wraps at its width.
    const QSize richEditSize = RichEditSizeFor(size());
    // The wrap width has to be set before the document is measured: a narrower width gives more
    // lines and so a greater height.
    if (RichEdit->lineWrapMode() == QTextEdit::WidgetWidth)
        RichEdit->document()->setTextWidth(richEditSize.width() - 2 * RichEdit->frameWidth());
    const QSizeF textSize = RichEdit->document()->size();
    RichEditResizeRequest(QRect(0, 0, int(std::ceil(textSize.width())), int(std::ceil(textSize.height()))));
    const QScreen *screen = this->screen();
    const QSize workArea = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    resize(TRichEditMsgDlgLogic::AdjustedClientSize(size(), richEditSize, LastRequestSize.size(), workArea));
    // A hidden dialog does not lay out its children on resize, so the RichEdit is given its new
    // size by hand before it is scrolled to the top.
    RichEdit->resize(RichEditSizeFor(size()));
    RichEdit->moveCursor(QTextCursor::Start);
    RichEdit->verticalScrollBar()->setValue(0);
    RichEdit->update();
}

QSize TRichEditMsgDlgForm::RichEditSizeFor(QSize AClient) const
{
    const QMargins margins = BkPanel->layout()->contentsMargins();
    // With a client area of 328 x 169, margins of 4 and a strip 33 high this gives 320 wide (328 -
    // 8) and 128 high (169 - 33 - 8).
    return QSize(AClient.width() - margins.left() - margins.right(),
                 AClient.height() - FStrip->minimumHeight() - margins.top() - margins.bottom());
}

void TRichEditMsgDlgForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CenterOnScreen(*this);
}
