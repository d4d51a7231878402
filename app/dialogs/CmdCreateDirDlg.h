#pragma once

#include "ElementDlg.h"

class QLineEdit;

// Edits a create-directory command: its target folder, besides what every element dialog edits.
class TCmdCreateDirDlgForm : public TElementDlgForm
{
    Q_OBJECT
public:
    explicit TCmdCreateDirDlgForm(QWidget *parent = nullptr);

    void InitFromCmdCreateDir(const TCmdCreateDir &Cmd);
    // Checks again, then writes the dialog into the command; false with the reason, the command unchanged.
    bool ApplyToCmdCreateDir(TCmdCreateDir &Cmd, QString &ErrorDesc);

    QLineEdit *edTargetPath;

protected:
    void PullOwn() override;
    void PushOwn() override;

private:
    TCmdCreateDirDlgLogic &Logic() const { return static_cast<TCmdCreateDirDlgLogic &>(BaseLogic()); }
};
