/*
 * Runs the page logic of the wizard on plain input values and compares what it stores, refuses or
 * reports as changed. The page classes are used in two ways: static calls turn an input into
 * settings, either with checks (ReadServerSettings, ReadFTPSettings) or without them
 * (UpdateSettings), while objects built on a TWizardState compare an input with the settings held
 * there. The comparing tests therefore fill state.Settings first and build the logic object
 * afterwards. The two check tests are driven by tables whose rows pair an input with the control
 * to be named and the exact error text.
 */
#include "WizardState.h"
#include "pages/FTPSettingsPageLogic.h"
#include "pages/NotesPageLogic.h"
#include "pages/QXServerPageLogic.h"
#include "pages/SignScriptPageLogic.h"
#include "pages/SourcePageLogic.h"

#include <gtest/gtest.h>

namespace {

// The comparison is plain text equality with no clean-up of the input: a capital letter, a closing
// slash or one blank at the end is enough to count as a change. So /build/Client and
// /build/Client/ differ although both name the same folder.
TEST(PageLogic, FolderAndNameInputsCompareExactlyWithTheSettings)
{
    TWizardState state;
    state.Settings.SrcFolder = QStringLiteral("/build/Client");
    state.Settings.UpdateName = QStringLiteral("Client %SRC_DIR%");
    state.Settings.UpdateDesc = QStringLiteral("Line 1\r\nLine 2");
    const TSourcePageLogic source(state);
    EXPECT_FALSE(source.InputDiffersFromSettings(QStringLiteral("/build/Client")));
    EXPECT_TRUE(source.InputDiffersFromSettings(QStringLiteral("/build/client")));
    EXPECT_TRUE(source.InputDiffersFromSettings(QStringLiteral("/build/Client/")));
    const TNotesPageLogic notes(state);
    EXPECT_FALSE(notes.InputDiffersFromSettings(QStringLiteral("Client %SRC_DIR%"),
                                                QStringLiteral("Line 1\r\nLine 2")));
    EXPECT_TRUE(notes.InputDiffersFromSettings(QStringLiteral("Client %src_dir%"),
                                               QStringLiteral("Line 1\r\nLine 2")));
    EXPECT_TRUE(notes.InputDiffersFromSettings(QStringLiteral("Client %SRC_DIR%"),
                                               QStringLiteral("Line 1\r\nLine 2 ")));
}

// An explicit descriptor file wins; without one the path is the trimmed update folder plus
// "/script". One settings object goes through all the calls, so each check also shows that the
// previous value was replaced.
TEST(PageLogic, TheDescriptorFileFallsBackToTheScriptOfTheUpdateFolder)
{
    TSettings settings;
    TSignScriptPageLogic::UpdateSettings(settings, QString(), QStringLiteral("  /out/upd  "));
    EXPECT_EQ(settings.UpdateDescriptorFile, QStringLiteral("/out/upd/script"));
    // A folder that already ends in a slash must not give "/out/upd//script".
    TSignScriptPageLogic::UpdateSettings(settings, QString(), QStringLiteral("/out/upd/"));
    EXPECT_EQ(settings.UpdateDescriptorFile, QStringLiteral("/out/upd/script"));
    TSignScriptPageLogic::UpdateSettings(settings, QStringLiteral("/x/script"), QStringLiteral("/out/upd"));
    EXPECT_EQ(settings.UpdateDescriptorFile, QStringLiteral("/x/script"));
    // A blank folder gives no fallback. The field still holds /x/script from the call before, so
    // an empty result proves that it is cleared and not just left alone.
    TSignScriptPageLogic::UpdateSettings(settings, QString(), QStringLiteral("   "));
    EXPECT_TRUE(settings.UpdateDescriptorFile.isEmpty());
}

// One row of the product-server check. Control is None exactly in the rows that must succeed, and
// these have an empty Error.
struct TServerCase
{
    const char *Name;
    TQXServerPageInput Input;
    TQXServerControl Control;
    const char *Error;
};

// The proxy fields matter only while the proxy flag, the second value of the input, is true. The
// last row shows it: port "bad" and a password without a user pass because the flag is false.
TEST(PageLogic, ProductServerCheckNamesTheFirstBadInput)
{
    const TServerCase cases[] = {
        {"no server",
         {"  ", false, "", "", "", ""},
         TQXServerControl::edQXServer,
         "QX Server is not specified."},
        {"no proxy server",
         {"qx", true, " ", "8080", "", ""},
         TQXServerControl::edQXProxyServer,
         "Proxy server is not specified."},
        {"no port",
         {"qx", true, "proxy", " ", "", ""},
         TQXServerControl::edQXProxyPort,
         "Port is not specified."},
        {"port 0",
         {"qx", true, "proxy", "0", "", ""},
         TQXServerControl::edQXProxyPort,
         "Port must be number 1..65534"},
        {"port 65535",
         {"qx", true, "proxy", "65535", "", ""},
         TQXServerControl::edQXProxyPort,
         "Port must be number 1..65534"},
        {"port abc",
         {"qx", true, "proxy", "abc", "", ""},
         TQXServerControl::edQXProxyPort,
         "Port must be number 1..65534"},
        {"password without user",
         {"qx", true, "proxy", "8080", " ", "secret"},
         TQXServerControl::edQXProxyUser,
         "User is not specified."},
        {"user without password",
         {" qx ", true, " proxy ", " 65534 ", " op ", ""},
         TQXServerControl::None,
         ""},
        {"no proxy", {"qx", false, "proxy", "bad", "", "x"}, TQXServerControl::None, ""},
    };
    for (const TServerCase &c : cases) {
        TServerSettings settings;
        // Starts as something other than None, so the rows that succeed prove that the call resets
        // the control itself.
        TQXServerControl control = TQXServerControl::edQXServer;
        QString error;
        const bool ok = TQXServerPageLogic::ReadServerSettings(c.Input, settings, control, error);
        // The expected return value is derived from the row: true just when no control is to be
        // named.
        EXPECT_EQ(ok, c.Control == TQXServerControl::None) << c.Name;
        EXPECT_EQ(control, c.Control) << c.Name;
        EXPECT_EQ(error, QString::fromLatin1(c.Error)) << c.Name;
    }
    TServerSettings settings;
    TQXServerControl control;
    QString error;
    // Stored values lose the blanks around them, except the password, where a blank may be part of
    // the secret: " 21 " becomes "21" but " pw " stays as typed.
    ASSERT_TRUE(TQXServerPageLogic::ReadServerSettings({" qx ", true, " proxy ", " 21 ", " op ", " pw "},
                                                       settings, control, error));
    EXPECT_EQ(settings.Server, QStringLiteral("qx"));
    EXPECT_EQ(settings.ProxyServer, QStringLiteral("proxy"));
    EXPECT_EQ(settings.ProxyPort, QStringLiteral("21"));
    EXPECT_EQ(settings.ProxyUser, QStringLiteral("op"));
    EXPECT_EQ(settings.ProxyPass, QStringLiteral(" pw "));
}

// The input is read the way the check reads it and then compared, so blanks around the server do
// not count as a change, but the case of its letters does.
TEST(PageLogic, ProductServerInputDiffersWhenItFailsOrNamesOtherSettings)
{
    TWizardState state;
    state.Settings.QXServer.Server = QStringLiteral("qx.example");
    const TQXServerPageLogic logic(state);
    EXPECT_FALSE(logic.InputDiffersFromSettings({" qx.example ", false, "", "", "", ""}));
    EXPECT_TRUE(logic.InputDiffersFromSettings({"QX.example", false, "", "", "", ""}));
    // Proxy switched on without a proxy server fails the check. Input that cannot be read counts
    // as different, so it is not mistaken for the confirmed settings.
    EXPECT_TRUE(logic.InputDiffersFromSettings({"qx.example", true, "", "", "", ""}));
    // This input is valid, but the settings hold no proxy, so the difference lies in the values.
    EXPECT_TRUE(logic.InputDiffersFromSettings({"qx.example", true, "proxy", "8080", "", ""}));
}

// A complete input for a direct connection that passes the check. The texts have blanks on both
// sides so that the tests can see which fields are trimmed, and the proxy, SOCKS and tunnel fields
// are left untouched because a direct connection does not read them.
TFTPSettingsPageInput FtpInput()
{
    TFTPSettingsPageInput input;
    input.Server = QStringLiteral(" ftp.example ");
    input.Port = QStringLiteral(" 21 ");
    input.User = QStringLiteral(" op ");
    input.Password = QStringLiteral(" secret ");
    input.Account = QStringLiteral(" acct ");
    input.UpdatesPath = QStringLiteral(" /updates ");
    input.ConnectionType = ftpctDirectPassive;
    input.SSLType = ftpsslTypeAuthTls;
    return input;
}

// Each row spoils or extends the valid input from FtpInput and states which control must be named.
// Which of the proxy, SOCKS and tunnel fields are checked depends on the connection type, so those
// rows select the type first and then fill in just enough to get as far as the field in question.
TEST(PageLogic, FtpCheckNamesTheFirstBadInputOfTheChosenConnection)
{
    struct TCase
    {
        const char *Name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*Change)(TFTPSettingsPageInput &);
        TFTPSettingsControl Control;
        const char *Error;
    };
    const TCase cases[] = {
        {"no server", [](TFTPSettingsPageInput &I) { I.Server = " "; }, TFTPSettingsControl::edFtpServer,
         "FTP server is not specified."},
        {"no port", [](TFTPSettingsPageInput &I) { I.Port = ""; }, TFTPSettingsControl::edFtpPort,
         "FTP port is not specified."},
        {"bad port", [](TFTPSettingsPageInput &I) { I.Port = "65535"; }, TFTPSettingsControl::edFtpPort,
         "FTP port must be number 1..65534"},
        {"no user", [](TFTPSettingsPageInput &I) { I.User = " "; }, TFTPSettingsControl::edFtpUser,
         "FTP user is not specified"},
        {"no password", [](TFTPSettingsPageInput &I) { I.Password = ""; }, TFTPSettingsControl::edFtpPass,
         "FTP password is not specified"},
        {"no connection", [](TFTPSettingsPageInput &I) { I.ConnectionType = -1; },
         TFTPSettingsControl::cbFtpConnectionType, "Connection type not selected"},
        {"no TLS mode", [](TFTPSettingsPageInput &I) { I.SSLType = -1; }, TFTPSettingsControl::cbFtpSSLType,
         "SSL type not selected"},
        {"proxy without server", [](TFTPSettingsPageInput &I) { I.ConnectionType = ftpctProxyActive; },
         TFTPSettingsControl::edFtpProxyServer, "Proxy server is not specified."},
        {"proxy with bad port",
         [](TFTPSettingsPageInput &I) {
             // The server has to be given, since it is checked before the port; the row above
             // leaves both out and gets the message about the server.
             I.ConnectionType = ftpctProxyPassive;
             I.ProxyServer = "p";
             I.ProxyPort = "x";
         },
         TFTPSettingsControl::edFtpProxyPort, "Proxy port must be number 1..65534"},
        {"socks without port",
         [](TFTPSettingsPageInput &I) {
             I.ConnectionType = ftpctSocks4Passive;
             I.SocksServer = "s";
         },
         TFTPSettingsControl::edFtpSocksPort, "Socks port is not specified."},
        {"socks 5 password without user",
         [](TFTPSettingsPageInput &I) {
             // SOCKS 5 uses a user and password, so a password without a user is refused. The
             // SOCKS 4A row below has the same values and passes, because there the password is
             // not used.
             I.ConnectionType = ftpctSocks5Passive;
             I.SocksServer = "s";
             I.SocksPort = "1080";
             I.SocksPassword = "pw";
         },
         TFTPSettingsControl::edFtpSocksUser, "Socks user is not specified."},
        {"socks 4 ignores the password",
         [](TFTPSettingsPageInput &I) {
             I.ConnectionType = ftpctSocks4APassive;
             I.SocksServer = "s";
             I.SocksPort = "1080";
             I.SocksPassword = "pw";
         },
         TFTPSettingsControl::None, ""},
        {"tunnel without auth",
         [](TFTPSettingsPageInput &I) {
             // The authentication type is not set here, and its default counts as nothing
             // selected.
             I.ConnectionType = ftpctHttpProxyPassive;
             I.HttpProxyServer = "h";
             I.HttpProxyPort = "3128";
         },
         TFTPSettingsControl::cbFtpHttpAuthType, "Http auth type not selected"},
        {"tunnel password without user",
         [](TFTPSettingsPageInput &I) {
             I.ConnectionType = ftpctHttpProxyPassive;
             I.HttpProxyServer = "h";
             I.HttpProxyPort = "3128";
             // With basic authentication the credentials count, so the missing user is an error.
             // The next row differs only in ftphtatNone and succeeds with the same password.
             I.HttpAuthType = ftphtatBasic;
             I.HttpProxyPassword = "pw";
         },
         TFTPSettingsControl::edFtpHttpProxyUser, "Http proxy user is not specified."},
        {"tunnel without authentication ignores the credentials",
         [](TFTPSettingsPageInput &I) {
             I.ConnectionType = ftpctHttpProxyPassive;
             I.HttpProxyServer = "h";
             I.HttpProxyPort = "3128";
             I.HttpAuthType = ftphtatNone;
             I.HttpProxyPassword = "pw";
         },
         TFTPSettingsControl::None, ""},
    };
    for (const TCase &c : cases) {
        // A fresh input for each row, so that the change made by one does not reach the next.
        TFTPSettingsPageInput input = FtpInput();
        c.Change(input);
        TFTPServerSettings settings;
        // Clearing first gives the later ProxyPass check a known start: a password found there can
        // only come from the read.
        ClearFTPServerSettings(settings);
        TFTPSettingsControl control = TFTPSettingsControl::edFtpServer;
        QString error;
        EXPECT_EQ(TFTPSettingsPageLogic::ReadFTPSettings(input, settings, control, error),
                  c.Control == TFTPSettingsControl::None)
            << c.Name;
        EXPECT_EQ(control, c.Control) << c.Name;
        EXPECT_EQ(error, QString::fromLatin1(c.Error)) << c.Name;
        // Both rows that succeed carry the password "pw" for a connection that does not use it. It
        // must be dropped and not stored along with the rest.
        if (c.Control == TFTPSettingsControl::None) {
            EXPECT_TRUE(settings.ProxyPass.isEmpty()) << c.Name;
        }
    }
}

