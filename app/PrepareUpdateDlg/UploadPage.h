#pragma once

#include "WizardPageWidget.h"
#include "pages/UploadPageLogic.h"

class QPushButton;
class QTableWidget;
class QTextEdit;

// Page 11, "Upload / Manage updates": the published updates of the chosen folder with their descriptors
// and signatures; the prepared update is uploaded and published updates are signed, activated, refreshed,
// downloaded and deleted here.
class TUploadPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TUploadPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    void PageEntered(bool ARefreshFilesTree) override;
    void ClearAllSettings() override;

    // "Upload prepared update" and "Activate", on the page and on the bottom bar.
    void btFTPUploadUpdateClick();
    void btFTPActivateClick();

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
    TUploadPageLogic FLogic;
};
