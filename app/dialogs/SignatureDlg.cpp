/*
 * Runs the signing-key form over one shared Logic object that holds the key, its file names and
 * the server settings. Loading and creating replace the key; creating goes straight on to the save
 * dialog, which hands its file names back to Logic. RefreshDescription has to follow a change of
 * the key, because it sets the Save, Check and Sign buttons and the key text. The registration
 * check downloads the server's keys in an abortable job. The Sign button closes the form with mrOk
 * once CheckSign passes or a save has left a private key file name.
 */
#include "SignatureDlg.h"

#include "AppPaths.h"
#include "DialogPlacement.h"
#include "DialogUtils.h"
#include "InputDlg.h"
#include "ProgressDlg.h"
#include "ProgressDlgEx.h"
#include "Prompt.h"
#include "RichEditUtils.h"
#include "SaveKeyDlg.h"
#include "ServerSettingsDlg.h"
#include "StrUtils.h"
#include "qxconfig/ServerRequest.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

TSignatureDlgForm::TSignatureDlgForm(QWidget *parent) : TScaledForm(parent)
{
    setObjectName(QStringLiteral("SignatureDlgForm"));
    setWindowTitle(QStringLiteral("Signature Dialog"));
    // A sizeable dialog: the key information may be wide.
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);

    btLoad = Named(new QPushButton(QStringLiteral("Load Private Key"), this), "btLoad");
    btCreate = Named(new QPushButton(QStringLiteral("Create New Private and Public Key"), this), "btCreate");
    btSave = Named(new QPushButton(QStringLiteral("Save Private and Public Key"), this), "btSave");
    MemoDetails = Named(new QTextEdit(this), "MemoDetails");
    MemoDetails->setReadOnly(true);
    MemoDetails->setLineWrapMode(QTextEdit::NoWrap);
    MemoDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btCheckKeyReg = Named(new QPushButton(QStringLiteral("Check key registration on update server"), this),
                          "btCheckKeyReg");
    btSign = Named(new QPushButton(QStringLiteral("Sign \"Update Script\""), this), "btSign");
    btCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btCancel");
    // QDialog makes its push buttons auto-default, so Enter could press one of them. With this
    // off, a button needs a click or the space bar.
    for (QPushButton *button : {btLoad, btCreate, btSave, btCheckKeyReg, btSign, btCancel})
        button->setAutoDefault(false);

    auto *keyButtons = new QHBoxLayout;
    keyButtons->addWidget(btLoad);
    keyButtons->addWidget(btCreate);
    keyButtons->addWidget(btSave);
    keyButtons->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btCheckKeyReg);
    bottom->addStretch(1);
    bottom->addWidget(btSign);
    bottom->addWidget(btCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(keyButtons);
    layout->addWidget(MemoDetails, 1);
    layout->addLayout(bottom);

    connect(btLoad, &QPushButton::clicked, this, &TSignatureDlgForm::btLoadClick);
    connect(btCreate, &QPushButton::clicked, this, &TSignatureDlgForm::btCreateClick);
    connect(btSave, &QPushButton::clicked, this, &TSignatureDlgForm::btSaveClick);
    connect(btCheckKeyReg, &QPushButton::clicked, this, &TSignatureDlgForm::btCheckKeyRegClick);
    connect(btSign, &QPushButton::clicked, this, &TSignatureDlgForm::btSignClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    ReadState(QSize(620, 380));
    setMinimumSize(ScaleNumber(480), ScaleNumber(260));
    // Nothing above sets the enabled state of the buttons, so this first call does it for the key
    // state Logic starts with.
    RefreshDescription();
}

void TSignatureDlgForm::RefreshDescription()
{
    const bool usable = Logic.KeyUsable();
    btSave->setEnabled(usable);
    btCheckKeyReg->setEnabled(usable);
    btSign->setEnabled(usable);

    // Painting is held back while the text is cleared and rebuilt line by line, which avoids
    // flicker; it must be switched on again at the end.
    MemoDetails->setUpdatesEnabled(false);
    MemoDetails->clear();
    for (const TKeyInfoLine &line : Logic.KeyInfoLines())
        RichEditAddLine(MemoDetails, line.Text, line.Attr);
    // Long key information has to open at its top left, so the cursor and both scroll bars go back
    // to the start after the lines are added.
    QTextCursor cursor = MemoDetails->textCursor();
    cursor.movePosition(QTextCursor::Start);
    MemoDetails->setTextCursor(cursor);
    MemoDetails->verticalScrollBar()->setValue(0);
    MemoDetails->horizontalScrollBar()->setValue(0);
    MemoDetails->setUpdatesEnabled(true);
}

void TSignatureDlgForm::btLoadClick()
{
    TFileDialogRequest request;
    request.Title = QStringLiteral("Select file with private key");
    request.Filter = QStringLiteral("Any file (*.*)|*.*");
    request.FilterIndex = 1;
    request.FileName = Logic.PrivKeyFileName;
    // The folder of the current key file wins, then the last keys folder, then the application's
    // folder.
    request.InitialDir = !Logic.PrivKeyFileName.isEmpty() ? FileFolder(Logic.PrivKeyFileName)
                         : !Logic.KeysFolder.isEmpty()    ? Logic.KeysFolder
                                                          : AppFolder();
    if (!Prompt().OpenFileDialog(this, request))
        return;
    const QString fileName = request.FileName;
    Logic.BeginLoad(fileName);
    QString error;
    QByteArray data;
    if (TSignatureDlgLogic::ReadKeyFile(fileName, data, error)) {
        bool imported = Logic.ImportKeyFromBytes(data, QString(), error);
        // The first import runs without a password. The operator is asked only when that error is
        // one a password could cure; other errors go to the message below.
        if (!imported && TSignatureDlgLogic::PasswordMayHelp(error)) {
            error.clear();
            TInputDlgRequest ask;
            ask.Caption = QStringLiteral("Password");
            ask.Title = QStringLiteral("Password for private key decoding");
            ask.Password = true;
            // The check is the import itself: an accepted password has already put the key into
            // Logic, so no second import follows. It holds data by reference, so data may be wiped
            // only after the dialog returns.
            ask.OnCheckValue = [this, &data](const QString &AValue, QString &ErrorDesc) {
                return Logic.ImportKeyFromBytes(data, AValue, ErrorDesc);
            };
            imported = ExecInputDlg(this, ask);
            ask.Value.fill(QLatin1Char(' '));
            ask.Value.clear();
            if (!imported)
                Logic.DropKey(); // cancelled: no key and nothing to say
        }
        if (imported)
            Logic.FinishLoad(fileName, error);
    }
    // The bytes read from the key file are overwritten here on each path that follows the choice
    // of a file, whether or not the import worked.
    data.fill('\0');
    if (!error.isEmpty())
        ShowErrorMsg(this, error);
    RefreshDescription();
}

// Generates the key in a worker thread behind a progress form, then opens the save dialog. Any
// failure drops the key, and an empty error text means there is nothing to report.
void TSignatureDlgForm::btCreateClick()
{
    Logic.BeginCreate();
    RefreshDescription();
    bool ok = false;
    QString error;
    TProgressForm progress(this);
    progress.SetMessage(QStringLiteral("Key generation"), QStringLiteral("Wait please..."));
    progress.UseWorkerThread = true;
    // The job writes ok and error by reference; both outlive exec() and are read only after it
    // returns.
    progress.CallbackProc = [this, &ok, &error] { ok = Logic.GenerateKey(error); };
    progress.exec();
    if (progress.JobRaised()) {
        ok = false;
        error = progress.JobErrorText();
    }
    if (!ok) {
        Logic.DropKey();
        if (!error.isEmpty())
            ShowErrorMsg(this, error);
        RefreshDescription();
        return;
    }
    // The ID is computed before saving; btSaveClick then refreshes the form, so no refresh is
    // needed here.
    Logic.ComputeKeyID();
    btSaveClick();
}

void TSignatureDlgForm::btSaveClick()
{
    TSaveKeyDlgForm dialog(this);
    dialog.Logic.KeysFolder = Logic.KeysFolder;
    // The dialog only borrows the key: Logic keeps ownership, and the pointer is used no longer
    // than this local dialog lives.
    dialog.Logic.Key = Logic.Key.get();
    dialog.Logic.PrivKeyFileName = Logic.PrivKeyFileName;
    dialog.Logic.PubKeyFileName = Logic.PubKeyFileName;
    dialog.edComment->setText(Logic.KeyComment);
    // The result is not looked at: the folder, comment and file names come back however the dialog
    // closes. Callers judge by PrivKeyFileName instead.
    Prompt().ExecDialog(dialog);
    Logic.KeysFolder = dialog.Logic.KeysFolder;
    Logic.KeyComment = TrimControl(dialog.edComment->text());
    Logic.PrivKeyFileName = dialog.Logic.PrivKeyFileName;
    Logic.PubKeyFileName = dialog.Logic.PubKeyFileName;
    RefreshDescription();
}

void TSignatureDlgForm::btCheckKeyRegClick()
{
    QString error;
    if (Logic.CheckKeyForRegistration(error)) {
        bool go = true;
        // The server address is asked for only when none is set. Cancelling that dialog leaves
        // error empty, so the check ends silently.
        if (Logic.QXServer.Server.isEmpty())
            go = ExecServerSettingsDlg(this, Logic.QXServer);
        if (go) {
            TUpdateVerifyKeys keys;
            TQXRequestAbort abort;
            bool downloaded = false;
            QString raised;
            // A false result means the job raised, and its text replaces the error. A stop by the
            // operator clears the error instead.
            if (!ExecQXServerJob(
                    this, abort, [&] { downloaded = keys.Download(Logic.QXServer, error, &abort); }, raised))
                error = raised;
            // The operator stopped it: nothing to tell.
            else if (abort.Aborted())
                error.clear();
            if (downloaded) {
                error.clear();
                QString text;
                if (Logic.KeyRegistered(keys, text))
                    ShowInfoMsg(this, text);
                else
                    error = text;
            }
        }
    }
    if (!error.isEmpty())
        ShowErrorMsg(this, error);
    RefreshDescription();
}

void TSignatureDlgForm::btSignClick()
{
    QString error;
    bool needSave = false;
    if (!Logic.CheckSign(error, needSave)) {
        ShowErrorMsg(this, error);
        // Only a key that still needs saving gets a second chance: the save dialog opens, and the
        // form stays open if no private key file name comes out of it.
        if (!needSave)
            return;
        btSaveClick();
        if (Logic.PrivKeyFileName.isEmpty())
            return;
    }
    done(mrOk);
}

void TSignatureDlgForm::showEvent(QShowEvent *event)
{
    TScaledForm::showEvent(event);
    CenterOnOwner(*this);
}
