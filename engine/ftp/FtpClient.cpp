#include "ftp/FtpClient.h"

#include "CodePage.h"
#include "StrUtils.h"
#include "ftp/FtpListing.h"
#include "net/CurlRunner.h"
#include "net/TlsSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QSet>
#include <QThread>

#include <algorithm>

#include <curl/curl.h>

const char *const TFTPClient::OtherCommandInProgressText = "Other ftp command in progress";
const char *const TFTPClient::InvalidNameText = "Invalid name";
const char *const TFTPClient::ActiveTlsUnsupportedText =
    "Active mode does not work with TLS in the installed transfer library (libcurl before 8.0.0): choose a "
    "passive connection type for this server";

namespace {

const char *const NameNotSpecifiedText = "Name not specified";
const char *const OldNameNotSpecifiedText = "Old name not specified";
const char *const NewNameNotSpecifiedText = "New name not specified";
const char *const NameNotInCodePageText = "Name cannot be written in the server's character set";
const char *const InvalidServerText = "Invalid server address";
const char *const InvalidPortText = "Invalid port";
const char *const NoReplyText = "The connection ended before the server replied";
const char *const OutOfStepText =
    "the server's replies are out of step with the commands (it sent a reply nobody asked for); the "
    "connection was closed and none of its replies to this command is trusted";
// Ends every exchange on a kept connection: its one known answer (215) shows that each reply before it went
// to its own command and that nothing is left over for the next command.
const char *const SyncCommand = "SYST";
constexpr int SyncReplyCode = 215;
// The answers to PASS and ACCT, in place of the server's words.
const char *const PasswordRefusedText =
    "Login refused; the server's words are not shown, as they may repeat the password";
const char *const AccountRefusedText =
    "Account refused; the server's words are not shown, as they may repeat the password";
const char *const SecretReplyText = "The server's words are not shown, as they may repeat the password";
const char *const UserField = "FTP user name";
const char *const PasswordField = "FTP password";
const char *const AccountField = "FTP account";
const char *const ProxyUserField = "proxy user name";
const char *const ProxyPasswordField = "proxy password";

// Ports offered to the server for active data connections.
const char *const ActivePortRange = ":50000-65000";

// Why a local write failed, in the device's words when it has any.
QString WriteErrorText(const QIODevice &ADevice)
{
    const QString text = ADevice.errorString();
    return text.isEmpty() || text == QLatin1String("Unknown error")
               ? QStringLiteral("the file could not be written")
               : text;
}

bool IsBlankName(const QString &AName)
{
    return AName.trimmed().isEmpty();
}

bool HasLineBreakOrNul(const QString &AText)
{
    for (const QChar c : AText)
        if (c == QChar(0) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return true;
    return false;
}

// A host name, an IPv4 address or an IPv6 address (bare or in brackets); nothing that could change what the
// address means to the transfer library.
bool IsValidHost(const QString &AHost)
{
    if (AHost.isEmpty() || AHost.size() > 253)
        return false;
    QString host = AHost;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const bool ipv6 = host.contains(QLatin1Char(':'));
    for (const QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        (ipv6 ? c == QLatin1Char(':') : (c == QLatin1Char('-') || c == QLatin1Char('_')));
        if (!ok)
            return false;
    }
    return !host.isEmpty();
}

QByteArray HostForUrl(const QString &AHost)
{
    if (AHost.contains(QLatin1Char(':')) && !AHost.startsWith(QLatin1Char('[')))
        return '[' + AHost.toLatin1() + ']';
    return AHost.toLatin1();
}

bool IsValidPort(const QString &APort, bool AAllowEmpty)
{
    if (APort.isEmpty())
        return AAllowEmpty;
    bool ok = false;
    const int port = APort.toInt(&ok);
    return ok && port > 0 && port <= 65535 && !APort.startsWith(QLatin1Char('+'));
}

// libcurl before 8.0.0 cannot accept an active data connection under TLS: the transfer fails after the
// server has created the file.
bool ActiveTlsWorks()
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    return info && info->version_num >= 0x080000;
}

class TLockGuard
{
public:
    explicit TLockGuard(bool &AFlag) : FFlag(AFlag), FBefore(AFlag) { FFlag = true; }
    ~TLockGuard() { FFlag = FBefore; }
    TLockGuard(const TLockGuard &) = delete;
    TLockGuard &operator=(const TLockGuard &) = delete;

private:
    bool &FFlag;
    bool FBefore;
};

} // namespace

TFTPClient::TFTPClient(const TFTPServerSettings &ASettings, TFTPProgressEvent AOnProgress64)
    : Settings(ASettings), SslContext(std::make_unique<TQXSslContext>()),
      FTP(std::make_unique<TCurlRunner>()), OnProgress64(std::move(AOnProgress64)),
      // "*": a server that refuses the command does not fail the transfer.
      FSyncQuote(curl_slist_append(nullptr, (QByteArray("*") + SyncCommand).constData()))
{
    SslContext->QXInit();
    // TLS sessions stay cached in memory: servers that require the data connection to resume the control
    // connection's session refuse transfers otherwise.
    SslContext->SetSessionCacheEnabled(true);
    FTP->SetSecrets({Settings.FTPPass, Settings.ProxyPass});
    // The protocol lines pair each raw command with its reply; nothing of them is printed or kept but that.
    FTP->SetTraceHandler([this](bool AOutgoing, QByteArrayView ALine) { OnTrace(AOutgoing, ALine); });
}

TFTPClient::~TFTPClient()
{
    *FAlive = false;
    Close();
}

const TFTPReply *TFTPClient::TExchange::Final() const
{
    return Replies.isEmpty() ? nullptr : &Replies.back();
}