TEST(PageLogic, FtpInputDiffersOnlyInTheFieldsItsConnectionUses)
{
    TWizardState state;
    // A reference into the state, so the read below fills the very settings that the logic object
    // compares with.
    TFTPServerSettings &confirmed = state.Settings.FTPServer;
    TFTPSettingsControl control;
    QString error;
    ASSERT_TRUE(TFTPSettingsPageLogic::ReadFTPSettings(FtpInput(), confirmed, control, error));
    EXPECT_EQ(confirmed.FTPPort, QStringLiteral("21"));
    // As on the product-server page, the password keeps its blanks while port and path are
    // trimmed.
    EXPECT_EQ(confirmed.FTPPass, QStringLiteral(" secret "));
    EXPECT_EQ(confirmed.UpdatesPath, QStringLiteral("/updates"));
    const TFTPSettingsPageLogic logic(state);
    TFTPSettingsPageInput input = FtpInput();
    EXPECT_FALSE(logic.InputDiffersFromSettings(input));
    // A direct connection does not use this field, so text left in it is no change.
    input.ProxyServer = QStringLiteral("unused by a direct connection");
    EXPECT_FALSE(logic.InputDiffersFromSettings(input));
    // An empty password fails the check, which again counts as different.
    input.Password.clear();
    EXPECT_TRUE(logic.InputDiffersFromSettings(input));
    // Back to the confirmed input, so that the TLS mode is the only difference left.
    input = FtpInput();
    input.SSLType = ftpsslTypeImplicit;
    EXPECT_TRUE(logic.InputDiffersFromSettings(input));
}

