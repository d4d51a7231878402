/*
 * Shows the folders below a root as tree nodes and reads the children of a node when it is first
 * expanded. LoadRoot builds and expands the root node; NodeExpanded calls FillNode for the nodes
 * below it. A selection made by the user goes through SelectionMoved to the linked list and combo
 * box, the change notifier and the Change signal, while SetPathFromID expands its way down to a
 * folder and then tells the linked views itself. Three flags keep these paths apart: FUpdating
 * stops calls between linked views from going round in circles, and FLoadingRoot and
 * FRefreshingNode hold back selection signals while nodes are replaced.
 */
#include "ShellTreeView.h"

#include "NaturalOrder.h"
#include "ShellBusy.h"
#include "ShellChangeNotifier.h"
#include "ShellComboBox.h"
#include "ShellIcons.h"
#include "ShellLinks.h"
#include "ShellListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

// A null item or one that is no TShellTreeNode gives null; Refresh relies on this for the parent
// of a top-level node.
TShellFolder *FolderOf(const QTreeWidgetItem *AItem)
{
    const auto *node = dynamic_cast<const TShellTreeNode *>(AItem);
    return node ? node->Folder() : nullptr;
}

// Counts the ancestors: 0 for a top-level node, 2 for its grandchild. Tree walks use it to notice
// that they have left a subtree.
int Depth(const QTreeWidgetItem *AItem)
{
    int depth = 0;
    for (const QTreeWidgetItem *p = AItem->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// The siblings of a node, top-level nodes included.
int SiblingCount(const QTreeWidgetItem *AItem)
{
    return AItem->parent() ? AItem->parent()->childCount() : AItem->treeWidget()->topLevelItemCount();
}

QTreeWidgetItem *Sibling(const QTreeWidgetItem *AItem, int AIndex)
{
    return AItem->parent() ? AItem->parent()->child(AIndex) : AItem->treeWidget()->topLevelItem(AIndex);
}

int IndexOf(QTreeWidgetItem *AItem)
{
    return AItem->parent() ? AItem->parent()->indexOfChild(AItem)
                           : AItem->treeWidget()->indexOfTopLevelItem(AItem);
}

bool IsLivingFolder(const QTreeWidgetItem *AItem)
{
    const TShellFolder *folder = FolderOf(AItem);
    return folder && folder->HasShellFolder() && folder->Validate();
}

} // namespace

TShellTreeNode::TShellTreeNode(std::unique_ptr<TShellFolder> AFolder) : FFolder(std::move(AFolder))
{
    // The text comes from FFolder because AFolder has been moved from by now.
    setText(0, FFolder->DisplayName());
}

TShellTreeView::TShellTreeView(QWidget *AParent) : QTreeWidget(AParent), FRoot(RootFolderName(rfDesktop))
{
    FIcons = std::make_unique<TShellIcons>(style());
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // Connected before LoadRoot, since expanding the root node reads its children through this
    // signal.
    connect(this, &QTreeWidget::itemExpanded, this, &TShellTreeView::NodeExpanded);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TShellTreeView::SelectionChanged);
    QString ignored;
    LoadRoot(ignored);
}

TShellTreeView::~TShellTreeView()
{
    // The links go first, so that nothing reaches this half-destroyed tree.
    SetShellListView(nullptr);
    SetShellComboBox(nullptr);
    // Clearing the nodes can change the selection, and its signal would otherwise run
    // SelectionChanged during destruction.
    blockSignals(true);
    ClearNodes();
}

bool TShellTreeView::SetRoot(const TRoot &ARoot, QString &ErrorDesc)
{
    if (SameRoot(ARoot, FRoot))
        return true;
    FOldRoot = FRoot;
    FRoot = ARoot;
    return ApplyRoot(ErrorDesc);
}

void TShellTreeView::SetObjectTypes(TShellObjectTypes AObjectTypes)
{
    FObjectTypes = AObjectTypes;
    QString ignored;
    ApplyRoot(ignored);
}