void TFTPClient::OnTrace(bool AOutgoing, QByteArrayView ALine)
{
    if (AOutgoing) {
        TExchange exchange;
        // The password is never kept, not even in memory.
        const QByteArray upper = ALine.first(std::min<qsizetype>(ALine.size(), 5)).toByteArray().toUpper();
        exchange.Command =
            upper == "PASS " || upper == "ACCT " ? ALine.first(4).toByteArray() : ALine.toByteArray();
        FExchanges.append(std::move(exchange));
        FReplyReader.Clear();
        return;
    }
    if (!FReplyReader.AddLine(ALine))
        return;
    if (FExchanges.isEmpty())
        FExchanges.append(TExchange()); // the greeting
    TExchange &exchange = FExchanges.back();
    if (exchange.Command == "PASS" || exchange.Command == "ACCT") {
        // A server may repeat the password in its answer, cut, split over lines, in other letter case or
        // encoded in ways no blanking can foresee: the answer is kept, and so shown, by its code alone.
        const int code = FReplyReader.Reply().Code;
        const char *text = code < 400                   ? SecretReplyText
                           : exchange.Command == "PASS" ? PasswordRefusedText
                                                        : AccountRefusedText;
        TFTPReply reply;
        reply.Code = code;
        reply.Lines.append(QByteArray::number(code) + ' ' + text);
        exchange.Replies.append(std::move(reply));
        FReplyReader.Clear();
        return;
    }
    exchange.Replies.append(FReplyReader.Reply());
}

const TFTPClient::TExchange *TFTPClient::FindExchange(const QByteArray &ACommandStart) const
{
    for (qsizetype i = FExchanges.size() - 1; i >= 0; --i)
        if (FExchanges[i].Command.startsWith(ACommandStart))
            return &FExchanges[i];
    return nullptr;
}

const TFTPReply *TFTPClient::LastReply() const
{
    for (qsizetype i = FExchanges.size() - 1; i >= 0; --i)
        if (const TFTPReply *reply = FExchanges[i].Final())
            return reply;
    return nullptr;
}

QString TFTPClient::DecodeReply(const QByteArray &AText) const
{
    const QString text = Encoding == ftpencUtf8 ? QString::fromUtf8(AText) : codepage::FromAnsi(AText);
    return FTP->Redact(text);
}

bool TFTPClient::UsesTls() const
{
    return Settings.SSLType == ftpsslTypeAuthTls || Settings.SSLType == ftpsslTypeAuthSsl ||
           Settings.SSLType == ftpsslTypeImplicit;
}

bool TFTPClient::UsesActiveMode() const
{
    return Settings.ConnectionType == ftpctDirectActive || Settings.ConnectionType == ftpctProxyActive;
}

bool TFTPClient::UsesProxy() const
{
    return Settings.ConnectionType >= ftpctProxyActive && Settings.ConnectionType <= ftpctHttpProxyPassive;
}

bool TFTPClient::CheckCredentials(QString &ErrorDesc) const
{
    // Checked before every exchange, not only at the first connect: the library logs in again on its own
    // when a kept connection was lost.
    const std::pair<const QString &, const char *> values[] = {{Settings.FTPUser, UserField},
                                                               {Settings.FTPPass, PasswordField},
                                                               {Settings.FTPAccount, AccountField},
                                                               {Settings.ProxyUser, ProxyUserField},
                                                               {Settings.ProxyPass, ProxyPasswordField}};
    const qsizetype checked = UsesProxy() ? std::size(values) : 3;
    for (qsizetype i = 0; i < checked; ++i)
        if (!TCurlRunner::CheckCredential(values[i].first, QString::fromLatin1(values[i].second), ErrorDesc))
            return false;
    return true;
}

bool TFTPClient::CheckAddress(QString &ErrorDesc) const
{
    const bool viaFtpProxy =
        Settings.ConnectionType == ftpctProxyActive || Settings.ConnectionType == ftpctProxyPassive;
    const bool viaProxy = UsesProxy();
    if (!IsValidHost(Settings.FTPServer)) {
        ErrorDesc = QString::fromLatin1(InvalidServerText);
        return false;
    }
    if (!IsValidPort(Settings.FTPPort, true)) {
        ErrorDesc = QString::fromLatin1(InvalidPortText);
        return false;
    }
    if (viaProxy && (!IsValidHost(Settings.ProxyServer) || !IsValidPort(Settings.ProxyPort, viaFtpProxy))) {
        ErrorDesc =
            QString::fromLatin1(!IsValidHost(Settings.ProxyServer) ? InvalidServerText : InvalidPortText);
        return false;
    }
    return true;
}

QByteArray TFTPClient::UrlFor(const QByteArray &ARemotePath) const
{
    const bool viaFtpProxy =
        Settings.ConnectionType == ftpctProxyActive || Settings.ConnectionType == ftpctProxyPassive;
    QByteArray url = Settings.SSLType == ftpsslTypeImplicit ? "ftps://" : "ftp://";
    const QString &host = viaFtpProxy ? Settings.ProxyServer : Settings.FTPServer;
    const QString &port = viaFtpProxy ? Settings.ProxyPort : Settings.FTPPort;
    url += HostForUrl(host);
    if (!port.isEmpty())
        url += ':' + port.toLatin1();
    url += '/';
    // Every byte of the absolute path is escaped, its leading "/" too ("%2F"): the transfer library then
    // sends the path as it is, without changing folders on its own.
    url += ARemotePath.toPercentEncoding();
    return url;
}

