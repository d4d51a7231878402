#pragma once

#include "WizardPageWidget.h"
#include "pages/FTPFolderPageLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Page 10, "FTP folder": the update server's folder tree, the folder that holds the updates list, and
// commands on remote folders.
class TFTPFolderPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TFTPFolderPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void ClearAllSettings() override;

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

private:
    TFTPFolderPageLogic FLogic;
};
