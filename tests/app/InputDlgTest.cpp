/*
 * Checks the input dialog at two levels: ExecInputDlg run against a scripted prompt that plays the
 * operator, and TInputDlgForm built directly so that its geometry can be measured. In the scripted
 * tests the answers are queued first, then tried in turn against the request's OnCheckValue, while
 * the prompt records the request and each error text for the assertions. Running out of answers
 * acts as Cancel. The layout test needs no prompt, but it has to call UpdateSize after each change
 * of text before it compares positions.
 */
#include "dialogs/InputDlg.h"

#include "ScriptedPrompt.h"
#include "ZRKAreas.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::TScriptedPrompt;

namespace {

// The folder check of the source-folder page: a value that names no existing folder is refused.
TOnCheckValue FolderCheck()
{
    return [](const QString &value, QString &error) {
        // Blank text is tested first because QDir takes an empty path as the current directory,
        // which exists, so an empty value would otherwise be accepted.
        if (value.trimmed().isEmpty()) {
            error = QStringLiteral("Path not specified");
            return false;
        }
        if (!QDir(value).exists()) {
            error = QStringLiteral("Folder not found / exists");
            return false;
        }
        return true;
    };
}

} // namespace

TEST(InputDlg, CheckKeepsTheDialogOpenUntilAValueIsAccepted)
{
    QTemporaryDir folder;
    TScriptedPrompt prompt;
    prompt.AnswerInput({QString(), QStringLiteral("/no/such/folder"), folder.path()});
    TInputDlgRequest request;
    request.Caption = QStringLiteral("Folder with original files");
    request.Note = QStringLiteral("Enter the path to the folder with the original files");
    request.Title = QStringLiteral("Path");
    request.Value = QStringLiteral("/preset");
    request.OnCheckValue = FolderCheck();
    ASSERT_TRUE(ExecInputDlg(nullptr, request));
    EXPECT_EQ(request.Value, folder.path());
    EXPECT_EQ(prompt.Texts(mtError), QStringList({"Path not specified", "Folder not found / exists"}));
    // One recorded input for three answers shows that a refusal keeps the same dialog open. Its
    // Value is still the preset, although request.Value already holds the accepted folder.
    ASSERT_EQ(prompt.Inputs().size(), 1u);
    EXPECT_EQ(prompt.Inputs()[0].Caption, request.Caption);
    EXPECT_EQ(prompt.Inputs()[0].Note, request.Note);
    EXPECT_EQ(prompt.Inputs()[0].Title, QStringLiteral("Path"));
    EXPECT_EQ(prompt.Inputs()[0].Value, QStringLiteral("/preset"));
    EXPECT_FALSE(prompt.Inputs()[0].Password);
}

TEST(InputDlg, SilentRefusalAndCancel)
{
    TScriptedPrompt prompt;
    prompt.AnswerInput({QStringLiteral("wrong"), QStringLiteral("also wrong")});
    TInputDlgRequest request;
    request.Caption = QStringLiteral("Password");
    request.Title = QStringLiteral("Password for private key decoding");
    request.Password = true;
    int checks = 0;
    // The callback never writes its error argument, so each refusal is counted but gives the
    // dialog no text to show.
    request.OnCheckValue = [&checks](const QString &, QString &) {
        ++checks;
        return false;
    };
    EXPECT_FALSE(ExecInputDlg(nullptr, request));
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(prompt.Texts().isEmpty()) << "a refusal without a text shows nothing";
    EXPECT_TRUE(request.Value.isEmpty()) << "Cancel leaves the caller's value";
    ASSERT_EQ(prompt.Inputs().size(), 1u);
    EXPECT_TRUE(prompt.Inputs()[0].Password);

    // Without a check OK closes at once.
    prompt.AnswerInput({QStringLiteral("anything")});
    TInputDlgRequest plain;
    ASSERT_TRUE(ExecInputDlg(nullptr, plain));
    EXPECT_EQ(plain.Value, QStringLiteral("anything"));
}

TEST(InputDlg, LayoutFollowsTheNote)
{
    TInputDlgForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Input Dialog"));
    EXPECT_EQ(form.width(), form.ScaleNumber(466));
    form.LabelTitle->setText(QStringLiteral("Path"));
    form.UpdateSize();
    // The form is never shown, so isVisible would be false for each child; isVisibleTo tells what
    // UpdateSize decided.
    EXPECT_FALSE(form.mstNote->isVisibleTo(&form));
    EXPECT_EQ(form.LabelTitle->y(), form.ScaleNumber(8)) << "without a note the title is at the top";
    const int plainHeight = form.height();
    // QRect::bottom() is y + height - 1, so the + 1 gives the first free pixel below the label and
    // the gap is counted from there. The same goes for right() below.
    EXPECT_EQ(form.edValue->y(), form.LabelTitle->geometry().bottom() + 1 + form.ScaleNumber(6));
    EXPECT_EQ(form.btOK->y(), form.edValue->geometry().bottom() + 1 + form.ScaleNumber(16));
    EXPECT_EQ(form.height(), form.btOK->geometry().bottom() + 1 + form.ScaleNumber(16));
    EXPECT_EQ(form.btCancel->x(), form.btOK->geometry().right() + 1 + form.ScaleNumber(8));
    // The left and right margins may differ by one pixel, which happens when the space left over
    // is odd.
    EXPECT_LE(std::abs(form.btOK->x() - (form.width() - form.btCancel->geometry().right() - 1)), 1)
        << "the buttons are centred as a pair";

    form.mstNote->SetCaption(QStringLiteral("Enter the path to the folder with the original files"));
    form.UpdateSize();
    EXPECT_TRUE(form.mstNote->isVisibleTo(&form));
    EXPECT_EQ(form.LabelTitle->y(), form.mstNote->geometry().bottom() + 1 + form.ScaleNumber(16));
    const int shortNoteHeight = form.height();
    EXPECT_GT(shortNoteHeight, plainHeight);

    QString longNote;
    for (int i = 0; i < 40; ++i)
        longNote += QStringLiteral("The folder \\b1/srv/update/%1\\b0 will be removed. ").arg(i);
    form.mstNote->SetCaption(longNote);
    form.UpdateSize();
    EXPECT_GT(form.height(), shortNoteHeight + 3 * form.LabelTitle->height())
        << "a long note grows the dialog";
    EXPECT_LE(form.mstNote->geometry().right(), form.width());
}
