#include "AppPaths.h"
#include "MainFormFixture.h"
#include "PrepareUpdateDlg.h"
#include "SettingsFileLogic.h"
#include "SettingsPasswords.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The settings file as the operator uses it through the pages and the "Settings File" menu.
class SettingsFileForm : public testsupport::TMainFormFixture
{
protected:
    SettingsFileForm() { ClearPasswordPool(); }
    ~SettingsFileForm() override { ClearPasswordPool(); }

    QByteArray Bytes(const QString &AFileName)
    {
        QFile file(AFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void SaveAs(const QString &AFileName)
    {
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
    EXPECT_TRUE(bytes.contains("\r\nQXProxyPass="));
    EXPECT_FALSE(bytes.contains("Qx-Proxy-Secret"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(PasswordKeyFileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(PasswordKeyFileName().startsWith(AppFolder()));

    Reopen(file);
    EXPECT_EQ(Form().PageQXServer->edQXProxyUser->text(), QStringLiteral("ann"));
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
    Form().MnSaveSettings->trigger();
    EXPECT_EQ(Bytes(file), before);
}

} // namespace
