#pragma once

#include "WizardPageWidget.h"
#include "pages/NotesPageLogic.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

// Page 4, "Update Name": the update's name (with macros of the source folder's name) and description.
class TNotesPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TNotesPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void ClearAllSettings() override;

    void edUpdateNameChange();
    void MemoUpdateDescriptionChange();
    // The edit commands of the name's popup menu, and its variables.
    void pmMacroTextPopup();
    void MnEditAddVariableClick(QAction *AItem);

    QLineEdit *edUpdateName;
    QLabel *lbUpdateName;
    QPlainTextEdit *MemoUpdateDescription;
    QLabel *lbUpdateDescription;
    QMenu *pmMacroText;
    QMenu *MnInsertVariable;
    QAction *MnEditUndo;
    QAction *MnEditCut;
    QAction *MnEditCopy;
    QAction *MnEditPaste;
    QAction *MnEditDelete;
    QAction *MnEditSelectAll;

private:
    TNotesPageLogic FLogic;
};
