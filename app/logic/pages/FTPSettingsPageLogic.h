#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TFTPServerSettings;
struct TSettings;

// What the FTP settings page's controls hold. The drop-down lists give the index of the selected item in
// the order of their enumerations, -1 when nothing is selected.
struct TFTPSettingsPageInput
{
    QString Server;
    QString Port;
    QString User;
    QString Password;
    QString Account;
    QString UpdatesPath;
    int ConnectionType = -1;
    int SSLType = -1;
    QString ProxyServer;
    QString ProxyPort;
    QString SocksServer;
    QString SocksPort;
    QString SocksUser;
    QString SocksPassword;
    QString HttpProxyServer;
    QString HttpProxyPort;
    int HttpAuthType = -1;
    QString HttpProxyUser;
    QString HttpProxyPassword;
};

// The control a failed check of the FTP settings page points at.
enum class TFTPSettingsControl
{
    None,
    edFtpServer,
    edFtpPort,
    edFtpUser,
    edFtpPass,
    cbFtpConnectionType,
    cbFtpSSLType,
    edFtpProxyServer,
    edFtpProxyPort,
    edFtpSocksServer,
    edFtpSocksPort,
    edFtpSocksUser,
    edFtpHttpProxyServer,
    edFtpHttpProxyPort,
    cbFtpHttpAuthType,
    edFtpHttpProxyUser,
};

// The page of the FTP connection to the update server.
class TFTPSettingsPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The page's check over a freshly cleared record: fields the chosen connection kind does not use stay
    // empty. The first failure names its control and sets ErrorDesc.
    static bool ReadFTPSettings(const TFTPSettingsPageInput &AInput, TFTPServerSettings &ASettings,
                                TFTPSettingsControl &AInvalidControl, QString &ErrorDesc);
    // The input fails the check or gives another connection than the confirmed one.
    bool InputDiffersFromSettings(const TFTPSettingsPageInput &AInput) const;
    // The input laid over the settings without checks.
    static void UpdateSettings(TSettings &ASettings, const TFTPSettingsPageInput &AInput);
};
