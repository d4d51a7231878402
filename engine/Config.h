#pragma once

#include <QString>

// The plain records that carry the operator's settings through the tool: the product-server connection, the
// FTP connection with its enumerations, and the whole set of wizard settings.

// How the FTP connection is made. The order of the values is stored and shown; keep it. The enumerations
// have a fixed underlying type so that a value read from outside and not yet checked is still a value.
enum TFTPConnectionType : int
{
    ftpctDirectActive,
    ftpctDirectPassive,
    ftpctProxyActive,
    ftpctProxyPassive,
    ftpctSocks4Passive,
    ftpctSocks4APassive,
    ftpctSocks5Passive,
    ftpctHttpProxyPassive,
};

// The TLS mode of the FTP connection.
enum TFTPSSLType : int
{
    ftpsslTypeNone,
    ftpsslTypeAuthTls,
    ftpsslTypeAuthSsl,
    ftpsslTypeImplicit,
};

// Authentication at the HTTP proxy tunnel.
enum TFTPHttpTunnelAuthType : int
{
    ftphtatDetect,
    ftphtatNone,
    ftphtatBasic,
    ftphtatDigest,
    ftphtatNtlm,
};

// The product-server connection. An empty ProxyServer means no proxy.
struct TServerSettings
{
    QString Server;
    QString ProxyServer;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPass;
};

// The FTP connection to the update server.
struct TFTPServerSettings
{
    QString FTPServer;
    QString FTPPort;
    QString FTPUser;
    QString FTPPass;
    QString FTPAccount;
    QString UpdatesPath;
    TFTPConnectionType ConnectionType = ftpctDirectPassive;
    TFTPSSLType SSLType = ftpsslTypeNone;
    QString ProxyServer;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPass;
    TFTPHttpTunnelAuthType HttpAuthType = ftphtatDetect;
};

// The wizard's settings.
struct TSettings
{
    QString DlgKeysFolder;
    QString TemplateFile;
    QString SrcFolder;
    QString UpdateFolder;
    QString FTPUpdatesFolder;
    TServerSettings QXServer;
    TFTPServerSettings FTPServer;
    QString UpdateName;
    QString UpdateDesc;
    QString PreparedUpdateFolder;
    QString UpdateDescriptorFile;
    // The stored texts of the two proxy passwords as read from a settings file when they could not be opened
    // (no usable key, another user's or machine's file). While the password stays empty, the settings are
    // written with this text exactly as it was read, so a password nobody could see is never lost; a password
    // typed anew takes its place.
    QString QXProxyPassStored;
    QString FTPProxyPassStored;
};

void ClearServerSettings(TServerSettings &ASettings);
// True when all five strings are equal (case-sensitive).
bool SameServerSettings(const TServerSettings &A, const TServerSettings &B);

// The defaults: all strings empty, direct passive, no TLS, tunnel authentication detected.
void ClearFTPServerSettings(TFTPServerSettings &ASettings);
// True when A and B describe the same connection: only the fields that A's connection kind uses are compared,
// so leftovers of another kind do not count as a change.
bool SameFTPServerSettings(const TFTPServerSettings &A, const TFTPServerSettings &B);
// Starts the FTP settings from the product server's proxy: only when the FTP settings have no server yet and
// the product-server settings have a proxy; otherwise changes nothing.
void CopyServerProxyToFTPSettings(TFTPServerSettings &AFTPSettings, const TServerSettings &AServerSettings);

void ClearSettings(TSettings &ASettings);

// The names under which the enumerations are stored ("DirectPassive", "AuthTls", "Ntlm", ...). A value
// outside the enumeration gives an empty name.
QString FTPConnectionTypeName(TFTPConnectionType AValue);
QString FTPSSLTypeName(TFTPSSLType AValue);
QString FTPHttpTunnelAuthTypeName(TFTPHttpTunnelAuthType AValue);

// Reads a stored name, ignoring the case of ASCII letters. An unknown name gives false and leaves AValue.
bool TryFTPConnectionTypeFromName(const QString &AName, TFTPConnectionType &AValue);
bool TryFTPSSLTypeFromName(const QString &AName, TFTPSSLType &AValue);
bool TryFTPHttpTunnelAuthTypeFromName(const QString &AName, TFTPHttpTunnelAuthType &AValue);