// UpdateSettings takes over input that the check would refuse, such as the port "abc" or a list
// with nothing selected. Texts are still trimmed, and fields the chosen connection does not use
// are still left out.
TEST(PageLogic, UnconfirmedFtpInputIsLaidOverTheSettingsWithoutChecks)
{
    TSettings settings;
    ClearSettings(settings);
    TFTPSettingsPageInput input = FtpInput();
    input.Port = QStringLiteral(" abc ");
    input.ConnectionType = -1;
    input.SSLType = -1;
    TFTPSettingsPageLogic::UpdateSettings(settings, input);
    EXPECT_EQ(settings.FTPServer.FTPPort, QStringLiteral("abc"));
    // The index -1 of an empty selection does not reach the settings; they hold a valid connection
    // type and TLS mode.
    EXPECT_EQ(settings.FTPServer.ConnectionType, ftpctDirectPassive);
    EXPECT_EQ(settings.FTPServer.SSLType, ftpsslTypeNone);

    input = FtpInput();
    // The SOCKS fields of the page end up in the same ProxyServer, ProxyPort and ProxyUser
    // settings that an ordinary proxy uses; the connection type tells how to read them. SOCKS 4
    // keeps the user but not the password.
    input.ConnectionType = ftpctSocks4Passive;
    input.SocksServer = QStringLiteral(" s ");
    input.SocksPort = QStringLiteral(" 1080 ");
    input.SocksUser = QStringLiteral(" u ");
    input.SocksPassword = QStringLiteral("pw");
    TFTPSettingsPageLogic::UpdateSettings(settings, input);
    EXPECT_EQ(settings.FTPServer.ProxyServer, QStringLiteral("s"));
    EXPECT_EQ(settings.FTPServer.ProxyPort, QStringLiteral("1080"));
    EXPECT_EQ(settings.FTPServer.ProxyUser, QStringLiteral("u"));
    EXPECT_TRUE(settings.FTPServer.ProxyPass.isEmpty());

    // With the proxy flag off, the server is stored and the typed proxy server is not.
    TQXServerPageLogic::UpdateSettings(settings, {" qx ", false, "p", "1", "u", "pw"});
    EXPECT_EQ(settings.QXServer.Server, QStringLiteral("qx"));
    EXPECT_TRUE(settings.QXServer.ProxyServer.isEmpty());
    // With the flag on, even a port that is no number is stored, trimmed but unchecked.
    TQXServerPageLogic::UpdateSettings(settings, {" qx ", true, " p ", " abc ", " u ", " pw "});
    EXPECT_EQ(settings.QXServer.ProxyPort, QStringLiteral("abc"));
    EXPECT_EQ(settings.QXServer.ProxyPass, QStringLiteral(" pw "));
}

} // namespace
