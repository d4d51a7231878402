/*
 * Shows a root, its children and the path to the chosen folder as indented rows, with row i always
 * described by FFolders[i]. InsertItem and ClearComboItems change both lists together. Choosing a
 * path rebuilds the rows from the root in LoadComboRoot, then SetComboPath finds the nearest
 * listed ancestor and inserts the missing levels below it. FUpdating is set while a change is
 * passed to the linked views, so that a call back into NavigateCombo or ItemActivated returns at
 * once.
 */
#include "ShellComboBox.h"

#include "NaturalOrder.h"
#include "ShellIcons.h"
#include "ShellLinks.h"
#include "ShellListView.h"
#include "ShellTreeView.h"

#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int IndentPerLevel = 10;

// Draws each item of the drop-down indented by its level.
class TIndentDelegate : public QStyledItemDelegate
{
public:
    TIndentDelegate(int ALevelRole, QObject *AParent) : QStyledItemDelegate(AParent), FLevelRole(ALevelRole)
    {
    }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        QStyleOptionViewItem option(AOption);
        // Only the left edge moves, so the row still ends at the right border; level 3 starts 30
        // pixels in.
        option.rect.setLeft(option.rect.left() + Indent(AIndex));
        QStyledItemDelegate::paint(APainter, option, AIndex);
    }

    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        // Widened by the same indent that paint uses, otherwise deep rows would be cut off.
        return QStyledItemDelegate::sizeHint(AOption, AIndex) + QSize(Indent(AIndex), 0);
    }

private:
    int Indent(const QModelIndex &AIndex) const { return AIndex.data(FLevelRole).toInt() * IndentPerLevel; }

    int FLevelRole;
};

} // namespace

TShellComboBox::TShellComboBox(QWidget *AParent) : QComboBox(AParent), FRoot(RootFolderName(rfDesktop))
{
    // The icons must exist before LoadComboRoot, since InsertItem asks them for each row's icon.
    FIcons = std::make_unique<TShellIcons>(style());
    setItemDelegate(new TIndentDelegate(LevelRole, this));
    setEditable(false);
    connect(this, &QComboBox::activated, this, &TShellComboBox::ItemActivated);
    QString ignored;
    LoadComboRoot(ignored);
}

TShellComboBox::~TShellComboBox()
{
    SetShellTreeView(nullptr);
    SetShellListView(nullptr);
    ClearComboItems();
}

bool TShellComboBox::SetRoot(const TRoot &ARoot, QString &ErrorDesc)
{
    if (SameRoot(ARoot, FRoot))
        return true;
    // Kept so that CreateRootFolder can put it back into FRoot when the new root fails.
    FOldRoot = FRoot;
    FRoot = ARoot;
    return ApplyComboRoot(ErrorDesc);
}

void TShellComboBox::SetObjectTypes(TShellObjectTypes AObjectTypes)
{
    FObjectTypes = AObjectTypes;
    QString ignored;
    ApplyComboRoot(ignored);
}

void TShellComboBox::SetUseShellImages(bool AUseShellImages)
{
    if (AUseShellImages == FUseShellImages)
        return;
    FUseShellImages = AUseShellImages;
    // Icons are replaced in place, which keeps the rows and the selection.
    for (int i = 0; i < count(); ++i)
        setItemIcon(i, FUseShellImages ? FIcons->Icon(*FFolders[size_t(i)]) : QIcon());
}

void TShellComboBox::SetShellTreeView(TShellTreeView *ATreeView)
{
    LinkShellControl(this, FTreeView, ATreeView, &TShellTreeView::ShellComboBox,
                     &TShellTreeView::SetShellComboBox, FRoot);
}

void TShellComboBox::SetShellListView(TShellListView *AListView)
{
    LinkShellControl(this, FListView, AListView, &TShellListView::ShellComboBox,
                     &TShellListView::SetShellComboBox, FRoot);
}

QString TShellComboBox::Path() const
{
    const int index = currentIndex();
    return index >= 0 && index < count() ? FFolders[size_t(index)]->PathName() : QString();
}

bool TShellComboBox::SetPath(const QString &APath, QString &ErrorDesc)
{
    TItemID id;
    if (!ParseDisplayName(APath, id)) {
        ErrorDesc = ErrorSettingPathText(APath);
        return false;
    }
    // Moves this box alone; linked views follow when the user activates an item or the root is
    // applied.
    SetComboPath(id);
    return true;
}

TShellFolder *TShellComboBox::GetFolder(int Index) const
{
    if (FFolders.empty() || Index < 0)
        return nullptr;
    return FFolders[std::min(size_t(Index), FFolders.size() - 1)].get();
}

void TShellComboBox::ClearComboItems()
{
    // clear() changes the current index while FFolders is still full; a slot reading Path() at
    // that moment would see the two lists disagree.
    const QSignalBlocker blocker(this);
    clear();
    FFolders.clear();
}

void TShellComboBox::InsertItem(int AIndex, std::unique_ptr<TShellFolder> AFolder)
{
    // Inserting into an empty combo box selects the new row, before FFolders has its folder, so
    // signals stay blocked until both are in step.
    const QSignalBlocker blocker(this);
    insertItem(AIndex, FUseShellImages ? FIcons->Icon(*AFolder) : QIcon(), AFolder->DisplayName());
    setItemData(AIndex, AFolder->Level(), LevelRole);
    // Folders keep plain pointers to their parents. Held by unique_ptr, they stay at the same
    // address when the vector grows or shifts.
    FFolders.insert(FFolders.begin() + AIndex, std::move(AFolder));
}

