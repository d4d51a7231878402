#pragma once

#include "ShellFolder.h"

#include <QPointer>
#include <QTreeWidget>

#include <memory>

class TShellChangeNotifier;
class TShellComboBox;
class TShellIcons;
class TShellListView;

// A node of the folder tree; it owns its folder item.
class TShellTreeNode : public QTreeWidgetItem
{
public:
    explicit TShellTreeNode(std::unique_ptr<TShellFolder> AFolder);

    TShellFolder *Folder() const { return FFolder.get(); }
    // The node's children have been read.
    bool Filled() const { return FFilled; }
    void SetFilled(bool AFilled) { FFilled = AFilled; }

private:
    std::unique_ptr<TShellFolder> FFolder;
    bool FFilled = false;
};

// The tree of the folders below a root, read as nodes are expanded: only folders appear (never zip archives
// or other files, whatever ObjectTypes says), in natural order. It keeps expanded and selected folders when a
// node is read again, selects a folder by its ID, and can follow a linked list view and combo box and refresh
// itself when the selected folder changes on disk. Nodes are never edited in place.
class TShellTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TShellTreeView(QWidget *AParent = nullptr);
    ~TShellTreeView() override;

    // The root: a root folder name or a path; "rfDesktop" at first. A root that names nothing keeps the tree
    // and the previous root and gives "Error setting path: "<root>"".
    const TRoot &Root() const { return FRoot; }
    bool SetRoot(const TRoot &ARoot, QString &ErrorDesc);
    // The kinds of entries read: [otFolders] at first. With otNonFolders a folder claims children only when
    // it has an entry of those kinds.
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    void SetObjectTypes(TShellObjectTypes AObjectTypes);
    // Refresh the selected node when its folder changes on disk; off at first.
    bool AutoRefresh() const { return FAutoRefresh; }
    void SetAutoRefresh(bool AAutoRefresh);
    // Show the items' icons; on at first.
    bool UseShellImages() const { return FUseShellImages; }
    void SetUseShellImages(bool AUseShellImages);
    TShellListView *ShellListView() const;
    void SetShellListView(TShellListView *AListView);
    TShellComboBox *ShellComboBox() const;
    void SetShellComboBox(TShellComboBox *AComboBox);
    void SetOnAddFolder(TAddFolderEvent AOnAddFolder) { FOnAddFolder = std::move(AOnAddFolder); }

    // The resolved root.
    TShellFolder *RootFolder() const { return FRootFolder.get(); }
    TShellTreeNode *SelectedNode() const;
    // The selected node's folder, null without selection.
    TShellFolder *SelectedFolder() const;
    // The folder of the node at Index counted over all nodes in tree order; null past the end.
    TShellFolder *GetFolder(int Index) const;
    // The path of the selected folder, empty without selection.
    QString Path() const;
    // Selects the folder of a path that exists; "Error setting path: "<path>"" for any other text.
    bool SetPath(const QString &APath, QString &ErrorDesc);
    // Selects the node of ID, expanding its ancestors; nothing is selected when the tree has no node for it.
    // Nothing happens (and no Change is signalled) when that folder is already selected.
    void SetPathFromID(const TItemID &ID);
    // Reads the node's folder again, keeping the expanded folders below it, the selection and the top item. A
    // node whose folder is gone gives way to its next living sibling, else the previous one, else its parent,
    // and that node's parent is read again. Change is signalled once at the end, only when the selected
    // folder is another one than before.
    void Refresh(QTreeWidgetItem *ANode);
    // Asks for a refresh of the selected node from the event loop (one pending at a time).
    void RefreshEvent();
    // The node of ID at StartNode or below it, in tree order.
    static TShellTreeNode *FindNodeByPidl(const TItemID &ID, QTreeWidgetItem *AStartNode);

signals:
    // The selection changed.
    void Change();

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    friend class TShellListView;
    friend class TShellComboBox;

    bool LoadRoot(QString &ErrorDesc);
    bool ApplyRoot(QString &ErrorDesc);
    void ClearNodes();
    TShellTreeNode *NewNode(std::unique_ptr<TShellFolder> AFolder, bool AClaimsChildren) const;
    void FillNode(TShellTreeNode *ANode);
    void NodeExpanded(QTreeWidgetItem *AItem);
    void ExpandNode(TShellTreeNode *ANode);
    void SelectNode(QTreeWidgetItem *ANode);
    void SelectionChanged();
    void SelectionMoved();
    void WatchFolder(TShellTreeNode *AWatchedNode);
    void ShellRefreshMessage();

    TRoot FRoot;
    TRoot FOldRoot;
    std::unique_ptr<TShellFolder> FRootFolder;
    TShellObjectTypes FObjectTypes = otFolders;
    bool FLoadingRoot = false;
    bool FUpdating = false;
    QPointer<TShellComboBox> FComboBox;
    QPointer<TShellListView> FListView;
    bool FAutoRefresh = false;
    bool FUseShellImages = true;
    TShellChangeNotifier *FNotifier = nullptr;
    TAddFolderEvent FOnAddFolder;
    bool FRefreshingNode = false;
    bool FRefreshPending = false;
    std::unique_ptr<TShellIcons> FIcons;
};