void TFTPClient::PrepareTransfer(const QByteArray &AUrlPath)
{
    FTP->ResetOptions();
    FTP->SetProtocols("ftp,ftps", "ftp,ftps");
    const bool tls = UsesTls();
    FTP->ApplyTls(tls ? SslContext.get() : nullptr);
    FTP->SetWriteHandler({});
    FTP->SetReadHandler({});
    FTP->SetProgressHandler({});
    CURL *easy = FTP->Easy();
    if (!easy)
        return;
    curl_easy_setopt(easy, CURLOPT_URL, UrlFor(AUrlPath).constData());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 1L);
    if (tls) {
        // TLS 1.2 at most: under TLS 1.3 the server sends session tickets on every data connection after its
        // handshake; the transfer library closes an upload's data connection without reading them, the
        // system then resets the connection, and a server that has not read the end of the upload yet loses
        // it (vsftpd answers 426 and keeps a cut file).
        curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_DEFAULT) |
                             static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    }
    // No wait for the server is longer than the reply time-out: not for a reply (the library's own limit),
    // not for the server's data connection in active mode, not for a byte of a transfer (the runner's).
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>((Timeouts.ReplyMs + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(Timeouts.ReplyMs));
    FTP->SetStallTimeoutMs(Timeouts.ReplyMs);

    QString user = Settings.FTPUser;
    switch (Settings.ConnectionType) {
    case ftpctDirectActive:
        curl_easy_setopt(easy, CURLOPT_FTPPORT, ActivePortRange);
        break;
    case ftpctProxyActive:
    case ftpctProxyPassive:
        // The FTP proxy learns the server from the user name: USER user@host[:port].
        user += QLatin1Char('@') + Settings.FTPServer;
        if (!Settings.FTPPort.isEmpty() && Settings.FTPPort != QLatin1String("21"))
            user += QLatin1Char(':') + Settings.FTPPort;
        if (Settings.ConnectionType == ftpctProxyActive)
            curl_easy_setopt(easy, CURLOPT_FTPPORT, ActivePortRange);
        break;
    case ftpctSocks4Passive:
    case ftpctSocks4APassive:
    case ftpctSocks5Passive: {
        const long type = Settings.ConnectionType == ftpctSocks4Passive    ? CURLPROXY_SOCKS4
                          : Settings.ConnectionType == ftpctSocks4APassive ? CURLPROXY_SOCKS4A
                                                                           : CURLPROXY_SOCKS5_HOSTNAME;
        curl_easy_setopt(easy, CURLOPT_PROXY, HostForUrl(Settings.ProxyServer).constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(Settings.ProxyPort.toInt()));
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, type);
        if (!Settings.ProxyUser.isEmpty())
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, Settings.ProxyUser.toUtf8().constData());
        if (Settings.ConnectionType == ftpctSocks5Passive && !Settings.ProxyPass.isEmpty())
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, Settings.ProxyPass.toUtf8().constData());
        break;
    }
    case ftpctHttpProxyPassive: {
        curl_easy_setopt(easy, CURLOPT_PROXY, HostForUrl(Settings.ProxyServer).constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(Settings.ProxyPort.toInt()));
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (Settings.HttpAuthType != ftphtatNone) {
            const unsigned long auth = Settings.HttpAuthType == ftphtatBasic    ? CURLAUTH_BASIC
                                       : Settings.HttpAuthType == ftphtatDigest ? CURLAUTH_DIGEST
                                       : Settings.HttpAuthType == ftphtatNtlm   ? CURLAUTH_NTLM
                                                                                : CURLAUTH_ANY;
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, auth);
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, Settings.ProxyUser.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, Settings.ProxyPass.toUtf8().constData());
        }
        break;
    }
    default: // direct and passive
        break;
    }
    if (!user.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.toUtf8().constData());
    if (!Settings.FTPPass.isEmpty())
        curl_easy_setopt(easy, CURLOPT_PASSWORD, Settings.FTPPass.toUtf8().constData());
    if (!Settings.FTPAccount.isEmpty())
        curl_easy_setopt(easy, CURLOPT_FTP_ACCOUNT, Settings.FTPAccount.toUtf8().constData());

    switch (Settings.SSLType) {
    case ftpsslTypeAuthTls:
        curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        break;
    case ftpsslTypeAuthSsl:
        curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_SSL));
        break;
    case ftpsslTypeImplicit:
        curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        break;
    default:
        break;
    }
}

bool TFTPClient::RunCommand(const QString &ALabel, int ATimeoutMs, QString &ErrorDesc, const TSetup &ASetup,
                            const QList<QByteArray> &AQuotes)
{
    ErrorDesc.clear();
    if (FtpCommandLock) {
        // A command from the event loop while another one waits: the running one is left alone.
        ErrorDesc = QString::fromLatin1(OtherCommandInProgressText);
        FLastFailure = TFailure::Busy;
        FLastReason = ErrorDesc;
        return false;
    }
    FLastFailure = TFailure::None;
    FLastReason.clear();
    FLastReplyCode = 0;
    if (!CheckCredentials(ErrorDesc)) {
        FLastFailure = TFailure::Local;
        FLastReason = ErrorDesc;
        return false;
    }
    TLockGuard lock(FtpCommandLock);
    FExchanges.clear();
    FReplyReader.Clear();
    ASetup();
    if (CURL *easy = FTP->Easy())
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, FSyncQuote.get());
    FTP->SetTimeoutMs(ATimeoutMs);
    QString runnerError;
    const std::shared_ptr<bool> alive = FAlive;
    const bool ok = FTP->Perform(runnerError);
    if (!*alive) {
        // The client was destroyed from the event loop; nothing of it may be touched any more.
        ErrorDesc = runnerError;
        return false;
    }
    // The transfer's own stream and handlers are let go, also after a failure.
    FTP->SetWriteHandler({});
    FTP->SetReadHandler({});
    FTP->SetProgressHandler({});
    // A new control connection greets first.
    if (FConnected && !FExchanges.isEmpty() && FExchanges.front().Command.isEmpty()) {
        // The kept connection was gone and the library logged in again: the next operation sets the new
        // connection up as Connect does.
        FConnected = false;
    }
    if (ok && !CheckInStep()) {
        FLastFailure = TFailure::Transport;
        FLastReason = QString::fromLatin1(OutOfStepText);
        ErrorDesc = ALabel + QStringLiteral(" FAIL: ") + FLastReason;
        return false;
    }
    if (ok) {
        // The raw commands were sent so that a refusal keeps the connection; each reply tells.
        qsizetype from = 0;
        for (const QByteArray &quote : AQuotes) {
            const TExchange *exchange = nullptr;
            for (; from < FExchanges.size(); ++from) {
                if (FExchanges[from].Command == quote) {
                    exchange = &FExchanges[from++];
                    break;
                }
            }
            const TFTPReply *reply = exchange ? exchange->Final() : nullptr;
            if (reply && reply->Code < 400)
                continue;
            if (reply) {
                FLastFailure = TFailure::Refused;
                FLastReplyCode = reply->Code;
                FLastReason = DecodeReply(reply->Text());
            } else {
                FLastFailure = TFailure::Transport;
                FLastReason = QString::fromLatin1(NoReplyText);
                FConnected = false;
                FTP->DropConnections();
            }
            ErrorDesc = ALabel + QStringLiteral(" FAIL: ") + FLastReason;
            return false;
        }
        return true;
    }

    const int result = FTP->LastResult();
    const TFTPReply *last = LastReply();
    FLastReplyCode = last ? last->Code : 0;
    const bool answered = last && !FTP->WasAborted() && !FTP->WasStalled();
    const bool serverSaidNo =
        answered && FLastReplyCode >= 400 &&
        (result == CURLE_QUOTE_ERROR || result == CURLE_REMOTE_FILE_NOT_FOUND ||
         result == CURLE_FTP_COULDNT_RETR_FILE || result == CURLE_REMOTE_ACCESS_DENIED ||
         result == CURLE_UPLOAD_FAILED || result == CURLE_LOGIN_DENIED || result == CURLE_REMOTE_DISK_FULL ||
         result == CURLE_REMOTE_FILE_EXISTS || result == CURLE_FTP_COULDNT_SET_TYPE);
    FLastFailure = serverSaidNo ? TFailure::Refused : TFailure::Transport;
    // A failed transfer ends before the check of the reply stream: whatever the server still has to say
    // must not reach the next command.
    FConnected = false;
    FTP->DropConnections();
    // A server that closes the session says why in its 421 reply (the library reports a time-out then).
    FLastReason =
        serverSaidNo || (answered && FLastReplyCode == 421) ? DecodeReply(last->Text()) : runnerError;
    ErrorDesc = ALabel + QStringLiteral(" FAIL: ") + FLastReason;
    return false;
}

