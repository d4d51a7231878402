#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TFTPServerSettings;
struct TServerSettings;
struct TSettings;
class TQXUpdateConfiguration;

// What the product-server page's controls hold.
struct TQXServerPageInput
{
    QString Server;
    bool UseProxy = false;
    QString ProxyServer;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPassword;
};

// The control a failed check of the product-server page points at.
enum class TQXServerControl
{
    None,
    edQXServer,
    edQXProxyServer,
    edQXProxyPort,
    edQXProxyUser,
};

// The page of the vendor's product server and its optional proxy.
class TQXServerPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The page's check: the first failure names its control and sets ErrorDesc.
    static bool ReadServerSettings(const TQXServerPageInput &AInput, TServerSettings &ASettings,
                                   TQXServerControl &AInvalidControl, QString &ErrorDesc);
    // The input fails the check or gives other settings than the confirmed ones.
    bool InputDiffersFromSettings(const TQXServerPageInput &AInput) const;
    // The input laid over the settings without checks.
    static void UpdateSettings(TSettings &ASettings, const TQXServerPageInput &AInput);

    // The FTP connection the update configuration proposes: the configuration's server, mode and updates
    // path, through the product server's proxy as an HTTP tunnel when there is one. User, password, account
    // and TLS mode are left for the operator.
    static TFTPServerSettings ProposeFTPSettings(const TServerSettings &AQXServer,
                                                 const TQXUpdateConfiguration &AConfig);
    // After the configuration was read: the FTP page keeps the confirmed connection when one names a server,
    // otherwise it shows the proposal.
    static bool KeepsStoredFTPSettings(const TSettings &ASettings);
};

// A port typed by the operator: an integer 1 .. 65534 (blanks around it allowed); its decimal text.
bool TryReadPort(const QString &AText, QString &APort);
