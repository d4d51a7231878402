#pragma once

#include "WizardPageWidget.h"
#include "pages/FTPFolderPageLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TInputDlgRequest;
class TZRKImageListResource;

// Page 10, "FTP folder": the update server's folder tree, the folder that holds the updates list, and
// commands on remote folders.
class TFTPFolderPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TFTPFolderPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void PageEntered(bool ARefreshFilesTree) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void ClearAllSettings() override;
    void RefreshTreeNode() override;

    // Selects the node of a remote path, reading the folders on the way down, and shows its content; false
    // when the path is not in the tree.
    bool SelectFolderPath(const QString &APath);

    // Events of the views.
    void FTPTreeViewChange(QTreeWidgetItem *ANode);
    void FTPTreeViewExpanded(QTreeWidgetItem *ANode);
    void FTPTreeViewCollapsed(QTreeWidgetItem *ANode);
    void FTPListViewDblClick(QTreeWidgetItem *AItem);
    // Fills the list and the page's buttons for a node (null: none).
    void RefreshFTPListView(QTreeWidgetItem *ANode);
    // The tree node that shows a cached folder, or null.
    QTreeWidgetItem *FTPTreeSearchNode(const TFTPFolderInfo *AFolder) const;
    // Asks for the selected node to be read again from the server, once the current event is done (F5 and
    // every selection); at most one request is pending.
    void ScheduleTreeRefresh();

    // The buttons.
    void btFTPFolderCreateClick();
    void btFTPFolderRenameClick();
    void btFTPFolderDeleteClick();
    void btFTPFolderClearClick();
    void btFTPGetFolderUpdateInfoClick();
    void btFTPCreateEmptyUpdateslistClick();
    // Uploads an empty updates list into the folder the edit names; with ACheckIfExists an existing one is
    // refused. On success the folder is read again and shown.
    bool FTPCreateEmptyUpdateslist(QString &ErrorDesc);

    void edFTPUpdatesFolderChange();

    QTreeWidget *FTPTreeView;
    QTreeWidget *FTPListView;
    QLineEdit *edFTPUpdatesFolder;
    QLabel *lbFTPUpdatesFolder;
    QPushButton *btFTPGetFolderUpdateInfo;
    QPushButton *btFTPFolderCreate;
    QPushButton *btFTPFolderRename;
    QPushButton *btFTPFolderDelete;
    QPushButton *btFTPFolderClear;
    QPushButton *btFTPCreateEmptyUpdateslist;
    TZRKImageListResource *FTPImageList;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // Runs tree work that changes nodes itself: selection changes meanwhile do not ask for refreshes.
    template <class TWork>
    void TreeWork(TWork AWork);
    // Reads a node again from the server (null: nothing); errors are of no interest to the caller.
    void RereadNode(QTreeWidgetItem *ANode);
    // The folder of the edit tested on the server before a command: false ends the command, with the
    // client's error shown when the test failed.
    bool FolderExistsForCommand(const QString &AFolder);
    using TFolderNameCheck = bool (*)(TFTPClient *, const QString &, const QString &, QString &);
    // Asks for a folder name in the input dialog, which checks it against AFolder as the operator types;
    // after OK it is checked once more. False when cancelled or refused.
    bool AskFolderName(TInputDlgRequest &ARequest, const QString &AFolder, TFolderNameCheck ACheck);
    // After a folder command: the list is emptied, the current node (or, with AParentChanged, its parent) is
    // read again, and APath is selected.
    void ShowFolderCommandResult(bool AParentChanged, const QString &APath, bool AExpand);
    // Selects the node of a path and shows it; with AExpand the node opens.
    void SelectAndShow(const QString &APath, bool AExpand);
    void SelectAndShow(QTreeWidgetItem *ANode, bool AExpand);
    void SetListColumns(bool AUpdateNameColumn);
    // The folder a row of the list names, taken from the tree's current listing (null: a file row or none).
    const TFTPFolderInfo *ListRowFolder(const QTreeWidgetItem *AItem) const;
    // The folder "Get Update Info" works on: the folder row selected in the list, or else the tree's folder;
    // empty when the list's selected row is a file.
    QString UpdateInfoFolder() const;
    // "Get Update Info" fits the folder it works on (see UpdateInfoFolder).
    void RefreshUpdateInfoCommand();

    TFTPFolderPageLogic FLogic;
    // The tree's folder is an update folder.
    bool FTreeFolderIsUpdate = false;
    int FTreeWork = 0;
    // A command of the page is running (see TPageCommandGuard).
    bool FBusy = false;
};
