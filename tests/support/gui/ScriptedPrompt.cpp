/*
 * Plays the user for code that asks questions: tests queue answers, and prompts take them from the
 * front of the queue. An answer fits only a prompt of its own kind, so the queue must follow the
 * order in which the prompts appear. A question without a fitting answer gets a default or a
 * negative result, and unless defaults apply the test fails. Messages, inputs, file and folder
 * requests are also recorded, so that tests can check what was asked.
 */
#include "ScriptedPrompt.h"

#include <QWidget>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ZRKAreas.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// The seam in use before this one, so that nested scripted prompts restore each other.
TPrompt *InstalledPrompt = nullptr;

} // namespace

// FPrevious takes the old prompt before the body replaces it. Nested objects form a chain this way
// and must go in the reverse order of their creation.
TScriptedPrompt::TScriptedPrompt() : FPrevious(InstalledPrompt)
{
    InstalledPrompt = this;
    SetPrompt(this);
}

TScriptedPrompt::~TScriptedPrompt()
{
    // An answer left over means that an expected prompt never came, so it counts as a failure.
    if (!FAnswers.empty())
        Fail(QStringLiteral("%1 scripted answer(s) were not used").arg(FAnswers.size()));
    InstalledPrompt = FPrevious;
    SetPrompt(FPrevious);
}

void TScriptedPrompt::AnswerMessage(int modalResult)
{
    FAnswers.push_back(TMessageAnswer{modalResult});
}

void TScriptedPrompt::AnswerFile(const QString &fileName)
{
    FAnswers.push_back(TFileAnswer{fileName});
}

void TScriptedPrompt::AnswerFolder(const QString &folder)
{
    FAnswers.push_back(TFolderAnswer{folder});
}

void TScriptedPrompt::OnDialog(std::function<int(QDialog &)> handler)
{
    FAnswers.push_back(std::move(handler));
}

void TScriptedPrompt::AnswerInput(const QStringList &values)
{
    // The handler runs later, in ExecDialog, so it keeps its own copy of values.
    OnDialog([this, values](QDialog &dialog) -> int {
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("edValue"));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btOK"));
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("btCancel"));
        if (!edit || !ok || !cancel) {
            Fail(QStringLiteral("the dialog \"%1\" is not an input dialog").arg(dialog.windowTitle()));
            return QDialog::Rejected;
        }
        TShownInput shown;
        shown.Caption = dialog.windowTitle();
        if (const auto *note = dialog.findChild<TMultiStyleText *>(QStringLiteral("mstNote")))
            shown.Note = note->Caption();
        if (const auto *title = dialog.findChild<QLabel *>(QStringLiteral("LabelTitle")))
            shown.Title = title->text();
        // Read before anything is typed, so the record holds the value the dialog offered.
        shown.Value = edit->text();
        shown.Password = edit->echoMode() != QLineEdit::Normal;
        FInputs.push_back(shown);
        // click() runs the connected slots before it returns, so result() shows at once whether OK
        // was accepted. With the values "" and "abc", a dialog that refuses empty text stays open
        // after the first and accepts the second. When every value is refused, or none is given,
        // the dialog is cancelled.
        for (const QString &value : values) {
            edit->setText(value);
            ok->click();
            if (dialog.result() == QDialog::Accepted)
                return QDialog::Accepted;
        }
        cancel->click();
        return dialog.result();
    });
}

QStringList TScriptedPrompt::Texts() const
{
    QStringList texts;
    for (const TShownMessage &message : FMessages)
        texts << message.Text;
    return texts;
}

QStringList TScriptedPrompt::Texts(TMsgDlgType type) const
{
    QStringList texts;
    for (const TShownMessage &message : FMessages) {
        if (message.Type == type)
            texts << message.Text;
    }
    return texts;
}

// Queued answers stay and still have to be used.
void TScriptedPrompt::ClearRecorded()
{
    FMessages.clear();
    FInputs.clear();
    FFileRequests.clear();
    FFolderRequests.clear();
}

void TScriptedPrompt::Fail(const QString &what)
{
    // ADD_FAILURE marks the test as failed but does not stop it, so callers still have to return a
    // result.
    ADD_FAILURE() << "prompt: " << what.toStdString();
}

