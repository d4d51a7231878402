#include "FTPFolderPage.h"

#include "WizardState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

TFTPFolderPage::TFTPFolderPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpFTPFolder, AServices, AParent), FLogic(AServices.State())
{
    edFTPUpdatesFolder = MakeReadOnlyEdit(QStringLiteral("edFTPUpdatesFolder"));
    lbFTPUpdatesFolder = MakeLabel(QStringLiteral("FTP folder with updates"), edFTPUpdatesFolder);
    btFTPGetFolderUpdateInfo =
        MakeButton(QStringLiteral("btFTPGetFolderUpdateInfo"), QStringLiteral("Get Update Info"));

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    FTPTreeView = new QTreeWidget(splitter);
    FTPTreeView->setObjectName(QStringLiteral("FTPTreeView"));
    FTPTreeView->setHeaderHidden(true);
    FTPTreeView->setRootIsDecorated(false);
    FTPListView = new QTreeWidget(splitter);
    FTPListView->setObjectName(QStringLiteral("FTPListView"));
    FTPListView->setRootIsDecorated(false);
    FTPListView->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified")});
    FTPListView->setColumnWidth(0, Services.ScaleNumber(250));
    FTPListView->setColumnWidth(1, Services.ScaleNumber(100));
    FTPListView->setColumnWidth(2, Services.ScaleNumber(140));
    splitter->addWidget(FTPTreeView);
    splitter->addWidget(FTPListView);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);

    btFTPFolderCreate = MakeButton(QStringLiteral("btFTPFolderCreate"), QStringLiteral("Create Folder"));
    btFTPFolderRename = MakeButton(QStringLiteral("btFTPFolderRename"), QStringLiteral("Rename Folder"));
    btFTPFolderDelete = MakeButton(QStringLiteral("btFTPFolderDelete"), QStringLiteral("Delete Folder"));
    btFTPFolderClear = MakeButton(QStringLiteral("btFTPFolderClear"), QStringLiteral("Clear Folder Content"));
    btFTPCreateEmptyUpdateslist =
        MakeButton(QStringLiteral("btFTPCreateEmptyUpdateslist"), QStringLiteral("Create Empty updateslist"));

    auto *commands = new QHBoxLayout;
    for (QPushButton *button : {btFTPFolderCreate, btFTPFolderRename, btFTPFolderDelete, btFTPFolderClear,
                                btFTPCreateEmptyUpdateslist})
        commands->addWidget(button);
    commands->addStretch(1);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbFTPUpdatesFolder, 0, 0, 1, 2);
    layout->addWidget(edFTPUpdatesFolder, 1, 0);
    layout->addWidget(btFTPGetFolderUpdateInfo, 1, 1);
    layout->addWidget(splitter, 2, 0, 1, 2);
    layout->addLayout(commands, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);

    connect(edFTPUpdatesFolder, &QLineEdit::textChanged, this, &TFTPFolderPage::edFTPUpdatesFolderChange);
}

bool TFTPFolderPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edFTPUpdatesFolder->text());
}

TLeaveResult TFTPFolderPage::LeavePage(QString &ErrorDesc)
{
    Q_UNUSED(ErrorDesc);
    if (State.ValidToPage > wpFTPFolder)
        State.ValidToPage = wpFTPFolder;
    // Until the updates list of the folder is read here, the folder is taken as it is.
    TFTPFolderPageLogic::UpdateSettings(State.Settings, edFTPUpdatesFolder->text());
    State.UpdateWasUploaded = false;
    return TLeaveResult::Next;
}

void TFTPFolderPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TFTPFolderPageLogic::UpdateSettings(ASettings, edFTPUpdatesFolder->text());
}

void TFTPFolderPage::ClearAllSettings()
{
    FTPTreeView->clear();
    FTPListView->clear();
}

void TFTPFolderPage::edFTPUpdatesFolderChange()
{
    Services.UnframeInvalidValue(edFTPUpdatesFolder, true);
    Services.RefreshStepPanel(true);
}
