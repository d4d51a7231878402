#include "PrepareUpdatePage.h"

#include "WizardState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

TPrepareUpdatePage::TPrepareUpdatePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpPrepareUpdate, AServices, AParent), FLogic(AServices.State())
{
    edUpdateFolder = MakeReadOnlyEdit(QStringLiteral("edUpdateFolder"));
    lbUpdateFolder = MakeLabel(QStringLiteral("Folder for compressed update files"), edUpdateFolder, true);
    btUpdateFolderDlg = MakeButton(QStringLiteral("btUpdateFolderDlg"), QStringLiteral("Edit path"));
    QSplitter *views =
        MakeFolderViews(QStringLiteral("UpdateShellTreeView"), QStringLiteral("UpdateShellListView"),
                        UpdateShellTreeView, UpdateShellListView);
    btUpdateFolderCreate =
        MakeButton(QStringLiteral("btUpdateFolderCreate"), QStringLiteral("Create Folder"));
    btUpdateFolderRename =
        MakeButton(QStringLiteral("btUpdateFolderRename"), QStringLiteral("Rename Folder"));
    btUpdateFolderDelete =
        MakeButton(QStringLiteral("btUpdateFolderDelete"), QStringLiteral("Delete Folder"));
    btUpdateFolderClear =
        MakeButton(QStringLiteral("btUpdateFolderClear"), QStringLiteral("Clear Folder Content"));

    auto *commands = new QHBoxLayout;
    commands->addWidget(btUpdateFolderCreate);
    commands->addWidget(btUpdateFolderRename);
    commands->addWidget(btUpdateFolderDelete);
    commands->addWidget(btUpdateFolderClear);
    commands->addStretch(1);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbUpdateFolder, 0, 0, 1, 2);
    layout->addWidget(edUpdateFolder, 1, 0);
    layout->addWidget(btUpdateFolderDlg, 1, 1);
    layout->addWidget(views, 2, 0, 1, 2);
    layout->addLayout(commands, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);

    connect(edUpdateFolder, &QLineEdit::textChanged, this, &TPrepareUpdatePage::edUpdateFolderChange);
}

bool TPrepareUpdatePage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edUpdateFolder->text());
}

TLeaveResult TPrepareUpdatePage::LeavePage(QString &ErrorDesc)
{
    Q_UNUSED(ErrorDesc);
    // Until the prepare run is done here, the folder is taken as it is.
    TPrepareUpdatePageLogic::UpdateSettings(State.Settings, edUpdateFolder->text());
    return TLeaveResult::Next;
}

void TPrepareUpdatePage::InitControlsBySettings(const TSettings &ASettings)
{
    edUpdateFolder->setText(ASettings.UpdateFolder);
}

void TPrepareUpdatePage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TPrepareUpdatePageLogic::UpdateSettings(ASettings, edUpdateFolder->text());
}

void TPrepareUpdatePage::edUpdateFolderChange()
{
    Services.RefreshStepPanel(true);
}
