#pragma once

#include "WizardPageLogic.h"
#include "ftp/FtpClient.h"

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

    // The caption of the remote tree's top node: "<ftp>" and the updates path with one leading "/" and no
    // trailing one, or the host name when the path is empty or "/".
    static QString FtpRootCaption(const QString &AUpdatesPath, const QString &AHost);
    // The progress event of every FTP client the wizard makes: it passes the client's Aborted flag back as
    // the abort request (and aborts when the wizard has no client any more), and feeds the FTP job dialog's
    // gauge while that dialog shows a transfer of the same client.
    static TFTPProgressEvent MakeProgressEvent(TWizardState &AState);
};

// What the FTP job dialog offers the progress event: when it shows the progress of a transfer of AClient, it
// takes the byte count and refreshes its gauge. The dialog that the shared state names as the open FTP job
// dialog implements it.
class TFTPProgressSink
{
public:
    virtual ~TFTPProgressSink() = default;
    virtual bool ShowsProgressOf(const TFTPClient *AClient) const = 0;
    virtual void SetTransferProgress(qint64 ACount) = 0;
};
