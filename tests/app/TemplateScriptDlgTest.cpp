/*
 * Drives the condition dialog, the element dialogs and the template editor through their widgets
 * and click handlers, with no operator present. Answers to message boxes, file dialogs and nested
 * dialogs are queued in a TScriptedPrompt before the action that asks for them, and the texts it
 * recorded are checked afterwards. An element dialog is filled by an InitFrom method and hands its
 * contents back through GetCondition or an ApplyTo method, so the tests look at the element on
 * both sides of that step. The editor tests share a temporary folder and a small template whose
 * display rows are 0 block, 1 copy command, 2 create-directory command.
 */
#include "dialogs/TemplateScriptDlg.h"
#include "dialogs/BlockInfoDlg.h"
#include "dialogs/CmdCopyFileDlg.h"
#include "dialogs/CmdCreateDirDlg.h"
#include "dialogs/ConditionDlg.h"

#include "ScriptedPrompt.h"
#include "TemplateGrid/TemplateGrid.h"
#include "ZRKButtonsEx.h"
#include "ZRKControls.h"
#include "script/TemplateFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testsupport::TScriptedPrompt;

// Parses a condition from its stored text, for example "IsServer;". A text that does not parse is
// reported with its reason, but EXPECT_TRUE does not stop the test, so the caller then receives
// null.
std::unique_ptr<TCondition> Cond(const char *Text)
{
    QString error;
    auto condition = TCondition::InitFromString(QString::fromLatin1(Text), error);
    EXPECT_TRUE(condition) << Text << ": " << error.toStdString();
    return condition;
}

// Flattens an element's conditions into one string, so that a single comparison covers binding,
// order and wording: two conditions bound by OR read "OR: Computer is server | Computer is NOT
// notebook".
QString Conditions(const TElement &e)
{
    // The pointer is null for an element that has no condition list. A list that exists but is
    // empty would give the bare prefix instead.
    if (!e.Conditions)
        return QStringLiteral("none");
    QStringList parts;
    for (int i = 0; i < e.Conditions->Count(); ++i)
        parts << e.Conditions->GetItem(i)->GetDisplayText();
    // A binding other than cbdOR is printed as AND.
    return (e.Conditions->Binding() == cbdOR ? QStringLiteral("OR: ") : QStringLiteral("AND: ")) +
           parts.join(QStringLiteral(" | "));
}

// Picks a list item by its text.
void Pick(QComboBox *Combo, const char *Text)
{
    // findText matches the whole text and respects letter case by default, so a caller must give
    // the item exactly as the list shows it. It returns -1 when nothing matches.
    const int index = Combo->findText(QString::fromLatin1(Text));
    // Going on with -1 would clear the selection instead of picking something. The assertion
    // leaves only this helper, so the calling test still continues after the failure.
    ASSERT_GE(index, 0) << Text;
    // A change made by code emits currentIndexChanged but not activated, so whatever the dialogs
    // do on a pick has to follow the former.
    Combo->setCurrentIndex(index);
}

// ---------------------------------------------------------------------------------------------------------
// The condition dialog

TEST(ConditionDlgForm, NegatedConditionIsShownWithTheInverseOperatorAndComesBackPlain)
{
    TConditionDlgForm form;
    // The temporary condition is destroyed at the end of this statement, so the form has to take
    // all it needs from it during the call.
    form.InitFromCondition(Cond("OSVersion;Neg;T;Op;>=;OSVer;6.0;").get());
    EXPECT_EQ(form.cbFunction->currentText(), QStringLiteral("Operating System Version"));
    // The page number comes from a table keyed by the kind of condition, so the check does not
    // depend on the order of the pages.
    EXPECT_EQ(form.ntbCondition->currentIndex(), form.ConditionPageIndexes[ckOSVer]);
    // The stored condition is "not (version >= 6.0)", which is the same as "version < 6.0". The
    // form has no separate place for the negation here and shows the inverse operator.
    EXPECT_EQ(form.cbOSVerOp->currentText(), QStringLiteral("<"));
    EXPECT_EQ(form.cbOSVer->currentText(), QStringLiteral("6.0   (Windows Vista, Server 2008)"));
    QString error;
    const auto back = form.GetCondition(error);
    ASSERT_TRUE(back) << error.toStdString();
    // The negation now lives in the operator. If the flag came back set as well, the meaning would
    // flip to ">= 6.0".
    EXPECT_FALSE(back->Neg());
    EXPECT_EQ(back->GetDisplayText(), QStringLiteral("OS version < 6.0"));
}

