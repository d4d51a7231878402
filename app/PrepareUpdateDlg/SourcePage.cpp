#include "SourcePage.h"

#include "WizardState.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

TSourcePage::TSourcePage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpSource, AServices, AParent), FLogic(AServices.State())
{
    edSourceFolder = MakeReadOnlyEdit(QStringLiteral("edSourceFolder"));
    lbSourceFolder = MakeLabel(QStringLiteral("Folder with original files"), edSourceFolder, true);
    btSourceFolderDlg = MakeButton(QStringLiteral("btSourceFolderDlg"), QStringLiteral("Edit path"));
    QSplitter *views =
        MakeFolderViews(QStringLiteral("SourceShellTreeView"), QStringLiteral("SourceShellListView"),
                        SourceShellTreeView, SourceShellListView);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbSourceFolder, 0, 0, 1, 2);
    layout->addWidget(edSourceFolder, 1, 0);
    layout->addWidget(btSourceFolderDlg, 1, 1);
    layout->addWidget(views, 2, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);

    connect(edSourceFolder, &QLineEdit::textChanged, this, &TSourcePage::edSourceFolderChange);
}

bool TSourcePage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edSourceFolder->text());
}

TLeaveResult TSourcePage::LeavePage(QString &ErrorDesc)
{
    Q_UNUSED(ErrorDesc);
    // Until the template is tried against the folder here, the folder is taken as it is.
    TSourcePageLogic::UpdateSettings(State.Settings, edSourceFolder->text());
    return TLeaveResult::Next;
}

void TSourcePage::InitControlsBySettings(const TSettings &ASettings)
{
    edSourceFolder->setText(ASettings.SrcFolder);
}

void TSourcePage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TSourcePageLogic::UpdateSettings(ASettings, edSourceFolder->text());
}

void TSourcePage::edSourceFolderChange()
{
    Services.RefreshStepPanel(true);
}
