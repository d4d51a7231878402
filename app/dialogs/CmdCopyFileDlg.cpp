/*
 * Builds the copy-file dialog and keeps its six own controls in step with the fields of the same
 * names in the logic object. Opening fills the logic from the command and then pushes it to the
 * controls; applying pulls the controls back and lets the logic check and write the command. A new
 * field needs a line in the constructor, in PullOwn and in PushOwn, or its value is lost on one of
 * the two ways.
 */
#include "CmdCopyFileDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TCmdCopyFileDlgForm::TCmdCopyFileDlgForm(QWidget *parent)
    : TElementDlgForm(
          std::make_unique<TCmdCopyFileDlgLogic>(),
          QStringLiteral("ELSE (process this command only if conditions in previous block are not met)"),
          parent)
{
    setObjectName(QStringLiteral("CmdCopyFileDlgForm"));
    setWindowTitle(QStringLiteral("Command Copy File"));

    // Puts the caption above a field that already exists, so the edits and the combo box can share
    // it. The check boxes skip it because they carry their own caption.
    const auto labelled = [this](const QString &Caption, QWidget *Field) {
        auto *label = new QLabel(Caption, this);
        label->setBuddy(Field);
        OwnFields()->addWidget(label);
        OwnFields()->addWidget(Field);
    };
    const auto edit = [this](const char *Name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(Name));
        return e;
    };
    const auto check = [this](const char *Name, const char *Caption) {
        auto *c = new QCheckBox(QString::fromLatin1(Caption), this);
        c->setObjectName(QString::fromLatin1(Name));
        return c;
    };

    edSourceFullName = edit("edSourceFullName");
    labelled(QStringLiteral("Source (existing file)"), edSourceFullName);
    chbSubstByThis =
        check("chbSubstByThis", "Adjust sibling elements relative paths by this file found location");
    OwnFields()->addWidget(chbSubstByThis);
    OwnFields()->addSpacing(6);
    edTargetPath = edit("edTargetPath");
    labelled(QStringLiteral("Target file path (if specified, must start with \".\\\")"), edTargetPath);
    chbAutoCreateDir = check("chbAutoCreateDir", "Auto create target folders if they not exists");
    OwnFields()->addWidget(chbAutoCreateDir);
    OwnFields()->addSpacing(6);
    edTargetFileName = edit("edTargetFileName");
    labelled(QStringLiteral("Target file name (if not specified, file name from source will be used)"),
             edTargetFileName);
    OwnFields()->addSpacing(6);
    cbUpdateMode = new QComboBox(this);
    cbUpdateMode->setObjectName(QStringLiteral("cbUpdateMode"));
    cbUpdateMode->addItems(TCmdCopyFileDlgLogic::UpdateModeItems());
    // Adding items to an empty combo box makes Qt select the first one; -1 undoes that, so no mode
    // looks chosen before the logic's value is pushed.
    cbUpdateMode->setCurrentIndex(-1);
    labelled(QStringLiteral("Copy File"), cbUpdateMode);

    FinishForm(QSize(483, 643));
}

void TCmdCopyFileDlgForm::PullOwn()
{
    TCmdCopyFileDlgLogic &logic = Logic();
    logic.edSourceFullName = edSourceFullName->text();
    logic.chbSubstByThis = chbSubstByThis->isChecked();
    logic.edTargetPath = edTargetPath->text();
    logic.chbAutoCreateDir = chbAutoCreateDir->isChecked();
    logic.edTargetFileName = edTargetFileName->text();
    // The mode travels as a row number, -1 for no selection, so the order of UpdateModeItems()
    // must agree with the way the logic reads this number.
    logic.cbUpdateMode = cbUpdateMode->currentIndex();
}

void TCmdCopyFileDlgForm::PushOwn()
{
    const TCmdCopyFileDlgLogic &logic = Logic();
    edSourceFullName->setText(logic.edSourceFullName);
    chbSubstByThis->setChecked(logic.chbSubstByThis);
    edTargetPath->setText(logic.edTargetPath);
    chbAutoCreateDir->setChecked(logic.chbAutoCreateDir);
    edTargetFileName->setText(logic.edTargetFileName);
    cbUpdateMode->setCurrentIndex(logic.cbUpdateMode);
}

void TCmdCopyFileDlgForm::InitFromCmdCopyFile(const TCmdCopyFile &CF)
{
    Logic().InitFromCmdCopyFile(CF);
    PushToControls();
}

bool TCmdCopyFileDlgForm::ApplyToCmdCopyFile(TCmdCopyFile &CF, QString &ErrorDesc)
{
    // Without this pull the logic would check and write the values of the last transfer instead of
    // what the controls show now.
    PullFromControls();
    return Logic().ApplyToCmdCopyFile(CF, ErrorDesc);
}
