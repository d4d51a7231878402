// The signature and key-saving dialogs as the operator uses them, every window answered by the scripted
// prompt: a key generated, saved and read back by puttygen and ssh-keygen; key files loaded with and without
// their password; the checks of "Sign"; the key looked up on a product server.

#include "LatencyProbe.h"
#include "SaveKeyDlg.h"
#include "ScriptedPrompt.h"
#include "ServerSettingsDlg.h"
#include "SignatureDlg.h"
#include "TestPaths.h"
#include "ZRKAreas.h"
#include "signature/ScKey.h"

#include "ToolRun.h"
#include "UpdateFixtures.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// Twelve characters with upper and lower case, digits, a hyphen and a blank, so it meets the rules
// of the saving dialog. The blank is allowed because it stands inside the text.
const QString kPassword = QStringLiteral("Sign-Here 42");

// QFile::permissions also reports the ReadUser, WriteUser and ExeUser bits, which depend on who
// runs the test. Masking them out leaves owner, group and other bits that can be compared with a
// fixed value.
QFile::Permissions Permissions(const QString &AFile)
{
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                     QFile::ExeOther;
    return QFile::permissions(AFile) & all;
}

// Gives each test its own temporary folder and scripted prompt. Answers and dialog handlers have
// to be queued before the click that opens the window, because the click runs the whole exchange
// before it returns.
class KeyDialogs : public ::testing::Test
{
protected:
    QString Path(const QString &AName) const { return FWork.filePath(AName); }

    // The key-saving dialog as the operator fills it: both passwords, a comment, then the private and the
    // public key saved to the files given (empty: not saved), then "Close".
    void ScriptSaveDialog(const QString &APrivate, const QString &APublic, const QString &AComment,
                          bool *APasswordsClearedOnClose = nullptr)
    {
        // The handler runs later, when the dialog opens, so the strings are captured by value: the
        // caller's arguments may be temporaries that are gone by then. The flag is captured as a
        // pointer, so the bool it points to must outlive the dialog.
        Prompt.OnDialog<TSaveKeyDlgForm>([=, this](TSaveKeyDlgForm &ADialog) {
            ADialog.edPass->setText(kPassword);
            ADialog.edPassConf->setText(kPassword);
            ADialog.edComment->setText(AComment);
            if (!APrivate.isEmpty()) {
                // Queued before the click, since the save button asks for the file name while the
                // click is still being handled.
                Prompt.AnswerFile(APrivate);
                ADialog.btSavePrivateKey->click();
            }
            if (!APublic.isEmpty()) {
                Prompt.AnswerFile(APublic);
                ADialog.btSavePublicKey->click();
            }
            ADialog.btClose->click();
            // Read after the click on "Close" but while the dialog object still exists, so the
            // fields show what closing did to them.
            if (APasswordsClearedOnClose)
                *APasswordsClearedOnClose =
                    ADialog.edPass->text().isEmpty() && ADialog.edPassConf->text().isEmpty();
            return ADialog.result();
        });
    }

    // A quick key, as if it had been loaded from its file.
    void GiveKey(TSignatureDlgForm &ADialog, bool ASaved)
    {
        QString error;
        ADialog.Logic.Key = std::make_unique<TScKey>();
        ASSERT_TRUE(ADialog.Logic.Key->Generate(1024, error)) << error.toStdString();
        ADialog.Logic.ComputeKeyID();
        // A non-empty PrivKeyFileName is what makes the key count as saved. No file is written
        // under that name, so a test that passes true must not try to read it.
        if (ASaved)
            ADialog.Logic.PrivKeyFileName = Path(QStringLiteral("quick.ppk"));
        // Logic was changed directly and not through a button, so the form has to be told to show
        // the new key.
        ADialog.RefreshDescription();
    }

    QTemporaryDir FWork;
    TScriptedPrompt Prompt;
};

