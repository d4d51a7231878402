#pragma once

#include "ShellFolder.h"

#include <QComboBox>
#include <QPointer>

#include <memory>
#include <vector>

class TShellIcons;
class TShellListView;
class TShellTreeView;

// A drop-down of a root, its folders and the ancestors of the folder chosen, each indented by its level.
// With the desktop as root the computer's folders follow the computer's item. Choosing an item moves a
// linked tree and list view there.
class TShellComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TShellComboBox(QWidget *AParent = nullptr);
    ~TShellComboBox() override;

    // The root: a root folder name or a path; "rfDesktop" at first.
    const TRoot &Root() const { return FRoot; }
    bool SetRoot(const TRoot &ARoot, QString &ErrorDesc);
    // The kinds of entries listed: [otFolders] at first.
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    void SetObjectTypes(TShellObjectTypes AObjectTypes);
    bool UseShellImages() const { return FUseShellImages; }
    void SetUseShellImages(bool AUseShellImages);
    TShellTreeView *ShellTreeView() const;
    void SetShellTreeView(TShellTreeView *ATreeView);
    TShellListView *ShellListView() const;
    void SetShellListView(TShellListView *AListView);

    TShellFolder *RootFolder() const { return FRootFolder.get(); }
    // The path of the selected item, empty without selection.
    QString Path() const;
    // Selects the item of a path that exists, adding its ancestors; "Error setting path: "<path>"" otherwise.
    bool SetPath(const QString &APath, QString &ErrorDesc);
    // The folder of item Index; an index past the last item gives the last item's.
    TShellFolder *GetFolder(int Index) const;
    // Selects the item of ID (for linked views); nothing when it is selected already.
    void NavigateCombo(const TItemID &ID);

private:
    enum
    {
        LevelRole = Qt::UserRole + 1
    };

    bool LoadComboRoot(QString &ErrorDesc);
    void FillComboTop();
    void AddComboChildren(int AIndex, TShellFolder &AFolder);
    void InsertItem(int AIndex, std::unique_ptr<TShellFolder> AFolder);
    bool ApplyComboRoot(QString &ErrorDesc);
    void SetComboPath(const TItemID &ID);
    int FindComboIndex(const TItemID &ID) const;
    void ClearComboItems();
    void ItemActivated(int AIndex);

    TRoot FOldRoot;
    TRoot FRoot;
    std::unique_ptr<TShellFolder> FRootFolder;
    QPointer<TShellTreeView> FTreeView;
    QPointer<TShellListView> FListView;
    TShellObjectTypes FObjectTypes = otFolders;
    bool FUseShellImages = true;
    bool FUpdating = false;
    std::vector<std::unique_ptr<TShellFolder>> FFolders;
    std::unique_ptr<TShellIcons> FIcons;
};