int TScriptedPrompt::MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type,
                                TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    // The visibility recorded is that of the parent's top-level window; without a parent it is
    // false.
    const QWidget *window = parent ? parent->window() : nullptr;
    FMessages.push_back(
        TShownMessage{type, text, buttons, defaultButton, window != nullptr && window->isVisible()});
    // A message with OK alone leaves nothing to decide, so it takes no answer from the queue, even
    // when one is waiting.
    if (buttons == mbOK)
        return mrOk;
    // An answer of another kind at the front is neither skipped nor removed; it waits for its own
    // prompt.
    const bool scripted = !FAnswers.empty() && std::holds_alternative<TMessageAnswer>(FAnswers.front());
    if (!scripted && FDefaults) {
        switch (defaultButton) {
        case mbYes:
            return mrYes;
        case mbNo:
            return mrNo;
        case mbOK:
            return mrOk;
        case mbCancel:
            return mrCancel;
        case mbAbort:
            return mrAbort;
        case mbRetry:
            return mrRetry;
        case mbIgnore:
            return mrIgnore;
        }
        // A default button not listed above counts as cancelling.
        return mrCancel;
    }
    if (!scripted) {
        Fail(QStringLiteral("no scripted answer for the question \"%1\"").arg(text));
        // mrNo serves questions that have no Cancel button.
        return (buttons & mbCancel) ? mrCancel : mrNo;
    }
    const int result = std::get<TMessageAnswer>(FAnswers.front()).Result;
    FAnswers.pop_front();
    return result;
}

// Open and save dialogs draw on the same file answers; kind only words the failure. The request is
// recorded before it is changed, so the record shows what the caller asked for. An empty file name
// stands for a cancelled dialog: the answer is used up and request stays as it was.
bool TScriptedPrompt::FileAnswer(const char *kind, TFileDialogRequest &request)
{
    FFileRequests.push_back(request);
    const bool scripted = !FAnswers.empty() && std::holds_alternative<TFileAnswer>(FAnswers.front());
    if (!scripted && FDefaults)
        return false;
    if (!scripted) {
        Fail(QStringLiteral("no scripted answer for the %1 dialog \"%2\"")
                 .arg(QString::fromLatin1(kind), request.Title));
        return false;
    }
    const QString fileName = std::get<TFileAnswer>(FAnswers.front()).FileName;
    FAnswers.pop_front();
    if (fileName.isEmpty())
        return false;
    request.FileName = fileName;
    return true;
}

bool TScriptedPrompt::OpenFileDialog(QWidget *, TFileDialogRequest &request)
{
    return FileAnswer("open", request);
}

bool TScriptedPrompt::SaveFileDialog(QWidget *, TFileDialogRequest &request)
{
    return FileAnswer("save", request);
}

// FDefaults plays no part here: a folder dialog without a scripted folder fails the test in either
// case. An empty folder means cancelled, as with files.
bool TScriptedPrompt::FolderDialog(QWidget *, TFolderDialogRequest &request)
{
    FFolderRequests.push_back(request);
    if (FAnswers.empty() || !std::holds_alternative<TFolderAnswer>(FAnswers.front())) {
        Fail(QStringLiteral("no scripted answer for the folder dialog \"%1\"").arg(request.Title));
        return false;
    }
    const QString folder = std::get<TFolderAnswer>(FAnswers.front()).Folder;
    FAnswers.pop_front();
    if (folder.isEmpty())
        return false;
    request.Folder = folder;
    return true;
}

int TScriptedPrompt::ExecDialog(QDialog &dialog)
{
    using THandler = std::function<int(QDialog &)>;
    if (FAnswers.empty() || !std::holds_alternative<THandler>(FAnswers.front())) {
        Fail(QStringLiteral("no scripted handler for the dialog \"%1\"").arg(dialog.windowTitle()));
        return QDialog::Rejected;
    }
    // The handler is copied out because pop_front destroys the queued one. It is removed before it
    // runs, so a prompt raised from inside the handler finds the next answer at the front.
    const THandler handler = std::get<THandler>(FAnswers.front());
    FAnswers.pop_front();
    const int result = handler(dialog);
    // A handler may return a code without closing the dialog, so the result is set here to make
    // dialog.result() agree with the return value.
    dialog.setResult(result);
    return result;
}

} // namespace testsupport
