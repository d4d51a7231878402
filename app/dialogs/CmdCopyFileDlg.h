#pragma once

#include "ElementDlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// Edits a copy-file command: its source, target folder and name, update mode and SP and ACF flags,
// besides what every element dialog edits.
class TCmdCopyFileDlgForm : public TElementDlgForm
{
    Q_OBJECT
public:
    explicit TCmdCopyFileDlgForm(QWidget *parent = nullptr);

    void InitFromCmdCopyFile(const TCmdCopyFile &CF);
    // Checks again, then writes the dialog into the command; false with the reason, the command unchanged.
    bool ApplyToCmdCopyFile(TCmdCopyFile &CF, QString &ErrorDesc);

    QLineEdit *edSourceFullName;
    QCheckBox *chbSubstByThis;
    QLineEdit *edTargetPath;
    QCheckBox *chbAutoCreateDir;
    QLineEdit *edTargetFileName;
    QComboBox *cbUpdateMode;

protected:
    void PullOwn() override;
    void PushOwn() override;

private:
    TCmdCopyFileDlgLogic &Logic() const { return static_cast<TCmdCopyFileDlgLogic &>(BaseLogic()); }
};
