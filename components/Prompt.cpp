/*
 * Each modal window is asked for through Prompt(), which looks up CurrentPrompt on every call and
 * falls back to one shared TQtPrompt, so a replacement takes effect from the next call. The
 * message helpers fix the kind of box and pass the rest to MessageDlg. For the open and save
 * dialogs the filter text is converted by QtFileFilter, and the same conversion is repeated after
 * the dialog closes to turn the chosen entry back into a pair index. A request is changed when its
 * dialog is accepted and keeps its values when it is cancelled.
 */
#include "Prompt.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {

// The real dialogs of the program.
class TQtPrompt final : public TPrompt
{
public:
    // Buttons are created by hand and remembered beside their result, so the answer comes from
    // comparing clickedButton() with them. The value of exec() is ignored, because for custom
    // buttons it is no TModalResult.
    int MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                   TMsgDlgBtn defaultButton) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(MsgDlgCaption(type));
        box.setText(text);
        switch (type) {
        case mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        case mtCustom:
            break;
        }
        // Buttons are added in the order of this table, whatever order the flags were combined in.
        // An "&" marks the keyboard shortcut letter.
        static const std::pair<TMsgDlgBtn, std::pair<const char *, int>> kButtons[] = {
            {mbYes, {"&Yes", mrYes}},          {mbNo, {"&No", mrNo}},          {mbOK, {"OK", mrOk}},
            {mbCancel, {"Cancel", mrCancel}},  {mbAbort, {"&Abort", mrAbort}}, {mbRetry, {"&Retry", mrRetry}},
            {mbIgnore, {"&Ignore", mrIgnore}},
        };
        // The box owns these buttons, so the pointers are good only while it lives.
        std::vector<std::pair<QAbstractButton *, int>> results;
        // The answer when no added button is reported as clicked: mbYes | mbNo gives mrNo, while
        // mbYes | mbNo | mbCancel gives mrCancel.
        int escapeResult = (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrCancel;
        for (const auto &[flag, info] : kButtons) {
            if (!(buttons & flag))
                continue;
            QPushButton *button = box.addButton(QString::fromLatin1(info.first), QMessageBox::ActionRole);
            results.emplace_back(button, info.second);
            if (flag == defaultButton)
                box.setDefaultButton(button);
            // Cancel takes the Escape key when it is there; OK takes it only when neither Cancel
            // nor No is. A box with OK alone therefore answers mrOk when it is closed with Escape,
            // since Qt then reports the escape button as clicked.
            if ((flag == mbCancel) || (flag == mbOK && !(buttons & (mbCancel | mbNo))))
                box.setEscapeButton(button);
        }
        box.exec();
        for (const auto &[button, result] : results) {
            if (box.clickedButton() == button)
                return result;
        }
        return escapeResult;
    }

    bool OpenFileDialog(QWidget *parent, TFileDialogRequest &request) override
    {
        QFileDialog dialog(parent, request.Title, StartPath(request), QtFileFilter(request.Filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return RunFileDialog(dialog, request);
    }

    bool SaveFileDialog(QWidget *parent, TFileDialogRequest &request) override
    {
        QFileDialog dialog(parent, request.Title, StartPath(request), QtFileFilter(request.Filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative of the request's field, hence the "!". It must be set before
        // RunFileDialog shows the dialog.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
        return RunFileDialog(dialog, request);
    }

    bool FolderDialog(QWidget *parent, TFolderDialogRequest &request) override
    {
        const QString folder = QFileDialog::getExistingDirectory(parent, request.Title, request.Folder);
        // Qt returns an empty text when the user cancels, so request.Folder keeps the preselected
        // folder.
        if (folder.isEmpty())
            return false;
        request.Folder = QDir::toNativeSeparators(folder);
        return true;
    }

    int ExecDialog(QDialog &dialog) override { return dialog.exec(); }

private:
    // An absolute FileName wins over InitialDir; a relative one is placed below it: "/data" and
    // "a.txt" give "/data/a.txt". Without a FileName the dialog starts in InitialDir.
    static QString StartPath(const TFileDialogRequest &request)
    {
        if (request.FileName.isEmpty())
            return request.InitialDir;
        const QFileInfo info(request.FileName);
        if (info.isAbsolute() || request.InitialDir.isEmpty())
            return request.FileName;
        return QDir(request.InitialDir).filePath(request.FileName);
    }

    // The common end of the open and save dialogs. The dialog must already hold the converted
    // filter, since selectNameFilter picks among the entries it has.
    static bool RunFileDialog(QFileDialog &dialog, TFileDialogRequest &request)
    {
        if (!request.DefaultExt.isEmpty())
            dialog.setDefaultSuffix(request.DefaultExt);
        const QString entry = QtFileFilterEntry(request.Filter, request.FilterIndex);
        // An index outside the filter's pairs gives an empty entry, and the dialog's own
        // preselection stays.
        if (!entry.isEmpty())
            dialog.selectNameFilter(entry);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        request.FileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
        // The index is found by comparing texts, so this must be the same conversion the dialog
        // was built with. The second entry is found at 1 and stored as 2. Of two identical entries
        // the first is reported, and without a match FilterIndex keeps its value.
        const QStringList entries = QtFileFilter(request.Filter).split(QStringLiteral(";;"));
        const int index = entries.indexOf(dialog.selectedNameFilter());
        if (index >= 0)
            request.FilterIndex = index + 1;
        return true;
    }
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
TQtPrompt &QtPrompt()
{
    static TQtPrompt prompt;
    return prompt;
}

// Not owned: whoever sets it has to keep the object alive until it is replaced or reset to
// nullptr.
TPrompt *CurrentPrompt = nullptr;

} // namespace

TPrompt &Prompt()
{
    return CurrentPrompt ? *CurrentPrompt : QtPrompt();
}

void SetPrompt(TPrompt *prompt)
{
    CurrentPrompt = prompt;
}

void ShowErrorMsg(QWidget *parent, const QString &text)
{
    Prompt().MessageDlg(parent, text, mtError, mbOK, mbOK);
}

void ShowInfoMsg(QWidget *parent, const QString &text)
{
    Prompt().MessageDlg(parent, text, mtInformation, mbOK, mbOK);
}

void ShowWarningMsg(QWidget *parent, const QString &text)
{
    Prompt().MessageDlg(parent, text, mtWarning, mbOK, mbOK);
}

int AskConfirmation(QWidget *parent, const QString &text, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    return Prompt().MessageDlg(parent, text, mtConfirmation, buttons, defaultButton);
}

// mtCustom has an empty caption, just as MessageDlg gives it no icon.
QString MsgDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirmation");
    case mtCustom:
        break;
    }
    return QString();
}

QString PlatformFilePatterns(const QString &patterns)
{
    // "*.*" means every file where the tool's filters come from; here it would hide every name without a
    // dot (a descriptor is named "script").
    QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &pattern : list) {
        // Blanks go first, so that " *.*" is recognised as well.
        pattern = pattern.trimmed();
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    }
    // This has to follow the replacement, which can create duplicates: "*.txt;*.*;*" becomes
    // "*.txt *".
    list.removeDuplicates();
    return list.join(QLatin1Char(' '));
}

QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Text and patterns are taken in pairs; a last text without patterns is dropped, so "A|*.a|B"
    // gives one entry.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        const QString patterns = PlatformFilePatterns(parts.at(i + 1));
        // Qt reads the patterns from the last parentheses of an entry, so a text that shows them in its
        // own parentheses shows the patterns that are used.
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        // "All (*.*)" is cut to "All" and becomes "All (*)" below. Parentheses that do not end the
        // text are left in it.
        if (text.endsWith(QLatin1Char(')')) && open >= 0)
            text = text.left(open).trimmed();
        // Both values are filled in by one arg call, so a "%2" inside the text is not taken for a
        // placeholder.
        entries << QStringLiteral("%1 (%2)").arg(text, patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

QString QtFileFilterEntry(const QString &filter, int index)
{
    const QStringList entries = QtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // Pairs count from 1 and the list from 0: index 2 reads entries.at(1), and 0 gives an empty
    // text.
    if (index < 1 || index > entries.size())
        return QString();
    return entries.at(index - 1);
}
