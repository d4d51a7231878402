/*
 * Fills the message dialog with formatted lines, lets it fit itself to them and compares the
 * result with the screen it is on. The order is the same throughout: add the lines, complete them
 * with Flush or EndUpdate, then call AdjustHeight, and only then measure or show. The last test
 * runs the dialog through the prompt seam, where a scripted handler presses the button in place of
 * a user.
 */
#include "dialogs/RichEditMsgDlg.h"

#include "ScriptedPrompt.h"

#include <QFrame>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

TRichEditFontAttr Mono(int style = 0)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("DejaVu Sans Mono");
    attr.Size = 9;
    attr.Style = style;
    attr.Pitch = TRichEditFontAttr::fpFixed;
    return attr;
}

// Limits are taken from the screen the widget is on, so the tests hold for any display size.
QSize WorkArea(const QWidget &widget)
{
    return widget.screen()->availableGeometry().size();
}

} // namespace

TEST(RichEditMsgDlg, LongTextIsCappedAtThreeQuartersOfTheScreenAndShownFromTheTop)
{
    TRichEditMsgDlgForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Message"));
    EXPECT_FALSE(form.BkPanel->isEnabled()) << "display-only by default";
    form.BeginUpdate();
    for (int i = 0; i < 300; ++i)
        form.AddLine(QStringLiteral("Line %1\tvalue %2").arg(i).arg(i * 7), Mono());
    form.EndUpdate();
    // Moves the view away from the top, so that finding it at 0 afterwards is the work of
    // AdjustHeight.
    form.RichEdit->verticalScrollBar()->setValue(100);
    form.AdjustHeight();
    const QSize work = WorkArea(form);
    // Multiplied before dividing, to lose no more than one fraction: a height of 1081 gives 810.
    // LastRequestSize still holds the height the text asked for before the cap.
    EXPECT_EQ(form.RichEdit->height(), work.height() * 3 / 4);
    EXPECT_GT(form.LastRequestSize.height(), work.height());
    EXPECT_EQ(form.RichEdit->verticalScrollBar()->value(), 0);
    EXPECT_EQ(form.RichEdit->textCursor().position(), 0);
    EXPECT_TRUE(form.RichEdit->toPlainText().startsWith(QStringLiteral("Line 0\tvalue 0")));
}

TEST(RichEditMsgDlg, ShortTextNeverShrinksTheDialog)
{
    TRichEditMsgDlgForm form;
    // The size before any text is the lower limit for both directions.
    const QSize designed = form.size();
    form.AddLine(QStringLiteral("OK"), Mono());
    form.Flush();
    form.AdjustHeight();
    EXPECT_GE(form.width(), designed.width());
    EXPECT_EQ(form.height(), designed.height());

    // A caller that sets the width first gets the text wrapped at it and only the height adjusted.
    TRichEditMsgDlgForm wide;
    // The width must be set before the text is added and fitted. The two long runs of letters have
    // a single space between them, so they press hard against that width.
    wide.resize(WorkArea(wide).width() * 3 / 4, wide.height());
    wide.AddLine(QString(400, QLatin1Char('w')) + QStringLiteral(" ") + QString(400, QLatin1Char('x')),
                 Mono());
    wide.Flush();
    const int width = wide.width();
    wide.AdjustHeight();
    EXPECT_EQ(wide.width(), width);
    EXPECT_LE(wide.RichEdit->width(), WorkArea(wide).width() * 3 / 4);
}

TEST(RichEditMsgDlg, ShownThroughTheSeam)
{
    testsupport::TScriptedPrompt prompt;
    TRichEditMsgDlgForm form;
    form.setWindowTitle(QStringLiteral("Update in \"/srv/updates/u1\""));
    form.AddLine(QStringLiteral("Signature\tvalid"), Mono(TRichEditFontAttr::fsBold));
    form.Flush();
    form.AdjustHeight();
    // The handler must be registered before ExecDialog is called. What it returns becomes the
    // result of that call, and 1 is the value of an accepted dialog.
    prompt.OnDialog<TRichEditMsgDlgForm>([](TRichEditMsgDlgForm &shown) {
        EXPECT_TRUE(shown.RichEdit->toPlainText().contains(QStringLiteral("Signature")));
        shown.btOK->click();
        return shown.result();
    });
    EXPECT_EQ(Prompt().ExecDialog(form), 1);
    form.Clear();
    EXPECT_TRUE(form.RichEdit->toPlainText().isEmpty());
}
