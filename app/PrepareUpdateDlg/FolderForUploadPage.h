#pragma once

#include "WizardPageWidget.h"
#include "pages/FolderForUploadPageLogic.h"

class QLabel;
class QLineEdit;
class TShellListView;
class TShellTreeView;

// Page 7, "Summary for upload": the folder of the prepared update; "Next" verifies every payload file
// against the descriptor.
class TFolderForUploadPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TFolderForUploadPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;

    void edPreparedUpdateFolderChange();

    QLineEdit *edPreparedUpdateFolder;
    QLabel *lbPreparedUpdateFolder;
    TShellTreeView *PreparedUpdateShellTreeView;
    TShellListView *PreparedUpdateShellListView;

private:
    TFolderForUploadPageLogic FLogic;
};
