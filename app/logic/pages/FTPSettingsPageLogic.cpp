/*
 * Reads the controls of the FTP settings page into TFTPServerSettings in two ways: ReadFTPSettings
 * checks strictly and names the first wrong control, UpdateSettings stores what is there without
 * complaint. Both must trim and choose fields alike, because InputDiffersFromSettings compares a
 * strict reading with the stored settings. The connection type decides which group of edits fills
 * the shared ProxyServer, ProxyPort, ProxyUser and ProxyPass. The root's caption and the progress
 * callback for transfers are made here too.
 */
#include "FTPSettingsPageLogic.h"

#include "QXServerPageLogic.h"
#include "WizardState.h"

namespace {

// These kinds read a server and a port only. The HTTP proxy kind has a branch of its own, since it
// also has an authentication type and a login.
bool IsProxyKind(TFTPConnectionType AType)
{
    return AType == ftpctProxyActive || AType == ftpctProxyPassive;
}

// The three kinds share server, port and user; a password is read for SOCKS5 alone, as SOCKS4 and
// SOCKS4A have no field for one.
bool IsSocksKind(TFTPConnectionType AType)
{
    return AType == ftpctSocks4Passive || AType == ftpctSocks4APassive || AType == ftpctSocks5Passive;
}

// Callers pass the last enumerator plus one as ACount and cast the index afterwards, which relies
// on enums that count from 0 without gaps. An enumerator added behind the last one needs those
// calls changed. An index of -1, a combo box without a selection, is refused.
bool ValidIndex(int AIndex, int ACount)
{
    return AIndex >= 0 && AIndex < ACount;
}

} // namespace