bool TFTPClient::CheckInStep()
{
    // The transfer library keeps reply lines that arrived together with a command's reply for the next
    // command, on this connection, even in the next transfer (libcurl 7.88 then also reads them from memory
    // it has already freed). Only a connection whose last exchange got the one known answer is used again.
    qsizetype last = FExchanges.size() - 1;
    // A connection the library ended with QUIT is gone, and with it anything it still held.
    while (last >= 0 && FExchanges[last].Command == "QUIT")
        --last;
    const TExchange *sync = last >= 0 ? &FExchanges[last] : nullptr;
    const TFTPReply *reply = sync && sync->Command == SyncCommand ? sync->Final() : nullptr;
    if (reply && reply->Code == SyncReplyCode)
        return true;
    FConnected = false;
    FTP->DropConnections();
    // A server that does not know the command says so; nothing tells whether its stream is in step, so
    // the connection is not used again, but its replies stand.
    return reply && (reply->Code == 500 || reply->Code == 502);
}

bool TFTPClient::RunQuote(const QString &ALabel, int ATimeoutMs, const QList<QByteArray> &ACommands,
                          QString &ErrorDesc)
{
    std::unique_ptr<curl_slist, TSlistDeleter> list;
    for (const QByteArray &command : ACommands) {
        // "*": a refused command does not end the transfer, so the library keeps the connection.
        curl_slist *next = curl_slist_append(list.get(), ('*' + command).constData());
        if (!next) {
            ErrorDesc = ALabel + QStringLiteral(" FAIL: out of memory");
            FLastFailure = TFailure::Local;
            FLastReason = QStringLiteral("out of memory");
            return false;
        }
        list.release();
        list.reset(next);
    }
    const bool ok = RunCommand(
        ALabel, ATimeoutMs, ErrorDesc,
        [&] {
            PrepareTransfer("/");
            if (CURL *easy = FTP->Easy()) {
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
                curl_easy_setopt(easy, CURLOPT_QUOTE, list.get());
            }
        },
        ACommands);
    if (CURL *easy = FTP->Easy(); easy && !FTP->Busy())
        curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
    return ok;
}

bool TFTPClient::Connect(QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (FtpCommandLock) {
        ErrorDesc = QString::fromLatin1(OtherCommandInProgressText);
        FLastFailure = TFailure::Busy;
        FLastReason = ErrorDesc;
        return false;
    }
    FConnected = false;
    FHasMlst = false;
    Encoding = ftpencAnsi;
    if (!CheckAddress(ErrorDesc))
        return false;
    if (UsesActiveMode() && UsesTls() && !ActiveTlsWorks()) {
        ErrorDesc = QString::fromLatin1(ActiveTlsUnsupportedText);
        FLastFailure = TFailure::Local;
        FLastReason = ErrorDesc;
        return false;
    }
    if (!RunCommand(QStringLiteral("FTP connect"), Timeouts.CommandMs, ErrorDesc, [&] {
            PrepareTransfer("/");
            if (CURL *easy = FTP->Easy())
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        }))
        return false;
    if (!RunQuote(QStringLiteral("FTP set binary mode"), Timeouts.CommandMs, {"TYPE I"}, ErrorDesc))
        return false;

    // A refused FEAT or OPTS is no failure: the server then simply offers neither MLST nor UTF-8. A lost
    // connection is one.
    QString error;
    TFTPFeatures features;
    if (RunQuote(QStringLiteral("FTP feat"), Timeouts.CommandMs, {"FEAT"}, error)) {
        if (const TExchange *feat = FindExchange("FEAT"); feat && feat->Final())
            features = ParseFeatReply(*feat->Final());
    } else if (FLastFailure != TFailure::Refused) {
        ErrorDesc = error;
        return false;
    }
    FHasMlst = features.Mlst;
    // Names go out and come back in one character set: UTF-8 only when the server said it switched.
    if (features.Utf8) {
        if (RunQuote(QStringLiteral("FTP utf8 on"), Timeouts.CommandMs, {"OPTS UTF8 ON"}, error))
            Encoding = ftpencUtf8;
        else if (FLastFailure != TFailure::Refused) {
            ErrorDesc = error;
            return false;
        }
    }
    if (!RunQuote(QStringLiteral("FTP cwd"), Timeouts.CommandMs, {"CWD /"}, ErrorDesc))
        return false;
    FConnected = true;
    return true;
}

bool TFTPClient::EnsureConnected(QString &ErrorDesc)
{
    if (FConnected)
        return true;
    return Connect(ErrorDesc);
}

void TFTPClient::Close()
{
    if (!FConnected || FtpCommandLock || !FTP || FTP->Busy())
        return;
    FConnected = false;
    QString refused;
    if (!CheckCredentials(refused))
        return;
    // A last exchange that is not kept open: the library ends the connection with QUIT.
    PrepareTransfer("/");
    if (CURL *easy = FTP->Easy()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>((Timeouts.QuitMs + 999) / 1000));
    }
    FTP->SetTimeoutMs(Timeouts.QuitMs);
    FTP->SetStallTimeoutMs(Timeouts.QuitMs);
    TLockGuard lock(FtpCommandLock);
    QString ignored;
    FTP->Perform(ignored);
}

void TFTPClient::Abort()
{
    if (FTP && !FAbortShielded)
        FTP->Abort();
}

