/*
 * Turns server settings into dialog input, and checks that input before it becomes settings again.
 * InitFromSettings fills CurrSettings and the dialog's fields; CheckSettings puts accepted values
 * into CurrSettings, and SaveToSettings copies them out, so it belongs after a check that
 * succeeded. A failed check gives one message and, when asked, the field it belongs to.
 */
#include "ServerSettingsLogic.h"

#include "StrUtils.h"

namespace {

bool Refuse(const char *text, TServerSettingsField field, QString &ErrMsg, TServerSettingsField *AField)
{
    ErrMsg = QString::fromLatin1(text);
    if (AField)
        *AField = field;
    return false;
}

} // namespace

TServerSettingsInput TServerSettingsLogic::InitFromSettings(const TServerSettings &ASettings)
{
    CurrSettings = ASettings;
    TServerSettingsInput input;
    input.Server = ASettings.Server;
    // A proxy with just one of the two is shown unticked, and accepting the dialog that way clears
    // it.
    if (!ASettings.ProxyServer.isEmpty() && !ASettings.ProxyPort.isEmpty()) {
        input.UseProxy = true;
        input.ProxyServer = ASettings.ProxyServer;
        input.ProxyPort = ASettings.ProxyPort;
        input.ProxyUser = ASettings.ProxyUser;
        input.ProxyPassword = ASettings.ProxyPass;
    }
    return input;
}

bool TServerSettingsLogic::CheckSettings(const TServerSettingsInput &AInput, QString &ErrMsg,
                                         TServerSettingsField *AField)
{
    if (AField)
        *AField = ssfNone;
    const QString server = TrimControl(AInput.Server);
    if (server.isEmpty())
        return Refuse(SServerNotSpecified, ssfServer, ErrMsg, AField);
    CurrSettings.Server = server;
    if (!AInput.UseProxy) {
        CurrSettings.ProxyServer.clear();
        CurrSettings.ProxyPort.clear();
        CurrSettings.ProxyUser.clear();
        CurrSettings.ProxyPass.clear();
        return true;
    }
    const QString proxyServer = TrimControl(AInput.ProxyServer);
    if (proxyServer.isEmpty())
        return Refuse(SProxyServerNotSpecified, ssfProxyServer, ErrMsg, AField);
    const QString portText = TrimControl(AInput.ProxyPort);
    if (portText.isEmpty())
        return Refuse(SPortNotSpecified, ssfProxyPort, ErrMsg, AField);
    bool isNumber = false;
    // The port is later stored from this number, so "0080" becomes "80"; 0 and 65535 are refused.
    const int port = portText.toInt(&isNumber, 10);
    if (!isNumber || port < 1 || port > 65534)
        return Refuse(SPortOutOfRange, ssfProxyPort, ErrMsg, AField);
    const QString user = TrimControl(AInput.ProxyUser);
    // The password is not trimmed, so even a single space needs a user name.
    if (!AInput.ProxyPassword.isEmpty() && user.isEmpty())
        return Refuse(SUserNotSpecified, ssfProxyUser, ErrMsg, AField);
    // Written together after the last check, so a refusal leaves the four earlier proxy values in
    // place.
    CurrSettings.ProxyServer = proxyServer;
    CurrSettings.ProxyPort = QString::number(port);
    CurrSettings.ProxyUser = user;
    CurrSettings.ProxyPass = AInput.ProxyPassword;
    return true;
}