bool TShellTreeView::ApplyRoot(QString &ErrorDesc)
{
    if (FUpdating)
        return true;
    FUpdating = true;
    const bool ok = LoadRoot(ErrorDesc);
    // The linked views are given FRoot as it stands after LoadRoot, not the root that was asked
    // for.
    QString ignored;
    if (FComboBox)
        FComboBox->SetRoot(FRoot, ignored);
    if (FListView)
        FListView->SetRoot(FRoot, ignored);
    FUpdating = false;
    return ok;
}

bool TShellTreeView::LoadRoot(QString &ErrorDesc)
{
    const bool ok = CreateRootFolder(FRootFolder, FOldRoot, FRoot, ErrorDesc);
    if (!FRootFolder)
        return ok;
    // Clearing the old nodes drops the selection; with this flag set SelectionChanged ignores
    // that, and SetPathFromID does nothing.
    FLoadingRoot = true;
    ClearNodes();
    // A node owns its folder, so the root node gets an item of its own beside FRootFolder.
    auto folder = std::make_unique<TShellFolder>(nullptr, FRootFolder->AbsoluteID(), FRootFolder->Kind(),
                                                 FRootFolder->IsLink());
    // Asked before the move in the next step leaves the pointer null.
    const bool claims = folder->SubFolders();
    TShellTreeNode *root = NewNode(std::move(folder), claims);
    addTopLevelItem(root);
    ExpandNode(root);
    // Reset before the root is selected, so that this selection sets the notifier and signals
    // Change.
    FLoadingRoot = false;
    SelectNode(root);
    return ok;
}

void TShellTreeView::ClearNodes()
{
    clear();
}

