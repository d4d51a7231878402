#pragma once

#include "ScaledForms.h"
#include "TemplateScriptLogic.h"

class QAction;
class QMenu;
class QPushButton;
class TTemplateGrid;
class TZRKControlBar;
class TZRKImageListResource;
class TZRKToolBar;

// The template editor: the template as a grid of blocks and commands with their conditions, a tool bar
// to add, edit, delete and move elements, a tools menu of bulk settings, loading, importing and saving
// template files. OK gives back only a template that is valid, not empty and saved to a file; Cancel
// changes nothing for the caller. The rules are TTemplateScriptLogic's.
class TTemplateScriptDlgForm : public TScaledForm
{
    Q_OBJECT
public:
    explicit TTemplateScriptDlgForm(QWidget *parent = nullptr);
    ~TTemplateScriptDlgForm() override;

    // How the main form opens the editor on its template: the template's text, its file (which the first
    // Load suggests and Save writes) and the caption of that file; the template counts as saved in it.
    void InitForTemplate(const QString &AScript, const QString &AFileName);

    TTemplateScriptLogic &Logic() { return FLogic; }
    TScript &View() { return FLogic.View(); }

    void ScriptChanged();
    void UpdateRowHeights();
    void InitDisplayList();
    bool ImportfromISS(const QString &AFileName);
    bool LoadFromFile(const QString &AFileName);
    bool SaveToFile(const QString &AFileName);
    void InitScriptFromString(const QString &AScript);
    QString GetScriptString() const;
    void SetUpdateModeToSelected(TFileUpdateMode AUpdateMode);
    void SetAutoCreateDirToSelected(bool AAutoCreateDirectory);
    void SetDlgCaption(const QString &ACaption);

    void btOKClick();
    void DrawGridDblClick() { tbEditClick(); }
    void tbEditClick();
    void tbDeleteClick();
    void tbMoveUpClick();
    void tbMoveDownClick();
    void tbMoveUpInBlockClick();
    void tbMoveDownInBlockClick();
    void MnAddBlockClick();
    void MnAddCopyFileClick();
    void MnAddCreateDirectoryClick();
    void mnLoadClick();
    void mnSaveClick();
    // Save As; true when the template was saved.
    bool mnSaveAsClick();
    void mnImportfromISSClick();
    void mnCopyAllwaysClick() { SetUpdateModeToSelected(umAlways); }
    void mnCopyIfExistsClick() { SetUpdateModeToSelected(umIfExists); }
    void mnCopyIfNotExistsClick() { SetUpdateModeToSelected(umIfNotExists); }
    void mnCopyIfExistsOlderClick() { SetUpdateModeToSelected(umIfExistsOlder); }
    void mnCopyIfExistsNewerClick() { SetUpdateModeToSelected(umIfExistsNewer); }
    void mnCopyNeverClick() { SetUpdateModeToSelected(umNever); }
    void mnPPBIfFileExistsClick() { AddParentBlockCondition(pbcFileExists); }
    void mnPPBIfFileNotExistsClick() { AddParentBlockCondition(pbcFileNotExists); }
    void mnPPBIfFileUpgradesClick() { AddParentBlockCondition(pbcFileUpgrades); }
    void mnPPBIfFileDowngradesClick() { AddParentBlockCondition(pbcFileDowngrades); }
    void MnRemoveAllPathsByThisClick();
    void MnSetPathsByThisForAllUniqueClick();
    void MnSetAutoCreateDirClick() { SetAutoCreateDirToSelected(true); }
    void MnClearAutoCreateDirClick() { SetAutoCreateDirToSelected(false); }
    // The right mouse button at a point of the grid's viewport.
    void DrawGridContextMenu(const QPoint &APos);

    TZRKControlBar *ControlBar;
    TZRKToolBar *ToolBar;
    TZRKImageListResource *ImageList;
    QAction *tbFile, *tbEdit, *tbAdd, *tbDelete, *tbMoveUp, *tbMoveDown, *tbMoveUpInBlock, *tbMoveDownInBlock,
        *tbTools;
    QMenu *FileMenu;
    QAction *mnLoad, *mnSave, *mnSaveAs, *mnImportfromISS;
    QMenu *AddMenu;
    QAction *MnAddCopyFile, *MnAddCreateDirectory, *MnAddBlock;
    QMenu *ToolsMenu;
    QAction *mnCopyAllways, *mnCopyIfExists, *mnCopyIfNotExists, *mnCopyIfExistsOlder, *mnCopyIfExistsNewer,
        *mnCopyNever, *mnPPBIfFileExists, *mnPPBIfFileNotExists, *mnPPBIfFileUpgrades, *mnPPBIfFileDowngrades,
        *MnRemoveAllPathsByThis, *MnSetPathsByThisForAllUnique, *MnSetAutoCreateDir, *MnClearAutoCreateDir;
    TTemplateGrid *DrawGrid;
    QPushButton *btOK;
    QPushButton *btCancel;

    // Closing without OK; a changed template is discarded only after a question.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QAction *ToolButton(const char *AName, const char *ACaption, int AImageIndex, QMenu *AMenu = nullptr);
    QAction *MenuItem(QMenu *AMenu, const char *AName, const QString &ACaption,
                      void (TTemplateScriptDlgForm::*ASlot)());
    void RefreshToolIcons();
    // The current element of a single-row selection, or null.
    TElement *SingleSelected() const;
    // The selected rows as display indexes; false without a selection.
    bool SelectedRange(int &Top, int &Bottom) const;
    // Shows the new element in its dialog and inserts it where the current row says after OK.
    template <class TElementClass, class TDialog>
    void AddElement(void (TDialog::*AInit)(const TElementClass &),
                    bool (TDialog::*AApply)(TElementClass &, QString &));
    template <class TElementClass, class TDialog>
    bool EditElement(TElementClass &AElement, void (TDialog::*AInit)(const TElementClass &),
                     bool (TDialog::*AApply)(TElementClass &, QString &));
    using TOpenChosen = bool (TTemplateScriptLogic::*)(const QString &, QString &, QString &);
    // Asks for a file to open and hands it to AOpen; the grid shows the template as it is afterwards, the
    // caption changes only on success.
    void OpenChosenFile(const TTemplateDlgStart &AStart, const char *ATitle, const char *AFilter,
                        TOpenChosen AOpen);
    void AfterMove(int ANewIndex);
    void AddParentBlockCondition(TParentBlockCondition AKind);
    void Repaint();

    TTemplateScriptLogic FLogic;
};

// Opens the template editor on the main form's template text and file. On OK both are given back (the
// template valid, not empty and saved to that file) and the result is true; on Cancel nothing changes.
bool ExecTemplateScriptDlg(QWidget *AOwner, QString &ATemplateText, QString &AFileName);