// Takes one btCreateClick call from key generation to two saved files, then has external tools
// read the results. Both ssh-keygen and puttygen must be installed for it to pass.
TEST_F(KeyDialogs, AGeneratedKeyIsSavedForPuttygenAndSshKeygenWithoutStallingTheWindow)
{
    TSignatureDlgForm dialog;
    dialog.show();
    const QString ppk = Path(QStringLiteral("operator.ppk"));
    const QString pub = Path(QStringLiteral("operator.pub"));
    bool cleared = false;
    // The blanks around the comment are part of the case: the dialog has to trim them, and the
    // trimmed text is expected in Logic.KeyComment and in the output of ssh-keygen.
    ScriptSaveDialog(ppk, pub, QStringLiteral("  release operator "), &cleared);
    // The probe has to run across the whole call, since key generation, the saving dialog and both
    // file writes happen inside btCreateClick.
    TLatencyProbe probe;
    probe.Start();
    dialog.btCreateClick();
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs)
        << "raw " << probe.RawWorstStallMs() << " ms";
    // With no tick at all the bound above would say nothing about the window, so at least one is
    // required.
    EXPECT_GT(probe.Ticks(), 0);
    EXPECT_TRUE(cleared);
    // The comparison depends on order: the private key's message comes first because the script
    // clicks that button first.
    EXPECT_EQ(Prompt.Texts(mtInformation),
              (QStringList{QStringLiteral("Private key saved to file\r\n") + ppk,
                           QStringLiteral("Public key saved to file\r\n") + pub}));
    EXPECT_TRUE(Prompt.Texts(mtError).isEmpty()) << Prompt.Texts(mtError).join('\n').toStdString();

    // What the dialog knows now.
    EXPECT_TRUE(dialog.Logic.KeyUsable());
    EXPECT_EQ(dialog.Logic.Key->BitCount(), 4096);
    EXPECT_EQ(dialog.Logic.PrivKeyFileName, ppk);
    EXPECT_EQ(dialog.Logic.PubKeyFileName, pub);
    // Saving also moves KeysFolder to the folder of the saved file.
    EXPECT_EQ(dialog.Logic.KeysFolder, FWork.path());
    EXPECT_EQ(dialog.Logic.KeyComment, QStringLiteral("release operator"));
    EXPECT_TRUE(dialog.btSign->isEnabled());
    // QTextEdit::toPlainText separates paragraphs with a single \n, so the expected texts here use
    // \n although the message boxes use \r\n.
    const QString details = dialog.MemoDetails->toPlainText();
    EXPECT_TRUE(details.startsWith(QStringLiteral("Private Key File:\n") + ppk)) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Algorithm:\nRSA 4096 bit")));
    EXPECT_TRUE(details.contains(QStringLiteral("KeyID:\n") + dialog.Logic.KeyID));

    // Both files for their owner only; no password in either.
    EXPECT_EQ(Permissions(ppk), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(Permissions(pub), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(ReadBytes(ppk).contains(kPassword.toLatin1()));

    // ssh-keygen reads the public line and agrees on size, comment and key ID.
    const TRunResult fingerprint = RunTool(QStringLiteral("ssh-keygen"), {"-l", "-E", "sha256", "-f", pub});
    ASSERT_EQ(fingerprint.ExitCode, 0) << fingerprint.Output.toStdString();
    // The line reads size, "SHA256:" with the hash, comment, then the type in brackets. "release
    // operator" is two words, so five fields are expected here; only the first two are read by
    // index.
    const QList<QByteArray> fields = fingerprint.Output.trimmed().split(' ');
    ASSERT_GE(fields.size(), 4) << fingerprint.Output.toStdString();
    EXPECT_EQ(fields[0], "4096");
    // mid(7) skips "SHA256:". The hash is 32 bytes, printed as 43 base64 characters without
    // padding, so the loop adds one '=' to reach 44, a multiple of 4. Decoded and written as hex
    // it gives the 64 characters of KeyID.
    QByteArray id = fields[1].mid(7);
    while (id.size() % 4)
        id += '=';
    // toHex writes lowercase digits, so this comparison also fixes the letter case of KeyID.
    EXPECT_EQ(QString::fromLatin1(QByteArray::fromBase64(id).toHex()), dialog.Logic.KeyID);
    EXPECT_TRUE(fingerprint.Output.contains("release operator (RSA)")) << fingerprint.Output.toStdString();

    // puttygen opens the private file with the right password only.
    WriteBytes(Path(QStringLiteral("right")), kPassword.toLatin1() + "\n");
    // Only the last character differs from the right password. Both are handed over in files, so
    // puttygen does not have to ask for them on a terminal.
    WriteBytes(Path(QStringLiteral("wrong")), "Sign-Here 43\n");
    const TRunResult good =
        RunTool(QStringLiteral("puttygen"), {ppk, "--old-passphrase", Path(QStringLiteral("right")), "-O",
                                             "public-openssh", "-o", Path("back.pub")});
    ASSERT_EQ(good.ExitCode, 0) << good.Output.toStdString();
    // An OpenSSH public line holds the key type, the key and the comment, so equal bytes show that
    // the private file carries the trimmed comment too.
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("back.pub"))), ReadBytes(pub));
    // The private key is asked for here because it can only be written after decryption; a PPK
    // file stores its public half unencrypted.
    const TRunResult bad =
        RunTool(QStringLiteral("puttygen"), {ppk, "--old-passphrase", Path(QStringLiteral("wrong")), "-O",
                                             "private-openssh", "-o", Path("bad.pem")});
    EXPECT_NE(bad.ExitCode, 0);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("bad.pem"))));
}