TEST(ConditionDlgForm, OKStaysOpenWithTheReasonOfAnIncompletePage)
{
    TScriptedPrompt prompt;
    TConditionDlgForm form;
    // Fixes the starting value, so that the checks after a refused OK prove that the handler did
    // not set mrOk.
    form.setResult(QDialog::Rejected);
    form.btOKClick();
    EXPECT_EQ(prompt.Texts(mtError), QStringList{QString::fromLatin1(SCondDlgNoneFunction)});
    EXPECT_EQ(form.result(), QDialog::Rejected);

    // Picking a kind shows its page; the page is still empty.
    Pick(form.cbFunction, "File Exists");
    EXPECT_EQ(form.ntbCondition->currentIndex(), form.ConditionPageIndexes[ckFileExists]);
    // The spaces around the name are there to be trimmed: the display text expected at the end has
    // none.
    form.edFileExistsName->setText(QStringLiteral(" .\\a.txt "));
    form.btOKClick();
    // The prompt keeps the earlier error too, so the newest one is read with last(). The name is
    // filled in by now, which leaves the operator as the next thing to be refused.
    EXPECT_EQ(prompt.Texts(mtError).last(), QString::fromLatin1(SCondDlgOperator));
    Pick(form.cbFileExists, "File NOT Exists");
    form.btOKClick();
    EXPECT_EQ(form.result(), int(mrOk));
    QString error;
    const auto condition = form.GetCondition(error);
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->GetDisplayText(), QStringLiteral("Target file \".\\a.txt\" NOT exists"));
}

TEST(ConditionDlgForm, TypedOSVersionIsTakenFromTheEditField)
{
    TConditionDlgForm form;
    Pick(form.cbFunction, "Operating System Version");
    Pick(form.cbOSVerOp, ">");
    // setEditText changes the text but not the current index, so a form that read the selected
    // item would miss "6.1.7601".
    form.cbOSVer->setEditText(QStringLiteral("6.1.7601"));
    QString error;
    const auto condition = form.GetCondition(error);
    ASSERT_TRUE(condition) << error.toStdString();
    EXPECT_EQ(condition->GetDisplayText(), QStringLiteral("OS version > 6.1.7601"));
}

// ---------------------------------------------------------------------------------------------------------
// The element dialogs

TEST(CmdCopyFileDlgForm, CancelLeavesTheCommandAsItWas)
{
    TScriptedPrompt prompt;
    TBlockInfo block(nullptr);
    // The argument becomes the command's parent link. The block itself does not hold the command,
    // because nothing adds it there.
    TCmdCopyFile cmd(&block);
    cmd.SourceFullName = QStringLiteral("bin\\app.exe");
    cmd.AddCondition(Cond("IsServer;"));
    // Taken before the form sees the command and compared after the cancel, so a write to an
    // encoded property by any step between them shows up.
    const QString before = cmd.EncodeProperties(QString(), QStringLiteral("\n"));

    TCmdCopyFileDlgForm form;
    form.InitFromCmdCopyFile(cmd);
    EXPECT_EQ(form.edSourceFullName->text(), QStringLiteral("bin\\app.exe"));
    EXPECT_EQ(form.cbUpdateMode->currentText(), QStringLiteral("Always"));
    // A single condition has nothing to be bound to, so no binding is selected.
    EXPECT_EQ(form.cbCondBinding->currentIndex(), -1);
    // A condition is added through the condition dialog, another one deleted, the source changed.
    prompt.OnDialog<TConditionDlgForm>([](TConditionDlgForm &dlg) {
        EXPECT_EQ(dlg.cbFunction->currentIndex(), -1);
        Pick(dlg.cbFunction, "Computer is Notebook");
        Pick(dlg.cbComputerIsNotebook, "Computer is Notebook");
        dlg.btOKClick();
        // The value returned by the handler stands for the modal result. Had btOKClick refused the
        // page, this would not be mrOk and no condition would be added.
        return dlg.result();
    });
    // The handler above has to be queued first, because this click opens the condition dialog and
    // returns only after it has been answered.
    form.btCondAdd->Click();
    // Row() counts conditions from 1 while the model counts rows from 0: the second condition is
    // Row() 2 and model row 1. Column 1 holds the condition's text.
    EXPECT_EQ(form.DrawGrid->Row(), 2);
    EXPECT_EQ(form.DrawGrid->model()->rowCount(), 2);
    EXPECT_EQ(form.DrawGrid->model()->index(1, 1).data().toString(), QStringLiteral("Computer is notebook"));
    // Makes the first condition, "Computer is server", the one that the delete button acts on.
    form.DrawGrid->SetRow(1);
    prompt.AnswerMessage(mrYes);
    form.btCondDelete->Click();
    EXPECT_EQ(prompt.Texts(mtConfirmation),
              QStringList{QStringLiteral("Are you sure to delete 1 conditions?")});
    form.edSourceFullName->setText(QStringLiteral("other.exe"));
    // By now the form has one condition added, one deleted and another source. None of that may
    // reach the command when the dialog is rejected.
    form.reject();
    EXPECT_EQ(cmd.EncodeProperties(QString(), QStringLiteral("\n")), before);
}

