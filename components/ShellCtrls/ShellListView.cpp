/*
 * Lists the entries of one folder as table rows and keeps a linked tree and combo box on the same
 * folder. Setting a root, navigating by ID and refreshing meet in SyncAndPopulate, which tells the
 * linked views, reads the entries into the model, sets the columns and points the change notifier
 * at the folder. FUpdating stops the calls the linked views send back meanwhile, and FSettingRoot
 * decides whether they receive a root or a folder ID. The row items refer to FRootFolder, so the
 * rows are cleared before that folder is replaced.
 */
#include "ShellListView.h"

#include "NaturalOrder.h"
#include "ShellBusy.h"
#include "ShellChangeNotifier.h"
#include "ShellComboBox.h"
#include "ShellIcons.h"
#include "ShellLinks.h"
#include "ShellListModel.h"
#include "ShellTreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

namespace {

bool IsFolderEntry(const TShellEntry &AEntry)
{
    return AEntry.Kind == TShellEntryKind::Folder || AEntry.Kind == TShellEntryKind::Computer;
}

} // namespace

TShellListView::TShellListView(QWidget *AParent) : QTableView(AParent), FRoot(RootFolderName(rfDesktop))
{
    FIcons = std::make_unique<TShellIcons>(style());
    FModel = new TShellListModel(this);
    FModel->SetIcons(FIcons.get());
    setModel(FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QString ignored;
    // When even the first root cannot be resolved, the list stays empty with a null FRootFolder,
    // which Refresh, Back and PopulateFolders test for.
    if (LoadListRoot(ignored))
        SyncAndPopulate();
}

TShellListView::~TShellListView()
{
    SetShellTreeView(nullptr);
    SetShellComboBox(nullptr);
    // The model is a child object and dies in the base destructor, after FRootFolder, so its rows
    // have to go while the folder they refer to still exists.
    ClearFolders();
}

bool TShellListView::SetRoot(const TRoot &ARoot, QString &ErrorDesc)
{
    if (SameRoot(ARoot, FRoot))
        return true;
    FOldRoot = FRoot;
    FRoot = ARoot;
    if (!LoadListRoot(ErrorDesc))
        return false;
    FSettingRoot = true;
    SyncAndPopulate();
    return true;
}

bool TShellListView::LoadListRoot(QString &ErrorDesc)
{
    // The new folder is built in a local first, so a root that fails leaves the rows and the shown
    // folder as they were.
    std::unique_ptr<TShellFolder> folder;
    if (!CreateRootFolder(folder, FOldRoot, FRoot, ErrorDesc))
        return false;
    ClearFolders();
    FRootFolder = std::move(folder);
    return true;
}

void TShellListView::SetObjectTypes(TShellObjectTypes AObjectTypes)
{
    FObjectTypes = AObjectTypes;
    SyncAndPopulate();
}

void TShellListView::SetSorted(bool ASorted)
{
    if (ASorted == FSorted)
        return;
    FSorted = ASorted;
    // Only the order of the rows changes, so the linked views, the columns and the notifier are
    // left alone.
    PopulateFolders();
}

void TShellListView::SetAutoRefresh(bool AAutoRefresh)
{
    FAutoRefresh = AAutoRefresh;
    FollowShellFolder(FNotifier, this, FAutoRefresh, FRootFolder ? FRootFolder->PathName() : QString(),
                      [this] { PostListRefresh(); });
}

void TShellListView::SetShellTreeView(TShellTreeView *ATreeView)
{
    LinkShellControl(this, FTreeView, ATreeView, &TShellTreeView::ShellListView,
                     &TShellTreeView::SetShellListView, FRoot);
}

void TShellListView::SetShellComboBox(TShellComboBox *AComboBox)
{
    LinkShellControl(this, FComboBox, AComboBox, &TShellComboBox::ShellListView,
                     &TShellComboBox::SetShellListView, FRoot);
}

int TShellListView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

TShellFolder *TShellListView::SelectedFolder() const
{
    return FModel->Folder(SelectedRow());
}

TShellFolder *TShellListView::GetFolder(int Index) const
{
    return FModel->Folder(Index);
}

int TShellListView::FolderCount() const
{
    return FModel->FolderCount();
}

void TShellListView::SetPathFromID(const TItemID &ID)
{
    if (FUpdating)
        return;
    if (FRootFolder && !RefreshAlways && SamePidls(FRootFolder->AbsoluteID(), ID))
        return;
    ClearFolders();
    // From here on the linked views get the folder's ID instead of FRoot, which keeps the root
    // that was set last.
    FSettingRoot = false;
    FRootFolder = CreateFolderFromPidl(ID);
    SyncAndPopulate();
}

void TShellListView::NavigateTo(const TItemID &ID)
{
    if (FUpdating)
        return;
    if (!FRootFolder || RefreshAlways || !SamePidls(FRootFolder->AbsoluteID(), ID))
        SetPathFromID(ID);
}

void TShellListView::Refresh()
{
    if (!FRootFolder || FUpdating)
        return;
    const int row = SelectedRow();
    clearSelection();
    // The ID is copied because the folder it comes from is destroyed two steps further on.
    const TItemID id = FRootFolder->AbsoluteID();
    ClearFolders();
    // Without a shown folder the test for the same ID in SetPathFromID cannot match, so the folder
    // is read again even with RefreshAlways off.
    FRootFolder.reset();
    SetPathFromID(id);
    // With row 4 of 5 selected and one entry gone, 4 < 4 fails and nothing is selected; with row
    // 2, whichever entry now stands there is selected.
    if (row >= 0 && row < FolderCount())
        SelectRow(row);
}

void TShellListView::Back()
{
    if (FRootFolder)
        SetPathFromID(StripLastPidlItem(FRootFolder->AbsoluteID()));
}

void TShellListView::PostListRefresh()
{
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    QMetaObject::invokeMethod(this, &TShellListView::ShellRefreshMessage, Qt::QueuedConnection);
}

void TShellListView::ShellRefreshMessage()
{
    // Cleared before the folder is read, so that a change reported during the read can post
    // another refresh.
    FRefreshPending = false;
    Refresh();
}

void TShellListView::SyncAndPopulate()
{
    if (FUpdating)
        return;
    // A linked view may call NavigateTo on this list in turn; with the flag set that call returns
    // at once instead of reading the folder again.
    FUpdating = true;
    SyncLinkedViews();
    PopulateFolders();
    LoadColumns();
    // The notifier follows the new folder.
    SetAutoRefresh(FAutoRefresh);
    FUpdating = false;
}

void TShellListView::SyncLinkedViews()
{
    QString ignored;
    if (FSettingRoot) {
        if (FTreeView)
            FTreeView->SetRoot(FRoot, ignored);
        if (FComboBox)
            FComboBox->SetRoot(FRoot, ignored);
    } else if (FRootFolder) {
        if (FTreeView)
            FTreeView->SetPathFromID(FRootFolder->AbsoluteID());
        if (FComboBox)
            FComboBox->NavigateCombo(FRootFolder->AbsoluteID());
    }
    // A root is passed on once; later passes, such as the one after SetObjectTypes, send the ID of
    // the shown folder.
    FSettingRoot = false;
}

void TShellListView::ClearFolders()
{
    FModel->Clear();
}

void TShellListView::PopulateFolders()
{
    if (!FRootFolder)
        return;
    TShellBusy busy(this);
    ClearFolders();
    std::vector<TShellEntry> entries;
    FRootFolder->EnumChildren(FObjectTypes, false, entries);
    // Folders get group 0 and other entries group 1, so the folders a10 and a2 and the file a1.txt
    // come out as a2, a10, a1.txt.
    if (FSorted)
        NaturalSort(
            entries, [](const TShellEntry &AEntry) { return IsFolderEntry(AEntry) ? 0 : 1; },
            [](const TShellEntry &AEntry) { return QStringView(AEntry.Name); });
    std::vector<std::unique_ptr<TShellFolder>> folders;
    folders.reserve(entries.size());
    for (TShellEntry &entry : entries) {
        auto folder = std::make_unique<TShellFolder>(FRootFolder.get(), entry.Name, entry.Kind, entry.IsLink);
        // A refused item gets no row and is destroyed at the end of this pass.
        if (!CanAddFolder(FOnAddFolder, this, *folder))
            continue;
        folders.push_back(std::move(folder));
    }
    FModel->SetFolders(FRootFolder.get(), std::move(folders));
}

void TShellListView::LoadColumns()
{
    if (!FRootFolder || !FRootFolder->HasShellFolder())
        return;
    std::vector<TShellListColumn> columns{{QStringLiteral("Name"), Qt::AlignLeft, 25}};
    // A folder outside the file system keeps the single Name column.
    if (FRootFolder->Properties() & fpFileSystem) {
        columns.push_back({QStringLiteral("Size"), Qt::AlignRight, 10});
        columns.push_back({QStringLiteral("Type"), Qt::AlignLeft, 10});
        columns.push_back({QStringLiteral("Modified"), Qt::AlignLeft, 14});
    }
    FModel->SetColumns(std::move(columns));
    // Widths are counted in widths of "X"; a column is never narrower than its longest usual text, whatever
    // the font's digits are like.
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('X'));
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    // The samples are indexed by column, so their order has to follow that of the columns above;
    // an empty one leaves the width to WidthChars alone.
    const QString widest[] = {QString(), ShellSizeText(999999LL * 1024), QString(), ShellModifiedText(0)};
    for (int i = 0; i < int(FModel->Columns().size()); ++i) {
        // If an "X" is 9 pixels wide, Size asks for 10 * 9 = 90; if its sample takes 85 and the
        // margin is 12, the text's 97 wins.
        const int wanted = FModel->Columns()[size_t(i)].WidthChars * x;
        const int text =
            i < 4 && !widest[i].isEmpty() ? fontMetrics().horizontalAdvance(widest[i]) + margin : 0;
        horizontalHeader()->resizeSection(i, std::max(wanted, text));
    }
}

void TShellListView::SelectRow(int ARow)
{
    const QModelIndex index = FModel->index(ARow, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TShellListView::OpenSelected()
{
    const TShellFolder *folder = SelectedFolder();
    if (folder && folder->IsFolder()) {
        // SetPathFromID clears the rows and destroys this folder with them, so it works from a
        // copy of the ID.
        const TItemID id = folder->AbsoluteID();
        SetPathFromID(id);
    }
}

void TShellListView::keyPressEvent(QKeyEvent *AEvent)
{
    QTableView::keyPressEvent(AEvent);
    if (!FAutoNavigate)
        return;
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter)
        OpenSelected();
    else if (AEvent->key() == Qt::Key_F5)
        Refresh();
}

void TShellListView::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    QTableView::mouseDoubleClickEvent(AEvent);
    if (FAutoNavigate)
        OpenSelected();
    // When the double click opened a folder, a slot that asks for SelectedFolder already sees the
    // new list.
    emit DblClick();
}

TShellTreeView *TShellListView::ShellTreeView() const
{
    return FTreeView;
}

TShellComboBox *TShellListView::ShellComboBox() const
{
    return FComboBox;
}
