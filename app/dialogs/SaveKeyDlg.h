#pragma once

#include "SaveKeyDlgLogic.h"
#include "ScaledForms.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TMultiStyleText;

// Saves the signature dialog's key: its public line (OpenSSH) and its private key (PuTTY, protected by a
// password that meets the rules the hint above the password shows). The key is borrowed; the caller sets
// the key, the files, the keys folder and the comment before showing the dialog and reads them back after
// it closes, whatever the result. The passwords are emptied when the dialog closes.
class TSaveKeyDlgForm : public TScaledForm
{
    Q_OBJECT
public:
    explicit TSaveKeyDlgForm(QWidget *parent = nullptr);

    TSaveKeyDlgLogic Logic;

    void edPassChange();
    void edPassConfChange();
    void btSavePublicKeyClick();
    void btSavePrivateKeyClick();

    TMultiStyleText *mstPassword;
    QLineEdit *edPass;
    QLabel *LabelPassConf;
    QLineEdit *edPassConf;
    QLabel *LabelComment;
    QLineEdit *edComment;
    QPushButton *btSavePublicKey;
    QPushButton *btSavePrivateKey;
    QPushButton *btClose;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Asks where to save a key, starting at AProposal; false when the operator cancels.
    bool AskKeyFileName(const QString &ATitle, const char *AFilter, const QString &AExt,
                        const TKeyFileProposal &AProposal, QString &AFileName);
};