bool TShellComboBox::LoadComboRoot(QString &ErrorDesc)
{
    // On failure FRoot goes back to FOldRoot and FRootFolder is left alone, so the rows below are
    // rebuilt from the folder held before.
    const bool ok = CreateRootFolder(FRootFolder, FOldRoot, FRoot, ErrorDesc);
    ClearComboItems();
    if (!FRootFolder)
        return ok;
    // The row gets its own copy, at level 0, because FFolders owns what it holds.
    InsertItem(0, CloneFolder(*FRootFolder, nullptr));
    FillComboTop();
    const QSignalBlocker blocker(this);
    setCurrentIndex(0);
    return ok;
}

void TShellComboBox::FillComboTop()
{
    AddComboChildren(0, *FFolders.front());
    if (FRoot == RootFolderName(rfDesktop)) {
        // The computer's row exists only when the object types include folders, hence the check.
        const int computer = FindComboIndex(ComputerID.toString());
        if (computer >= 0)
            AddComboChildren(computer, *FFolders[size_t(computer)]);
    }
}

void TShellComboBox::AddComboChildren(int AIndex, TShellFolder &AFolder)
{
    std::vector<TShellEntry> entries;
    if (!AFolder.EnumChildren(FObjectTypes, false, entries))
        return;
    NaturalSort(
        entries, [](const TShellEntry &) { return 0; },
        [](const TShellEntry &AEntry) { return QStringView(AEntry.Name); });
    int at = AIndex + 1;
    // Each row goes right below the one before: for AIndex 0, file2 lands in row 1 and file10 in
    // row 2.
    for (const TShellEntry &entry : entries)
        InsertItem(at++, std::make_unique<TShellFolder>(&AFolder, entry.Name, entry.Kind, entry.IsLink));
}

bool TShellComboBox::ApplyComboRoot(QString &ErrorDesc)
{
    FUpdating = true;
    // Runs before the linked views are told, since it may put FRoot back to the old root, which is
    // then what they get.
    const bool ok = LoadComboRoot(ErrorDesc);
    QString ignored;
    if (FTreeView)
        FTreeView->SetRoot(FRoot, ignored);
    if (FListView)
        FListView->SetRoot(FRoot, ignored);
    FUpdating = false;
    return ok;
}

int TShellComboBox::FindComboIndex(const TItemID &ID) const
{
    for (int i = int(FFolders.size()) - 1; i >= 0; --i) {
        if (SamePidls(FFolders[size_t(i)]->AbsoluteID(), ID))
            return i;
    }
    return -1;
}

// Rebuilds the list first, which removes the rows an earlier choice had inserted, and leaves the
// root selected if no ancestor of ID is listed.
void TShellComboBox::SetComboPath(const TItemID &ID)
{
    QString ignored;
    LoadComboRoot(ignored);
    const QStringList ancestors = PidlAncestorList(ID);
    int at = -1;
    qsizetype deeper = ancestors.size();
    // Goes from the nearest ancestor outwards. If /home is listed and the list ends in /home,
    // /home/u, at becomes the row of /home and deeper the index of /home/u, the first level to
    // insert.
    for (qsizetype i = ancestors.size() - 1; i >= 0 && at < 0; --i) {
        at = FindComboIndex(ancestors.at(i));
        deeper = i + 1;
    }
    if (at < 0)
        return;
    for (qsizetype i = deeper; i < ancestors.size(); ++i) {
        TShellFolder &parent = *FFolders[size_t(at)];
        InsertItem(at + 1, CreateChildFolder(parent, CloneLastPidlItem(ancestors.at(i))));
        ++at;
    }
    // ID may be listed already, as a child of the root for instance; inserting it again would show
    // it twice.
    int target = FindComboIndex(ID);
    if (target < 0) {
        TShellFolder &parent = *FFolders[size_t(at)];
        InsertItem(at + 1, CreateChildFolder(parent, CloneLastPidlItem(ID)));
        target = at + 1;
    }
    const QSignalBlocker blocker(this);
    setCurrentIndex(target);
}

void TShellComboBox::NavigateCombo(const TItemID &ID)
{
    if (FUpdating)
        return;
    const TShellFolder *current = GetFolder(currentIndex());
    if (current && currentIndex() >= 0 && SamePidls(current->AbsoluteID(), ID))
        return;
    FUpdating = true;
    SetComboPath(ID);
    FUpdating = false;
}

void TShellComboBox::ItemActivated(int AIndex)
{
    const TShellFolder *folder = GetFolder(AIndex);
    if (!folder || FUpdating)
        return;
    // A copy, because SetComboPath destroys the folder this ID comes from when it rebuilds the
    // rows.
    const TItemID id = folder->AbsoluteID();
    FUpdating = true;
    if (FTreeView)
        FTreeView->SetPathFromID(id);
    if (FListView)
        FListView->NavigateTo(id);
    SetComboPath(id);
    FUpdating = false;
}

TShellTreeView *TShellComboBox::ShellTreeView() const
{
    // Null again once the view is deleted, as QPointer clears itself. Defined here since the
    // header only forward-declares the view's class.
    return FTreeView;
}

TShellListView *TShellComboBox::ShellListView() const
{
    return FListView;
}
