#include "NotesPage.h"

#include "WizardState.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The description with CR LF line ends, as settings files and descriptors keep it.
QString MemoText(const QPlainTextEdit *AMemo)
{
    return AMemo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void SetMemoText(QPlainTextEdit *AMemo, QString AText)
{
    AMemo->setPlainText(AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

} // namespace

TNotesPage::TNotesPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpNotes, AServices, AParent), FLogic(AServices.State())
{
    edUpdateName = MakeEdit(QStringLiteral("edUpdateName"));
    lbUpdateName = MakeLabel(QStringLiteral("Update name"), edUpdateName, true);
    MemoUpdateDescription = new QPlainTextEdit(this);
    MemoUpdateDescription->setObjectName(QStringLiteral("MemoUpdateDescription"));
    MemoUpdateDescription->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoUpdateDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoUpdateDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbUpdateDescription = MakeLabel(QStringLiteral("Update description"), MemoUpdateDescription, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbUpdateName);
    layout->addWidget(edUpdateName);
    layout->addSpacing(Services.ScaleNumber(12));
    layout->addWidget(lbUpdateDescription);
    layout->addWidget(MemoUpdateDescription, 1);

    connect(edUpdateName, &QLineEdit::textChanged, this, &TNotesPage::edUpdateNameChange);
    connect(MemoUpdateDescription, &QPlainTextEdit::textChanged, this,
            &TNotesPage::MemoUpdateDescriptionChange);
}

bool TNotesPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edUpdateName->text(), MemoText(MemoUpdateDescription));
}

TLeaveResult TNotesPage::LeavePage(QString &ErrorDesc)
{
    Q_UNUSED(ErrorDesc);
    TNotesPageLogic::UpdateSettings(State.Settings, edUpdateName->text(), MemoText(MemoUpdateDescription));
    return TLeaveResult::Next;
}

void TNotesPage::InitControlsBySettings(const TSettings &ASettings)
{
    edUpdateName->setText(ASettings.UpdateName);
    SetMemoText(MemoUpdateDescription, ASettings.UpdateDesc);
}

void TNotesPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TNotesPageLogic::UpdateSettings(ASettings, edUpdateName->text(), MemoText(MemoUpdateDescription));
}

void TNotesPage::ClearAllSettings()
{
    edUpdateName->clear();
    MemoUpdateDescription->clear();
}

void TNotesPage::edUpdateNameChange()
{
    Services.UnframeInvalidValue(edUpdateName, true);
    Services.RefreshStepPanel(true);
}

void TNotesPage::MemoUpdateDescriptionChange()
{
    Services.RefreshStepPanel(true);
}
