/*
 * Builds the create-directory dialog, whose single own field is the target path, on the shared
 * element dialog. The path passes through the logic object both ways: pushed to the edit after
 * loading a command, pulled from it before the logic checks and writes one.
 */
#include "CmdCreateDirDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TCmdCreateDirDlgForm::TCmdCreateDirDlgForm(QWidget *parent)
    : TElementDlgForm(
          std::make_unique<TCmdCreateDirDlgLogic>(),
          QStringLiteral("ELSE (process this command only if conditions in previous block are not met)"),
          parent)
{
    setObjectName(QStringLiteral("CmdCreateDirDlgForm"));
    setWindowTitle(QStringLiteral("Command Create Directory"));
    edTargetPath = new QLineEdit(this);
    edTargetPath->setObjectName(QStringLiteral("edTargetPath"));
    auto *label = new QLabel(QStringLiteral("Target directory (path), must start with \".\\\""), this);
    label->setBuddy(edTargetPath);
    OwnFields()->addWidget(label);
    OwnFields()->addWidget(edTargetPath);
    FinishForm(QSize(483, 483));
}

void TCmdCreateDirDlgForm::PullOwn()
{
    Logic().edTargetPath = edTargetPath->text();
}

void TCmdCreateDirDlgForm::PushOwn()
{
    edTargetPath->setText(Logic().edTargetPath);
}

void TCmdCreateDirDlgForm::InitFromCmdCreateDir(const TCmdCreateDir &Cmd)
{
    Logic().InitFromCmdCreateDir(Cmd);
    PushToControls();
}

bool TCmdCreateDirDlgForm::ApplyToCmdCreateDir(TCmdCreateDir &Cmd, QString &ErrorDesc)
{
    // The pull has to come first, since the logic sees only its own copy of the path and not the
    // edit.
    PullFromControls();
    return Logic().ApplyToCmdCreateDir(Cmd, ErrorDesc);
}