TEST(CmdCopyFileDlgForm, BindingWordsFollowTheListAndOKNeedsOneForTwoConditions)
{
    TScriptedPrompt prompt;
    TCmdCopyFile cmd(nullptr);
    cmd.SourceFullName = QStringLiteral("a.exe");
    cmd.AddCondition(Cond("IsServer;"));
    cmd.AddCondition(Cond("IsNotebook;Neg;T;"));
    TCmdCopyFileDlgForm form;
    form.InitFromCmdCopyFile(cmd);
    // Neither call of AddCondition named a binding, so the list has the default one, AND.
    EXPECT_EQ(form.cbCondBinding->currentText(), QStringLiteral("AND"));
    // Column 0 holds the binding word. It is read from the model anew on each call, so a change of
    // the combo box must show without any refresh by the test.
    const auto word = [&form](int row) { return form.DrawGrid->model()->index(row, 0).data().toString(); };
    // The word joins a condition to the one before it, so the first row has none.
    EXPECT_EQ(word(0), QString());
    EXPECT_EQ(word(1), QStringLiteral("and"));
    form.cbCondBinding->setCurrentIndex(BindingItemOr);
    EXPECT_EQ(word(1), QStringLiteral("or"));
    form.cbCondBinding->setCurrentIndex(-1);
    EXPECT_EQ(word(1), QString());
    // Two conditions without a chosen binding have no defined meaning, hence the refusal. The form
    // stays usable, and the next OK succeeds once "OR" is picked.
    form.btOKClick();
    EXPECT_EQ(prompt.Texts(mtError), QStringList{QString::fromLatin1(SElemDlgBindingNotSelected)});
    Pick(form.cbCondBinding, "OR");
    // Spaces and the line break around the note must be gone after the apply, which leaves "note".
    form.MemoNote->setPlainText(QStringLiteral("  note  \n"));
    form.btOKClick();
    EXPECT_EQ(form.result(), int(mrOk));
    QString error;
    // The form's contents reach the command through this call, so the checks of its conditions and
    // note come after it.
    ASSERT_TRUE(form.ApplyToCmdCopyFile(cmd, error)) << error.toStdString();
    EXPECT_EQ(Conditions(cmd), QStringLiteral("OR: Computer is server | Computer is NOT notebook"));
    EXPECT_EQ(cmd.Note, QStringLiteral("note"));
}

// Runs on the create-directory form. The list goes from "a" to "a, b", then to "a, not b" after
// the edit, and to "not b, a" after the move.
TEST(CmdCopyFileDlgForm, ConditionToolsEditCopyAndMove)
{
    TScriptedPrompt prompt;
    TCmdCreateDir cmd(nullptr);
    cmd.TargetPath = QStringLiteral("logs");
    cmd.AddCondition(Cond("FileExists;FileName;a;"));
    TCmdCreateDirDlgForm form;
    form.InitFromCmdCreateDir(cmd);
    // Row 1 is the condition on file "a". Add copy takes the current row as its source.
    form.DrawGrid->SetRow(1);
    // Add copy: the dialog opens filled from the row's condition; its result is appended.
    prompt.OnDialog<TConditionDlgForm>([](TConditionDlgForm &dlg) {
        EXPECT_EQ(dlg.edFileExistsName->text(), QStringLiteral("a"));
        dlg.edFileExistsName->setText(QStringLiteral("b"));
        // Returning mrOk without calling btOKClick means that the check made in that handler does
        // not run. The last dialog of this test relies on the same shortcut.
        return int(mrOk);
    });
    form.btCondAddCopy->Click();
    // Edit: replaces the row's condition.
    prompt.OnDialog<TConditionDlgForm>([](TConditionDlgForm &dlg) {
        EXPECT_EQ(dlg.edFileExistsName->text(), QStringLiteral("b"));
        Pick(dlg.cbFileExists, "File NOT Exists");
        return int(mrOk);
    });
    // A double click edits the current row. Adding the copy made row 2 current, which is why the
    // dialog opens with "b".
    form.DrawGridDblClick();
    EXPECT_EQ(form.DrawGrid->Row(), 2);
    // The selection follows the moved condition to row 1, so a further click would go on with the
    // same condition.
    form.btCondMoveUp->Click();
    EXPECT_EQ(form.DrawGrid->Row(), 1);
    // A condition dialog whose page cannot make a condition reports why and changes nothing.
    prompt.OnDialog<TConditionDlgForm>([](TConditionDlgForm &dlg) {
        Pick(dlg.cbFunction, "Application Version");
        return int(mrOk);
    });
    // Row 1 still holds "not b". The page switched to has no operator, so no condition can be
    // built from it, and the final comparison shows the old one in its place.
    form.btCondEdit->Click();
    // The whole list is compared, so this also proves that the add and edit steps before it raised
    // no error.
    EXPECT_EQ(prompt.Texts(mtError), QStringList{QString::fromLatin1(SCondDlgAppVerOp)});
    Pick(form.cbCondBinding, "AND");
    QString error;
    ASSERT_TRUE(form.ApplyToCmdCreateDir(cmd, error)) << error.toStdString();
    EXPECT_EQ(Conditions(cmd),
              QStringLiteral("AND: Target file \"b\" NOT exists | Target file \"a\" EXISTS"));
}

