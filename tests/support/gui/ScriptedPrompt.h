#pragma once

#include "Prompt.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <typeinfo>
#include <variant>
#include <vector>

namespace testsupport {

// A message box the tool would have shown.
struct TShownMessage
{
    TMsgDlgType Type = mtCustom;
    QString Text;
    TMsgDlgButtons Buttons = 0;
    TMsgDlgBtn DefaultButton = mbOK;
    // The box had a window as its parent, and that window was on screen.
    bool OverVisibleWindow = false;
};

// An input dialog the tool would have shown (the dialog's caption, note markup, title and preset value).
struct TShownInput
{
    QString Caption;
    QString Note;
    QString Title;
    QString Value;
    bool Password = false;
};

// The prompt seam for tests: it installs itself while it lives, records every message box and file or folder
// request, and answers them from a script given in call order. A box with the OK button alone is answered
// with OK without a script line; any other call without a scripted answer fails the test and is cancelled.
// Answers left over when the object goes away fail the test too.
class TScriptedPrompt final : public TPrompt
{
public:
    TScriptedPrompt();
    ~TScriptedPrompt() override;
    TScriptedPrompt(const TScriptedPrompt &) = delete;
    TScriptedPrompt &operator=(const TScriptedPrompt &) = delete;

    // The next question is answered with this TModalResult.
    void AnswerMessage(int modalResult);
    // From now on, a question without a scripted answer is answered with its default button and a file
    // dialog without one is cancelled, as an operator who presses Enter (or Escape in a file dialog) would.
    void AnswerWithDefaults() { FDefaults = true; }
    // The next open or save dialog chooses this file; an empty name cancels it.
    void AnswerFile(const QString &fileName);
    // The next folder dialog chooses this folder; an empty name cancels it.
    void AnswerFolder(const QString &folder);
    // The next modal dialog is handed to this handler, whose result stands for the dialog's result. The
    // handler may fill the dialog's controls and call its slots as the operator would.
    void OnDialog(std::function<int(QDialog &)> handler);
    // The next modal dialog is an input dialog (controls edValue, btOK, btCancel, LabelTitle, mstNote): each
    // value in turn is typed and OK pressed until the dialog accepts one; when it accepts none, Cancel is
    // pressed. The dialog's check and its error boxes run as they would for the operator.
    void AnswerInput(const QStringList &values);
    // The same for a dialog of class D; another class fails the test.
    template <class D>
    void OnDialog(std::function<int(D &)> handler)
    {
        OnDialog([handler](QDialog &dialog) -> int {
            D *typed = dynamic_cast<D *>(&dialog);
            if (!typed) {
                Fail(QStringLiteral("expected a dialog of class %1, got %2")
                         .arg(QString::fromLatin1(typeid(D).name()),
                              QString::fromLatin1(typeid(dialog).name())));
                return 0;
            }
            return handler(*typed);
        });
    }

    const std::vector<TShownMessage> &Messages() const { return FMessages; }
    // The texts of every message box so far, in order.
    QStringList Texts() const;
    // The texts of the message boxes of one kind.
    QStringList Texts(TMsgDlgType type) const;
    const std::vector<TShownInput> &Inputs() const { return FInputs; }
    const std::vector<TFileDialogRequest> &FileRequests() const { return FFileRequests; }
    const std::vector<TFolderDialogRequest> &FolderRequests() const { return FFolderRequests; }
    // Number of scripted answers not used yet.
    size_t PendingAnswers() const { return FAnswers.size(); }
    // Forgets what was recorded (the script stays).
    void ClearRecorded();

    int MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                   TMsgDlgBtn defaultButton) override;
    bool OpenFileDialog(QWidget *parent, TFileDialogRequest &request) override;
    bool SaveFileDialog(QWidget *parent, TFileDialogRequest &request) override;
    bool FolderDialog(QWidget *parent, TFolderDialogRequest &request) override;
    int ExecDialog(QDialog &dialog) override;

private:
    struct TMessageAnswer
    {
        int Result;
    };
    struct TFileAnswer
    {
        QString FileName;
    };
    struct TFolderAnswer
    {
        QString Folder;
    };
    using TAnswer = std::variant<TMessageAnswer, TFileAnswer, TFolderAnswer, std::function<int(QDialog &)>>;

    static void Fail(const QString &what);
    bool FileAnswer(const char *kind, TFileDialogRequest &request);

    std::deque<TAnswer> FAnswers;
    std::vector<TShownMessage> FMessages;
    std::vector<TShownInput> FInputs;
    std::vector<TFileDialogRequest> FFileRequests;
    std::vector<TFolderDialogRequest> FFolderRequests;
    TPrompt *FPrevious = nullptr;
    bool FDefaults = false;
};

} // namespace testsupport
