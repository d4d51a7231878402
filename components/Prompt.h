#pragma once

#include <QString>

class QDialog;
class QWidget;

// Every message box, question, file or folder dialog and every modal dialog of the tool goes through one
// injectable seam. The program plugs in the real Qt dialogs; tests plug in scripted answers and record what
// the operator would have been shown, so nothing in a test ever waits on a modal window.

// The kind of a message box, which gives its caption and icon.
enum TMsgDlgType : int
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom,
};

// Buttons of a message box; several are combined with |.
enum TMsgDlgBtn : unsigned
{
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
};
using TMsgDlgButtons = unsigned;

// The answer of a modal window. Dialogs give mrOk or mrCancel through QDialog::done as well.
enum TModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// What a file dialog is asked to show and what it gives back. Filter uses the "Text|*.ext|Text|*.*" form of
// the tool's dialogs; FilterIndex counts its pairs from 1. On success FileName holds the chosen file and
// FilterIndex the chosen pair.
struct TFileDialogRequest
{
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    // Save dialogs only: ask before a file is overwritten.
    bool OverwritePrompt = true;
};

// A folder dialog: Folder is the preselected folder on entry and the chosen one on success.
struct TFolderDialogRequest
{
    QString Title;
    QString Folder;
};

class TPrompt
{
public:
    virtual ~TPrompt() = default;

    // A message box with the given buttons; returns the TModalResult of the button pressed (mrCancel, or mrNo
    // when there is no Cancel, when it is closed otherwise).
    virtual int MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                           TMsgDlgBtn defaultButton) = 0;
    // File dialogs; false when cancelled.
    virtual bool OpenFileDialog(QWidget *parent, TFileDialogRequest &request) = 0;
    virtual bool SaveFileDialog(QWidget *parent, TFileDialogRequest &request) = 0;
    // Folder browse dialog; false when cancelled.
    virtual bool FolderDialog(QWidget *parent, TFolderDialogRequest &request) = 0;
    // Shows a dialog of the tool modally and returns its result (QDialog::Accepted/Rejected or the result
    // given to QDialog::done). Dialogs that close by themselves when their job ends (the progress dialogs) do
    // not need the seam.
    virtual int ExecDialog(QDialog &dialog) = 0;
};

// The seam in use: the real dialogs unless a test replaced them.
TPrompt &Prompt();
// Replaces the seam (not owned); nullptr restores the real dialogs.
void SetPrompt(TPrompt *prompt);

// The usual boxes.
void ShowErrorMsg(QWidget *parent, const QString &text);
void ShowInfoMsg(QWidget *parent, const QString &text);
void ShowWarningMsg(QWidget *parent, const QString &text);
// A confirmation with the given buttons; returns the TModalResult of the answer.
int AskConfirmation(QWidget *parent, const QString &text, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);

// The caption of a message box of the given kind ("Error", "Confirmation", ...).
QString MsgDlgCaption(TMsgDlgType type);
// The patterns of one entry of the tool's filters ("*.ext;*.*") as this platform's file dialogs take them,
// blank-separated: "*.*" becomes "*", so that files without a dot in their names are listed as well.
QString PlatformFilePatterns(const QString &patterns);
// The tool's "Text|*.ext|Text|*.*" filter in Qt's "Text (*.ext);;Text (*)" form: every entry shows the
// patterns of PlatformFilePatterns in its parentheses, where Qt reads them.
QString QtFileFilter(const QString &filter);
// The Qt filter entry of pair index (from 1) of the tool's filter, or an empty text when there is none.
QString QtFileFilterEntry(const QString &filter, int index);