// The first failure ends the reading and leaves ASettings partly filled, so it is usable only
// after true. Fields that the chosen kind does not use are not written, so the caller has to clear
// ASettings beforehand.
bool TFTPSettingsPageLogic::ReadFTPSettings(const TFTPSettingsPageInput &AInput,
                                            TFTPServerSettings &ASettings,
                                            TFTPSettingsControl &AInvalidControl, QString &ErrorDesc)
{
    AInvalidControl = TFTPSettingsControl::None;
    // Returns false itself, so that a check can set the control and the text and leave in a single
    // statement.
    const auto fail = [&](TFTPSettingsControl AControl, const char *AText) {
        AInvalidControl = AControl;
        ErrorDesc = QString::fromLatin1(AText);
        return false;
    };

    ASettings.FTPServer = AInput.Server.trimmed();
    if (ASettings.FTPServer.isEmpty())
        return fail(TFTPSettingsControl::edFtpServer, "FTP server is not specified.");
    // An empty port is tested apart from TryReadPort only to give it a message of its own.
    if (AInput.Port.trimmed().isEmpty())
        return fail(TFTPSettingsControl::edFtpPort, "FTP port is not specified.");
    if (!TryReadPort(AInput.Port, ASettings.FTPPort))
        return fail(TFTPSettingsControl::edFtpPort, "FTP port must be number 1..65534");
    ASettings.FTPUser = AInput.User.trimmed();
    if (ASettings.FTPUser.isEmpty())
        return fail(TFTPSettingsControl::edFtpUser, "FTP user is not specified");
    // The password is not trimmed, as blanks may belong to it: a single blank passes here, but is
    // refused as a user.
    if (AInput.Password.isEmpty())
        return fail(TFTPSettingsControl::edFtpPass, "FTP password is not specified");
    ASettings.FTPPass = AInput.Password;
    ASettings.FTPAccount = AInput.Account.trimmed();
    ASettings.UpdatesPath = AInput.UpdatesPath.trimmed();
    if (!ValidIndex(AInput.ConnectionType, ftpctHttpProxyPassive + 1))
        return fail(TFTPSettingsControl::cbFtpConnectionType, "Connection type not selected");
    ASettings.ConnectionType = static_cast<TFTPConnectionType>(AInput.ConnectionType);
    if (!ValidIndex(AInput.SSLType, ftpsslTypeImplicit + 1))
        return fail(TFTPSettingsControl::cbFtpSSLType, "SSL type not selected");
    ASettings.SSLType = static_cast<TFTPSSLType>(AInput.SSLType);

    const TFTPConnectionType kind = ASettings.ConnectionType;
    // A kind that fits none of the three branches needs no proxy and leaves the proxy fields as
    // they came in.
    if (IsProxyKind(kind)) {
        ASettings.ProxyServer = AInput.ProxyServer.trimmed();
        if (ASettings.ProxyServer.isEmpty())
            return fail(TFTPSettingsControl::edFtpProxyServer, "Proxy server is not specified.");
        if (AInput.ProxyPort.trimmed().isEmpty())
            return fail(TFTPSettingsControl::edFtpProxyPort, "Proxy port is not specified.");
        if (!TryReadPort(AInput.ProxyPort, ASettings.ProxyPort))
            return fail(TFTPSettingsControl::edFtpProxyPort, "Proxy port must be number 1..65534");
    } else if (IsSocksKind(kind)) {
        ASettings.ProxyServer = AInput.SocksServer.trimmed();
        if (ASettings.ProxyServer.isEmpty())
            return fail(TFTPSettingsControl::edFtpSocksServer, "Socks server is not specified.");
        if (AInput.SocksPort.trimmed().isEmpty())
            return fail(TFTPSettingsControl::edFtpSocksPort, "Socks port is not specified.");
        if (!TryReadPort(AInput.SocksPort, ASettings.ProxyPort))
            return fail(TFTPSettingsControl::edFtpSocksPort, "Socks port must be number 1..65534");
        ASettings.ProxyUser = AInput.SocksUser.trimmed();
        if (kind == ftpctSocks5Passive) {
            // A password without a user is refused. Both empty is accepted, and so is a user
            // without a password.
            if (!AInput.SocksPassword.isEmpty() && ASettings.ProxyUser.isEmpty())
                return fail(TFTPSettingsControl::edFtpSocksUser, "Socks user is not specified.");
            ASettings.ProxyPass = AInput.SocksPassword;
        }
    } else if (kind == ftpctHttpProxyPassive) {
        ASettings.ProxyServer = AInput.HttpProxyServer.trimmed();
        if (ASettings.ProxyServer.isEmpty())
            return fail(TFTPSettingsControl::edFtpHttpProxyServer, "Http proxy server is not specified.");
        if (AInput.HttpProxyPort.trimmed().isEmpty())
            return fail(TFTPSettingsControl::edFtpHttpProxyPort, "Http proxy port is not specified.");
        if (!TryReadPort(AInput.HttpProxyPort, ASettings.ProxyPort))
            return fail(TFTPSettingsControl::edFtpHttpProxyPort, "Http proxy port must be number 1..65534");
        if (!ValidIndex(AInput.HttpAuthType, ftphtatNtlm + 1))
            return fail(TFTPSettingsControl::cbFtpHttpAuthType, "Http auth type not selected");
        ASettings.HttpAuthType = static_cast<TFTPHttpTunnelAuthType>(AInput.HttpAuthType);
        // Without authentication the login edits are not looked at, so text left in them neither
        // blocks the page nor gets into the settings.
        if (ASettings.HttpAuthType != ftphtatNone) {
            ASettings.ProxyUser = AInput.HttpProxyUser.trimmed();
            if (!AInput.HttpProxyPassword.isEmpty() && ASettings.ProxyUser.isEmpty())
                return fail(TFTPSettingsControl::edFtpHttpProxyUser, "Http proxy user is not specified.");
            ASettings.ProxyPass = AInput.HttpProxyPassword;
        }
    }
    return true;
}

// Input that does not pass the checks counts as different, and the "||" then skips the comparison
// with a half filled record. Clearing first gives unused fields the same values that
// UpdateSettings leaves in them.
bool TFTPSettingsPageLogic::InputDiffersFromSettings(const TFTPSettingsPageInput &AInput) const
{
    TFTPServerSettings settings;
    ClearFTPServerSettings(settings);
    TFTPSettingsControl control = TFTPSettingsControl::None;
    QString error;
    return !ReadFTPSettings(AInput, settings, control, error) ||
           !SameFTPServerSettings(settings, State.Settings.FTPServer);
}

