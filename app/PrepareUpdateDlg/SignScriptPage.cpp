#include "SignScriptPage.h"

#include "EscapeUtils.h"
#include "PrepareUpdatePage.h"
#include "WizardState.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

TSignScriptPage::TSignScriptPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpSignScript, AServices, AParent), FLogic(AServices.State())
{
    btUpdateScriptLoad = MakeButton(QStringLiteral("btUpdateScriptLoad"), QStringLiteral("Load"));
    btUpdateScriptSave = MakeButton(QStringLiteral("btUpdateScriptSave"), QStringLiteral("Save"));
    btUpdateScriptSign = MakeButton(QStringLiteral("btUpdateScriptSign"), QStringLiteral("Add signature"));
    btUpdateScriptCheckSign =
        MakeButton(QStringLiteral("btUpdateScriptCheckSign"), QStringLiteral("Check signatures"));
    btUpdateScriptRemoveSignatures =
        MakeButton(QStringLiteral("btUpdateScriptRemoveSignatures"), QStringLiteral("Remove all signatures"));
    edUpdateScriptFileName = MakeReadOnlyEdit(QStringLiteral("edUpdateScriptFileName"));
    MemoScript = new QTextEdit(this);
    MemoScript->setObjectName(QStringLiteral("MemoScript"));
    MemoScript->setReadOnly(true);
    MemoScript->setLineWrapMode(QTextEdit::NoWrap);
    MemoScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"), 9);
    mono.setStyleHint(QFont::TypeWriter);
    MemoScript->setFont(mono);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btUpdateScriptLoad);
    buttons->addWidget(btUpdateScriptSave);
    buttons->addWidget(edUpdateScriptFileName, 1);
    auto *signatures = new QHBoxLayout;
    signatures->addWidget(btUpdateScriptSign);
    signatures->addWidget(btUpdateScriptCheckSign);
    signatures->addWidget(btUpdateScriptRemoveSignatures);
    signatures->addStretch(1);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons, 0, 0);
    layout->addWidget(MemoScript, 1, 0);
    layout->addLayout(signatures, 2, 0);
    layout->setRowStretch(1, 1);

    connect(btUpdateScriptSign, &QPushButton::clicked, this, &TSignScriptPage::btUpdateScriptSignClick);
}

void TSignScriptPage::WayInChosen()
{
    btUpdateScriptLoad->setEnabled(true);
    SetLabelInfoByUpdateDescriptor();
}

void TSignScriptPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    const auto *preparePage = Services.Page<TPrepareUpdatePage>(wpPrepareUpdate);
    TSignScriptPageLogic::UpdateSettings(ASettings, edUpdateScriptFileName->text(),
                                         preparePage ? preparePage->edUpdateFolder->text() : QString());
}

void TSignScriptPage::ClearAllSettings()
{
    edUpdateScriptFileName->clear();
    MemoScript->clear();
}

void TSignScriptPage::SetLabelInfoByUpdateDescriptor()
{
    QString text = State.UpdateDescriptor.UpdateName.trimmed();
    QDateTime timestamp;
    if (!State.UpdateDescriptor.Timestamp.isEmpty() &&
        TryParseTimestamp(State.UpdateDescriptor.Timestamp, timestamp)) {
        const QString stamp = timestamp.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + stamp;
    }
    Services.SetLabelInfo(text);
}

void TSignScriptPage::btUpdateScriptSignClick() {}
