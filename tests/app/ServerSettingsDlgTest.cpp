/*
 * Drives the server settings dialog through its widgets and checks what ends up in the caller's
 * TServerSettings. Two of the tests run the modal ExecServerSettingsDlg: a handler given to
 * TScriptedPrompt beforehand plays the user on the open form and returns its result(). The other
 * test builds the form directly and looks at how InitFromSettings fills and enables it. Settings
 * supplies the starting record, in which just the proxy server and port vary.
 */
#include "dialogs/ServerSettingsDlg.h"

#include "ScriptedPrompt.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using testsupport::TScriptedPrompt;

namespace {

TServerSettings Settings(const QString &proxyServer, const QString &proxyPort)
{
    // User and password are filled in even when the port is empty, so a test can tell whether they
    // are kept, hidden or dropped.
    TServerSettings settings;
    settings.Server = QStringLiteral("https://qx.example.com/cfg");
    settings.ProxyServer = proxyServer;
    settings.ProxyPort = proxyPort;
    settings.ProxyUser = QStringLiteral("joe");
    settings.ProxyPass = QStringLiteral("s3cret-pass");
    return settings;
}

} // namespace

TEST(ServerSettingsDlg, RefusedPortKeepsTheDialogOpenUntilCorrected)
{
    TScriptedPrompt prompt;
    TServerSettings settings = Settings(QStringLiteral("proxy.local"), QStringLiteral("3128"));
    prompt.OnDialog<TServerSettingsForm>([](TServerSettingsForm &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Settings"));
        EXPECT_TRUE(form.chbUseProxy->isChecked());
        EXPECT_TRUE(form.gbProxy->isEnabled());
        EXPECT_EQ(form.edProxyPassword->echoMode(), QLineEdit::Password);
        // 0 and 65535 sit just outside the accepted range 1..65534, and "abc" is no number at all.
        // A refused OK leaves result() at 0, as for a dialog not finished yet.
        for (const char *port : {"0", "65535", "abc"}) {
            form.edProxyPort->setText(QString::fromLatin1(port));
            form.btOK->click();
            EXPECT_EQ(form.result(), 0) << port << ": still open";
            EXPECT_EQ(form.edProxyPort->text(), QString::fromLatin1(port)) << "the typed value stays";
        }
        // The blanks check trimming: " 8080 " passes the range check and is stored as "8080". The
        // user is now empty while the password is still there, so the next click fails for the
        // user alone.
        form.edProxyPort->setText(QStringLiteral(" 8080 "));
        form.edProxyUser->setText(QString());
        form.btOK->click();
        EXPECT_EQ(form.result(), 0) << "a password without a user";
        form.edProxyUser->setText(QStringLiteral(" ann "));
        form.btOK->click();
        return form.result();
    });
    ASSERT_TRUE(ExecServerSettingsDlg(nullptr, settings));
    EXPECT_EQ(prompt.Texts(mtError),
              QStringList({"Port must be number 1..65534", "Port must be number 1..65534",
                           "Port must be number 1..65534", "User is not specified."}));
    for (const QString &text : prompt.Texts())
        EXPECT_FALSE(text.contains(QStringLiteral("s3cret"))) << "the password is never shown";
    EXPECT_EQ(settings.ProxyPort, QStringLiteral("8080"));
    EXPECT_EQ(settings.ProxyUser, QStringLiteral("ann"));
    EXPECT_EQ(settings.ProxyPass, QStringLiteral("s3cret-pass"));
}

TEST(ServerSettingsDlg, ProxyWithoutPortOpensUntickedAndEmpty)
{
    TServerSettingsForm form;
    form.InitFromSettings(Settings(QStringLiteral("proxy.local"), QString()));
    EXPECT_EQ(form.edServer->text(), QStringLiteral("https://qx.example.com/cfg"));
    EXPECT_FALSE(form.chbUseProxy->isChecked());
    EXPECT_FALSE(form.gbProxy->isEnabled());
    EXPECT_FALSE(form.lbProxyUser->isEnabled()) << "the captions follow the group";
    // A proxy server without a port counts as no proxy, so even the server, user and password that
    // the record does hold stay out of the edits.
    for (QLineEdit *edit : {form.edProxyServer, form.edProxyPort, form.edProxyUser, form.edProxyPassword})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    form.chbUseProxy->setChecked(true);
    EXPECT_TRUE(form.gbProxy->isEnabled());
    EXPECT_TRUE(form.lbProxyUser->isEnabled());
}

TEST(ServerSettingsDlg, CancelAndUntickedProxyLeaveNoProxy)
{
    TScriptedPrompt prompt;
    TServerSettings settings = Settings(QStringLiteral("proxy.local"), QStringLiteral("3128"));
    const TServerSettings before = settings;
    prompt.OnDialog<TServerSettingsForm>([](TServerSettingsForm &form) {
        form.edServer->setText(QStringLiteral("http://changed"));
        form.btCancel->click();
        return form.result();
    });
    EXPECT_FALSE(ExecServerSettingsDlg(nullptr, settings));
    EXPECT_TRUE(SameServerSettings(settings, before));

    prompt.OnDialog<TServerSettingsForm>([](TServerSettingsForm &form) {
        form.edServer->setText(QString());
        form.btOK->click();
        EXPECT_EQ(form.result(), 0);
        // Focus needs a visible form, so a hidden one passes this check.
        EXPECT_TRUE(form.edServer->hasFocus() || !form.isVisible()) << "the caret goes to the server";
        form.edServer->setText(QStringLiteral(" http://qx.local "));
        form.chbUseProxy->setChecked(false);
        form.btOK->click();
        return form.result();
    });
    ASSERT_TRUE(ExecServerSettingsDlg(nullptr, settings));
    // Nothing is cleared between the two dialogs, so this list also shows that the cancelled one
    // reported no error.
    EXPECT_EQ(prompt.Texts(mtError), QStringList{"Server is not specified."});
    EXPECT_EQ(settings.Server, QStringLiteral("http://qx.local"));
    EXPECT_TRUE(settings.ProxyServer.isEmpty() && settings.ProxyPort.isEmpty() &&
                settings.ProxyUser.isEmpty() && settings.ProxyPass.isEmpty());
}