TEST(BlockInfoDlgForm, BlankNameIsRefusedAndDeleteCanBeDeclined)
{
    TScriptedPrompt prompt;
    TBlockInfo block(nullptr);
    block.Name = QStringLiteral("Core");
    block.AddCondition(Cond("IsServer;"));
    TBlockInfoDlgForm form;
    form.InitFromBlockInfo(block);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("File Info"));
    // A name made of spaces alone counts as missing.
    form.edName->setText(QStringLiteral("   "));
    form.btOKClick();
    EXPECT_EQ(prompt.Texts(mtError), QStringList{QString::fromLatin1(SElemDlgNameNotSpecified)});
    form.DrawGrid->SetRow(1);
    // Declining must keep the condition, which is then still found in model row 0.
    prompt.AnswerMessage(mrNo);
    form.btCondDelete->Click();
    EXPECT_EQ(form.DrawGrid->model()->index(0, 1).data().toString(), QStringLiteral("Computer is server"));
    QString error;
    // The apply repeats the name check by itself: it fails even though nobody closed the dialog
    // with OK, and the block keeps "Core".
    EXPECT_FALSE(form.ApplyToBlockInfo(block, error));
    EXPECT_EQ(block.Name, QStringLiteral("Core"));
}

// ---------------------------------------------------------------------------------------------------------
// The template editor

class TemplateScriptDlgForm : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a folder
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    // Only joins the folder and the name. The file need not exist, and nothing is created.
    QString Path(const char *Name) const { return FDir.filePath(QString::fromLatin1(Name)); }
    // Replaces an existing file. The bytes go out as given, because the file is not opened in text
    // mode, so "\r\n" stays two characters on each platform.
    static void Write(const QString &FileName, const QByteArray &Data)
    {
        QFile file(FileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when the function returns, so the data can be read by whatever opens
        // the file next.
        file.write(Data);
    }
    // A template of a block "Core" holding a copy command and a create-directory command.
    static QString SmallTemplate()
    {
        // The last [END] closes the block, so both commands are its children. The display rows are
        // 0 "Core", 1 the copy command, 2 the create-directory command.
        return QStringLiteral(
            "QX Auto Setup Template File #1.00\r\nID;0123456789ABCDEF0123456789ABCDEF;\r\n\r\n"
            "[BLOCK]\r\nName;Core;\r\n[FILE]\r\nSourceFull;bin\\app.exe;\r\nTargetPath;bin;\r\n"
            "[END]\r\n[CREATEDIR]\r\nTargetPath;logs;\r\n[END]\r\n[END]\r\n");
    }

    // A fresh fixture is made for each test, so each has its own folder, which is removed with its
    // files afterwards.
    QTemporaryDir FDir;
};

// One call of ExecTemplateScriptDlg runs everything: the editor's handler opens the block dialog
// and the copy dialog from inside itself, so all handlers and the file answer must be queued
// before that call.
TEST_F(TemplateScriptDlgForm, BuildsANewTemplateAndGivesItBackSavedOnOK)
{
    TScriptedPrompt prompt;
    const QString file = Path("new.stf");
    prompt.OnDialog<TTemplateScriptDlgForm>([&](TTemplateScriptDlgForm &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Template Script"));
        EXPECT_EQ(form.DrawGrid->model()->rowCount(), 1); // one empty body row
        // Opens the block dialog, whose handler is queued further down, and returns after it has
        // been answered.
        form.MnAddBlockClick();
        EXPECT_EQ(form.DrawGrid->CurrentIndex(), 0);
        form.MnAddCopyFileClick(); // the block is current: its first child
        form.btOKClick();
        return form.result();
    });
    prompt.OnDialog<TBlockInfoDlgForm>([](TBlockInfoDlgForm &dlg) {
        dlg.edName->setText(QStringLiteral("Core"));
        dlg.btOKClick();
        return dlg.result();
    });
    prompt.OnDialog<TCmdCopyFileDlgForm>([](TCmdCopyFileDlgForm &dlg) {
        dlg.edSourceFullName->setText(QStringLiteral("bin\\app.exe"));
        dlg.edTargetPath->setText(QStringLiteral("bin"));
        dlg.btOKClick();
        return dlg.result();
    });
    prompt.AnswerFile(file); // OK: not saved, so Save As
    QString text;
    QString fileName;
    // Text and file name are both input and output. Empty ones start a new template, and after OK
    // they hold the result.
    ASSERT_TRUE(ExecTemplateScriptDlg(nullptr, text, fileName));
    // Texts() without a kind returns all messages in order: first the note that the template is
    // not saved, then the confirmation from Save As.
    EXPECT_EQ(prompt.Texts(),
              QStringList({QString::fromLatin1(STemplateNotSaved),
                           QStringLiteral("QX Auto Setup Template was saved to file \"") + file + u'"'}));
    EXPECT_EQ(fileName, file);
    // Must hold before element 0 is read below.
    ASSERT_EQ(prompt.FileRequests().size(), 1u);
    EXPECT_EQ(prompt.FileRequests()[0].DefaultExt, QStringLiteral("stf"));
    EXPECT_TRUE(prompt.FileRequests()[0].OverwritePrompt);
    TScript saved;
    QString error;
    // The file is read back by the loader, apart from the dialog, so the returned text is compared
    // with what really reached the disk.
    ASSERT_TRUE(LoadTemplateFile(file, saved, error)) << error.toStdString();
    EXPECT_EQ(saved.EncodeToString(QString(), QStringLiteral("\r\n")), text);
    // The new template began without an ID, so a length of 32 shows that one was made on the way
    // to OK.
    EXPECT_EQ(saved.ID.size(), 32);
    ASSERT_EQ(saved.Count(), 1);
    const auto *block = dynamic_cast<const TBlockInfo *>(saved.GetItem(0));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Name, QStringLiteral("Core"));
    ASSERT_EQ(block->Count(), 1);
    // A static_cast checks nothing. It is valid because the only child is the copy command added
    // above.
    EXPECT_EQ(static_cast<const TCmdCopyFile *>(block->GetItem(0))->SourceFullName,
              QStringLiteral("bin\\app.exe"));
}