void TFTPClient::RetryPause()
{
    TLockGuard lock(FtpCommandLock);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 left = Timeouts.RetryDelayMs - timer.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, TCurlRunner::PollStepMs)));
    }
}

bool TFTPClient::ConnectedName(const QString &APath, QByteArray &AName, QString &ErrorDesc)
{
    // A refused name sends nothing, not even the connect; a good one is written in the character set the
    // connection uses, which is known only once the client is connected.
    if (HasLineBreakOrNul(APath)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    return EnsureConnected(ErrorDesc) && RemoteName(APath, AName, ErrorDesc);
}

bool TFTPClient::RemoteName(const QString &APath, QByteArray &AName, QString &ErrorDesc)
{
    if (HasLineBreakOrNul(APath)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
    } else {
        const QString path = QLatin1Char('/') + APath;
        if (Encoding == ftpencUtf8) {
            AName = path.toUtf8();
            return true;
        }
        if (codepage::TryToAnsi(path, AName))
            return true;
        ErrorDesc = QString::fromLatin1(NameNotInCodePageText);
    }
    FLastFailure = TFailure::Local;
    FLastReason = ErrorDesc;
    return false;
}

TFTPBoolResult TFTPClient::ExistsAnswer(bool AOk) const
{
    if (AOk)
        return ftprTrue;
    // Only a permanent negative reply of the server says "no"; a lost connection, a time-out, a TLS failure,
    // an abort or a transient reply leave the question open.
    if (FLastFailure == TFailure::Refused && FLastReplyCode >= 500)
        return ftprFalse;
    return ftprError;
}

QString TFTPClient::OperationError(const QString &APrefix, const QString &AReason) const
{
    if (FLastFailure == TFailure::Busy)
        return AReason;
    return APrefix + QStringLiteral(" : ") + AReason;
}

bool TFTPClient::CwdTest(const QString &ALabel, const QByteArray &ARemote, QString &ErrorDesc)
{
    if (ARemote == "/")
        return RunQuote(ALabel, Timeouts.CommandMs, {"CWD /"}, ErrorDesc);
    return RunQuote(ALabel, Timeouts.CommandMs, {"CWD " + ARemote, "CWD /"}, ErrorDesc);
}

bool TFTPClient::ListInto(const QByteArray &ARemote, bool AMlsd, QByteArray &AListing, bool &ATruncated,
                          QString &ErrorDesc)
{
    AListing.clear();
    ATruncated = false;
    const qint64 maxBytes = ListLimits.MaxBytes;
    const qint64 maxEntries = ListLimits.MaxEntries;
    qint64 entries = 0;
    bool tooLarge = false;
    bool tooMany = false;
    // Runs on the transfer's thread; the listing is the caller's only when the command is over.
    const auto collect = [&](const char *AData, qsizetype ACount) {
        if (AListing.size() + ACount > maxBytes) {
            tooLarge = true;
            return false;
        }
        AListing.append(AData, ACount);
        entries += std::count(AData, AData + ACount, '\n');
        if (entries > maxEntries) {
            tooMany = true;
            return false;
        }
        return true;
    };
    QByteArray dir = ARemote;
    if (!dir.endsWith('/'))
        dir += '/';
    const QString label = AMlsd ? QStringLiteral("FTP mlsd") : QStringLiteral("FTP dir");
    bool ok = false;
    if (AMlsd) {
        ok = RunCommand(label, Timeouts.ListMs, ErrorDesc, [&] {
            PrepareTransfer(dir);
            FTP->SetWriteHandler(collect);
            if (CURL *easy = FTP->Easy())
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "MLSD");
        });
    } else {
        // Some servers list a missing folder (or a file) as an empty folder: the folder is entered first,
        // which fails for both. The path of LIST always starts with "/", so no server reads it as an option.
        if (!CwdTest(label, ARemote, ErrorDesc))
            return false;
        ok = RunCommand(label, Timeouts.ListMs, ErrorDesc, [&] {
            PrepareTransfer(dir);
            FTP->SetWriteHandler(collect);
        });
    }
    if (!ok) {
        if (tooLarge || tooMany) {
            FLastReason =
                tooLarge ? QStringLiteral("the listing is larger than %1 bytes; reading it was stopped")
                               .arg(maxBytes)
                         : QStringLiteral("the listing holds more than %1 entries; reading it was stopped")
                               .arg(maxEntries);
            ErrorDesc = label + QStringLiteral(" FAIL: ") + FLastReason;
        }
        AListing.clear();
        return false;
    }
    const TExchange *transfer = FindExchange(AMlsd ? "MLSD" : "LIST");
    // The transfer library takes a 450 answer to a listing for an empty folder; it is a refusal, and a folder
    // the server would not list is no empty one.
    if (transfer && transfer->Final() && transfer->Final()->Code >= 400) {
        FLastFailure = TFailure::Refused;
        FLastReplyCode = transfer->Final()->Code;
        FLastReason = DecodeReply(transfer->Final()->Text());
        ErrorDesc = label + QStringLiteral(" FAIL: ") + FLastReason;
        AListing.clear();
        return false;
    }
    if (transfer && transfer->Final() && IsTruncatedListingReply(*transfer->Final())) {
        ATruncated = true;
        FLastFailure = TFailure::Refused;
        FLastReplyCode = transfer->Final()->Code;
        FLastReason = QStringLiteral("the server left entries out of the listing (") +
                      DecodeReply(transfer->Final()->Text()) + QLatin1Char(')');
        ErrorDesc = label + QStringLiteral(" FAIL: ") + FLastReason;
    }
    return true;
}

bool TFTPClient::ListFolder(const QString &APath, TFTPFolderInfo *AFolder, bool &ATruncated,
                            QString &ErrorDesc)
{
    ATruncated = false;
    if (AFolder)
        AFolder->Clear();
    QByteArray remote;
    if (!RemoteName(APath, remote, ErrorDesc))
        return false;
    const bool mlsd = FHasMlst;
    QByteArray listing;
    if (!ListInto(remote, mlsd, listing, ATruncated, ErrorDesc))
        return false;
    if (!AFolder)
        return true;
    for (const QByteArray &bytes : SplitListingLines(listing)) {
        TFTPListEntry entry;
        // The names come back in the character set they were sent in.
        const QString line = Encoding == ftpencUtf8 ? QString::fromUtf8(bytes) : codepage::FromAnsi(bytes);
        if (!(mlsd ? ParseMlsdLine(line, entry) : ParseListLine(line, entry)) ||
            !IsUsableListName(entry.Name))
            continue;
        if (entry.IsFolder)
            AFolder->AddFolder(entry.Name, entry.Modified);
        else
            AFolder->AddFile(entry.Name, entry.Size, entry.Modified);
    }
    AFolder->SortChildren();
    return true;
}