// The caller has to insert the new node into the tree, which then owns it. AClaimsChildren shows
// an expand button although no child exists yet; without it a node that has not been read could
// not be opened with the mouse on a button.
TShellTreeNode *TShellTreeView::NewNode(std::unique_ptr<TShellFolder> AFolder, bool AClaimsChildren) const
{
    auto *node = new TShellTreeNode(std::move(AFolder));
    if (FUseShellImages)
        node->setIcon(0, FIcons->Icon(*node->Folder()));
    node->setChildIndicatorPolicy(AClaimsChildren ? QTreeWidgetItem::ShowIndicator
                                                  : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return node;
}

void TShellTreeView::FillNode(TShellTreeNode *ANode)
{
    TShellBusy busy(this);
    TShellFolder *parent = ANode->Folder();
    // Set before reading, so a folder that cannot be read is not tried again at each expansion;
    // Refresh makes a new node and so a new attempt.
    ANode->SetFilled(true);
    std::vector<TShellEntry> entries;
    if (!parent->EnumChildren(FObjectTypes, true, entries))
        return;
    // Only real folders become nodes, whatever the object types ask for.
    std::erase_if(entries, [](const TShellEntry &e) {
        return e.Kind != TShellEntryKind::Folder && e.Kind != TShellEntryKind::Computer;
    });
    NaturalSort(
        entries, [](const TShellEntry &) { return 0; },
        [](const TShellEntry &AEntry) { return QStringView(AEntry.Name); });
    QList<QTreeWidgetItem *> children;
    children.reserve(qsizetype(entries.size()));
    for (TShellEntry &entry : entries) {
        auto folder = std::make_unique<TShellFolder>(parent, entry.Name, entry.Kind, entry.IsLink);
        // On many Unix file systems a directory with a link count of 2 has no subdirectories, so
        // it gets no expand button. Any other count, such as 3, keeps the button until the folder
        // is read, as does a Computer entry.
        bool claims = entry.Kind == TShellEntryKind::Computer || entry.FolderLinks != 2;
        // With other kinds asked for, the link count says too little, since files do not add to
        // it, so the folder itself is asked.
        if (FObjectTypes & otNonFolders)
            claims = folder->HasChildren(FObjectTypes);
        if (!CanAddFolder(FOnAddFolder, this, *folder))
            continue;
        children.append(NewNode(std::move(folder), claims));
    }
    ANode->addChildren(children);
}

void TShellTreeView::ExpandNode(TShellTreeNode *ANode)
{
    if (!ANode)
        return;
    // Expanding a node that is already expanded sends no signal, so the handler is called directly
    // to make sure the children are read.
    if (ANode->isExpanded())
        NodeExpanded(ANode);
    else
        ANode->setExpanded(true);
}

void TShellTreeView::NodeExpanded(QTreeWidgetItem *AItem)
{
    auto *node = dynamic_cast<TShellTreeNode *>(AItem);
    if (!node)
        return;
    if (!node->Filled() && node->Folder()->IsFolder() && node->childCount() == 0)
        FillNode(node);
    // An empty folder loses its expand button once it has been read.
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // A childless node does not stay expanded, which also keeps Refresh from recording it among
    // the expanded folders.
    if (node->childCount() == 0 && node->isExpanded())
        node->setExpanded(false);
}

TShellTreeNode *TShellTreeView::SelectedNode() const
{
    const QList<QTreeWidgetItem *> items = selectedItems();
    return items.isEmpty() ? nullptr : dynamic_cast<TShellTreeNode *>(items.first());
}

TShellFolder *TShellTreeView::SelectedFolder() const
{
    const TShellTreeNode *node = SelectedNode();
    return node ? node->Folder() : nullptr;
}

TShellFolder *TShellTreeView::GetFolder(int Index) const
{
    if (Index < 0)
        return nullptr;
    // The walk includes nodes under collapsed parents. Index 2 is counted down over 2, 1 and 0 and
    // gives the third node.
    for (QTreeWidgetItemIterator it(const_cast<TShellTreeView *>(this)); *it; ++it) {
        if (Index-- == 0)
            return FolderOf(*it);
    }
    return nullptr;
}

QString TShellTreeView::Path() const
{
    const TShellFolder *folder = SelectedFolder();
    return folder ? folder->PathName() : QString();
}

bool TShellTreeView::SetPath(const QString &APath, QString &ErrorDesc)
{
    TItemID id;
    if (!ParseDisplayName(APath, id)) {
        ErrorDesc = ErrorSettingPathText(APath);
        return false;
    }
    SetPathFromID(id);
    return true;
}

TShellTreeNode *TShellTreeView::FindNodeByPidl(const TItemID &ID, QTreeWidgetItem *AStartNode)
{
    if (!AStartNode)
        return nullptr;
    const int startDepth = Depth(AStartNode);
    // The iterator runs on past the subtree, so the first other node at the start's depth or above
    // ends the search: from a start at depth 1, its next sibling stops it. Only nodes that exist
    // are found; nothing is read from disk here.
    for (QTreeWidgetItemIterator it(AStartNode); *it; ++it) {
        if (*it != AStartNode && Depth(*it) <= startDepth)
            return nullptr;
        const TShellFolder *folder = FolderOf(*it);
        if (folder && SamePidls(folder->AbsoluteID(), ID))
            return static_cast<TShellTreeNode *>(*it);
    }
    return nullptr;
}

void TShellTreeView::SetPathFromID(const TItemID &ID)
{
    if (FUpdating || FLoadingRoot)
        return;
    // This also ends the exchange with a linked view that sends back the ID it was just given.
    const TShellFolder *selected = SelectedFolder();
    if (selected && SamePidls(selected->AbsoluteID(), ID))
        return;
    TShellTreeNode *node = nullptr;
    FUpdating = true;
    {
        TShellBusy busy(this);
        QTreeWidgetItem *start = topLevelItem(0);
        // Each ancestor found is expanded, which creates the nodes among which the next is sought,
        // so the list has to run from the outermost inwards. Ancestors above the root are not
        // found and leave the start unchanged: under the root /home, a target /home/a/b passes
        // over / and begins at /home.
        for (const TItemID &ancestor : PidlAncestorList(ID)) {
            if (TShellTreeNode *found = FindNodeByPidl(ancestor, start)) {
                ExpandNode(found);
                start = found;
            }
        }
        node = FindNodeByPidl(ID, start);
        // Done with FUpdating set, so SelectionMoved watches the folder and signals Change but
        // leaves the linked views to the code below. A null node clears the selection.
        SelectNode(node);
    }
    FUpdating = false;
    if (node) {
        if (FListView)
            FListView->NavigateTo(node->Folder()->AbsoluteID());
        if (FComboBox)
            FComboBox->NavigateCombo(node->Folder()->AbsoluteID());
    }
}

void TShellTreeView::SelectNode(QTreeWidgetItem *ANode)
{
    if (ANode) {
        setCurrentItem(ANode);
        if (!ANode->isSelected())
            ANode->setSelected(true);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
}

void TShellTreeView::SelectionChanged()
{
    if (FRefreshingNode || FLoadingRoot)
        return;
    SelectionMoved();
}

void TShellTreeView::SelectionMoved()
{
    TShellTreeNode *node = SelectedNode();
    if (node && !FUpdating) {
        TShellFolder *folder = node->Folder();
        // The linked views show folders, so an item that is none is represented by its parent.
        if (!folder->IsFolder() && folder->Parent())
            folder = folder->Parent();
        // The linked views answer by calling SetPathFromID on this tree, which returns at once
        // while the flag is set.
        FUpdating = true;
        if (FComboBox)
            FComboBox->NavigateCombo(folder->AbsoluteID());
        if (FListView)
            FListView->NavigateTo(folder->AbsoluteID());
        FUpdating = false;
    }
    // The notifier follows the selection also when a linked view or a path chose it.
    if (node)
        WatchFolder(node);
    emit Change();
}

void TShellTreeView::WatchFolder(TShellTreeNode *AWatchedNode)
{
    // Without a node the notifier follows the root folder.
    const TShellFolder *folder = AWatchedNode ? AWatchedNode->Folder() : FRootFolder.get();
    FollowShellFolder(FNotifier, this, FAutoRefresh, folder ? folder->PathName() : QString(),
                      [this] { RefreshEvent(); });
}

void TShellTreeView::SetAutoRefresh(bool AAutoRefresh)
{
    FAutoRefresh = AAutoRefresh;
    WatchFolder(SelectedNode());
}

void TShellTreeView::SetUseShellImages(bool AUseShellImages)
{
    if (AUseShellImages == FUseShellImages)
        return;
    FUseShellImages = AUseShellImages;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const TShellFolder *folder = FolderOf(*it);
        (*it)->setIcon(0, FUseShellImages && folder ? FIcons->Icon(*folder) : QIcon());
    }
}

void TShellTreeView::SetShellListView(TShellListView *AListView)
{
    LinkShellControl(this, FListView, AListView, &TShellListView::ShellTreeView,
                     &TShellListView::SetShellTreeView, FRoot);
}

void TShellTreeView::SetShellComboBox(TShellComboBox *AComboBox)
{
    LinkShellControl(this, FComboBox, AComboBox, &TShellComboBox::ShellTreeView,
                     &TShellComboBox::SetShellTreeView, FRoot);
}

void TShellTreeView::Refresh(QTreeWidgetItem *ANode)
{
    if (FRefreshingNode || !FolderOf(ANode))
        return;
    auto *node = static_cast<TShellTreeNode *>(ANode);
    const TShellFolder *before = SelectedFolder();
    // Copied because the nodes, and the folders they own, may be deleted below; afterwards the old
    // pointer serves only in the null test on the next step.
    const TItemID selectedBefore = before ? before->AbsoluteID() : TItemID();
    const bool hadSelection = before != nullptr;
    FRefreshingNode = true;
    {
        TShellBusy busy(this);
        bool go = true;
        if (!node->Folder()->Validate()) {
            // The folder is gone: the nearest living sibling, else the parent, takes its place.
            QTreeWidgetItem *found = nullptr;
            // Among siblings a, b, c and d with c gone, d is tried first, then b, then a, then
            // their parent. If that is gone too, the search repeats one level up among the
            // parent's own siblings.
            for (QTreeWidgetItem *level = node; level && !found; level = level->parent()) {
                const int index = IndexOf(level);
                for (int i = index + 1; i < SiblingCount(level) && !found; ++i) {
                    if (IsLivingFolder(Sibling(level, i)))
                        found = Sibling(level, i);
                }
                for (int i = index - 1; i >= 0 && !found; --i) {
                    if (IsLivingFolder(Sibling(level, i)))
                        found = Sibling(level, i);
                }
                if (!found && level->parent() && IsLivingFolder(level->parent()))
                    found = level->parent();
            }
            if (found) {
                SelectNode(found);
                // The parent is read again rather than the node found, so that the vanished folder
                // drops out of its children.
                node = static_cast<TShellTreeNode *>(found->parent() ? found->parent() : found);
            } else {
                // Nothing living was found up to the top, so the tree stays as it is.
                go = false;
            }
        }
        if (go && node->Folder()->HasShellFolder()) {
            QTreeWidgetItem *top = itemAt(0, 0);
            const TShellFolder *topFolder = FolderOf(top);
            const TItemID topID = topFolder ? topFolder->AbsoluteID() : TItemID();
            const TShellFolder *selectedFolder = SelectedFolder();
            const bool haveSelected = selectedFolder != nullptr;
            const TItemID selectedID = haveSelected ? selectedFolder->AbsoluteID() : TItemID();
            // The expanded folders among the old node and its visible descendants.
            QStringList expanded;
            const int depth = Depth(node);
            for (QTreeWidgetItemIterator it(node); *it; ++it) {
                if (*it != node && Depth(*it) <= depth)
                    break;
                bool visible = true;
                // Climbs from a descendant to the refreshed node; one collapsed ancestor on the
                // way makes it hidden, and its expanded state is not kept. The refreshed node
                // itself counts as visible.
                for (QTreeWidgetItem *p = (*it)->parent(); p && *it != node; p = p->parent()) {
                    if (!p->isExpanded()) {
                        visible = false;
                        break;
                    }
                    if (p == node)
                        break;
                }
                if (visible && (*it)->isExpanded())
                    expanded.append(FolderOf(*it)->AbsoluteID());
            }
            QTreeWidgetItem *parentNode = node->parent();
            // The replacement is built and filled beside the old node, which is deleted only
            // afterwards. Its folder is a clone attached to the parent node's folder, or to none
            // at the top level.
            auto *fresh = NewNode(CloneFolder(*node->Folder(), FolderOf(parentNode)), false);
            const int index = IndexOf(node);
            // Inserted before it is filled and expanded, because an item outside a tree cannot be
            // expanded. It takes the old node's index and pushes that one down by one.
            if (parentNode)
                parentNode->insertChild(index, fresh);
            else
                insertTopLevelItem(index, fresh);
            FillNode(fresh);
            // The IDs were gathered parents first, so each expansion creates the nodes the next ID
            // needs. A folder that no longer exists gives null, which ExpandNode ignores.
            for (const TItemID &id : std::as_const(expanded))
                ExpandNode(FindNodeByPidl(id, fresh));
            // Deleted before the searches from the top; otherwise a folder missing from the new
            // node would still be found under the old one.
            delete node;
            SelectNode(haveSelected ? FindNodeByPidl(selectedID, topLevelItem(0)) : nullptr);
            if (TShellTreeNode *topNode = FindNodeByPidl(topID, topLevelItem(0)))
                scrollToItem(topNode, QAbstractItemView::PositionAtTop);
        }
    }
    FRefreshingNode = false;
    const TShellFolder *after = SelectedFolder();
    // The selection was lost and restored under FRefreshingNode, so it is compared by ID: the same
    // folder on a new node signals nothing.
    if (hadSelection != (after != nullptr) || (after && !SamePidls(after->AbsoluteID(), selectedBefore)))
        SelectionMoved();
}

void TShellTreeView::RefreshEvent()
{
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    QMetaObject::invokeMethod(this, &TShellTreeView::ShellRefreshMessage, Qt::QueuedConnection);
}

void TShellTreeView::ShellRefreshMessage()
{
    FRefreshPending = false;
    // The node is looked up when the message arrives, so a selection that moved after the request
    // was posted is the one refreshed.
    if (TShellTreeNode *node = SelectedNode())
        Refresh(node);
}

void TShellTreeView::keyPressEvent(QKeyEvent *AEvent)
{
    QTreeWidget::keyPressEvent(AEvent);
    if (AEvent->key() == Qt::Key_F5)
        RefreshEvent();
}

TShellListView *TShellTreeView::ShellListView() const
{
    return FListView;
}

TShellComboBox *TShellTreeView::ShellComboBox() const
{
    return FComboBox;
}