TEST_F(TemplateScriptDlgForm, CancelGivesNothingBack)
{
    TScriptedPrompt prompt;
    prompt.OnDialog<TTemplateScriptDlgForm>([](TTemplateScriptDlgForm &form) {
        // Row 1 is the first child of "Core". Moving it up puts it above the block, which is a
        // real change and makes the cancel ask.
        form.DrawGrid->SetCurrentIndex(1);
        form.tbMoveUpClick();
        form.reject();
        return form.result();
    });
    prompt.AnswerMessage(mrYes); // discard the move
    QString text = SmallTemplate();
    QString fileName = Path("t.stf");
    // On cancel the two in-out arguments must keep their old values, although the editor's own
    // copy has been changed.
    EXPECT_FALSE(ExecTemplateScriptDlg(nullptr, text, fileName));
    EXPECT_EQ(text, SmallTemplate());
    EXPECT_EQ(fileName, Path("t.stf"));
}

// Each case opens a fresh form, optionally changes it, leaves it in one of three ways, and then
// compares visibility, result, script and the file on disk.
TEST_F(TemplateScriptDlgForm, CancelEscapeAndCloseAskBeforeAChangedTemplateIsDiscarded)
{
    enum TWay
    {
        wCancelButton,
        wEscape,
        wCloseButton,
    };
    struct TCase
    {
        const char *Name;
        TWay Way;
        bool Changed;
        int Answer; // mrNone: no question expected
    };
    const TCase cases[] = {
        {"cancel, unchanged", wCancelButton, false, mrNone},
        {"cancel: yes", wCancelButton, true, mrYes},
        {"cancel: no", wCancelButton, true, mrNo},
        {"escape, unchanged", wEscape, false, mrNone},
        {"escape: yes", wEscape, true, mrYes},
        {"escape: no", wEscape, true, mrNo},
        {"close: yes", wCloseButton, true, mrYes},
        {"close: no", wCloseButton, true, mrNo},
    };
    // The file starts equal to the unchanged template, so a write of the moved one would show as a
    // difference in bytes.
    Write(Path("t.stf"), SmallTemplate().toUtf8());
    const QByteArray onDisk = SmallTemplate().toUtf8();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new prompt for each case keeps messages and unused answers from leaking into the next.
        TScriptedPrompt prompt;
        TTemplateScriptDlgForm form;
        form.InitForTemplate(SmallTemplate(), Path("t.stf"));
        // Shown without exec(), so the test keeps control and isVisible() tells whether the form
        // has closed.
        form.show();
        if (c.Changed) {
            form.DrawGrid->SetCurrentIndex(1);
            form.tbMoveUpClick();
        }
        // Taken after the move, because it is the changed script that must survive a "No".
        const QString shown = form.GetScriptString();
        if (c.Answer != mrNone)
            prompt.AnswerMessage(c.Answer);
        switch (c.Way) {
        case wCancelButton:
            // click() goes through the button's signal and so covers the connection too, unlike a
            // direct call of a handler.
            form.btCancel->click();
            break;
        case wEscape:
            // The key goes to the grid and not to the form, so it must pass from there to the
            // dialog to have an effect.
            QTest::keyClick(form.DrawGrid, Qt::Key_Escape);
            break;
        case wCloseButton:
            // Qt turns the close event of a visible dialog into reject(), so the close button ends
            // at the same question as Cancel.
            form.close();
            break;
        }
        // Both "Yes" and the case without a question close the form; only "No" keeps it open.
        const bool closed = c.Answer != mrNo;
        EXPECT_EQ(prompt.Texts(), c.Answer == mrNone
                                      ? QStringList()
                                      : QStringList{QString::fromLatin1(STemplateDiscardQuestion)});
        EXPECT_EQ(form.isVisible(), !closed);
        if (closed) {
            EXPECT_EQ(form.result(), QDialog::Rejected);
        }
        // "No" keeps the operator's work in the editor; nothing is ever written by closing.
        EXPECT_EQ(form.GetScriptString(), shown);
        QFile file(Path("t.stf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), onDisk);
    }
}

TEST_F(TemplateScriptDlgForm, OpensOnTheMainFormsTemplateAndClosesAtOnceWhenUnchanged)
{
    TScriptedPrompt prompt;
    prompt.OnDialog<TTemplateScriptDlgForm>([&](TTemplateScriptDlgForm &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Template Script - t.stf"));
        EXPECT_TRUE(form.Logic().Saved);
        EXPECT_FALSE(form.Logic().Modified);
        EXPECT_EQ(form.Logic().InitialDlgFileName, Path("t.stf"));
        EXPECT_EQ(form.DrawGrid->DisplayList().size(), 3);
        form.btOKClick();
        return form.result();
    });
    QString text = SmallTemplate();
    // The file is never created in this test. An unchanged template is handed back without reading
    // or writing it, so only the name matters.
    QString fileName = Path("t.stf");
    ASSERT_TRUE(ExecTemplateScriptDlg(nullptr, text, fileName));
    EXPECT_EQ(text, SmallTemplate()) << "an unchanged template keeps its ID";
    EXPECT_TRUE(prompt.Texts().isEmpty());
}

TEST_F(TemplateScriptDlgForm, InvalidTemplateKeepsTheEditorOpen)
{
    TScriptedPrompt prompt;
    TTemplateScriptDlgForm form;
    form.InitForTemplate(
        QStringLiteral("QX Auto Setup Template File #1.00\r\n\r\n[FILE]\r\nSourceFull;..\\x;\r\n"
                       "[END]\r\n"),
        Path("t.stf"));
    // An explicit start value, so that a refused OK can be told from an accepted one.
    form.setResult(QDialog::Rejected);
    form.btOKClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(prompt.Texts(mtError).size(), 1);
    // The reason stands at the end because the message first names the element at fault.
    EXPECT_TRUE(prompt.Texts(mtError)[0].endsWith(QString::fromLatin1(SElemSourceDotDotStart)))
        << prompt.Texts(mtError)[0].toStdString();

    // A changed template must be saved: declining Save As keeps the editor open.
    TTemplateScriptDlgForm changed;
    changed.InitForTemplate(SmallTemplate(), Path("t.stf"));
    // Row 2 is the create-directory command. Moving it up inside the block exchanges it with the
    // copy command, so it becomes row 1.
    changed.DrawGrid->SetCurrentIndex(2);
    changed.tbMoveUpInBlockClick();
    EXPECT_EQ(changed.DrawGrid->CurrentIndex(), 1);
    // An empty name stands for a file dialog that was cancelled.
    prompt.AnswerFile(QString());
    changed.setResult(QDialog::Rejected);
    changed.btOKClick();
    EXPECT_EQ(changed.result(), QDialog::Rejected);
    // Both forms share one prompt, so the error of the first is still in the list and the newest
    // is taken.
    EXPECT_EQ(prompt.Texts(mtError).last(), QString::fromLatin1(STemplateNotSaved));
}

TEST_F(TemplateScriptDlgForm, EditAppliesOnlyOnOKAndDeleteAsksFirst)
{
    TScriptedPrompt prompt;
    TTemplateScriptDlgForm form;
    form.InitForTemplate(SmallTemplate(), Path("t.stf"));
    // Points into the form's own script, so edits are seen through it directly. It must not be
    // read after the delete at the end, which removes the element.
    auto *copy = dynamic_cast<TCmdCopyFile *>(form.Logic().ItemAt(1));
    ASSERT_TRUE(copy);
    form.DrawGrid->SetCurrentIndex(1);
    prompt.OnDialog<TCmdCopyFileDlgForm>([](TCmdCopyFileDlgForm &dlg) {
        dlg.edSourceFullName->setText(QStringLiteral("changed.exe"));
        // The source field has been changed by now, but the result is mrCancel, so the edit must
        // be dropped and Modified stay false.
        return int(mrCancel);
    });
    form.tbEditClick();
    EXPECT_EQ(copy->SourceFullName, QStringLiteral("bin\\app.exe"));
    EXPECT_FALSE(form.Logic().Modified);
    prompt.OnDialog<TCmdCopyFileDlgForm>([](TCmdCopyFileDlgForm &dlg) {
        dlg.edSourceFullName->setText(QStringLiteral("  changed.exe "));
        Pick(dlg.cbUpdateMode, "Never (ignore this file)");
        dlg.btOKClick();
        return dlg.result();
    });
    // Takes the same route as the Edit button, this time with OK. The spaces typed around
    // "changed.exe" are trimmed.
    form.DrawGridDblClick();
    EXPECT_EQ(copy->SourceFullName, QStringLiteral("changed.exe"));
    EXPECT_EQ(copy->UpdateMode, umNever);
    EXPECT_TRUE(form.Logic().Modified);
    EXPECT_FALSE(form.Logic().Saved);

    // The block row and the copy row: the block counts with its two children, each once.
    form.DrawGrid->selectionModel()->select(
        QItemSelection(form.DrawGrid->model()->index(0, 0), form.DrawGrid->model()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    prompt.AnswerMessage(mrNo);
    form.tbDeleteClick();
    // The copy command is selected itself and is also inside the selected block. Counting it twice
    // would give 4 instead of 3.
    EXPECT_EQ(prompt.Texts(mtConfirmation), QStringList{QStringLiteral("Are you sure to delete 3 items?")});
    EXPECT_EQ(form.DrawGrid->DisplayList().size(), 3);
    // The selection survives the refused delete, so only a new answer is needed before asking
    // again.
    prompt.AnswerMessage(mrYes);
    form.tbDeleteClick();
    EXPECT_EQ(form.DrawGrid->DisplayList().size(), 0);
    EXPECT_EQ(form.View().Count(), 0);
}

TEST_F(TemplateScriptDlgForm, ToolsMenuOpensOnCopyCommandsAndSetsTheSelectedRows)
{
    TScriptedPrompt prompt;
    TTemplateScriptDlgForm form;
    // The form gets a size and is shown first, because the row rectangles used below depend on the
    // layout.
    form.resize(900, 500);
    form.show();
    form.InitForTemplate(SmallTemplate(), Path("t.stf"));
    const QRect blockRow = form.DrawGrid->visualRect(form.DrawGrid->model()->index(0, 2));
    // The tools act on copy commands, so a click on the block row opens no menu.
    form.DrawGridContextMenu(blockRow.center());
    EXPECT_FALSE(form.ToolsMenu->isVisible());
    const QRect copyRow = form.DrawGrid->visualRect(form.DrawGrid->model()->index(1, 2));
    form.DrawGridContextMenu(copyRow.center());
    EXPECT_EQ(form.DrawGrid->CurrentIndex(), 1) << "the row under the mouse becomes current";
    EXPECT_TRUE(form.ToolsMenu->isVisible());
    form.ToolsMenu->hide();

    // trigger() does what a pick from the menu would do. All three actions work on row 1, which
    // the context menu made current.
    form.mnCopyIfExistsOlder->trigger();
    form.MnSetAutoCreateDir->trigger();
    form.mnPPBIfFileExists->trigger();
    const auto *copy = static_cast<const TCmdCopyFile *>(form.Logic().ItemAt(1));
    EXPECT_EQ(copy->UpdateMode, umIfExistsOlder);
    EXPECT_TRUE(copy->AutoCreateDirectory);
    // The third action acts on the parent block. The name joins the target path "bin" and the file
    // name of the source, written from ".\".
    EXPECT_EQ(Conditions(*form.Logic().ItemAt(0)),
              QStringLiteral("AND: Target file \".\\bin\\app.exe\" EXISTS"));
    EXPECT_TRUE(form.Logic().Modified);
    // The block's row grew to show its condition box.
    EXPECT_GT(form.DrawGrid->rowHeight(0), form.DrawGrid->rowHeight(2));
}

// Load and Import put another template in place of the one edited: a changed template goes only after the
// operator agrees, with "No" as the default, as on Cancel; an unchanged one asks nothing.
TEST_F(TemplateScriptDlgForm, LoadAndImportAskBeforeAChangedTemplateIsDiscarded)
{
    Write(Path("t.stf"), SmallTemplate().toUtf8());
    Write(Path("other.stf"), SmallTemplate().toUtf8());
    const QString iss = Path("Setup.iss");
    // One component and one file that belongs to it, enough for the import to give a block with a
    // copy command.
    Write(iss, "[Components]\r\nName: core; Description: Core files\r\n[Files]\r\n"
               "Source: \"bin\\app.exe\"; DestDir: \"{app}\\bin\"; Components: core\r\n");
    struct TCase
    {
        const char *Name;
        bool Import;
        bool Changed;
        int Answer; // mrNone: no question expected
    };
    const TCase cases[] = {
        {"load, unchanged", false, false, mrNone}, {"load: no", false, true, mrNo},
        {"load: yes", false, true, mrYes},         {"import, unchanged", true, false, mrNone},
        {"import: no", true, true, mrNo},          {"import: yes", true, true, mrYes},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedPrompt prompt;
        TTemplateScriptDlgForm form;
        form.InitForTemplate(SmallTemplate(), Path("t.stf"));
        if (c.Changed) {
            form.DrawGrid->SetCurrentIndex(1);
            form.tbMoveUpClick();
        }
        const QString shown = form.GetScriptString();
        if (c.Answer != mrNone)
            prompt.AnswerMessage(c.Answer);
        const bool goesOn = c.Answer != mrNo;
        // After "No" no file dialog may open, so none is answered. The count of requests below
        // checks the same.
        if (goesOn)
            prompt.AnswerFile(c.Import ? iss : Path("other.stf"));
        if (c.Import)
            form.mnImportfromISSClick();
        else
            form.mnLoadClick();
        // The size is tested first, because element 0 does not exist when nothing was asked.
        ASSERT_EQ(prompt.Messages().size() > 0 &&
                      prompt.Messages()[0].Text == QString::fromLatin1(STemplateDiscardQuestion),
                  c.Answer != mrNone);
        if (c.Answer != mrNone) {
            EXPECT_EQ(prompt.Messages()[0].DefaultButton, mbNo);
        }
        EXPECT_EQ(prompt.FileRequests().size(), goesOn ? 1u : 0u);
        // The title names the source of the template now in the editor, so after "No" it still
        // shows t.stf.
        EXPECT_EQ(form.windowTitle(), !goesOn    ? QStringLiteral("Template Script - t.stf")
                                      : c.Import ? QStringLiteral("Template Script - imported from Setup.iss")
                                                 : QStringLiteral("Template Script - other.stf"));
        if (!goesOn) {
            EXPECT_EQ(form.GetScriptString(), shown);
        }
    }
}

TEST_F(TemplateScriptDlgForm, LoadImportAndSaveThroughTheFileMenu)
{
    TScriptedPrompt prompt;
    const QString iss = Path("Setup.iss");
    Write(iss, "[Components]\r\nName: core; Description: Core files\r\n[Files]\r\n"
               "Source: \"bin\\app.exe\"; DestDir: \"{app}\\bin\"; Components: core\r\n");
    Write(Path("bad.stf"), "not a template\r\n");
    TTemplateScriptDlgForm form;
    form.InitForTemplate(SmallTemplate(), Path("t.stf"));
    const QString before = form.GetScriptString();

    prompt.AnswerFile(Path("bad.stf"));
    form.mnLoadClick();
    EXPECT_EQ(prompt.FileRequests().back().Title, QStringLiteral("Select file with autoupdate template"));
    // The dialog starts at the current file and its folder.
    EXPECT_EQ(prompt.FileRequests().back().FileName, Path("t.stf"));
    EXPECT_EQ(prompt.FileRequests().back().InitialDir, QFileInfo(Path("t.stf")).absolutePath());
    EXPECT_EQ(prompt.Texts(mtError).last(),
              u'"' + Path("bad.stf") + u'"' + QString::fromLatin1(STemplateNotValidFile));
    // A file that cannot be read as a template must leave both the script and the title as they
    // were.
    EXPECT_EQ(form.GetScriptString(), before);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Template Script - t.stf"));

    // This file does not exist, yet the error is about the format: the extension is judged before
    // the file is looked for.
    prompt.AnswerFile(Path("notes.txt"));
    form.mnLoadClick();
    EXPECT_EQ(prompt.Texts(mtError).last(), QString::fromLatin1(STemplateUnsupportedFormat));

    // The failed loads changed nothing, so the import goes ahead without the discard question and
    // no answer is queued.
    prompt.AnswerFile(iss);
    form.mnImportfromISSClick();
    EXPECT_EQ(prompt.FileRequests().back().Title, QStringLiteral("Select file with Inno Setup Script"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Template Script - imported from Setup.iss"));
    ASSERT_EQ(form.DrawGrid->DisplayList().size(), 2);
    EXPECT_EQ(static_cast<const TBlockInfo *>(form.DrawGrid->DisplayList()[0])->Name, QStringLiteral("core"));
    // The imported script differs from what the current file holds, so it counts as unsaved work.
    EXPECT_TRUE(form.Logic().Modified);

    // Save writes the current file, which the import left as it was.
    form.mnSaveClick();
    EXPECT_EQ(prompt.Texts(mtInformation).last(),
              QStringLiteral("QX Auto Setup Template was saved to file \"") + Path("t.stf") + u'"');
    TScript saved;
    QString error;
    ASSERT_TRUE(LoadTemplateFile(Path("t.stf"), saved, error));
    EXPECT_EQ(saved.Description,
              QStringLiteral("Created from \"") + QFileInfo(iss).absoluteFilePath() + u'"');

    // Load accepts the template extension in any letter case.
    ASSERT_TRUE(QFile::copy(Path("t.stf"), Path("Copy.STF")));
    // The save cleared the changed state, so this load asks nothing first.
    prompt.AnswerFile(Path("Copy.STF"));
    form.mnLoadClick();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Template Script - Copy.STF"));
    EXPECT_EQ(form.Logic().CurrFileName, Path("Copy.STF"));
    EXPECT_TRUE(form.Logic().Saved);
}

TEST_F(TemplateScriptDlgForm, ToolBarHoldsItsButtonsAndMenus)
{
    TTemplateScriptDlgForm form;
    QStringList captions;
    // Separators become "|", so that one list comparison covers captions, order and grouping.
    for (QAction *action : form.ToolBar->actions())
        captions << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(captions, QStringList({"File", "Edit", "Add", "|", "Delete", "|", "Move Up", "Move Down", "|",
                                     "Move Up in Block", "Move Down in Block", "Tools"}));
    EXPECT_TRUE(form.tbFile->icon().isNull());
    EXPECT_TRUE(form.tbTools->icon().isNull());
    EXPECT_FALSE(form.tbEdit->icon().isNull());
    EXPECT_FALSE(form.tbMoveDownInBlock->icon().isNull());
    QStringList tools;
    for (QAction *action : form.ToolsMenu->actions())
        tools << (action->isSeparator() ? QStringLiteral("|") : action->text());
    // The full list is compared, so adding, renaming or moving a menu item has to be repeated
    // here.
    EXPECT_EQ(
        tools,
        QStringList({"Copy ALWAYS", "Copy only if this file EXISTS", "Copy only if this file NOT exists",
                     "Copy only if this file UPGRADES", "Copy only if this file DOWNGRADES",
                     "Don't copy this file (ignore)", "|", "Process parent block only if this file EXISTS",
                     "Process parent block only if this file NOT exists",
                     "Process parent block only if this file UPGRADES",
                     "Process parent block only if this file DOWNGRADES", "|", "Remove all \"paths by this\"",
                     "Set \"paths by this\" for all unique file names", "|",
                     "Set auto create target folders if they not exists",
                     "Clear auto create target folders if they not exists"}));
    auto *add = qobject_cast<QToolButton *>(form.ToolBar->widgetForAction(form.tbAdd));
    ASSERT_TRUE(add);
    // With InstantPopup a press opens the menu at once and triggers no action of the button
    // itself.
    EXPECT_EQ(add->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(form.DrawGrid->ColumnKinds().size(), 7);
}

} // namespace
