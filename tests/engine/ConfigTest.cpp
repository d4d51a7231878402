/*
 * Checks the helpers around the connection settings: comparing, clearing, copying the proxy and
 * turning enumeration values into names and back. Filled gives settings with the proxy fields set
 * for every connection type, and the table SameCases changes one field at a time to find out which
 * ones the comparison looks at. The remaining tests start from values that differ from the
 * defaults, so a field that a helper forgets shows up.
 */
#include "Config.h"

#include <gtest/gtest.h>

namespace {

// The proxy fields are filled even for a direct connection. Ignoring them must follow from the
// connection type and not from their being empty.
TFTPServerSettings Filled(TFTPConnectionType AType, TFTPHttpTunnelAuthType AAuth = ftphtatBasic)
{
    TFTPServerSettings s;
    s.FTPServer = "ftp.example";
    s.FTPPort = "21";
    s.FTPUser = "upload";
    s.FTPPass = "secret";
    s.FTPAccount = "";
    s.UpdatesPath = "updates";
    s.ConnectionType = AType;
    s.SSLType = ftpsslTypeAuthTls;
    s.ProxyServer = "proxy.example";
    s.ProxyPort = "3128";
    s.ProxyUser = "corp\\operator";
    s.ProxyPass = "pw";
    s.HttpAuthType = AAuth;
    return s;
}

struct TSameCase
{
    const char *Name;
    TFTPConnectionType Type;
    TFTPHttpTunnelAuthType Auth;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. It
    // changes the second copy only.
    void (*Change)(TFTPServerSettings &);
    // The expected answer of the comparison after Change has run.
    bool Same;
};

// Each connection kind compares the FTP fields plus the proxy fields it uses. A direct connection
// uses none, and a plain proxy sees the port but not the user. SOCKS4 ignores the password,
// SOCKS4A sees the user and SOCKS5 the password. The HTTP tunnel sees the authentication type, and
// user and password matter only when that type is not ftphtatNone. Text is compared with its
// letter case, for the server name as for the path.
const TSameCase SameCases[] = {
    {"DirectIgnoresProxyServer", ftpctDirectPassive, ftphtatBasic, [](auto &s) { s.ProxyServer = "other"; },
     true},
    {"DirectIgnoresAuthType", ftpctDirectActive, ftphtatBasic, [](auto &s) { s.HttpAuthType = ftphtatNtlm; },
     true},
    {"DirectSeesPassword", ftpctDirectPassive, ftphtatBasic, [](auto &s) { s.FTPPass = "x"; }, false},
    {"DirectSeesPath", ftpctDirectPassive, ftphtatBasic, [](auto &s) { s.UpdatesPath = "Updates"; }, false},
    {"DirectSeesSslType", ftpctDirectPassive, ftphtatBasic, [](auto &s) { s.SSLType = ftpsslTypeImplicit; },
     false},
    {"DirectSeesConnectionType", ftpctDirectPassive, ftphtatBasic,
     [](auto &s) { s.ConnectionType = ftpctDirectActive; }, false},
    {"ProxySeesProxyPort", ftpctProxyActive, ftphtatBasic, [](auto &s) { s.ProxyPort = "8080"; }, false},
    {"ProxyIgnoresProxyUser", ftpctProxyPassive, ftphtatBasic, [](auto &s) { s.ProxyUser = "x"; }, true},
    {"Socks4IgnoresPassword", ftpctSocks4Passive, ftphtatBasic, [](auto &s) { s.ProxyPass = "x"; }, true},
    {"Socks4ASeesUser", ftpctSocks4APassive, ftphtatBasic, [](auto &s) { s.ProxyUser = "x"; }, false},
    {"Socks5SeesPassword", ftpctSocks5Passive, ftphtatBasic, [](auto &s) { s.ProxyPass = "x"; }, false},
    {"TunnelSeesAuthType", ftpctHttpProxyPassive, ftphtatBasic,
     [](auto &s) { s.HttpAuthType = ftphtatDigest; }, false},
    {"TunnelSeesPassword", ftpctHttpProxyPassive, ftphtatBasic, [](auto &s) { s.ProxyPass = "x"; }, false},
    {"TunnelWithoutAuthIgnoresPassword", ftpctHttpProxyPassive, ftphtatNone,
     [](auto &s) { s.ProxyPass = "x"; }, true},
    {"TunnelWithoutAuthIgnoresUser", ftpctHttpProxyPassive, ftphtatNone, [](auto &s) { s.ProxyUser = "x"; },
     true},
    {"NamesAreCaseSensitive", ftpctDirectPassive, ftphtatBasic, [](auto &s) { s.FTPServer = "FTP.example"; },
     false},
};

void PrintTo(const TSameCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class SameFTPServerSettingsTest : public testing::TestWithParam<TSameCase>
{
};

} // namespace

TEST_P(SameFTPServerSettingsTest, ComparesOnlyWhatTheConnectionKindUses)
{
    const TSameCase &c = GetParam();
    const TFTPServerSettings a = Filled(c.Type, c.Auth);
    TFTPServerSettings b = a;
    // Equal copies must compare as equal first, so that a later false can come only from the
    // changed field.
    EXPECT_TRUE(SameFTPServerSettings(a, b));
    c.Change(b);
    EXPECT_EQ(SameFTPServerSettings(a, b), c.Same);
}

// GoogleTest uses the returned text as part of the test name, so names in the table must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Config, SameFTPServerSettingsTest, testing::ValuesIn(SameCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(Config, ClearedSettingsHaveTheDefaults)
{
    TSettings s;
    s.SrcFolder = "x";
    s.QXServer.ProxyPass = "pw";
    // The connection and authentication types chosen here are not the defaults checked at the end,
    // so ClearSettings has to write them.
    s.FTPServer = Filled(ftpctSocks5Passive, ftphtatNtlm);
    s.FTPServer.SSLType = ftpsslTypeImplicit;
    s.UpdateDescriptorFile = "d";
    ClearSettings(s);
    EXPECT_TRUE(s.SrcFolder.isEmpty());
    EXPECT_TRUE(s.UpdateDescriptorFile.isEmpty());
    EXPECT_TRUE(SameServerSettings(s.QXServer, TServerSettings()));
    EXPECT_TRUE(s.FTPServer.FTPPass.isEmpty());
    EXPECT_TRUE(s.FTPServer.ProxyServer.isEmpty());
    EXPECT_EQ(s.FTPServer.ConnectionType, ftpctDirectPassive);
    EXPECT_EQ(s.FTPServer.SSLType, ftpsslTypeNone);
    // The default is ftphtatDetect and not ftphtatNone, so cleared settings leave the method open.
    EXPECT_EQ(s.FTPServer.HttpAuthType, ftphtatDetect);
}

TEST(Config, SameServerSettingsComparesAllFiveCaseSensitively)
{
    TServerSettings a{"https://qx.example", "proxy", "3128", "user", "pw"};
    TServerSettings b = a;
    EXPECT_TRUE(SameServerSettings(a, b));
    // Only the letter case of the password differs, which is enough to make the settings unequal.
    b.ProxyPass = "PW";
    EXPECT_FALSE(SameServerSettings(a, b));
    ClearServerSettings(b);
    EXPECT_TRUE(b.Server.isEmpty() && b.ProxyServer.isEmpty() && b.ProxyPort.isEmpty() &&
                b.ProxyUser.isEmpty() && b.ProxyPass.isEmpty());
}

TEST(Config, CopyServerProxyStartsTheTunnelOnlyForANewFtpServer)
{
    const TServerSettings qx{"https://qx.example", "proxy.corp", "8080", "corp\\op", "pw"};
    TFTPServerSettings ftp;
    ClearFTPServerSettings(ftp);
    // Set to something other than the expected result, to show that starting the tunnel also puts
    // the authentication type back to ftphtatDetect.
    ftp.HttpAuthType = ftphtatBasic;
    CopyServerProxyToFTPSettings(ftp, qx);
    EXPECT_EQ(ftp.ProxyServer, "proxy.corp");
    EXPECT_EQ(ftp.ProxyPort, "8080");
    EXPECT_EQ(ftp.ProxyUser, "corp\\op");
    EXPECT_EQ(ftp.ProxyPass, "pw");
    EXPECT_EQ(ftp.ConnectionType, ftpctHttpProxyPassive);
    EXPECT_EQ(ftp.HttpAuthType, ftphtatDetect);

    TFTPServerSettings withServer;
    withServer.FTPServer = "ftp.example";
    const TFTPServerSettings before = withServer;
    // The FTP server already has a name, so its settings count as made by the user and the call
    // changes nothing.
    CopyServerProxyToFTPSettings(withServer, qx);
    EXPECT_TRUE(SameFTPServerSettings(withServer, before));
    // Checked apart from the comparison above, which ignores proxy fields on a direct connection
    // and would miss a copied proxy.
    EXPECT_TRUE(withServer.ProxyServer.isEmpty());

    TFTPServerSettings noProxy;
    // Without a proxy server there is nothing to copy, even though port, user and password are
    // present.
    CopyServerProxyToFTPSettings(noProxy, TServerSettings{"https://qx.example", "", "8080", "u", "p"});
    EXPECT_TRUE(noProxy.ProxyPort.isEmpty());
    EXPECT_EQ(noProxy.ConnectionType, ftpctDirectPassive);
}

TEST(Config, EnumerationNamesRoundTripAndIgnoreAsciiCase)
{
    // The loops step through the numeric values, so the enumerators must follow one another
    // without gaps. An enumerator added behind the last one needs a new upper bound here.
    for (int i = ftpctDirectActive; i <= ftpctHttpProxyPassive; ++i) {
        TFTPConnectionType v = ftpctDirectActive;
        const auto t = static_cast<TFTPConnectionType>(i);
        ASSERT_TRUE(TryFTPConnectionTypeFromName(FTPConnectionTypeName(t).toLower(), v));
        EXPECT_EQ(v, t);
    }
    for (int i = ftpsslTypeNone; i <= ftpsslTypeImplicit; ++i) {
        TFTPSSLType v = ftpsslTypeNone;
        const auto t = static_cast<TFTPSSLType>(i);
        ASSERT_TRUE(TryFTPSSLTypeFromName(FTPSSLTypeName(t).toUpper(), v));
        EXPECT_EQ(v, t);
    }
    for (int i = ftphtatDetect; i <= ftphtatNtlm; ++i) {
        TFTPHttpTunnelAuthType v = ftphtatDetect;
        const auto t = static_cast<TFTPHttpTunnelAuthType>(i);
        ASSERT_TRUE(TryFTPHttpTunnelAuthTypeFromName(FTPHttpTunnelAuthTypeName(t), v));
        EXPECT_EQ(v, t);
    }
    EXPECT_EQ(FTPConnectionTypeName(ftpctSocks4APassive), "Socks4APassive");
    EXPECT_EQ(FTPSSLTypeName(ftpsslTypeAuthSsl), "AuthSsl");
    EXPECT_EQ(FTPHttpTunnelAuthTypeName(ftphtatNtlm), "Ntlm");

    // A failed lookup returns false and leaves the output as it was, so callers can put their
    // default there beforehand.
    TFTPConnectionType kept = ftpctDirectPassive;
    EXPECT_FALSE(TryFTPConnectionTypeFromName("Socks6Passive", kept));
    EXPECT_FALSE(TryFTPConnectionTypeFromName("", kept));
    // U+017F folds to "s" under Unicode rules; stored names only ignore ASCII case.
    EXPECT_FALSE(TryFTPConnectionTypeFromName(QString::fromUtf8("Socks5Pa\u017F\u017Five"), kept));
    EXPECT_EQ(kept, ftpctDirectPassive);
    EXPECT_TRUE(FTPSSLTypeName(static_cast<TFTPSSLType>(9)).isEmpty());
}