void TFTPSettingsPageLogic::UpdateSettings(TSettings &ASettings, const TFTPSettingsPageInput &AInput)
{
    TFTPServerSettings &ftp = ASettings.FTPServer;
    // Clearing first drops what the previous kind left behind: after a change from SOCKS5 to
    // SOCKS4 no old ProxyPass remains. It also supplies the values that stay when an index below
    // is out of range.
    ClearFTPServerSettings(ftp);
    ftp.FTPServer = AInput.Server.trimmed();
    // The port is stored as typed, even if it is no number; refusing it is left to
    // ReadFTPSettings.
    ftp.FTPPort = AInput.Port.trimmed();
    ftp.FTPUser = AInput.User.trimmed();
    ftp.FTPPass = AInput.Password;
    ftp.FTPAccount = AInput.Account.trimmed();
    ftp.UpdatesPath = AInput.UpdatesPath.trimmed();
    if (ValidIndex(AInput.ConnectionType, ftpctHttpProxyPassive + 1))
        ftp.ConnectionType = static_cast<TFTPConnectionType>(AInput.ConnectionType);
    if (ValidIndex(AInput.SSLType, ftpsslTypeImplicit + 1))
        ftp.SSLType = static_cast<TFTPSSLType>(AInput.SSLType);
    // Taken from the stored settings and not from the input, so an index out of range selects the
    // branch of the cleared value.
    const TFTPConnectionType kind = ftp.ConnectionType;
    if (IsProxyKind(kind)) {
        ftp.ProxyServer = AInput.ProxyServer.trimmed();
        ftp.ProxyPort = AInput.ProxyPort.trimmed();
    } else if (IsSocksKind(kind)) {
        ftp.ProxyServer = AInput.SocksServer.trimmed();
        ftp.ProxyPort = AInput.SocksPort.trimmed();
        ftp.ProxyUser = AInput.SocksUser.trimmed();
        if (kind == ftpctSocks5Passive)
            ftp.ProxyPass = AInput.SocksPassword;
    } else if (kind == ftpctHttpProxyPassive) {
        ftp.ProxyServer = AInput.HttpProxyServer.trimmed();
        ftp.ProxyPort = AInput.HttpProxyPort.trimmed();
        if (ValidIndex(AInput.HttpAuthType, ftphtatNtlm + 1))
            ftp.HttpAuthType = static_cast<TFTPHttpTunnelAuthType>(AInput.HttpAuthType);
        // This too tests the stored type, which is still the cleared one when no valid type was
        // selected.
        if (ftp.HttpAuthType != ftphtatNone) {
            ftp.ProxyUser = AInput.HttpProxyUser.trimmed();
            ftp.ProxyPass = AInput.HttpProxyPassword;
        }
    }
}

// An empty path and "/" show the host. Otherwise "data/" becomes "/data/", then "/data", and is
// shown as "<ftp>/data". As "/" has been dealt with before, cutting the last slash cannot leave an
// empty path.
QString TFTPSettingsPageLogic::FtpRootCaption(const QString &AUpdatesPath, const QString &AHost)
{
    QString path = AUpdatesPath.trimmed();
    if (path.isEmpty() || path == QLatin1String("/"))
        return AHost;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QStringLiteral("<ftp>") + path;
}

// The returned callback holds a reference to AState, so the state must outlive every client that
// keeps the callback.
TFTPProgressEvent TFTPSettingsPageLogic::MakeProgressEvent(TWizardState &AState)
{
    return [&AState](TFTPClient *ASender, qint64 ACount, bool &AAbort) {
        TFTPClient *client = AState.FTPClient.get();
        if (!client) {
            // With no client left in the state the transfer is told to stop, and the progress form
            // is not touched.
            AAbort = true;
            return;
        }
        // The flag comes from the state's client and not from ASender, so aborting that client
        // also stops a transfer that another client reports through this callback.
        AAbort = client->Aborted;
        // dynamic_cast gives null for a missing form as well as for one that is no progress sink,
        // so both are skipped. ShowsProgressOf keeps the counts of other clients out of the
        // display.
        if (auto *sink = dynamic_cast<TFTPProgressSink *>(AState.FTPUploadDlgForm.data());
            sink && sink->ShowsProgressOf(ASender))
            sink->SetTransferProgress(ACount);
    };
}
