#include "FolderForUploadPage.h"

#include "WizardState.h"

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

TFolderForUploadPage::TFolderForUploadPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpFolderForUpload, AServices, AParent), FLogic(AServices.State())
{
    edPreparedUpdateFolder = MakeReadOnlyEdit(QStringLiteral("edPreparedUpdateFolder"));
    lbPreparedUpdateFolder =
        MakeLabel(QStringLiteral("Folder with prepared update for upload"), edPreparedUpdateFolder, true);
    QSplitter *views = MakeFolderViews(QStringLiteral("PreparedUpdateShellTreeView"),
                                       QStringLiteral("PreparedUpdateShellListView"),
                                       PreparedUpdateShellTreeView, PreparedUpdateShellListView);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbPreparedUpdateFolder);
    layout->addWidget(edPreparedUpdateFolder);
    layout->addWidget(views, 1);

    connect(edPreparedUpdateFolder, &QLineEdit::textChanged, this,
            &TFolderForUploadPage::edPreparedUpdateFolderChange);
}

bool TFolderForUploadPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edPreparedUpdateFolder->text());
}

TLeaveResult TFolderForUploadPage::LeavePage(QString &ErrorDesc)
{
    Q_UNUSED(ErrorDesc);
    // Until the prepared files are verified here, the folder is taken as it is.
    TFolderForUploadPageLogic::UpdateSettings(State.Settings, edPreparedUpdateFolder->text());
    return TLeaveResult::Next;
}

void TFolderForUploadPage::InitControlsBySettings(const TSettings &ASettings)
{
    edPreparedUpdateFolder->setText(ASettings.PreparedUpdateFolder);
}

void TFolderForUploadPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TFolderForUploadPageLogic::UpdateSettings(ASettings, edPreparedUpdateFolder->text());
}

void TFolderForUploadPage::edPreparedUpdateFolderChange()
{
    Services.RefreshStepPanel(true);
}
