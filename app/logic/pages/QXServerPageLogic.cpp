/*
 * Turns what the operator typed for the product server and its optional proxy into settings, and
 * derives an FTP connection from them. ReadServerSettings is the checked path: it trims the texts
 * and normalises the port through TryReadPort, and InputDiffersFromSettings runs it on scratch
 * settings to compare the result with those in State. UpdateSettings copies the same fields
 * without checks, so half-finished input can be stored as well. ProposeFTPSettings combines server
 * settings with an update configuration.
 */
#include "QXServerPageLogic.h"

#include "WinPath.h"
#include "WizardState.h"
#include "update/UpdateConfig.h"

bool TryReadPort(const QString &AText, QString &APort)
{
    bool ok = false;
    const int port = AText.trimmed().toInt(&ok);
    // APort stays untouched on a refusal. For example " 0080 " gives "80", while "0", "65535",
    // "80a" and a number too large for an int are refused.
    if (!ok || port < 1 || port > 65534)
        return false;
    APort = QString::number(port);
    return true;
}

bool TQXServerPageLogic::ReadServerSettings(const TQXServerPageInput &AInput, TServerSettings &ASettings,
                                            TQXServerControl &AInvalidControl, QString &ErrorDesc)
{
    AInvalidControl = TQXServerControl::None;
    const auto fail = [&](TQXServerControl AControl, const char *AText) {
        AInvalidControl = AControl;
        ErrorDesc = QString::fromLatin1(AText);
        return false;
    };

    const QString server = AInput.Server.trimmed();
    if (server.isEmpty())
        return fail(TQXServerControl::edQXServer, "QX Server is not specified.");
    // Written before the proxy checks: when one of those fails, ASettings already has the new
    // server but still its old proxy fields.
    ASettings.Server = server;
    if (!AInput.UseProxy) {
        // An empty ProxyServer is what marks a connection without proxy; ProposeFTPSettings tests
        // just that field.
        ASettings.ProxyServer.clear();
        ASettings.ProxyPort.clear();
        ASettings.ProxyUser.clear();
        ASettings.ProxyPass.clear();
        return true;
    }
    const QString proxyServer = AInput.ProxyServer.trimmed();
    if (proxyServer.isEmpty())
        return fail(TQXServerControl::edQXProxyServer, "Proxy server is not specified.");
    QString port;
    if (AInput.ProxyPort.trimmed().isEmpty())
        return fail(TQXServerControl::edQXProxyPort, "Port is not specified.");
    if (!TryReadPort(AInput.ProxyPort, port))
        return fail(TQXServerControl::edQXProxyPort, "Port must be number 1..65534");
    const QString user = AInput.ProxyUser.trimmed();
    // A user without a password passes, a password without a user does not. The password is never
    // trimmed, so blanks in it count.
    if (!AInput.ProxyPassword.isEmpty() && user.isEmpty())
        return fail(TQXServerControl::edQXProxyUser, "User is not specified.");
    ASettings.ProxyServer = proxyServer;
    ASettings.ProxyPort = port;
    ASettings.ProxyUser = user;
    ASettings.ProxyPass = AInput.ProxyPassword;
    return true;
}

bool TQXServerPageLogic::InputDiffersFromSettings(const TQXServerPageInput &AInput) const
{
    TServerSettings settings;
    ClearServerSettings(settings);
    TQXServerControl control = TQXServerControl::None;
    QString error;
    // The check has to come first because it fills the settings that the comparison reads; input
    // that fails it counts as different without being compared.
    return !ReadServerSettings(AInput, settings, control, error) ||
           !SameServerSettings(settings, State.Settings.QXServer);
}

void TQXServerPageLogic::UpdateSettings(TSettings &ASettings, const TQXServerPageInput &AInput)
{
    ClearServerSettings(ASettings.QXServer);
    ASettings.QXServer.Server = AInput.Server.trimmed();
    if (AInput.UseProxy) {
        ASettings.QXServer.ProxyServer = AInput.ProxyServer.trimmed();
        ASettings.QXServer.ProxyPort = AInput.ProxyPort.trimmed();
        ASettings.QXServer.ProxyUser = AInput.ProxyUser.trimmed();
        ASettings.QXServer.ProxyPass = AInput.ProxyPassword;
    }
}

TFTPServerSettings TQXServerPageLogic::ProposeFTPSettings(const TServerSettings &AQXServer,
                                                          const TQXUpdateConfiguration &AConfig)
{
    TFTPServerSettings proposal;
    ClearFTPServerSettings(proposal);
    if (!AQXServer.ProxyServer.isEmpty()) {
        proposal.ProxyServer = AQXServer.ProxyServer;
        proposal.ProxyPort = AQXServer.ProxyPort;
        proposal.ProxyUser = AQXServer.ProxyUser;
        proposal.ProxyPass = AQXServer.ProxyPass;
        // The mode branches below switch only the direct and proxy types, so this type survives
        // both modes and just the port follows the mode.
        proposal.ConnectionType = ftpctHttpProxyPassive;
        proposal.HttpAuthType = ftphtatDetect;
    }
    proposal.FTPServer = AConfig.FtpServer;
    // An unknown mode leaves the port and the connection type as they are at this point.
    if (winpath::SameText(AConfig.FtpMode, QStringLiteral("passive"))) {
        proposal.FTPPort = QStringLiteral("21");
        if (proposal.ConnectionType == ftpctDirectActive)
            proposal.ConnectionType = ftpctDirectPassive;
        else if (proposal.ConnectionType == ftpctProxyActive)
            proposal.ConnectionType = ftpctProxyPassive;
    } else if (winpath::SameText(AConfig.FtpMode, QStringLiteral("active"))) {
        proposal.FTPPort = QStringLiteral("990");
        if (proposal.ConnectionType == ftpctDirectPassive)
            proposal.ConnectionType = ftpctDirectActive;
        else if (proposal.ConnectionType == ftpctProxyPassive)
            proposal.ConnectionType = ftpctProxyActive;
    }
    proposal.UpdatesPath = AConfig.FtpDefaultPath;
    return proposal;
}

bool TQXServerPageLogic::KeepsStoredFTPSettings(const TSettings &ASettings)
{
    return !ASettings.FTPServer.FTPServer.isEmpty();
}
