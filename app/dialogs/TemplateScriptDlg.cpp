/*
 * Edits an update template in a grid, with the template itself kept in FLogic and the form
 * handling dialogs, questions and display. Handlers turn the grid's selection into rows or an
 * element, let FLogic change the template, and then refresh the grid: additions, deletions and
 * moves list it anew, while edits in place update row heights or just repaint. The grid points
 * into FLogic's elements, so it has to be relisted when they are replaced and cleared before they
 * are destroyed. The Modified and Saved flags in FLogic decide when the operator is asked before
 * work is dropped and when OK first demands a file.
 */
#include "TemplateScriptDlg.h"

#include "BlockInfoDlg.h"
#include "CmdCopyFileDlg.h"
#include "CmdCreateDirDlg.h"
#include "DialogPlacement.h"
#include "Prompt.h"
#include "TemplateGrid/TemplateGrid.h"
#include "ZRKControls.h"
#include "ZRKImageList.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kDesignClientWidth = 978;
constexpr int kDesignClientHeight = 523;
// Seven widths for the seven column kinds passed to SetColumnKinds, in the same order: 24 belongs
// to the icon column, 1000 to the note column. A new column needs an entry in both lists.
constexpr int kDesignColumnWidths[] = {24, 175, 400, 400, 128, 64, 1000};

// Indexes of the tool bar's image list; "File" and "Tools" name pictures the list does not hold.
enum TToolImage
{
    tiEdit,
    tiAdd,
    tiAddBlock,
    tiDelete,
    tiMoveUp,
    tiMoveDown,
    tiMoveUpInBlock,
    tiMoveDownInBlock,
    tiTools,
    tiFile,
};

// The dynamic property in which a tool bar action keeps its TToolImage number: ToolButton writes
// it, RefreshToolIcons reads it.
const char kImageIndexProperty[] = "ImageIndex";

QString PathsByThis()
{
    return QStringLiteral("\"paths by this\"");
}

} // namespace

