#pragma once

#include "Config.h"

#include <QString>

// What the server-settings dialog shows and the operator types.
struct TServerSettingsInput
{
    QString Server;
    bool UseProxy = false;
    QString ProxyServer;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPassword;
};

// The input a failed check points at, so that the dialog can put the caret there.
enum TServerSettingsField
{
    ssfNone,
    ssfServer,
    ssfProxyServer,
    ssfProxyPort,
    ssfProxyUser,
};

// The rules of the product-server settings dialog: the address of the server and an optional proxy.
class TServerSettingsLogic
{
public:
    static constexpr const char *SServerNotSpecified = "Server is not specified.";
    static constexpr const char *SProxyServerNotSpecified = "Proxy server is not specified.";
    static constexpr const char *SPortNotSpecified = "Port is not specified.";
    static constexpr const char *SPortOutOfRange = "Port must be number 1..65534";
    static constexpr const char *SUserNotSpecified = "User is not specified.";

    TServerSettings CurrSettings;

    // Copies the settings and gives what the dialog shows: the proxy ticked and filled only when both its
    // server and port are given, else unticked and empty.
    TServerSettingsInput InitFromSettings(const TServerSettings &ASettings);
    void SaveToSettings(TServerSettings &ASettings) const { ASettings = CurrSettings; }
    // The check of OK; the first failure wins. On success CurrSettings holds the trimmed server, and the
    // trimmed proxy server, the port as its decimal text, the trimmed user and the password as typed (all
    // four empty without the proxy). The password never appears in a message.
    bool CheckSettings(const TServerSettingsInput &AInput, QString &ErrMsg,
                       TServerSettingsField *AField = nullptr);
};
