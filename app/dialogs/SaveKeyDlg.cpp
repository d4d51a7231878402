/*
 * Lets the user save a key as a public or a private key file, with live feedback on the password
 * while it is typed. Each keystroke in a password field refreshes the hint, the colour of the
 * confirmation caption, or both. The two save buttons follow one path: Logic checks the input, the
 * user picks a file, Logic writes it, and either an information or an error message is shown.
 * Saving does not close the dialog, so both files can be saved in one visit.
 */
#include "SaveKeyDlg.h"

#include "AppPaths.h"
#include "DialogPlacement.h"
#include "DialogUtils.h"
#include "Prompt.h"
#include "ZRKAreas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *BoldLabel(const QString &ACaption, QWidget *AParent, const char *AName)
{
    auto *label = Named(new QLabel(ACaption, AParent), AName);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The style property takes a Unicode code point, and 42 is the asterisk, so the mask does not
// depend on the platform's style.
void MakePasswordEdit(QLineEdit *AEdit)
{
    AEdit->setEchoMode(QLineEdit::Password);
    AEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

} // namespace

TSaveKeyDlgForm::TSaveKeyDlgForm(QWidget *parent) : TScaledForm(parent)
{
    setObjectName(QStringLiteral("SaveKeyDlgForm"));
    setWindowTitle(QStringLiteral("Save Key"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    mstPassword = Named(new TMultiStyleText(this), "mstPassword");
    mstPassword->SetWordWrap(true);
    mstPassword->SetTransparent(true);
    mstPassword->SetFontColors({QStringLiteral("$0000FF"), QStringLiteral("$008000")});
    mstPassword->SetCaption(KeyPasswordHintCaption());
    edPass = Named(new QLineEdit(this), "edPass");
    MakePasswordEdit(edPass);
    LabelPassConf = BoldLabel(QStringLiteral("Key password confirmation"), this, "LabelPassConf");
    edPassConf = Named(new QLineEdit(this), "edPassConf");
    MakePasswordEdit(edPassConf);
    LabelPassConf->setBuddy(edPassConf);
    LabelComment = BoldLabel(QStringLiteral("Key comment"), this, "LabelComment");
    edComment = Named(new QLineEdit(this), "edComment");
    LabelComment->setBuddy(edComment);
    btSavePublicKey = Named(new QPushButton(QStringLiteral("Save Public Key"), this), "btSavePublicKey");
    btSavePrivateKey = Named(new QPushButton(QStringLiteral("Save Private Key"), this), "btSavePrivateKey");
    btClose = Named(new QPushButton(QStringLiteral("Close"), this), "btClose");
    // With autoDefault off and no default button set, Enter in one of the edits neither saves a
    // file nor closes the dialog.
    for (QPushButton *button : {btSavePublicKey, btSavePrivateKey, btClose})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btSavePublicKey);
    buttons->addWidget(btSavePrivateKey);
    buttons->addStretch(1);
    buttons->addWidget(btClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(mstPassword);
    layout->addWidget(edPass);
    layout->addSpacing(8);
    layout->addWidget(LabelPassConf);
    layout->addWidget(edPassConf);
    layout->addSpacing(8);
    layout->addWidget(LabelComment);
    layout->addWidget(edComment);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(edPass, &QLineEdit::textChanged, this, &TSaveKeyDlgForm::edPassChange);
    connect(edPassConf, &QLineEdit::textChanged, this, &TSaveKeyDlgForm::edPassConfChange);
    connect(btSavePublicKey, &QPushButton::clicked, this, &TSaveKeyDlgForm::btSavePublicKeyClick);
    connect(btSavePrivateKey, &QPushButton::clicked, this, &TSaveKeyDlgForm::btSavePrivateKeyClick);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);

    ReadState();
    setFixedWidth(ScaleNumber(440));
    // textChanged is not sent until a text changes, so the hint and the caption's colour for the
    // empty fields are set by a direct call.
    edPassChange();
}

void TSaveKeyDlgForm::edPassChange()
{
    mstPassword->SetCaption(BuildKeyPasswordHint(edPass->text()));
    // Editing the password can make or break the match with an unchanged confirmation, so the
    // caption is coloured anew here as well.
    edPassConfChange();
}

void TSaveKeyDlgForm::edPassConfChange()
{
    QPalette palette = LabelPassConf->palette();
    // The normal colour is taken from the dialog, because the label's own palette may still hold
    // the red or green of the previous call.
    const QColor windowText = this->palette().color(QPalette::WindowText);
    switch (PassConfColor(edPass->text(), edPassConf->text())) {
    case TPassConfColor::WindowText:
        palette.setColor(QPalette::WindowText, windowText);
        break;
    case TPassConfColor::Red:
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        break;
    case TPassConfColor::Green:
        palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
        break;
    }
    LabelPassConf->setPalette(palette);
}

// AFileName is written only when the user accepts. The request works both ways: it carries the
// proposed name into the file dialog and the chosen one back.
bool TSaveKeyDlgForm::AskKeyFileName(const QString &ATitle, const char *AFilter, const QString &AExt,
                                     const TKeyFileProposal &AProposal, QString &AFileName)
{
    TFileDialogRequest request;
    request.Title = ATitle;
    request.Filter = QString::fromLatin1(AFilter);
    request.FilterIndex = 1;
    request.DefaultExt = AExt;
    request.FileName = AProposal.FileName;
    request.InitialDir = AProposal.InitialDir;
    if (!Prompt().SaveFileDialog(this, request))
        return false;
    AFileName = request.FileName;
    return true;
}

void TSaveKeyDlgForm::btSavePublicKeyClick()
{
    QString error;
    QString info;
    // The key is checked before a file name is asked for, so the user never picks a file for a key
    // that is then refused.
    if (Logic.CheckKey(error)) {
        QString fileName;
        // Cancelling the file dialog is not an error, so the method leaves without a message.
        if (!AskKeyFileName(QStringLiteral("Save Public Key"), TSaveKeyDlgLogic::SPublicKeyFilter,
                            QStringLiteral("pub"), Logic.PublicKeyProposal(AppFolder()), fileName))
            return;
        if (Logic.SavePublicKey(fileName, edComment->text(), info, error))
            ShowInfoMsg(this, info);
    }
    // Reached after a failed check as well as after a save, so one place reports the errors of
    // both steps.
    if (!error.isEmpty())
        ShowErrorMsg(this, error);
}

void TSaveKeyDlgForm::btSavePrivateKeyClick()
{
    QString error;
    QString info;
    // Unlike the public key, this one needs the password and its confirmation, and both are
    // checked before the file dialog opens.
    if (Logic.CheckPrivateKeyInput(edPass->text(), edPassConf->text(), error)) {
        QString fileName;
        if (!AskKeyFileName(QStringLiteral("Save Private Key"), TSaveKeyDlgLogic::SPrivateKeyFilter,
                            QStringLiteral("ppk"), Logic.PrivateKeyProposal(AppFolder()), fileName))
            return;
        if (Logic.SavePrivateKey(fileName, edPass->text(), edComment->text(), info, error))
            ShowInfoMsg(this, info);
    }
    if (!error.isEmpty())
        ShowErrorMsg(this, error);
}

// QDialog's accept() and reject() both end here, so the Close button, Escape and the title bar's
// close all empty the fields. Emptying them sends textChanged, which also resets the hint and the
// caption's colour. The comment is left in place for the caller to read.
void TSaveKeyDlgForm::done(int r)
{
    // The passwords stay nowhere once the dialog is closed.
    edPass->clear();
    edPassConf->clear();
    TScaledForm::done(r);
}

void TSaveKeyDlgForm::showEvent(QShowEvent *event)
{
    // The base class handles the event first, and the dialog is then centred with the size that
    // results.
    TScaledForm::showEvent(event);
    CenterOnOwner(*this);
}