TEST_F(KeyDialogs, TheKeySavingDialogShowsTheRulesAsTheyAreMet)
{
    // Logic.Key of the saving dialog is a plain pointer, so the key must outlive the dialog.
    // Declared first, it is destroyed last.
    TScKey key;
    QString error;
    ASSERT_TRUE(key.Generate(1024, error));
    TSaveKeyDlgForm dialog;
    dialog.Logic.Key = &key;
    dialog.Logic.KeysFolder = FWork.path();
    // In the caption \c1 marks a rule that is not met and \c2 one that is. The heading turns to
    // \c2 only when the whole password is accepted.
    EXPECT_TRUE(dialog.mstPassword->Caption().startsWith(QStringLiteral("\\c1\\b1Key password")));
    dialog.edPass->setText(QStringLiteral("Abcdefg1!"));
    EXPECT_TRUE(dialog.mstPassword->Caption().startsWith(QStringLiteral("\\c2\\b1Key password")));
    // An empty confirmation counts as a mismatch once there is a password, so the label is red
    // until both texts are equal.
    EXPECT_EQ(dialog.LabelPassConf->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    dialog.edPassConf->setText(QStringLiteral("Abcdefg1!"));
    EXPECT_EQ(dialog.LabelPassConf->palette().color(QPalette::WindowText), QColor(0, 128, 0));

    // A weak password never reaches the file dialog; a cancelled file dialog writes nothing.
    dialog.edPass->setText(QStringLiteral("abcdefg1!"));
    // The confirmation still holds "Abcdefg1!", so the two fields differ as well. The message
    // about the uppercase letter shows that the password rules are checked before the comparison.
    dialog.btSavePrivateKey->click();
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("The password must contain at least one uppercase letter")});
    EXPECT_TRUE(Prompt.FileRequests().empty());
    dialog.edPass->setText(QStringLiteral("Abcdefg1!"));
    // An empty answer acts as Cancel. The request is recorded all the same, so its title, filter
    // and folder can be checked below.
    Prompt.AnswerFile(QString());
    dialog.btSavePrivateKey->click();
    ASSERT_EQ(Prompt.FileRequests().size(), 1u);
    const TFileDialogRequest &request = Prompt.FileRequests().front();
    EXPECT_EQ(request.Title, QStringLiteral("Save Private Key"));
    EXPECT_EQ(request.Filter, QStringLiteral("Private Key file (*.ppk)|*.ppk|Any file (*.*)|*.*"));
    EXPECT_EQ(request.DefaultExt, QStringLiteral("ppk"));
    EXPECT_EQ(request.InitialDir, FWork.path());
    EXPECT_TRUE(dialog.Logic.PrivKeyFileName.isEmpty());
}

