#pragma once

#include "WizardPageWidget.h"
#include "pages/UploadPageLogic.h"

class QPushButton;
class QTableWidget;
class QTextEdit;

// Page 11, "Upload / Manage updates": the published updates of the chosen folder with their descriptors
// and signatures; the prepared update is uploaded and published updates are signed, activated, refreshed,
// downloaded and deleted here.
class TUploadPage : public TWizardPageWidget, private TUploadPageHost
{
    Q_OBJECT

public:
    explicit TUploadPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    void PageEntered(bool ARefreshFilesTree) override;
    void ClearAllSettings() override;

    // Reads the updates list of a folder and every descriptor (see TUploadPageLogic).
    bool FTPDownloadUpdatesInfo(const QString &APath, QString &ErrorDesc, bool &FatalError);
    // Recomputes the row heights, selects the last row (the newest update) and shows it.
    void RefreshFTPUpdatesView();
    void DrawGridUpdatesUpdateRowHeights();
    // Shows the update of a grid row (the header is row 0) in the detail memo.
    void RefreshFTPUpdateMemo(int ARow);
    // The grid row of an update's folder (the header is row 0); -1 when it is not listed.
    int RowOfFolder(const QString &AFolder) const;
    // The update index of the selected row; -1 when none.
    int SelectedIndex() const;

    // "Upload prepared update" and "Activate", on the page and on the bottom bar.
    void btFTPUploadUpdateClick();
    void btFTPActivateClick();
    void btFTPAddSignatureClick();
    void btFTPRefreshUpdateClick();
    void btFTPRefreshAllUpdatesClick();
    void btFTPDownloadUpdateClick();
    void btFTPDeleteUpdateClick();

    TUploadPageLogic &Logic() { return FLogic; }

    QTableWidget *DrawGridUpdates;
    QTextEdit *MemoUpdateDetails;
    QPushButton *btFTPUploadUpdate;
    QPushButton *btFTPAddSignature;
    QPushButton *btFTPActivate;
    QPushButton *btFTPRefreshUpdate;
    QPushButton *btFTPRefreshAllUpdates;
    QPushButton *btFTPDownloadUpdate;
    QPushButton *btFTPDeleteUpdate;

private:
    // TUploadPageHost
    void RunWaitJob(const QString &ATitle, const std::function<void()> &AJob) override;
    bool AskConfirmation(const QString &AText, bool ADefaultYes) override;
    bool AskContinueWithUpdateslist(const QString &AText) override;
    void ShowError(const QString &AText) override;
    void ShowInfo(const QString &AText) override;
    bool RunUploadJob() override;
    bool RunDeleteJob(const QString &AFolder) override;
    bool RunDownloadJob(const QString &AFolder, const QString &ALocalFolder) override;
    bool ChooseDownloadFolder(QString &AFolder) override;
    bool AddSignatureToUpdateDescriptor(TUpdateDescriptor &ADescriptor) override;

    // Fills the grid's cells from the list (row counts and texts), without the row heights.
    void FillGrid();
    void SelectRow(int ARow);
    void SetActivateEnabled(bool AEnabled);
    void ShowErrors(const QString &AErrors);

    TUploadPageLogic FLogic;
    bool FFilling = false;
    // A command of the page is running (see TPageCommandGuard).
    bool FBusy = false;
};