bool TFTPClient::ReadDir(const QString &APath, TFTPFolderInfo *AFolder, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (HasLineBreakOrNul(APath)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    if (!EnsureConnected(ErrorDesc))
        return false;
    bool truncated = false;
    if (!ListFolder(APath, AFolder, truncated, ErrorDesc))
        return false;
    if (!truncated)
        return true;
    // Part of a folder is no picture of it.
    if (AFolder)
        AFolder->Clear();
    return false;
}

bool TFTPClient::ForceDirSteps(const QString &AName, QString &AReason)
{
    QByteArray remote;
    QString error;
    if (!RemoteName(AName, remote, AReason))
        return false;
    if (CwdTest(QStringLiteral("FTP cwd"), remote, error))
        return true;
    if (FLastFailure == TFailure::Busy) {
        AReason = FLastReason;
        return false;
    }
    // "No such folder" is a final answer; anything else may pass, so the test is made once more.
    if (FLastFailure != TFailure::Refused || FLastReplyCode < 500) {
        RetryPause();
        if (!EnsureConnected(error)) {
            AReason = error;
            return false;
        }
        if (CwdTest(QStringLiteral("FTP cwd"), remote, error))
            return true;
        if (FLastFailure != TFailure::Refused) {
            AReason = FLastReason;
            return false;
        }
    }
    const qsizetype slash = AName.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !ForceDirSteps(AName.left(slash), AReason))
        return false;
    if (!RunQuote(QStringLiteral("FTP mkd"), Timeouts.CommandMs, {"MKD " + remote}, error)) {
        AReason = FLastReason;
        return false;
    }
    RetryPause();
    return true;
}

bool TFTPClient::ForceDir(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (HasLineBreakOrNul(ADirName)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    if (!EnsureConnected(ErrorDesc))
        return false;
    const QString name = ExcludeTrailingPathDelimiter(ADirName);
    if (name.isEmpty())
        return true;
    QString reason;
    if (ForceDirSteps(name, reason))
        return true;
    ErrorDesc = OperationError(QStringLiteral("Create folder fail ") + DoubleQuoted(ADirName), reason);
    return false;
}

bool TFTPClient::Transfer(const QString &ALabel, const QByteArray &ARemote, QIODevice *ADevice, bool AUpload,
                          QString &ErrorDesc, qint64 AMaxSize)
{
    FTooLarge = false;
    const bool bounded = !AUpload && AMaxSize >= 0;
    // Written on the transfer's thread, read once the command is over.
    qint64 received = 0;
    bool tooLarge = false;
    bool performed = false;
    qint64 lastCount = -1;
    // On the caller's thread, between events.
    const auto progress = [this, AUpload, &lastCount](qint64, qint64 ADownNow, qint64, qint64 AUpNow) {
        const qint64 count = AUpload ? AUpNow : ADownNow;
        if (!OnProgress64 || count == lastCount)
            return true;
        lastCount = count;
        bool abort = false;
        OnProgress64(this, count, abort);
        return !abort;
    };
    const bool ok = RunCommand(ALabel, 0, ErrorDesc, [&] {
        performed = true;
        PrepareTransfer(ARemote);
        FTP->SetProgressHandler(progress);
        CURL *easy = FTP->Easy();
        // The device is used on the transfer's thread; the caller leaves it alone until the command is over.
        if (AUpload) {
            FTP->SetReadHandler([this, ADevice](char *ABuffer, qsizetype AMax) -> qint64 {
                const qint64 count = ADevice->read(ABuffer, AMax);
                if (count < 0)
                    FLocalReadFailed = true;
                return count < 0 ? -1 : count;
            });
            if (easy) {
                curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
                if (!ADevice->isSequential())
                    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE,
                                     static_cast<curl_off_t>(ADevice->size() - ADevice->pos()));
            }
        } else {
            // The bound is the caller's, not the server's word: the transfer library would stop quietly at
            // a size the server announces and take the rest for a failed transfer, so the size is not asked
            // and every byte comes to the handler below, which stops at the first one too many.
            if (easy && bounded)
                curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
            FTP->SetWriteHandler(
                [ADevice, bounded, AMaxSize, &received, &tooLarge](const char *AData, qsizetype ACount) {
                    // Whatever the server says of the size (or does not say), no byte past the bound is
                    // taken.
                    if (bounded && received + ACount > AMaxSize) {
                        tooLarge = true;
                        return false;
                    }
                    received += ACount;
                    // A full disk may first take part of a chunk without an error; only the write of the rest
                    // then tells why, and the device keeps that reason for the message.
                    while (ACount > 0) {
                        const qint64 written = ADevice->write(AData, ACount);
                        if (written <= 0)
                            return false;
                        AData += written;
                        ACount -= written;
                    }
                    return true;
                });
        }
    });
    FTooLarge = !ok && bounded && performed && tooLarge;
    return ok;
}