TEST_F(KeyDialogs, LoadingAsksThePasswordUntilItFitsAndCancellingLeavesNoKeyAndNoMessage)
{
    const QString ppk = DataFile(QStringLiteral("signature/putty_v2_encrypted.ppk"));
    TSignatureDlgForm dialog;
    // The file dialog has to start in this folder as given, and a successful load then replaces it
    // with the folder of the loaded file.
    dialog.Logic.KeysFolder = QStringLiteral("/nowhere");
    Prompt.AnswerFile(ppk);
    Prompt.AnswerInput({QStringLiteral("Wrong-Pass1"), QStringLiteral("Fixture-Pass1")});
    dialog.btLoadClick();
    ASSERT_EQ(Prompt.FileRequests().size(), 1u);
    EXPECT_EQ(Prompt.FileRequests()[0].Title, QStringLiteral("Select file with private key"));
    EXPECT_EQ(Prompt.FileRequests()[0].InitialDir, QStringLiteral("/nowhere"));
    // Two passwords but one recorded input: the wrong one is refused inside the open window, with
    // the error text, and the next is tried there.
    ASSERT_EQ(Prompt.Inputs().size(), 1u);
    EXPECT_EQ(Prompt.Inputs()[0].Caption, QStringLiteral("Password"));
    EXPECT_EQ(Prompt.Inputs()[0].Title, QStringLiteral("Password for private key decoding"));
    EXPECT_TRUE(Prompt.Inputs()[0].Password);
    EXPECT_EQ(Prompt.Texts(mtError), QStringList{QStringLiteral("Invalid password or file content")});
    EXPECT_TRUE(dialog.Logic.KeyUsable());
    EXPECT_EQ(dialog.Logic.PrivKeyFileName, ppk);
    EXPECT_EQ(dialog.Logic.KeysFolder, DataFile(QStringLiteral("signature")));
    EXPECT_EQ(dialog.Logic.KeyComment, QStringLiteral("fixture key"));
    EXPECT_TRUE(dialog.btSign->isEnabled());

    // The dialog enters this second load with a usable key. The assertions below therefore show
    // that a cancelled password drops the earlier key and its KeyID too, rather than leaving them
    // in place.
    Prompt.ClearRecorded();
    Prompt.AnswerFile(ppk);
    // An empty list of answers cancels the password question at once.
    Prompt.AnswerInput({});
    dialog.btLoadClick();
    EXPECT_TRUE(Prompt.Messages().empty());
    EXPECT_FALSE(dialog.Logic.KeyUsable());
    EXPECT_TRUE(dialog.Logic.KeyID.isEmpty());
    EXPECT_FALSE(dialog.btSign->isEnabled());
    EXPECT_EQ(dialog.MemoDetails->toPlainText().trimmed(), QStringLiteral("Key not loaded / created"));
}

