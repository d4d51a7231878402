#pragma once

#include "ShellFolder.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class TShellChangeNotifier;
class TShellComboBox;
class TShellIcons;
class TShellListModel;
class TShellTreeView;

// The entries of one folder in a report: folders first, then the other entries, each group in natural order,
// with the columns Name, Size, Type and Modified (only Name for the desktop). Rows are read when shown, so a
// folder of many thousands of entries lists at once. Type-ahead selects the first row whose name starts with
// the typed letters. It can follow a linked tree and combo box and refresh itself when the shown folder
// changes on disk. Rows are never edited in place.
class TShellListView : public QTableView
{
    Q_OBJECT

public:
    explicit TShellListView(QWidget *AParent = nullptr);
    ~TShellListView() override;

    // The root: a root folder name or a path; "rfDesktop" at first. A root that names nothing keeps the list
    // and the previous root and gives "Error setting path: "<root>"".
    const TRoot &Root() const { return FRoot; }
    bool SetRoot(const TRoot &ARoot, QString &ErrorDesc);
    // The kinds of entries listed: [otFolders, otNonFolders] at first.
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    void SetObjectTypes(TShellObjectTypes AObjectTypes);
    // Folders first and natural order; on at first. Off keeps the order of the file system.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool ASorted);
    // Double click and Enter open a folder, F5 refreshes; on at first.
    bool AutoNavigate() const { return FAutoNavigate; }
    void SetAutoNavigate(bool AAutoNavigate) { FAutoNavigate = AAutoNavigate; }
    // Refresh when the shown folder changes on disk; off at first.
    bool AutoRefresh() const { return FAutoRefresh; }
    void SetAutoRefresh(bool AAutoRefresh);
    bool GridLines() const { return showGrid(); }
    void SetGridLines(bool AGridLines) { setShowGrid(AGridLines); }
    TShellTreeView *ShellTreeView() const;
    void SetShellTreeView(TShellTreeView *ATreeView);
    TShellComboBox *ShellComboBox() const;
    void SetShellComboBox(TShellComboBox *AComboBox);
    void SetOnAddFolder(TAddFolderEvent AOnAddFolder) { FOnAddFolder = std::move(AOnAddFolder); }

    // Navigating to the folder already shown reads it again; off at first.
    bool RefreshAlways = false;

    // The folder shown, null before any.
    TShellFolder *RootFolder() const { return FRootFolder.get(); }
    TShellListModel *Model() const { return FModel; }
    // The folder of the selected row, null without selection.
    TShellFolder *SelectedFolder() const;
    int SelectedRow() const;
    TShellFolder *GetFolder(int Index) const;
    int FolderCount() const;

    // Shows the folder of ID; nothing when it is shown already, unless RefreshAlways.
    void SetPathFromID(const TItemID &ID);
    // SetPathFromID for a linked view.
    void NavigateTo(const TItemID &ID);
    // Reads the shown folder again and selects the row of the same index when there still is one.
    void Refresh();
    // Shows the parent of the shown folder.
    void Back();
    // Asks for a Refresh from the event loop (one pending at a time).
    void PostListRefresh();

signals:
    // A row was double-clicked (after AutoNavigate opened it).
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;

private:
    bool LoadListRoot(QString &ErrorDesc);
    void SyncAndPopulate();
    void SyncLinkedViews();
    void PopulateFolders();
    void LoadColumns();
    void ClearFolders();
    void SelectRow(int ARow);
    void OpenSelected();
    void ShellRefreshMessage();

    TRoot FOldRoot;
    TRoot FRoot;
    std::unique_ptr<TShellFolder> FRootFolder;
    bool FAutoRefresh = false;
    bool FAutoNavigate = true;
    bool FSorted = true;
    bool FUpdating = false;
    TShellObjectTypes FObjectTypes = otFolders | otNonFolders;
    TAddFolderEvent FOnAddFolder;
    QPointer<TShellTreeView> FTreeView;
    QPointer<TShellComboBox> FComboBox;
    TShellChangeNotifier *FNotifier = nullptr;
    bool FSettingRoot = false;
    bool FRefreshPending = false;
    TShellListModel *FModel = nullptr;
    std::unique_ptr<TShellIcons> FIcons;
};
