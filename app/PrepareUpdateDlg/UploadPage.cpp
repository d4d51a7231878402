#include "UploadPage.h"

#include "WizardState.h"

#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

TUploadPage::TUploadPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpUpload, AServices, AParent), FLogic(AServices.State())
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    DrawGridUpdates = new QTableWidget(1, 5, splitter);
    DrawGridUpdates->setObjectName(QStringLiteral("DrawGridUpdates"));
    DrawGridUpdates->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Folder"),
                                                QStringLiteral("Signatures"), QStringLiteral("Description"),
                                                QStringLiteral("Note")});
    DrawGridUpdates->verticalHeader()->hide();
    DrawGridUpdates->setSelectionBehavior(QAbstractItemView::SelectRows);
    DrawGridUpdates->setSelectionMode(QAbstractItemView::SingleSelection);
    DrawGridUpdates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {48, 150, 90, 200, 400};
    for (int column = 0; column < 5; ++column)
        DrawGridUpdates->setColumnWidth(column, Services.ScaleNumber(widths[column]));
    MemoUpdateDetails = new QTextEdit(splitter);
    MemoUpdateDetails->setObjectName(QStringLiteral("MemoUpdateDetails"));
    MemoUpdateDetails->setReadOnly(true);
    MemoUpdateDetails->setLineWrapMode(QTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"), 9);
    mono.setStyleHint(QFont::TypeWriter);
    MemoUpdateDetails->setFont(mono);
    splitter->addWidget(DrawGridUpdates);
    splitter->addWidget(MemoUpdateDetails);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    btFTPUploadUpdate =
        MakeButton(QStringLiteral("btFTPUploadUpdate"), QStringLiteral("Upload prepared update"));
    btFTPAddSignature = MakeButton(QStringLiteral("btFTPAddSignature"), QStringLiteral("Add Signature"));
    btFTPActivate = MakeButton(QStringLiteral("btFTPActivate"), QStringLiteral("Activate"));
    btFTPRefreshUpdate = MakeButton(QStringLiteral("btFTPRefreshUpdate"), QStringLiteral("Refresh"));
    btFTPRefreshAllUpdates =
        MakeButton(QStringLiteral("btFTPRefreshAllUpdates"), QStringLiteral("Refresh All"));
    btFTPDownloadUpdate = MakeButton(QStringLiteral("btFTPDownloadUpdate"), QStringLiteral("Download"));
    btFTPDeleteUpdate = MakeButton(QStringLiteral("btFTPDeleteUpdate"), QStringLiteral("Delete"));

    auto *commands = new QHBoxLayout;
    for (QPushButton *button : {btFTPUploadUpdate, btFTPAddSignature, btFTPActivate, btFTPRefreshUpdate,
                                btFTPRefreshAllUpdates, btFTPDownloadUpdate, btFTPDeleteUpdate})
        commands->addWidget(button);
    commands->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(commands);
    layout->addWidget(splitter, 1);

    connect(btFTPUploadUpdate, &QPushButton::clicked, this, &TUploadPage::btFTPUploadUpdateClick);
    connect(btFTPActivate, &QPushButton::clicked, this, &TUploadPage::btFTPActivateClick);
}

void TUploadPage::PageEntered(bool ARefreshFilesTree)
{
    Q_UNUSED(ARefreshFilesTree);
    btFTPUploadUpdate->setEnabled(State.MinAllowedPage <= wpFolderForUpload &&
                                  !State.Settings.PreparedUpdateFolder.isEmpty());
}

void TUploadPage::ClearAllSettings()
{
    DrawGridUpdates->setRowCount(1);
    DrawGridUpdates->clearContents();
    MemoUpdateDetails->clear();
}

void TUploadPage::btFTPUploadUpdateClick() {}

void TUploadPage::btFTPActivateClick() {}