TEST_F(KeyDialogs, KeyFormatsThatAreNotReadAreNamedBeforeAnyPasswordIsAsked)
{
    // Keys made by ssh-keygen itself: its own private format, with and without a passphrase, and its RFC 4716
    // export of a public key.
    const QString plain = Path(QStringLiteral("id_plain"));
    const QString guarded = Path(QStringLiteral("id_guarded"));
    for (const auto &[file, passphrase] :
         {std::pair{plain, QString()}, std::pair{guarded, QStringLiteral("Pass-Phrase 1")}}) {
        // The type, size, passphrase and file name are all given as arguments, so ssh-keygen has
        // none of them to ask for. An empty -N argument leaves the key unprotected.
        const TRunResult made =
            RunTool(QStringLiteral("ssh-keygen"),
                    {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
                     QStringLiteral("2048"), QStringLiteral("-N"), passphrase, QStringLiteral("-f"), file});
        ASSERT_EQ(made.ExitCode, 0) << "ssh-keygen is needed: " << made.Output.toStdString();
    }
    // With -e ssh-keygen reads the public file written beside id_plain and prints the export to
    // standard output, so the test saves it to a file itself.
    const TRunResult exported =
        RunTool(QStringLiteral("ssh-keygen"),
                {QStringLiteral("-e"), QStringLiteral("-f"), plain + QStringLiteral(".pub")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Output.toStdString();
    const QString rfc4716 = Path(QStringLiteral("id_plain.rfc4716"));
    WriteBytes(rfc4716, exported.Output);

    struct TCase
    {
        QString File;
        QStringList Says; // the message names the format and the conversion
    };
    const TCase cases[] = {
        {plain, {QStringLiteral("OpenSSH private key format"), QStringLiteral("ssh-keygen -p -m PEM")}},
        {guarded, {QStringLiteral("OpenSSH private key format"), QStringLiteral("ssh-keygen -p -m PEM")}},
        // Converting it would only end in "Key is not a private key": the message says what is needed.
        {rfc4716, {QStringLiteral("RFC 4716 public key"), QStringLiteral("Signing needs the private key")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        TSignatureDlgForm dialog;
        // The dialog is new for each case but the prompt belongs to the fixture, so its records
        // are cleared to make the counts below those of this case alone.
        Prompt.ClearRecorded();
        Prompt.AnswerFile(c.File);
        dialog.btLoadClick();
        EXPECT_TRUE(Prompt.Inputs().empty()) << "no password is asked for a format that is not read";
        const QStringList errors = Prompt.Texts(mtError);
        // Must stop the test on failure, because errors[0] is read right after.
        ASSERT_EQ(errors.size(), 1);
        for (const QString &part : c.Says)
            EXPECT_TRUE(errors[0].contains(part)) << errors[0].toStdString();
        EXPECT_FALSE(dialog.Logic.KeyUsable());
        EXPECT_FALSE(dialog.btSign->isEnabled());
    }
}

TEST_F(KeyDialogs, APublicKeyFileOrAMissingFileGivesNoUsableKey)
{
    TSignatureDlgForm dialog;
    Prompt.AnswerFile(DataFile(QStringLiteral("signature/rsa_openssh.pub")));
    dialog.btLoadClick();
    EXPECT_EQ(Prompt.Texts(mtError), QStringList{QStringLiteral("Key is not a private key")});
    EXPECT_FALSE(dialog.Logic.KeyUsable());
    EXPECT_FALSE(dialog.btSign->isEnabled());

    Prompt.ClearRecorded();
    const QString missing = Path(QStringLiteral("missing.ppk"));
    Prompt.AnswerFile(missing);
    dialog.btLoadClick();
    // The message is the failed action with the file name, then the reason on its own line. The
    // arg call binds to the last literal only, so a percent sign in the path before it is not
    // taken for a placeholder.
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Open file \"") + missing +
                          QStringLiteral("\" fail\r\nFile \"%1\" does not exist").arg(missing)});

    // A file refused for its size or kind says why, and states the limit.
    const QString big = Path(QStringLiteral("big.ppk"));
    // One byte over the limit: 1024 * 1024 + 1 = 1048577, the count quoted in the expected
    // message.
    WriteBytes(big, QByteArray(1024 * 1024 + 1, 'x'));
    const QString fifo = Path(QStringLiteral("fifo.ppk"));
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait
    // forever. The kind of the file has to be found out before such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, QString> refused[] = {
        {big,
         QStringLiteral("File \"%1\" is too large (1048577 bytes): files of this kind are read up to 1 MiB")
             .arg(big)},
        {fifo, QStringLiteral("\"%1\" is not a regular file").arg(fifo)},
    };
    for (const auto &[file, reason] : refused) {
        Prompt.ClearRecorded();
        Prompt.AnswerFile(file);
        dialog.btLoadClick();
        EXPECT_EQ(Prompt.Texts(mtError), QStringList{QStringLiteral("Open file \"") + file +
                                                     QStringLiteral("\" fail\r\n") + reason});
    }
}