// Builds the parts in the order they need each other: images, menus, the tool buttons that open
// those menus, the grid and the buttons, and then scaling and the first listing.
TTemplateScriptDlgForm::TTemplateScriptDlgForm(QWidget *parent) : TScaledForm(parent)
{
    setObjectName(QStringLiteral("TemplateScriptDlgForm"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowContextHelpButtonHint);

    ImageList = new TZRKImageListResource(this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->SetColorDepth(cd32Bit);
    ImageList->SetSize(16, 16);
    // The order must follow TToolImage, since its values index this list: XEDIT is 0 (tiEdit) and
    // XMOVEDOWNB is 7 (tiMoveDownInBlock). tiTools (8) and tiFile (9) lie past the end.
    ImageList->SetResourceList({QStringLiteral("XEDIT"), QStringLiteral("XADD"), QStringLiteral("XADDB"),
                                QStringLiteral("XDELETE"), QStringLiteral("XMOVEUP"),
                                QStringLiteral("XMOVEDOWN"), QStringLiteral("XMOVEUPB"),
                                QStringLiteral("XMOVEDOWNB")});
    ImageList->DoReload();

    ControlBar = new TZRKControlBar(this);
    ControlBar->setObjectName(QStringLiteral("ControlBar"));
    ToolBar = new TZRKToolBar(ControlBar);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    FileMenu = new QMenu(this);
    mnLoad = MenuItem(FileMenu, "mnLoad", QStringLiteral("Load"), &TTemplateScriptDlgForm::mnLoadClick);
    mnSave = MenuItem(FileMenu, "mnSave", QStringLiteral("Save"), &TTemplateScriptDlgForm::mnSaveClick);
    mnSaveAs = FileMenu->addAction(QStringLiteral("Save As..."));
    mnSaveAs->setObjectName(QStringLiteral("mnSaveAs"));
    // mnSaveAsClick returns a bool while MenuItem takes only void slots, so this item is connected
    // by hand through a lambda.
    connect(mnSaveAs, &QAction::triggered, this, [this] { mnSaveAsClick(); });
    FileMenu->addSeparator();
    mnImportfromISS = MenuItem(FileMenu, "mnImportfromISS", QStringLiteral("Import from Inno Setup Script"),
                               &TTemplateScriptDlgForm::mnImportfromISSClick);

    AddMenu = new QMenu(this);
    MnAddCopyFile = MenuItem(AddMenu, "MnAddCopyFile", QStringLiteral("Add Copy File"),
                             &TTemplateScriptDlgForm::MnAddCopyFileClick);
    MnAddCreateDirectory = MenuItem(AddMenu, "MnAddCreateDirectory", QStringLiteral("Add Create Directory"),
                                    &TTemplateScriptDlgForm::MnAddCreateDirectoryClick);
    MnAddBlock = MenuItem(AddMenu, "MnAddBlock", QStringLiteral("Add Block"),
                          &TTemplateScriptDlgForm::MnAddBlockClick);

    ToolsMenu = new QMenu(this);
    mnCopyAllways = MenuItem(ToolsMenu, "mnCopyAllways", QStringLiteral("Copy ALWAYS"),
                             &TTemplateScriptDlgForm::mnCopyAllwaysClick);
    mnCopyIfExists = MenuItem(ToolsMenu, "mnCopyIfExists", QStringLiteral("Copy only if this file EXISTS"),
                              &TTemplateScriptDlgForm::mnCopyIfExistsClick);
    mnCopyIfNotExists =
        MenuItem(ToolsMenu, "mnCopyIfNotExists", QStringLiteral("Copy only if this file NOT exists"),
                 &TTemplateScriptDlgForm::mnCopyIfNotExistsClick);
    mnCopyIfExistsOlder =
        MenuItem(ToolsMenu, "mnCopyIfExistsOlder", QStringLiteral("Copy only if this file UPGRADES"),
                 &TTemplateScriptDlgForm::mnCopyIfExistsOlderClick);
    mnCopyIfExistsNewer =
        MenuItem(ToolsMenu, "mnCopyIfExistsNewer", QStringLiteral("Copy only if this file DOWNGRADES"),
                 &TTemplateScriptDlgForm::mnCopyIfExistsNewerClick);
    mnCopyNever = MenuItem(ToolsMenu, "mnCopyNever", QStringLiteral("Don't copy this file (ignore)"),
                           &TTemplateScriptDlgForm::mnCopyNeverClick);
    ToolsMenu->addSeparator();
    mnPPBIfFileExists = MenuItem(ToolsMenu, "mnPPBIfFileExists",
                                 QStringLiteral("Process parent block only if this file EXISTS"),
                                 &TTemplateScriptDlgForm::mnPPBIfFileExistsClick);
    mnPPBIfFileNotExists = MenuItem(ToolsMenu, "mnPPBIfFileNotExists",
                                    QStringLiteral("Process parent block only if this file NOT exists"),
                                    &TTemplateScriptDlgForm::mnPPBIfFileNotExistsClick);
    mnPPBIfFileUpgrades = MenuItem(ToolsMenu, "mnPPBIfFileUpgrades",
                                   QStringLiteral("Process parent block only if this file UPGRADES"),
                                   &TTemplateScriptDlgForm::mnPPBIfFileUpgradesClick);
    mnPPBIfFileDowngrades = MenuItem(ToolsMenu, "mnPPBIfFileDowngrades",
                                     QStringLiteral("Process parent block only if this file DOWNGRADES"),
                                     &TTemplateScriptDlgForm::mnPPBIfFileDowngradesClick);
    ToolsMenu->addSeparator();
    MnRemoveAllPathsByThis =
        MenuItem(ToolsMenu, "MnRemoveAllPathsByThis", QStringLiteral("Remove all ") + PathsByThis(),
                 &TTemplateScriptDlgForm::MnRemoveAllPathsByThisClick);
    MnSetPathsByThisForAllUnique =
        MenuItem(ToolsMenu, "MnSetPathsByThisForAllUnique",
                 QStringLiteral("Set ") + PathsByThis() + QStringLiteral(" for all unique file names"),
                 &TTemplateScriptDlgForm::MnSetPathsByThisForAllUniqueClick);
    ToolsMenu->addSeparator();
    MnSetAutoCreateDir = MenuItem(ToolsMenu, "MnSetAutoCreateDir",
                                  QStringLiteral("Set auto create target folders if they not exists"),
                                  &TTemplateScriptDlgForm::MnSetAutoCreateDirClick);
    MnClearAutoCreateDir = MenuItem(ToolsMenu, "MnClearAutoCreateDir",
                                    QStringLiteral("Clear auto create target folders if they not exists"),
                                    &TTemplateScriptDlgForm::MnClearAutoCreateDirClick);

    // Buttons given a menu only open it and get no triggered connection below; their work is done
    // by the menu items.
    tbFile = ToolButton("tbFile", "File", tiFile, FileMenu);
    tbEdit = ToolButton("tbEdit", "Edit", tiEdit);
    tbAdd = ToolButton("tbAdd", "Add", tiAdd, AddMenu);
    ToolBar->addSeparator();
    tbDelete = ToolButton("tbDelete", "Delete", tiDelete);
    ToolBar->addSeparator();
    tbMoveUp = ToolButton("tbMoveUp", "Move Up", tiMoveUp);
    tbMoveDown = ToolButton("tbMoveDown", "Move Down", tiMoveDown);
    ToolBar->addSeparator();
    tbMoveUpInBlock = ToolButton("tbMoveUpInBlock", "Move Up in Block", tiMoveUpInBlock);
    tbMoveDownInBlock = ToolButton("tbMoveDownInBlock", "Move Down in Block", tiMoveDownInBlock);
    tbTools = ToolButton("tbTools", "Tools", tiTools, ToolsMenu);
    connect(tbEdit, &QAction::triggered, this, &TTemplateScriptDlgForm::tbEditClick);
    connect(tbDelete, &QAction::triggered, this, &TTemplateScriptDlgForm::tbDeleteClick);
    connect(tbMoveUp, &QAction::triggered, this, &TTemplateScriptDlgForm::tbMoveUpClick);
    connect(tbMoveDown, &QAction::triggered, this, &TTemplateScriptDlgForm::tbMoveDownClick);
    connect(tbMoveUpInBlock, &QAction::triggered, this, &TTemplateScriptDlgForm::tbMoveUpInBlockClick);
    connect(tbMoveDownInBlock, &QAction::triggered, this, &TTemplateScriptDlgForm::tbMoveDownInBlockClick);
    ControlBar->AddBand(ToolBar);

    DrawGrid = new TTemplateGrid(this);
    DrawGrid->setObjectName(QStringLiteral("DrawGrid"));
    DrawGrid->SetColumnKinds({tgkIcon, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags, tgkNote});
    for (int column = 0; column < int(std::size(kDesignColumnWidths)); ++column)
        DrawGrid->setColumnWidth(column, kDesignColumnWidths[column]);
    // With this policy the grid emits customContextMenuRequested instead of handling the right
    // click itself, which is what brings it to DrawGridContextMenu.
    DrawGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DrawGrid, &QAbstractItemView::doubleClicked, this, &TTemplateScriptDlgForm::DrawGridDblClick);
    connect(DrawGrid, &QWidget::customContextMenuRequested, this,
            &TTemplateScriptDlgForm::DrawGridContextMenu);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOK, &QPushButton::clicked, this, &TTemplateScriptDlgForm::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(4);
    layout->addWidget(ControlBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->setSpacing(8);
    body->addWidget(DrawGrid, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    // DoReload has already run before this connection exists, so the first icons come from the
    // direct call to RefreshToolIcons below; the signal serves later changes of the list.
    connect(ImageList, &TCustomImageList::Changed, this, &TTemplateScriptDlgForm::RefreshToolIcons);
    ReadState(QSize(kDesignClientWidth, kDesignClientHeight));
    RefreshToolIcons();
    DrawGrid->SetScale(LastScaleMul, LastScaleDiv);
    // Both buttons take the same minimum, the larger of OK's own hint and the scaled 75 by 25 in
    // each direction. Unscaled, a hint of 60 by 28 gives 75 by 28.
    const QSize buttonSize = btOK->sizeHint().expandedTo(QSize(ScaleNumber(75), ScaleNumber(25)));
    btOK->setMinimumSize(buttonSize);
    btCancel->setMinimumSize(buttonSize);

    InitDisplayList();
    SetDlgCaption(QString());
}

// This body runs before FLogic is destroyed as a member, while the grid, a child widget, is
// deleted later still by the QWidget destructor. This is therefore the place to cut the link
// between them.
TTemplateScriptDlgForm::~TTemplateScriptDlgForm()
{
    // The grid lists elements of the template, which goes before the grid does.
    DrawGrid->ClearDisplayList();
}

// Adds an action to the tool bar and stores its image number as a property; the icon itself is set
// later by RefreshToolIcons. AMenu may be null for a plain button.
QAction *TTemplateScriptDlgForm::ToolButton(const char *AName, const char *ACaption, int AImageIndex,
                                            QMenu *AMenu)
{
    QAction *action = ToolBar->addAction(QString::fromLatin1(ACaption));
    action->setObjectName(QString::fromLatin1(AName));
    action->setProperty(kImageIndexProperty, AImageIndex);
    if (AMenu) {
        action->setMenu(AMenu);
        // The popup mode belongs to the button the tool bar made for the action, not to the
        // action. InstantPopup opens the menu on a plain click, with no delay and no separate
        // arrow.
        if (auto *button = qobject_cast<QToolButton *>(ToolBar->widgetForAction(action)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    return action;
}

// Creates a menu item and connects it to a member of this form; the object name lets the item be
// found by name.
QAction *TTemplateScriptDlgForm::MenuItem(QMenu *AMenu, const char *AName, const QString &ACaption,
                                          void (TTemplateScriptDlgForm::*ASlot)())
{
    QAction *action = AMenu->addAction(ACaption);
    action->setObjectName(QString::fromLatin1(AName));
    connect(action, &QAction::triggered, this, ASlot);
    return action;
}

void TTemplateScriptDlgForm::RefreshToolIcons()
{
    ToolBar->setIconSize(QSize(ImageList->Width(), ImageList->Height()));
    for (QAction *action : ToolBar->actions()) {
        const QVariant index = action->property(kImageIndexProperty);
        // Separators are actions of the tool bar too, but they carry no image number.
        if (!index.isValid())
            continue;
        const int i = index.toInt();
        // An index outside the list gives an empty icon rather than a failed lookup. With eight
        // pictures loaded, index 7 has an icon, while 8 and 9 show the caption alone.
        action->setIcon(i >= 0 && i < ImageList->Count() ? ImageList->GetIcon(i) : QIcon());
    }
}

// Starts an editing session on the given text. The file name and both flags are set after the
// script is loaded, so they hold the values given here whatever the loading did to them.
void TTemplateScriptDlgForm::InitForTemplate(const QString &AScript, const QString &AFileName)
{
    FLogic.InitialDlgFileName = AFileName;
    InitScriptFromString(AScript);
    FLogic.CurrFileName = AFileName;
    // Without a file the template is stored nowhere yet: OK must ask for one.
    FLogic.Saved = !AFileName.isEmpty();
    // The text just received is the starting point, so closing the form at once must not ask about
    // lost changes.
    FLogic.Modified = false;
    SetDlgCaption(AFileName.isEmpty() ? QString() : QFileInfo(AFileName).fileName());
}

void TTemplateScriptDlgForm::ScriptChanged()
{
    FLogic.ScriptChanged();
}

// Serves changes that keep the same elements in the list. When elements are added, deleted or
// moved, the grid is given the list anew instead.
void TTemplateScriptDlgForm::UpdateRowHeights()
{
    DrawGrid->UpdateTemplateGridRows(false);
}

// The logic's list has to be rebuilt first. The grid then receives a pointer to FLogic's own view,
// not a copy, so the two must be kept in step.
void TTemplateScriptDlgForm::InitDisplayList()
{
    FLogic.InitDisplayList();
    DrawGrid->InitTemplateDisplayList(&FLogic.View(), false);
}

void TTemplateScriptDlgForm::Repaint()
{
    DrawGrid->viewport()->update();
}

// Replaces the template and relists the grid straight away, because the elements the grid pointed
// to belong to the previous template.
void TTemplateScriptDlgForm::InitScriptFromString(const QString &AScript)
{
    FLogic.InitScriptFromString(AScript);
    InitDisplayList();
}

QString TTemplateScriptDlgForm::GetScriptString() const
{
    return FLogic.GetScriptString();
}

void TTemplateScriptDlgForm::SetDlgCaption(const QString &ACaption)
{
    setWindowTitle(TemplateDlgCaption(ACaption));
}

// ---------------------------------------------------------------------------------------------------------
// Selection

bool TTemplateScriptDlgForm::SelectedRange(int &Top, int &Bottom) const
{
    return DrawGrid->SelectedRange(Top, Bottom);
}

// Gives the element that edits and moves act on, or null when several rows are selected. Rows 3 to
// 5 give null; row 3 alone, or no selected range at all, gives the grid's current element, which
// callers still check for null.
TElement *TTemplateScriptDlgForm::SingleSelected() const
{
    int top = 0;
    int bottom = 0;
    if (SelectedRange(top, bottom) && top != bottom)
        return nullptr;
    return DrawGrid->CurrentElement();
}

// ---------------------------------------------------------------------------------------------------------
// Add, edit, delete

template <class TElementClass, class TDialog>
void TTemplateScriptDlgForm::AddElement(void (TDialog::*AInit)(const TElementClass &),
                                        bool (TDialog::*AApply)(TElementClass &, QString &))
{
    // The place is taken from the current row before the dialog opens, and it also supplies the
    // parent the new element is constructed with.
    const TTemplateScriptLogic::TInsertPoint point = FLogic.InsertionPoint(DrawGrid->CurrentIndex());
    // The element stays outside the template while it is edited. If the dialog is cancelled or its
    // values are refused, the pointer destroys it and the template is untouched.
    auto element = std::make_unique<TElementClass>(point.Parent);
    if (!EditElement(*element, AInit, AApply))
        return;
    // Ownership passes to the template here. The returned index is valid only for the new list, so
    // the grid is relisted before the row is selected.
    const int index = FLogic.InsertElement(point, std::move(element));
    DrawGrid->InitTemplateDisplayList(&FLogic.View(), false);
    DrawGrid->SetCurrentIndex(index);
}

template <class TElementClass, class TDialog>
bool TTemplateScriptDlgForm::EditElement(TElementClass &AElement,
                                         void (TDialog::*AInit)(const TElementClass &),
                                         bool (TDialog::*AApply)(TElementClass &, QString &))
{
    // One routine serves the three element dialogs: AInit fills the dialog from the element, and
    // AApply writes the values back. The element is handed to AApply only after OK.
    TDialog dialog(this);
    (dialog.*AInit)(AElement);
    if (Prompt().ExecDialog(dialog) != mrOk)
        return false;
    QString error;
    // Values that cannot be applied end the edit with false, the same result as Cancel. An empty
    // error text shows no message.
    if (!(dialog.*AApply)(AElement, error)) {
        if (!error.isEmpty())
            ShowErrorMsg(this, error);
        return false;
    }
    return true;
}

void TTemplateScriptDlgForm::MnAddBlockClick()
{
    // The element and dialog types are deduced from the two member pointers, so both must belong
    // to the same dialog and take the same element class.
    AddElement(&TBlockInfoDlgForm::InitFromBlockInfo, &TBlockInfoDlgForm::ApplyToBlockInfo);
}

void TTemplateScriptDlgForm::MnAddCopyFileClick()
{
    AddElement(&TCmdCopyFileDlgForm::InitFromCmdCopyFile, &TCmdCopyFileDlgForm::ApplyToCmdCopyFile);
}

void TTemplateScriptDlgForm::MnAddCreateDirectoryClick()
{
    AddElement(&TCmdCreateDirDlgForm::InitFromCmdCreateDir, &TCmdCreateDirDlgForm::ApplyToCmdCreateDir);
}

// Picks the dialog by the element's real type. A null element fails each cast and nothing happens.
// The block that FLogic.View() returns is excluded, as it is the container being shown and not a
// row to edit.
void TTemplateScriptDlgForm::tbEditClick()
{
    TElement *element = SingleSelected();
    bool edited = false;
    if (auto *copy = dynamic_cast<TCmdCopyFile *>(element))
        edited = EditElement(*copy, &TCmdCopyFileDlgForm::InitFromCmdCopyFile,
                             &TCmdCopyFileDlgForm::ApplyToCmdCopyFile);
    else if (auto *dir = dynamic_cast<TCmdCreateDir *>(element))
        edited = EditElement(*dir, &TCmdCreateDirDlgForm::InitFromCmdCreateDir,
                             &TCmdCreateDirDlgForm::ApplyToCmdCreateDir);
    else if (auto *block = dynamic_cast<TBlockInfo *>(element); block && block != &FLogic.View())
        edited =
            EditElement(*block, &TBlockInfoDlgForm::InitFromBlockInfo, &TBlockInfoDlgForm::ApplyToBlockInfo);
    if (!edited)
        return;
    // The same element was changed in place, so the list stays as it is; only the logic is
    // notified, and row heights and painting are brought up to date.
    FLogic.ElementEdited();
    UpdateRowHeights();
    Repaint();
}

void TTemplateScriptDlgForm::tbDeleteClick()
{
    int top = 0;
    int bottom = 0;
    if (!SelectedRange(top, bottom))
        return;
    // Marks the rows in the logic and returns how many elements that covers. The question names
    // this count, and DeleteSelected then works on the same marks, so nothing may change them in
    // between.
    const int count = FLogic.SelectRows(top, bottom);
    if (count <= 0)
        return;
    // No is the default answer, so a careless Enter deletes nothing.
    if (AskConfirmation(this, DeleteElementsQuestion(count), mbYes | mbNo, mbNo) != mrYes)
        return;
    FLogic.DeleteSelected();
    DrawGrid->InitTemplateDisplayList(&FLogic.View(), false);
}

// ---------------------------------------------------------------------------------------------------------
// Moves

void TTemplateScriptDlgForm::AfterMove(int ANewIndex)
{
    // A negative index means that the logic moved nothing, so the grid and its selection stay as
    // they are. Otherwise the list is shown in its new order and the moved element is made current
    // again, so that repeated clicks keep moving it.
    if (ANewIndex < 0)
        return;
    DrawGrid->InitTemplateDisplayList(&FLogic.View(), false);
    DrawGrid->SetCurrentIndex(ANewIndex);
}

// The four move handlers share this shape: a single element is turned into its index, the logic
// moves it and returns the new index, and AfterMove shows the result. With several rows selected,
// nothing moves.
void TTemplateScriptDlgForm::tbMoveUpClick()
{
    if (TElement *element = SingleSelected())
        AfterMove(FLogic.MoveUp(FLogic.IndexOf(element)));
}

void TTemplateScriptDlgForm::tbMoveDownClick()
{
    if (TElement *element = SingleSelected())
        AfterMove(FLogic.MoveDown(FLogic.IndexOf(element)));
}

void TTemplateScriptDlgForm::tbMoveUpInBlockClick()
{
    if (TElement *element = SingleSelected())
        AfterMove(FLogic.MoveUpInBlock(FLogic.IndexOf(element)));
}

void TTemplateScriptDlgForm::tbMoveDownInBlockClick()
{
    if (TElement *element = SingleSelected())
        AfterMove(FLogic.MoveDownInBlock(FLogic.IndexOf(element)));
}

// ---------------------------------------------------------------------------------------------------------
// Tools

void TTemplateScriptDlgForm::SetUpdateModeToSelected(TFileUpdateMode AUpdateMode)
{
    int top = 0;
    int bottom = 0;
    // Without a selected range, the logic is called with -1 for both ends. With one, both ends are
    // included: a single row 4 is passed as 4 and 4.
    if (!SelectedRange(top, bottom))
        top = bottom = -1;
    FLogic.SetUpdateModeToRows(top, bottom, AUpdateMode);
    Repaint();
}

// Takes its rows as SetUpdateModeToSelected does, with -1 and -1 when no range is selected. A
// repaint is enough here; row heights are not recalculated.
void TTemplateScriptDlgForm::SetAutoCreateDirToSelected(bool AAutoCreateDirectory)
{
    int top = 0;
    int bottom = 0;
    if (!SelectedRange(top, bottom))
        top = bottom = -1;
    FLogic.SetAutoCreateDirToRows(top, bottom, AAutoCreateDirectory);
    Repaint();
}

// Works on one element only. When there is none or the logic refuses the condition, the grid is
// left alone; otherwise the row heights are recalculated as well as the painting.
void TTemplateScriptDlgForm::AddParentBlockCondition(TParentBlockCondition AKind)
{
    TElement *element = SingleSelected();
    if (!element || !FLogic.AddParentBlockCondition(FLogic.IndexOf(element), AKind))
        return;
    UpdateRowHeights();
    Repaint();
}

void TTemplateScriptDlgForm::MnRemoveAllPathsByThisClick()
{
    // This acts on the template as a whole and ignores the selection, so the heights of the listed
    // rows are updated together.
    FLogic.RemoveAllPathsByThis();
    UpdateRowHeights();
    Repaint();
}

void TTemplateScriptDlgForm::MnSetPathsByThisForAllUniqueClick()
{
    FLogic.SetPathsByThisForAllUnique();
    UpdateRowHeights();
    Repaint();
}

void TTemplateScriptDlgForm::DrawGridContextMenu(const QPoint &APos)
{
    const QModelIndex cell = DrawGrid->indexAt(APos);
    // A click below the last row has no valid cell, and column 0, the icon column, opens no menu.
    if (!cell.isValid() || cell.column() < 1)
        return;
    // A right click on an unselected row selects that row alone first, so the menu acts on what
    // was clicked. Inside an existing selection it changes nothing, so a choice of several rows
    // survives.
    if (!DrawGrid->selectionModel()->isRowSelected(cell.row(), QModelIndex()))
        DrawGrid->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    // Grid rows and FLogic.ItemAt use the same numbering. The Tools menu opens only over a copy
    // command; other kinds of row get no menu. The position arrives in viewport coordinates and
    // popup wants global ones.
    if (dynamic_cast<TCmdCopyFile *>(FLogic.ItemAt(cell.row())))
        ToolsMenu->popup(DrawGrid->viewport()->mapToGlobal(APos));
}

// ---------------------------------------------------------------------------------------------------------
// Files

bool TTemplateScriptDlgForm::LoadFromFile(const QString &AFileName)
{
    QString error;
    const bool loaded = FLogic.LoadFromFile(AFileName, error);
    if (!loaded)
        ShowErrorMsg(this, error);
    // The grid is relisted whether or not the loading worked, so it shows whatever template the
    // logic holds now.
    InitDisplayList();
    return loaded;
}

bool TTemplateScriptDlgForm::ImportfromISS(const QString &AFileName)
{
    QString error;
    if (!FLogic.ImportFromISS(AFileName, error)) {
        ShowErrorMsg(this, error);
        return false;
    }
    InitDisplayList();
    return true;
}

bool TTemplateScriptDlgForm::SaveToFile(const QString &AFileName)
{
    QString error;
    if (!FLogic.SaveToFile(AFileName, error)) {
        ShowErrorMsg(this, error);
        return false;
    }
    ShowInfoMsg(this, QString::fromLatin1(STemplateSavedTo) + u'"' + AFileName + u'"');
    return true;
}

// Shared path of Load and Import, which differ only in their start folder, texts and the logic
// method AOpen. The question about unsaved changes comes before the file dialog, so a refusal
// costs the operator nothing.
void TTemplateScriptDlgForm::OpenChosenFile(const TTemplateDlgStart &AStart, const char *ATitle,
                                            const char *AFilter, TOpenChosen AOpen)
{
    // Loading or importing puts another template in place of the one edited: a changed template goes only
    // after the operator agrees, as on Cancel.
    if (FLogic.Modified &&
        AskConfirmation(this, QString::fromLatin1(STemplateDiscardQuestion), mbYes | mbNo, mbNo) != mrYes)
        return;
    TFileDialogRequest request;
    request.Title = QString::fromLatin1(ATitle);
    request.Filter = QString::fromLatin1(AFilter);
    request.FilterIndex = 1;
    request.FileName = AStart.FileName;
    request.InitialDir = AStart.InitialDir;
    if (!Prompt().OpenFileDialog(this, request))
        return;
    QString caption;
    QString error;
    const bool opened = (FLogic.*AOpen)(request.FileName, caption, error);
    // Done before the result is tested, because even a failed attempt may have left the logic with
    // other elements than the grid lists.
    InitDisplayList();
    if (!opened) {
        ShowErrorMsg(this, error);
        return;
    }
    // Reached only after success; a failed or cancelled choice keeps the old caption.
    SetDlgCaption(caption);
}

void TTemplateScriptDlgForm::mnLoadClick()
{
    OpenChosenFile(FLogic.LoadDialogStart(QCoreApplication::applicationDirPath()), STemplateLoadTitle,
                   STemplateLoadFilter, &TTemplateScriptLogic::OpenChosenFile);
}

void TTemplateScriptDlgForm::mnImportfromISSClick()
{
    OpenChosenFile(FLogic.ImportDialogStart(QCoreApplication::applicationDirPath()), STemplateImportTitle,
                   STemplateImportFilter, &TTemplateScriptLogic::ImportChosenFile);
}

void TTemplateScriptDlgForm::mnSaveClick()
{
    // A template that has no file name yet is sent to Save As, which asks for one; otherwise the
    // current file is written without a question.
    if (FLogic.CurrFileName.isEmpty())
        mnSaveAsClick();
    else
        SaveToFile(FLogic.CurrFileName);
}

// Returns true only when the template was written to the chosen file. btOKClick depends on this:
// false, from a cancelled dialog or a failed write, keeps the form open.
bool TTemplateScriptDlgForm::mnSaveAsClick()
{
    const TTemplateDlgStart start = FLogic.SaveAsDialogStart(QCoreApplication::applicationDirPath());
    TFileDialogRequest request;
    request.Title = QString::fromLatin1(STemplateLoadTitle);
    request.Filter = QString::fromLatin1(STemplateSaveFilter);
    request.FilterIndex = 1;
    request.DefaultExt = QString::fromLatin1(STemplateDefaultExt);
    request.FileName = start.FileName;
    request.InitialDir = start.InitialDir;
    request.OverwritePrompt = true;
    if (!Prompt().SaveFileDialog(this, request))
        return false;
    QString caption;
    QString error;
    if (!FLogic.SaveAsChosenFile(request.FileName, caption, error)) {
        ShowErrorMsg(this, error);
        return false;
    }
    ShowInfoMsg(this, QString::fromLatin1(STemplateSavedTo) + u'"' + request.FileName + u'"');
    SetDlgCaption(caption);
    return true;
}

// Closes the form only after two hurdles: PrepareForOK must accept the template, and it must be
// stored in a file. Each failure returns with the form still open and the work intact.
void TTemplateScriptDlgForm::btOKClick()
{
    QString error;
    if (!FLogic.PrepareForOK(error)) {
        ShowErrorMsg(this, error);
        return;
    }
    if (!FLogic.Saved) {
        // The caller always receives a template that is stored in a file.
        ShowErrorMsg(this, QString::fromLatin1(STemplateNotSaved));
        if (!mnSaveAsClick())
            return;
    }
    // done() closes the form without passing through reject(), so accepting does not raise the
    // question about discarding changes.
    done(mrOk);
}

void TTemplateScriptDlgForm::reject()
{
    // Cancel, Escape and the window's close button all come here: a changed template is the operator's
    // work, so it goes only after he agrees.
    if (FLogic.Modified &&
        AskConfirmation(this, QString::fromLatin1(STemplateDiscardQuestion), mbYes | mbNo, mbNo) != mrYes)
        return;
    // Only this base call closes the form. The return above leaves it open with the template
    // unchanged, also when the window's close button was used.
    TScaledForm::reject();
}

void TTemplateScriptDlgForm::showEvent(QShowEvent *event)
{
    TScaledForm::showEvent(event);
    CenterOnScreen(*this);
}

// Runs the form on the caller's text and file name, which serve as both input and output. Unless
// the form ends with mrOk, neither is touched, even if the operator saved to another file in the
// meantime.
bool ExecTemplateScriptDlg(QWidget *AOwner, QString &ATemplateText, QString &AFileName)
{
    TTemplateScriptDlgForm form(AOwner);
    form.InitForTemplate(ATemplateText, AFileName);
    if (Prompt().ExecDialog(form) != mrOk)
        return false;
    ATemplateText = form.GetScriptString();
    // The name may differ from the one passed in, since Load or Save As can change the current
    // file during the session.
    AFileName = form.Logic().CurrFileName;
    return true;
}
