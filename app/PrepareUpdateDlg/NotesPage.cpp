/*
 * Edits the update's name and description and gives the name its own popup menu with macros to
 * insert. The description is shown with LF line ends and read back with CR LF, so comparing,
 * checking and storing all work on one form. Leaving checks the name, then tries the entered texts
 * on a copy of the settings, and changes the shared settings only when both checks pass.
 */
#include "NotesPage.h"

#include "WizardState.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The description with CR LF line ends, as settings files and descriptors keep it.
QString MemoText(const QPlainTextEdit *AMemo)
{
    // Qt hands the text out with bare LF between lines, so "a\nb" becomes "a\r\nb" and no CR is
    // doubled.
    return AMemo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Undoes MemoText for text with CR LF ends. A bare LF is shown as a line end too, but MemoText
// gives it back as CR LF. AText is taken by value because replace changes it in place.
void SetMemoText(QPlainTextEdit *AMemo, QString AText)
{
    AMemo->setPlainText(AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

} // namespace

TNotesPage::TNotesPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpNotes, AServices, AParent), FLogic(AServices.State())
{
    edUpdateName = MakeEdit(QStringLiteral("edUpdateName"));
    lbUpdateName = MakeLabel(QStringLiteral("Update name"), edUpdateName, true);
    MemoUpdateDescription = new QPlainTextEdit(this);
    MemoUpdateDescription->setObjectName(QStringLiteral("MemoUpdateDescription"));
    MemoUpdateDescription->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoUpdateDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoUpdateDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbUpdateDescription = MakeLabel(QStringLiteral("Update description"), MemoUpdateDescription, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbUpdateName);
    layout->addWidget(edUpdateName);
    layout->addSpacing(Services.ScaleNumber(12));
    layout->addWidget(lbUpdateDescription);
    layout->addWidget(MemoUpdateDescription, 1);

    pmMacroText = new QMenu(this);
    pmMacroText->setObjectName(QStringLiteral("pmMacroText"));
    MnInsertVariable = pmMacroText->addMenu(QStringLiteral("Insert Variable"));
    // The caption of an item is also the text MnEditAddVariableClick inserts, so it must stay
    // exactly the macro.
    for (const char *variable :
         {"%SRC_DIR%", "%SRC_DIR_UP1%", "%SRC_DIR_UP2%", "%SRC_DIR_UP3%", "%SRC_DIR_UP4%"})
        MnInsertVariable->addAction(QString::fromLatin1(variable));
    pmMacroText->addSeparator();
    // The edit commands are wired straight to the name edit; the description keeps the standard
    // menu of its own.
    MnEditUndo = pmMacroText->addAction(QStringLiteral("Undo"), edUpdateName, &QLineEdit::undo);
    pmMacroText->addSeparator();
    MnEditCut = pmMacroText->addAction(QStringLiteral("Cut"), edUpdateName, &QLineEdit::cut);
    MnEditCopy = pmMacroText->addAction(QStringLiteral("Copy"), edUpdateName, &QLineEdit::copy);
    MnEditPaste = pmMacroText->addAction(QStringLiteral("Paste"), edUpdateName, &QLineEdit::paste);
    MnEditDelete = pmMacroText->addAction(QStringLiteral("Delete"), edUpdateName, &QLineEdit::del);
    pmMacroText->addSeparator();
    MnEditSelectAll =
        pmMacroText->addAction(QStringLiteral("Select All"), edUpdateName, &QLineEdit::selectAll);
    // Stops the edit from showing its built-in menu and makes it send the signal handled below.
    edUpdateName->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edUpdateName, &QLineEdit::customContextMenuRequested, this, [this](const QPoint &APos) {
        pmMacroTextPopup();
        pmMacroText->popup(edUpdateName->mapToGlobal(APos));
    });
    // Connected to the submenu, not to pmMacroText, whose triggered signal would also report Cut,
    // Paste and the rest and so insert their captions.
    connect(MnInsertVariable, &QMenu::triggered, this, &TNotesPage::MnEditAddVariableClick);

    connect(edUpdateName, &QLineEdit::textChanged, this, &TNotesPage::edUpdateNameChange);
    connect(MemoUpdateDescription, &QPlainTextEdit::textChanged, this,
            &TNotesPage::MemoUpdateDescriptionChange);
}

bool TNotesPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edUpdateName->text(), MemoText(MemoUpdateDescription));
}

TLeaveResult TNotesPage::LeavePage(QString &ErrorDesc)
{
    if (!TNotesPageLogic::CheckUpdateName(edUpdateName->text(), ErrorDesc)) {
        Services.FrameInvalidValue(edUpdateName);
        return TLeaveResult::Stay;
    }
    // A character the descriptor cannot carry is caught here, before the prepare run writes any payload.
    TSettings entered = State.Settings;
    TNotesPageLogic::UpdateSettings(entered, edUpdateName->text(), MemoText(MemoUpdateDescription));
    // Tells which control to frame: UpdateName means the name, and whatever else comes back means
    // the description.
    TNotesField field = TNotesField::None;
    if (!TNotesPageLogic::CheckCodePage(entered, field, ErrorDesc)) {
        Services.FrameInvalidValue(field == TNotesField::UpdateName ? static_cast<QWidget *>(edUpdateName)
                                                                    : MemoUpdateDescription);
        return TLeaveResult::Stay;
    }
    TNotesPageLogic::UpdateSettings(State.Settings, edUpdateName->text(), MemoText(MemoUpdateDescription));
    // Reads the shared settings, so it has to follow the update above or the title bar would show
    // the former name.
    Services.SetLabelInfo(ExpandUpdateNameMacros(State.Settings));
    return TLeaveResult::Next;
}

void TNotesPage::InitControlsBySettings(const TSettings &ASettings)
{
    // A changed text fires the change handlers, which take off a frame left by an earlier failed
    // check.
    edUpdateName->setText(ASettings.UpdateName);
    SetMemoText(MemoUpdateDescription, ASettings.UpdateDesc);
}

void TNotesPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TNotesPageLogic::UpdateSettings(ASettings, edUpdateName->text(), MemoText(MemoUpdateDescription));
}

void TNotesPage::ClearAllSettings()
{
    edUpdateName->clear();
    MemoUpdateDescription->clear();
}

void TNotesPage::edUpdateNameChange()
{
    Services.UnframeInvalidValue(edUpdateName, true);
    Services.RefreshStepPanel(true);
}

void TNotesPage::MemoUpdateDescriptionChange()
{
    Services.UnframeInvalidValue(MemoUpdateDescription, true);
    Services.RefreshStepPanel(true);
}

void TNotesPage::pmMacroTextPopup()
{
    // Brings the items up to date just before the menu opens. Paste and Select All are not touched
    // here and stay enabled.
    MnEditUndo->setEnabled(edUpdateName->isUndoAvailable());
    const bool selection = edUpdateName->hasSelectedText();
    MnEditCut->setEnabled(selection);
    MnEditCopy->setEnabled(selection);
    // Without a selection, del() would remove the character to the right of the cursor, so the
    // item needs one.
    MnEditDelete->setEnabled(selection);
}

void TNotesPage::MnEditAddVariableClick(QAction *AItem)
{
    // The variable takes the place of the selection, as typing would.
    edUpdateName->insert(AItem->text());
}
