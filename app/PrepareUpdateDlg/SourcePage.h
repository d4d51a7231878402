#pragma once

#include "WizardPageWidget.h"
#include "pages/SourcePageLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TShellListView;
class TShellTreeView;

// Page 2, "Original files": the folder with the new product files, picked in a folder tree and list.
// Leaving it tries the template against that folder.
class TSourcePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TSourcePage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void PageEntered(bool ARefreshFilesTree) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void RefreshTreeNode() override;

    void btSourceFolderDlgClick();
    void SourceShellTreeViewChange();
    void SourceShellListViewDblClick();
    void edSourceFolderChange();

    QLineEdit *edSourceFolder;
    QLabel *lbSourceFolder;
    QPushButton *btSourceFolderDlg;
    TShellTreeView *SourceShellTreeView;
    TShellListView *SourceShellListView;

private:
    // The list shows the tree's selected folder.
    void ShowSelectedFolderInList();

    TSourcePageLogic FLogic;
};
