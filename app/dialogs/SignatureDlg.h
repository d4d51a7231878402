#pragma once

#include "ScaledForms.h"
#include "SignatureDlgLogic.h"

class QPushButton;
class QTextEdit;

// Picks the key that signs an update descriptor: loaded from a key file (its password asked when the file
// is protected), or a new 4096-bit key generated and saved at once; the key can be checked against the
// verification keys of the product server. "Sign" only checks that the key may sign this descriptor and
// closes the dialog with OK; the caller then signs with Logic.Key and records Logic.KeyID.
class TSignatureDlgForm : public TScaledForm
{
    Q_OBJECT
public:
    explicit TSignatureDlgForm(QWidget *parent = nullptr);

    TSignatureDlgLogic Logic;

    // Buttons and the key information from the current key.
    void RefreshDescription();

    void btLoadClick();
    void btCreateClick();
    void btSaveClick();
    void btCheckKeyRegClick();
    void btSignClick();

    QPushButton *btLoad;
    QPushButton *btCreate;
    QPushButton *btSave;
    QTextEdit *MemoDetails;
    QPushButton *btCheckKeyReg;
    QPushButton *btSign;
    QPushButton *btCancel;

protected:
    void showEvent(QShowEvent *event) override;
};