bool TFTPClient::UploadStream(QIODevice *ASrcStream, const QString &ASrcName, const QString &ADstFileName,
                              QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(ADstFileName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    if (HasLineBreakOrNul(ADstFileName)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    if (!ASrcStream || !ASrcStream->isReadable() || (!ASrcStream->isSequential() && !ASrcStream->seek(0))) {
        ErrorDesc = QStringLiteral("Upload file fail ") + DoubleQuoted(ASrcName) + QStringLiteral(" : ") +
                    (ASrcStream ? ASrcStream->errorString() : QStringLiteral("no stream"));
        return false;
    }
    QByteArray remote;
    if (!ConnectedName(ADstFileName, remote, ErrorDesc))
        return false;
    FLocalReadFailed = false;
    if (Transfer(QStringLiteral("FTP put ") + DoubleQuoted(ASrcName), remote, ASrcStream, true, ErrorDesc))
        return true;
    if (FLastFailure == TFailure::Busy)
        return false;
    if (FLocalReadFailed)
        ErrorDesc = QStringLiteral("Upload file fail ") + DoubleQuoted(ASrcName) + QStringLiteral(" : ") +
                    ASrcStream->errorString();
    // The server opened the file (or the connection broke before it said): what it holds now is a part of
    // the upload under the final name, which nobody may take for the file.
    const TExchange *store = FindExchange("STOR ");
    const bool opened = store && (store->Replies.isEmpty() ||
                                  std::any_of(store->Replies.begin(), store->Replies.end(),
                                              [](const TFTPReply &AReply) { return AReply.Code < 200; }));
    if (!opened)
        return false;
    const TFailure failure = FLastFailure;
    const QString reason = FLastReason;
    QString error;
    bool removed = EnsureConnected(error);
    if (removed && !RunQuote(QStringLiteral("FTP dele"), Timeouts.CommandMs, {"DELE " + remote}, error))
        removed = FLastFailure == TFailure::Refused && FLastReplyCode == 550; // nothing there
    if (!removed)
        ErrorDesc += QStringLiteral("; the partial file ") + DoubleQuoted(ADstFileName) +
                     QStringLiteral(" may remain on the server: ") + error;
    FLastFailure = failure;
    FLastReason = reason;
    return false;
}

bool TFTPClient::UploadFile(const QString &ASrcFileName, const QString &ADstFileName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(ADstFileName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    QFile file(ASrcFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ErrorDesc = QStringLiteral("Upload file fail ") + DoubleQuoted(ASrcFileName) + QStringLiteral(" : ") +
                    file.errorString();
        return false;
    }
    return UploadStream(&file, ASrcFileName, ADstFileName, ErrorDesc);
}

bool TFTPClient::GetFileContent(const QString &AFileName, QIODevice *FS, QString &ErrorDesc, qint64 AMaxSize)
{
    ErrorDesc.clear();
    FTooLarge = false;
    if (IsBlankName(AFileName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    if (HasLineBreakOrNul(AFileName)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    if (!FS || !FS->isWritable()) {
        ErrorDesc = QStringLiteral("Download file fail ") + DoubleQuoted(AFileName) + QStringLiteral(" : ") +
                    (FS ? FS->errorString() : QStringLiteral("no stream"));
        return false;
    }
    QByteArray remote;
    if (!ConnectedName(AFileName, remote, ErrorDesc))
        return false;
    if (Transfer(QStringLiteral("FTP get ") + DoubleQuoted(AFileName), remote, FS, false, ErrorDesc,
                 AMaxSize)) {
        // What a file keeps in its buffer is written now, so that a full disk fails the download with its
        // reason rather than a later close without one.
        auto *file = qobject_cast<QFileDevice *>(FS);
        if (!file || file->flush())
            return true;
        ErrorDesc = QStringLiteral("Download file fail ") + DoubleQuoted(AFileName) + QStringLiteral(" : ") +
                    WriteErrorText(*FS);
        return false;
    }
    if (FTooLarge)
        ErrorDesc = QStringLiteral("Download file fail ") + DoubleQuoted(AFileName) +
                    QStringLiteral(" : the file is larger than %1 bytes").arg(AMaxSize);
    else if (FTP->WriteRefused())
        ErrorDesc = QStringLiteral("Download file fail ") + DoubleQuoted(AFileName) + QStringLiteral(" : ") +
                    WriteErrorText(*FS);
    return false;
}

bool TFTPClient::DeleteStep(const QString &AName, QString &AReason)
{
    QByteArray remote;
    QString error;
    if (!ConnectedName(AName, remote, error)) {
        AReason = error;
        return false;
    }
    if (RunQuote(QStringLiteral("FTP dele ") + DoubleQuoted(AName), 0, {"DELE " + remote}, error))
        return true;
    AReason = FLastReason;
    return false;
}

bool TFTPClient::DeleteFile(const QString &AFileName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(AFileName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    QByteArray remote;
    if (!ConnectedName(AFileName, remote, ErrorDesc))
        return false;
    if (RunQuote(QStringLiteral("FTP dele ") + DoubleQuoted(AFileName), 0, {"DELE " + remote}, ErrorDesc))
        return true;
    ErrorDesc = OperationError(QStringLiteral("Delete file fail ") + DoubleQuoted(AFileName), FLastReason);
    return false;
}

bool TFTPClient::RenameFile(const QString &AOldFileName, const QString &ANewFileName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(AOldFileName)) {
        ErrorDesc = QString::fromLatin1(OldNameNotSpecifiedText);
        return false;
    }
    if (IsBlankName(ANewFileName)) {
        ErrorDesc = QString::fromLatin1(NewNameNotSpecifiedText);
        return false;
    }
    QByteArray oldRemote, newRemote;
    if (HasLineBreakOrNul(ANewFileName)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    if (!ConnectedName(AOldFileName, oldRemote, ErrorDesc) || !RemoteName(ANewFileName, newRemote, ErrorDesc))
        return false;
    if (RunQuote(QStringLiteral("FTP ren ") + DoubleQuoted(AOldFileName) + QStringLiteral(" -> ") +
                     DoubleQuoted(ANewFileName),
                 0, {"RNFR " + oldRemote, "RNTO " + newRemote}, ErrorDesc))
        return true;
    ErrorDesc = OperationError(QStringLiteral("Rename file fail ") + DoubleQuoted(AOldFileName) +
                                   QStringLiteral(" -> ") + DoubleQuoted(ANewFileName),
                               FLastReason);
    return false;
}

bool TFTPClient::RemoveDirStep(const QString &AName, QString &AReason)
{
    QByteArray remote;
    QString error;
    if (!ConnectedName(AName, remote, error)) {
        AReason = error;
        return false;
    }
    if (RunQuote(QStringLiteral("FTP rmd ") + DoubleQuoted(AName), 0, {"RMD " + remote}, error))
        return true;
    AReason = FLastReason;
    return false;
}

bool TFTPClient::RemoveDir(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(ADirName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    QByteArray remote;
    if (!ConnectedName(ADirName, remote, ErrorDesc))
        return false;
    if (RunQuote(QStringLiteral("FTP rmd ") + DoubleQuoted(ADirName), 0, {"RMD " + remote}, ErrorDesc))
        return true;
    ErrorDesc = OperationError(QStringLiteral("Remove dir fail ") + DoubleQuoted(ADirName), FLastReason);
    return false;
}

bool TFTPClient::ClearDirSteps(const QString &AName, QString &AReason)
{
    // A server may list only part of a large folder: the folder is listed again after every round until a
    // complete listing shows it empty. A name that comes back after it was deleted ends the work, so that a
    // server that keeps listing what it cannot delete cannot hold the client forever.
    QSet<QString> gone;
    const QString prefix = AName + QLatin1Char('/');
    for (;;) {
        TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
        bool truncated = false;
        QString error;
        if (!EnsureConnected(error)) {
            AReason = error;
            return false;
        }
        if (!ListFolder(AName, &folder, truncated, error)) {
            AReason = FLastReason.isEmpty() ? error : FLastReason;
            return false;
        }
        if (folder.Files.empty() && folder.Folders.empty()) {
            if (!truncated)
                return true;
            AReason = FLastReason;
            return false;
        }
        const auto again = [&](const QString &APath) {
            AReason = QStringLiteral("the server still lists ") + DoubleQuoted(APath) +
                      QStringLiteral(" after it was removed");
            FLastFailure = TFailure::Refused;
            return false;
        };
        for (const auto &file : folder.Files) {
            const QString path = prefix + file->Name;
            if (gone.contains(path))
                return again(path);
            if (!DeleteStep(path, AReason)) {
                if (FLastFailure == TFailure::Busy)
                    return false;
                RetryPause();
                if (!DeleteStep(path, AReason))
                    return false;
            }
            gone.insert(path);
        }
        for (const auto &sub : folder.Folders) {
            const QString path = prefix + sub->Name;
            if (gone.contains(path))
                return again(path);
            if (!ClearDirSteps(path, AReason))
                return false;
            if (!RemoveDirStep(path, AReason)) {
                if (FLastFailure == TFailure::Busy)
                    return false;
                RetryPause();
                if (!RemoveDirStep(path, AReason))
                    return false;
            }
            gone.insert(path);
        }
    }
}

bool TFTPClient::ClearDir(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(ADirName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    if (HasLineBreakOrNul(ADirName)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    if (!EnsureConnected(ErrorDesc))
        return false;
    QString reason;
    if (ClearDirSteps(ADirName, reason))
        return true;
    ErrorDesc = OperationError(QStringLiteral("ClearDir fail ") + DoubleQuoted(ADirName), reason);
    return false;
}

TFTPBoolResult TFTPClient::FileDirExists(const QString &AFileDirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(AFileDirName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return ftprError;
    }
    QByteArray remote;
    if (!ConnectedName(AFileDirName, remote, ErrorDesc))
        return ftprError;
    bool ok = false;
    if (FHasMlst) {
        ok = RunQuote(QStringLiteral("FTP mlst"), Timeouts.ListMs, {"MLST " + remote}, ErrorDesc);
    } else {
        // Servers answer SIZE in binary mode only, and listings leave the connection in ASCII mode.
        ok =
            RunQuote(QStringLiteral("FTP size"), Timeouts.CommandMs, {"TYPE I", "SIZE " + remote}, ErrorDesc);
        // SIZE fails for folders: whether the name is one, CWD tells.
        if (!ok && ExistsAnswer(false) != ftprError)
            ok = CwdTest(QStringLiteral("FTP cwd"), remote, ErrorDesc);
    }
    return ExistsResult(ok, AFileDirName, false, ErrorDesc);
}

TFTPBoolResult TFTPClient::DirectoryExists(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(ADirName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return ftprError;
    }
    QByteArray remote;
    if (!ConnectedName(ADirName, remote, ErrorDesc))
        return ftprError;
    return ExistsResult(CwdTest(QStringLiteral("FTP cwd"), remote, ErrorDesc), ADirName, true, ErrorDesc);
}

bool TFTPClient::LastSaidNotFound() const
{
    // 550 is "file unavailable"; some servers answer a missing folder with 501. Replies that say the command
    // is unknown (500, 502, 504) never count, whatever their words.
    if (FLastFailure != TFailure::Refused || (FLastReplyCode != 550 && FLastReplyCode != 501))
        return false;
    static const char *const phrases[] = {"no such file",   "no such dir",   "not found",  "does not exist",
                                          "doesn't exist",  "not exist",     "can't find", "cannot find",
                                          "could not find", "unable to find"};
    for (const char *phrase : phrases)
        if (FLastReason.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    return false;
}

TFTPBoolResult TFTPClient::ExistsResult(bool AOk, const QString &AName, bool AFolderOnly, QString &ErrorDesc)
{
    const QString prefix = QStringLiteral("FileDirExists fail ") + DoubleQuoted(AName);
    TFTPBoolResult result = ExistsAnswer(AOk);
    if (result == ftprFalse && !LastSaidNotFound()) {
        // A refusal that does not say the name is missing (a server that does not know MLST, a 550 for lack
        // of rights) is no "absent": the parent folder's listing decides.
        const QString name = ExcludeTrailingPathDelimiter(AName);
        const QString leaf = ExtractFileName(name);
        TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
        bool truncated = false;
        QString error;
        if (!ListFolder(ExtractFilePath(name), &folder, truncated, error)) {
            // Nothing is in a folder that the server says is missing.
            if (LastSaidNotFound())
                return ftprFalse;
            ErrorDesc = OperationError(prefix, FLastReason.isEmpty() ? error : FLastReason);
            return ftprError;
        }
        int index = 0;
        if (folder.GetFolderIndex(leaf, index) || (!AFolderOnly && folder.GetFileIndex(leaf, index)))
            result = ftprTrue;
        else if (truncated)
            result = ftprError;
    }
    if (result == ftprError)
        ErrorDesc = OperationError(prefix, FLastReason);
    else if (result == ftprTrue)
        ErrorDesc.clear();
    return result;
}

TFTPBoolResult TFTPClient::IsDirectoryEmpty(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (HasLineBreakOrNul(ADirName)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return ftprError;
    }
    if (!EnsureConnected(ErrorDesc))
        return ftprError;
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    bool truncated = false;
    if (ListFolder(ADirName, &folder, truncated, ErrorDesc)) {
        // Entries are entries even when the server did not list them all.
        if (!folder.Files.empty() || !folder.Folders.empty())
            return ftprFalse;
        if (!truncated)
            return ftprTrue;
    }
    ErrorDesc = OperationError(QStringLiteral("FileDirExists fail ") + DoubleQuoted(ADirName),
                               FLastReason.isEmpty() ? ErrorDesc : FLastReason);
    return ftprError;
}