TEST_F(KeyDialogs, SignFirstAsksToSaveAKeyThatIsNotSaved)
{
    TSignatureDlgForm dialog;
    GiveKey(dialog, false);
    // Closed without saving: the dialog stays open, with nothing more said.
    ScriptSaveDialog(QString(), QString(), QString());
    dialog.btSignClick();
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Private key is not saved, save your private key first.")});
    // mrOk is the result that lets signing go ahead, so a refused click must leave any other
    // value.
    EXPECT_NE(dialog.result(), int(mrOk));

    Prompt.ClearRecorded();
    const QString ppk = Path(QStringLiteral("saved.ppk"));
    ScriptSaveDialog(ppk, QString(), QStringLiteral("c"));
    // One click does both steps: the saving dialog sets PrivKeyFileName, and the same btSignClick
    // then goes on to close with mrOk.
    dialog.btSignClick();
    EXPECT_EQ(dialog.Logic.PrivKeyFileName, ppk);
    EXPECT_EQ(dialog.result(), int(mrOk));
}

TEST_F(KeyDialogs, AKeyThatAlreadySignedCannotSignAgainInAnyLetterCase)
{
    TSignatureDlgForm dialog;
    // The key counts as saved, so the refusal below comes from the list of existing signatures and
    // not from a missing file name.
    GiveKey(dialog, true);
    TDescriptorSignature signature;
    // KeyID is lowercase hex, so this ID differs from it in letter case alone. An exact comparison
    // would miss the match and let the key sign twice.
    signature.ID = dialog.Logic.KeyID.toUpper().toLatin1();
    dialog.Logic.ExistingSignatures.push_back(signature);
    dialog.btSignClick();
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Script is already signed by key with this KeyID")});
    EXPECT_NE(dialog.result(), int(mrOk));
}

TEST_F(KeyDialogs, RegistrationIsLookedUpOnTheProductServer)
{
    TSignatureDlgForm dialog;
    GiveKey(dialog, true);
    TScKey other;
    QString error;
    ASSERT_TRUE(other.Generate(1024, error));
    TTestProductServer server;
    // The server is given the public line of the dialog's current key, so the first lookup finds
    // it and the lookup after the key is replaced does not.
    ASSERT_TRUE(server.Start({{"Operator", dialog.Logic.Key->ExportOpenSshPublicLine(QStringLiteral("op"))}},
                             1, error))
        << error.toStdString();

    // Without an address the server dialog asks for one, and the address stays with the dialog.
    Prompt.OnDialog<TServerSettingsForm>([&server](TServerSettingsForm &AForm) {
        AForm.edServer->setText(server.Address());
        AForm.btOK->click();
        return AForm.result();
    });
    dialog.btCheckKeyRegClick();
    EXPECT_EQ(Prompt.Texts(mtInformation),
              QStringList{QStringLiteral("Current key found on \"") + server.Address() + QLatin1Char('"')});
    EXPECT_EQ(dialog.Logic.QXServer.Server, server.Address());

    Prompt.ClearRecorded();
    // A new key is put in, but the server address from the first check stays. No handler is queued
    // for this click because the address does not have to be asked for again.
    dialog.Logic.Key = std::make_unique<TScKey>();
    ASSERT_TRUE(dialog.Logic.Key->Generate(1024, error));
    // KeyID is not updated by replacing Key, so it has to be computed again to belong to the new
    // one.
    dialog.Logic.ComputeKeyID();
    dialog.btCheckKeyRegClick();
    EXPECT_EQ(Prompt.Texts(mtError), QStringList{QStringLiteral("Current key not found on \"") +
                                                 server.Address() + QLatin1Char('"')});

    // A cancelled server dialog ends the check silently.
    Prompt.ClearRecorded();
    // With the address cleared the check has to open the server dialog again, and the handler
    // below rejects it without filling anything in.
    dialog.Logic.QXServer.Server.clear();
    Prompt.OnDialog([](QDialog &) { return int(QDialog::Rejected); });
    dialog.btCheckKeyRegClick();
    EXPECT_TRUE(Prompt.Messages().empty());
}

} // namespace
