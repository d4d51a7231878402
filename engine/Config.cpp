/*
 * Resets, compares and converts the settings records. Enumeration values and their stored names
 * are matched by position in the three tables, through NameOf in one direction and ValueOf in the
 * other. The comparison of FTP settings looks only at fields the connection kind uses, and
 * CopyServerProxyToFTPSettings seeds those settings from the product server's proxy.
 */
#include "Config.h"

#include <array>

namespace {

// The position of a name is its enumeration value, DirectActive being 0 and HttpProxyPassive 7, so
// a change of order here or in the enumeration must be made in both.
const std::array<const char *, 8> ConnectionTypeNames = {"DirectActive",  "DirectPassive",   "ProxyActive",
                                                         "ProxyPassive",  "Socks4Passive",   "Socks4APassive",
                                                         "Socks5Passive", "HttpProxyPassive"};
const std::array<const char *, 4> SSLTypeNames = {"None", "AuthTls", "AuthSsl", "Implicit"};
const std::array<const char *, 5> HttpAuthTypeNames = {"Detect", "None", "Basic", "Digest", "Ntlm"};

// Stored names are compared ignoring the case of ASCII letters only.
bool SameNameAscii(const QString &AName, const char *AStored)
{
    const QLatin1StringView stored(AStored);
    if (AName.size() != stored.size())
        return false;
    for (qsizetype i = 0; i < AName.size(); ++i) {
        char16_t a = AName.at(i).unicode();
        // Going through unsigned char keeps a character above 127 from being sign-extended into a
        // different UTF-16 value.
        char16_t b = static_cast<unsigned char>(stored.at(i).toLatin1());
        // 'N' (78) becomes 78 - 65 + 97 = 110, 'n'. Letters outside A to Z are left alone, so the
        // result does not depend on the locale.
        if (a >= u'A' && a <= u'Z')
            a = a - u'A' + u'a';
        if (b >= u'A' && b <= u'Z')
            b = b - u'A' + u'a';
        if (a != b)
            return false;
    }
    return true;
}

template <typename TEnum, std::size_t N>
QString NameOf(const std::array<const char *, N> &ANames, TEnum AValue)
{
    // A negative value turns into a huge unsigned index, so the single test against N rejects both
    // ends: -1 and 8 each give an empty connection name.
    const auto index = static_cast<std::size_t>(AValue);
    return index < N ? QString::fromLatin1(ANames[index]) : QString();
}

template <typename TEnum, std::size_t N>
bool ValueOf(const std::array<const char *, N> &ANames, const QString &AName, TEnum &AValue)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (SameNameAscii(AName, ANames[i])) {
            AValue = static_cast<TEnum>(i);
            return true;
        }
    }
    return false;
}

} // namespace

void ClearServerSettings(TServerSettings &ASettings)
{
    ASettings = TServerSettings();
}

bool SameServerSettings(const TServerSettings &A, const TServerSettings &B)
{
    return A.Server == B.Server && A.ProxyServer == B.ProxyServer && A.ProxyPort == B.ProxyPort &&
           A.ProxyUser == B.ProxyUser && A.ProxyPass == B.ProxyPass;
}

void ClearFTPServerSettings(TFTPServerSettings &ASettings)
{
    // Assigning a fresh record also drops the proxy fields, so nothing of an earlier connection is
    // left behind.
    ASettings = TFTPServerSettings();
    ASettings.ConnectionType = ftpctDirectPassive;
    ASettings.SSLType = ftpsslTypeNone;
    ASettings.HttpAuthType = ftphtatDetect;
}

bool SameFTPServerSettings(const TFTPServerSettings &A, const TFTPServerSettings &B)
{
    // These fields count for every kind of connection. Since ConnectionType is equal past this
    // point, switching on A's kind below holds for B as well.
    if (A.FTPServer != B.FTPServer || A.FTPPort != B.FTPPort || A.FTPUser != B.FTPUser ||
        A.FTPPass != B.FTPPass || A.FTPAccount != B.FTPAccount || A.UpdatesPath != B.UpdatesPath ||
        A.ConnectionType != B.ConnectionType || A.SSLType != B.SSLType)
        return false;
    // A direct connection uses no proxy, so differing proxy fields left in the records do not
    // matter.
    switch (A.ConnectionType) {
    case ftpctDirectActive:
    case ftpctDirectPassive:
        return true;
    default:
        break;
    }
    if (A.ProxyServer != B.ProxyServer || A.ProxyPort != B.ProxyPort)
        return false;
    switch (A.ConnectionType) {
    case ftpctSocks4Passive:
    case ftpctSocks4APassive:
        // For the two SOCKS4 kinds the password is left out: records differing only in ProxyPass
        // are the same.
        return A.ProxyUser == B.ProxyUser;
    case ftpctSocks5Passive:
        return A.ProxyUser == B.ProxyUser && A.ProxyPass == B.ProxyPass;
    case ftpctHttpProxyPassive:
        if (A.HttpAuthType != B.HttpAuthType)
            return false;
        // With authentication None the user and password are ignored; with the other kinds, Detect
        // included, both must match.
        return A.HttpAuthType == ftphtatNone || (A.ProxyUser == B.ProxyUser && A.ProxyPass == B.ProxyPass);
    // ProxyActive and ProxyPassive end here, where the proxy's server and port, already found
    // equal, decide.
    default:
        return true;
    }
}

void CopyServerProxyToFTPSettings(TFTPServerSettings &AFTPSettings, const TServerSettings &AServerSettings)
{
    // An FTP server already entered protects the whole record, including a connection kind chosen
    // by the operator. Past this test the kind and the proxy fields are overwritten.
    if (!AFTPSettings.FTPServer.isEmpty() || AServerSettings.ProxyServer.isEmpty())
        return;
    AFTPSettings.ProxyServer = AServerSettings.ProxyServer;
    AFTPSettings.ProxyPort = AServerSettings.ProxyPort;
    AFTPSettings.ProxyUser = AServerSettings.ProxyUser;
    AFTPSettings.ProxyPass = AServerSettings.ProxyPass;
    AFTPSettings.ConnectionType = ftpctHttpProxyPassive;
    AFTPSettings.HttpAuthType = ftphtatDetect;
}

void ClearSettings(TSettings &ASettings)
{
    // This also discards the stored texts of unopened proxy passwords, so settings written
    // afterwards no longer carry them.
    ASettings = TSettings();
    ClearServerSettings(ASettings.QXServer);
    ClearFTPServerSettings(ASettings.FTPServer);
}

QString FTPConnectionTypeName(TFTPConnectionType AValue)
{
    return NameOf(ConnectionTypeNames, AValue);
}

QString FTPSSLTypeName(TFTPSSLType AValue)
{
    return NameOf(SSLTypeNames, AValue);
}

QString FTPHttpTunnelAuthTypeName(TFTPHttpTunnelAuthType AValue)
{
    return NameOf(HttpAuthTypeNames, AValue);
}

bool TryFTPConnectionTypeFromName(const QString &AName, TFTPConnectionType &AValue)
{
    return ValueOf(ConnectionTypeNames, AName, AValue);
}

bool TryFTPSSLTypeFromName(const QString &AName, TFTPSSLType &AValue)
{
    return ValueOf(SSLTypeNames, AName, AValue);
}

bool TryFTPHttpTunnelAuthTypeFromName(const QString &AName, TFTPHttpTunnelAuthType &AValue)
{
    return ValueOf(HttpAuthTypeNames, AName, AValue);
}
