/*
 * Builds the block dialog on the shared element dialog and moves two texts between its line edits
 * and the logic object. Loading runs from block to logic to controls, applying from controls to
 * logic to block, so the form itself never reads or writes a field of the block.
 */
#include "BlockInfoDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TBlockInfoDlgForm::TBlockInfoDlgForm(QWidget *parent)
    : TElementDlgForm(
          std::make_unique<TBlockInfoDlgLogic>(),
          QStringLiteral("ELSE (process this file only if conditions in previous block are not met)"), parent)
{
    setObjectName(QStringLiteral("BlockInfoDlgForm"));
    setWindowTitle(QStringLiteral("File Info"));
    // Returns the edit so that the caller can keep it in a member; the caption goes in first and
    // therefore stands above its field.
    const auto labelled = [this](const char *Caption, const char *Name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(Name));
        auto *label = new QLabel(QString::fromLatin1(Caption), this);
        label->setBuddy(edit);
        OwnFields()->addWidget(label);
        OwnFields()->addWidget(edit);
        return edit;
    };
    edName = labelled("Name", "edName");
    OwnFields()->addSpacing(6);
    edDescription = labelled("Description", "edDescription");
    FinishForm(QSize(483, 618));
}

void TBlockInfoDlgForm::PullOwn()
{
    Logic().edName = edName->text();
    Logic().edDescription = edDescription->text();
}

void TBlockInfoDlgForm::PushOwn()
{
    edName->setText(Logic().edName);
    edDescription->setText(Logic().edDescription);
}

void TBlockInfoDlgForm::InitFromBlockInfo(const TBlockInfo &BI)
{
    Logic().InitFromBlockInfo(BI);
    PushToControls();
}

bool TBlockInfoDlgForm::ApplyToBlockInfo(TBlockInfo &BI, QString &ErrorDesc)
{
    // The logic works on its own copies of the texts, so they must be refreshed before it checks
    // them and writes the block.
    PullFromControls();
    return Logic().ApplyToBlockInfo(BI, ErrorDesc);
}
