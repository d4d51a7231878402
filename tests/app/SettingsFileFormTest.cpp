/*
 * Runs the main form through saving, opening and closing settings files, and checks both the bytes
 * on disk and what the pages show afterwards. A typical test fills a page, saves through the menu,
 * reads the raw file with Bytes and brings the values back with Reopen. The password pool outlives
 * the form, so the fixture clears it around each test and Reopen clears it before opening, which
 * makes passwords come from the file and the key. Prompt answers must be queued before the action
 * that asks for them, and recorded messages pile up until ClearRecorded.
 */
#include "AppPaths.h"
#include "MainFormFixture.h"
#include "PrepareUpdateDlg.h"
#include "SettingsFileLogic.h"
#include "SettingsPasswords.h"
#include "Watchdog.h"
#include "script/TemplateFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The settings file as the operator uses it through the pages and the "Settings File" menu.
class SettingsFileForm : public testsupport::TMainFormFixture
{
protected:
    SettingsFileForm() { ClearPasswordPool(); }
    ~SettingsFileForm() override { ClearPasswordPool(); }

    // A file that cannot be opened reads as empty, and then a check that a password is absent
    // passes by itself. The password tests therefore also check that some key is present.
    QByteArray Bytes(const QString &AFileName)
    {
        QFile file(AFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void SaveAs(const QString &AFileName)
    {
        // The action asks for the name while trigger() runs, so the answer has to be waiting. The
        // assertion below covers errors recorded earlier in the test too, and a failure leaves
        // just this helper, not the calling test.
        Prompt.AnswerFile(AFileName);
        Form().MnSaveSettingsAs->trigger();
        ASSERT_EQ(Prompt.Texts(mtError), QStringList());
    }

    // Page "Update server" with a proxy that asks for a user and a password.
    void EnterQXServerWithProxy(const QString &APassword)
    {
        OpenPage(wpQXServer);
        TQXServerPage &page = *Form().PageQXServer;
        page.edQXServer->setText(QStringLiteral("https://qx.example.com"));
        page.chbQXUseProxy->setChecked(true);
        page.edQXProxyServer->setText(QStringLiteral("proxy.example.com"));
        page.edQXProxyPort->setText(QStringLiteral("3128"));
        page.edQXProxyUser->setText(QStringLiteral("ann"));
        page.edQXProxyPassword->setText(APassword);
    }

    // The program ends, starts again with empty settings and opens the file.
    void Reopen(const QString &AFileName)
    {
        // Emptying the form first proves that values seen later come from the file. The pool is
        // cleared before the file is opened, because a sealed text remembered from the save would
        // hide a key that no longer works.
        Form().MnNewSettings->trigger();
        ClearPasswordPool();
        Prompt.AnswerFile(AFileName);
        Form().MnOpenSettings->trigger();
        ASSERT_EQ(Prompt.Texts(mtError), QStringList());
    }
};

TEST_F(SettingsFileForm, TheProductServersProxyPasswordIsStoredSealedAndComesBack)
{
    EnterQXServerWithProxy(QStringLiteral("Qx-Proxy-Secret"));
    const QString file = ConfigFile(QStringLiteral("proxy.ssf"));
    SaveAs(file);

    const QByteArray bytes = Bytes(file);
    // Both checks are needed: the key shows that the password was not simply left out, and the
    // missing plain text shows that it was sealed.
    EXPECT_TRUE(bytes.contains("\r\nQXProxyPass="));
    EXPECT_FALSE(bytes.contains("Qx-Proxy-Secret"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(PasswordKeyFileName()).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(PasswordKeyFileName().startsWith(AppFolder()));

    Reopen(file);
    EXPECT_EQ(Form().PageQXServer->edQXProxyUser->text(), QStringLiteral("ann"));
    // Compared inside EXPECT_TRUE, a mismatch does not print the password, which EXPECT_EQ would
    // do.
    EXPECT_TRUE(Form().PageQXServer->edQXProxyPassword->text() == QStringLiteral("Qx-Proxy-Secret"));
    for (const QString &text : Prompt.Texts())
        EXPECT_FALSE(text.contains(QStringLiteral("Secret")));
}

TEST_F(SettingsFileForm, TheFtpPasswordIsNeverStoredButTheSocksPasswordIs)
{
    OpenPage(wpFTPSettings);
    TFTPSettingsPage &page = *Form().PageFTPSettings;
    page.edFtpServer->setText(QStringLiteral("ftp.example.com"));
    page.edFtpPort->setText(QStringLiteral("21"));
    page.edFtpUser->setText(QStringLiteral("uploader"));
    page.edFtpPass->setText(QStringLiteral("Ftp-Secret"));
    // The enum value serves as the combo box index, so the entries must stand in the order of the
    // enum. In the file the choice is stored by name instead, as checked below.
    page.cbFtpConnectionType->setCurrentIndex(ftpctSocks5Passive);
    page.edFtpSocksServer->setText(QStringLiteral("socks.example.com"));
    page.edFtpSocksPort->setText(QStringLiteral("1080"));
    page.edFtpSocksUser->setText(QStringLiteral("bob"));
    page.edFtpSocksPass->setText(QStringLiteral("Socks-Secret"));
    const QString file = ConfigFile(QStringLiteral("ftp.ssf"));
    SaveAs(file);

    const QByteArray bytes = Bytes(file);
    EXPECT_FALSE(bytes.contains("Ftp-Secret"));
    EXPECT_FALSE(bytes.contains("Socks-Secret"));
    // The page's SOCKS fields are stored under the FTPProxy keys, the same ones an HTTP proxy
    // uses.
    EXPECT_TRUE(bytes.contains("\r\nFTPProxyPass="));
    EXPECT_TRUE(bytes.contains("\r\nFTPConnectionType=Socks5Passive\r\n"));

    Reopen(file);
    EXPECT_EQ(Form().PageFTPSettings->edFtpServer->text(), QStringLiteral("ftp.example.com"));
    EXPECT_TRUE(Form().PageFTPSettings->edFtpPass->text().isEmpty()) << "typed again each run";
    EXPECT_TRUE(Form().PageFTPSettings->edFtpSocksPass->text() == QStringLiteral("Socks-Secret"));
}

TEST_F(SettingsFileForm, AFileOfAnotherUserOpensWithEmptyProxyPasswordsAndNoMessage)
{
    EnterQXServerWithProxy(QStringLiteral("Qx-Proxy-Secret"));
    const QString file = ConfigFile(QStringLiteral("copied.ssf"));
    SaveAs(file);
    // Another user has a key of his own, or none yet.
    ASSERT_TRUE(QFile::remove(PasswordKeyFileName()));

    // Reopen itself looks at errors alone. Clearing the record here lets the next check cover
    // warnings, information and questions of the reopening as well.
    Prompt.ClearRecorded();
    Reopen(file);
    EXPECT_TRUE(Prompt.Texts().isEmpty());
    EXPECT_EQ(Form().PageQXServer->edQXProxyServer->text(), QStringLiteral("proxy.example.com"));
    EXPECT_EQ(Form().PageQXServer->edQXProxyUser->text(), QStringLiteral("ann"));
    EXPECT_TRUE(Form().PageQXServer->edQXProxyPassword->text().isEmpty());
}

TEST_F(SettingsFileForm, UnchangedSettingsWithAProxyPasswordAreNotAskedAboutAtClose)
{
    EnterQXServerWithProxy(QStringLiteral("pw"));
    const QString file = ConfigFile(QStringLiteral("same.ssf"));
    SaveAs(file);
    Reopen(file);
    // Read and written again in the same run, the sealed text stays the same: nothing counts as changed.
    bool canceled = false;
    EXPECT_FALSE(Form().ShowUnsavedSettingsDlg(canceled));
    const QByteArray before = Bytes(file);
    // The save must repeat the sealed text learned when the file was opened. Sealing the password
    // anew with a different result would change the file although the user changed nothing.
    Form().MnSaveSettings->trigger();
    EXPECT_EQ(Bytes(file), before);
}

// A FIFO in place of the key file used to stop the program before its window appeared.
TEST_F(SettingsFileForm, AFifoInPlaceOfTheKeyNeitherStopsTheStartNorOpensAPassword)
{
    TSettings settings;
    ClearSettings(settings);
    settings.QXServer.Server = QStringLiteral("https://qx.example.com");
    settings.QXServer.ProxyServer = QStringLiteral("proxy.example.com");
    settings.QXServer.ProxyPass = QStringLiteral("pw");
    // Sealing the password needs a working key, so the file is written before the key is replaced.
    // The pool is cleared so that the start has to go to the key file.
    WriteSettingsFile(LastSettingsFileName(), settings);
    ClearPasswordPool();
    const QByteArray key = QFile::encodeName(PasswordKeyFileName());
    ASSERT_TRUE(QFile::remove(PasswordKeyFileName()));
    ASSERT_EQ(::mkfifo(key.constData(), 0600), 0);

    // Opening a FIFO for reading blocks until a writer comes, and here none does, so a start that
    // simply opened the key would hang.
    testsupport::TWatchdog watchdog;
    Form();
    EXPECT_EQ(Form().State().Settings.QXServer.ProxyServer, QStringLiteral("proxy.example.com"));
    EXPECT_TRUE(Form().State().Settings.QXServer.ProxyPass.isEmpty());
    const QStringList warnings = Prompt.Texts(mtWarning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(PasswordKeyFileName()));
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("is not a regular file")));
    struct stat st
    {
    };
    // lstat looks at the entry itself. It must still be a FIFO: the start may neither delete it
    // nor put a new key in its place.
    ASSERT_EQ(::lstat(key.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the operator decides what becomes of it";
}

// A folder in the key's place: the password cannot be stored, and the operator decides.
TEST_F(SettingsFileForm, SavingAProxyPasswordWithoutAKeyAsksAndNeverClaimsSuccessOverALoss)
{
    // With a folder at this path a key can be neither read nor created.
    ASSERT_TRUE(QDir().mkpath(PasswordKeyFileName()));
    EnterQXServerWithProxy(QStringLiteral("Qx-Proxy-Secret"));
    const QString file = ConfigFile(QStringLiteral("nokey.ssf"));

    Prompt.AnswerFile(file);
    // Answering No gives up the save: one question, one error with the reason, no success message
    // and no file.
    Prompt.AnswerMessage(mrNo);
    Form().MnSaveSettingsAs->trigger();
    ASSERT_EQ(Prompt.Texts(mtConfirmation).size(), 1);
    EXPECT_TRUE(Prompt.Texts(mtConfirmation).first().contains(QStringLiteral("without the proxy password")));
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("is not a regular file")))
        << errors.first().toStdString();
    EXPECT_TRUE(Prompt.Texts(mtInformation).isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    Prompt.ClearRecorded();
    Prompt.AnswerFile(file);
    Prompt.AnswerMessage(mrYes);
    Form().MnSaveSettingsAs->trigger();
    EXPECT_TRUE(Prompt.Texts(mtError).isEmpty());
    EXPECT_EQ(Prompt.Texts(mtInformation).size(), 1);
    const QByteArray bytes = Bytes(file);
    // After Yes the rest of the proxy record is kept and the password's key is left out
    // altogether, not written with an empty value.
    EXPECT_TRUE(bytes.contains("\r\nQXProxyUser=ann\r\n"));
    EXPECT_FALSE(bytes.contains("QXProxyPass="));
    EXPECT_FALSE(bytes.contains("Secret"));
    // What the operator agreed to is not asked about again.
    bool canceled = false;
    EXPECT_FALSE(Form().ShowUnsavedSettingsDlg(canceled));

    // A password typed afterwards is not lost without the question either.
    Form().PageQXServer->edQXProxyPassword->setText(QStringLiteral("another"));
    Prompt.AnswerMessage(mrCancel);
    // The return value tells whether the question was shown and canceled tells whether the close
    // must stop. Unchanged settings give false, Cancel gives true with canceled set, and Yes gives
    // true with canceled unset.
    EXPECT_TRUE(Form().ShowUnsavedSettingsDlg(canceled));
    EXPECT_TRUE(canceled);
    for (const QString &text : Prompt.Texts())
        EXPECT_FALSE(text.contains(QStringLiteral("Secret")) || text.contains(QStringLiteral("another")));
}

// A damaged UTF-16 settings file: half a surrogate pair is reported and the close question does not miss it.
TEST_F(SettingsFileForm, TextASettingsFileCannotKeepIsReportedAndAskedAbout)
{
    const QString text = QStringLiteral("QX Vare Vodeved Orareru Config #1.00\r\nUpdateName=Client ") +
                         QChar(0xD800) + QStringLiteral("\r\n");
    // FF FE marks little-endian UTF-16, and each unit follows low byte first: 'Q' becomes 51 00
    // and the half pair D800 becomes 00 D8. Writing the units by hand carries the half pair into
    // the file unchanged.
    QByteArray utf16("\xFF\xFE");
    for (const QChar ch : text)
        utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    const QString file = ConfigFile(QStringLiteral("damaged.ssf"));
    {
        // The scope closes the file, so its text is on disk before the form opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(utf16);
    }
    Prompt.AnswerFile(file);
    Form().MnOpenSettings->trigger();
    ASSERT_EQ(Prompt.Texts(mtError), QStringList());
    const QStringList warnings = Prompt.Texts(mtWarning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("\"UpdateName\"")));
    EXPECT_EQ(Form().State().Settings.UpdateName, QStringLiteral("Client \uFFFD"));

    Prompt.AnswerMessage(mrYes);
    // Starts as true so that the check below proves the call resets it.
    bool canceled = true;
    EXPECT_TRUE(Form().ShowUnsavedSettingsDlg(canceled));
    EXPECT_FALSE(canceled);
    // Saved, the file holds what the settings hold, in UTF-8.
    EXPECT_TRUE(Bytes(file).contains(QStringLiteral("UpdateName=Client \uFFFD\r\n").toUtf8()));
}

// Files read whole have a limit: an oversized settings file, and a huge template a settings file names.
TEST_F(SettingsFileForm, OversizedFilesAreRefusedBeforeTheyAreRead)
{
    // The file begins with a valid header, so its size is the only reason to refuse it.
    const QString big = ConfigFile(QStringLiteral("big.ssf"));
    {
        QFile out(big);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("QX Vare Vodeved Orareru Config #1.00\r\n");
    }
    // truncate extends the file to 100,000,000 bytes without writing them, far above the limit of
    // 1 MiB, which is 1,048,576 bytes.
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), 100 * 1000 * 1000), 0);
    Prompt.AnswerFile(big);
    Form().MnOpenSettings->trigger();
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("read up to 1 MiB"))) << errors.first().toStdString();
    // A refused file must not become the current one, or a later save would go to its name.
    EXPECT_TRUE(Form().State().SettingsFileName.isEmpty());

    // A template of 3 GB (sparse) named by a settings file.
    const QString huge = ConfigFile(QStringLiteral("huge.stf"));
    {
        QFile out(huge);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("\xEF\xBB\xBFQX Auto Setup Template File #1.00\r\n");
    }
    // The LL suffix makes the product 64-bit: 3,221,225,472 does not fit a 32-bit int.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), 3LL * 1024 * 1024 * 1024), 0);
    TSettings settings;
    ClearSettings(settings);
    settings.TemplateFile = huge;
    const QString file = ConfigFile(QStringLiteral("huge.ssf"));
    WriteSettingsFile(file, settings);
    Prompt.ClearRecorded();
    Prompt.AnswerFile(file);
    Form().MnOpenSettings->trigger();
    // An oversized template does not fail the settings file that names it. The template stays
    // empty, its name stays on the page, and the direct LoadTemplateFile call below gives the
    // reason.
    EXPECT_EQ(Prompt.Texts(mtError), QStringList());
    EXPECT_EQ(Form().State().Template.Count(), 0);
    EXPECT_EQ(Form().PageTemplate->edTemplateFile->text(), huge);
    QString error;
    TScript script;
    EXPECT_FALSE(LoadTemplateFile(huge, script, error));
    EXPECT_TRUE(error.contains(QStringLiteral("read up to 32 MiB"))) << error.toStdString();
}

} // namespace
