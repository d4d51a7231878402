#include "ftp/FtpClient.h"

#include "CodePage.h"
#include "ftp/FtpListing.h"
#include "net/CurlRunner.h"
#include "net/TlsSettings.h"

#include <QFile>
#include <QThread>

#include <curl/curl.h>

const char *const TFTPClient::OtherCommandInProgressText = "Other ftp command in progress";
const char *const TFTPClient::InvalidNameText = "Invalid name";

namespace {

const char *const NameNotSpecifiedText = "Name not specified";
const char *const OldNameNotSpecifiedText = "Old name not specified";
const char *const NewNameNotSpecifiedText = "New name not specified";
const char *const NameNotInCodePageText = "Name cannot be written in the server's character set";
const char *const InvalidServerText = "Invalid server address";
const char *const InvalidPortText = "Invalid port";

// Time-outs of the commands, in seconds (0: none).
constexpr int ShortTimeoutSec = 15;
constexpr int ListTimeoutSec = 120;
constexpr int QuitTimeoutSec = 5;
constexpr int RetryDelayMs = 100;

// Ports offered to the server for active data connections.
const char *const ActivePortRange = ":50000-65000";

QString Quoted(const QString &AText)
{
    return QLatin1Char('"') + AText + QLatin1Char('"');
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

// Lines of a reply such as "211-Features:" ... "211 End"; true for the last line of a reply.
bool IsFinalReplyLine(const QByteArray &ALine)
{
    return ALine.size() >= 3 && std::isdigit(static_cast<unsigned char>(ALine[0])) &&
           std::isdigit(static_cast<unsigned char>(ALine[1])) &&
           std::isdigit(static_cast<unsigned char>(ALine[2])) && (ALine.size() == 3 || ALine[3] == ' ');
}

class TLockGuard
{
public:
    explicit TLockGuard(bool &AFlag) : FFlag(AFlag) { FFlag = true; }
    ~TLockGuard() { FFlag = false; }
    TLockGuard(const TLockGuard &) = delete;
    TLockGuard &operator=(const TLockGuard &) = delete;

private:
    bool &FFlag;
};

} // namespace

TFTPClient::TFTPClient(const TFTPServerSettings &ASettings, TFTPProgressEvent AOnProgress64)
    : Settings(ASettings), SslContext(std::make_unique<TQXSslContext>()),
      FTP(std::make_unique<TCurlRunner>()), OnProgress64(std::move(AOnProgress64))
{
    SslContext->QXInit();
    // TLS sessions stay cached in memory: servers that require the data connection to resume the control
    // connection's session refuse transfers otherwise.
    SslContext->SetSessionCacheEnabled(true);
    FTP->SetSecrets({Settings.FTPPass, Settings.ProxyPass});
}

TFTPClient::~TFTPClient()
{
    Close();
}

size_t TFTPClient::HeaderCallback(char *AData, size_t ASize, size_t ACount, void *AClient)
{
    auto *self = static_cast<TFTPClient *>(AClient);
    const size_t total = ASize * ACount;
    QByteArray line(AData, static_cast<qsizetype>(total));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    self->FReplyLines.append(line);
    if (IsFinalReplyLine(line)) {
        self->FLastReply = line;
        self->FLastReplyCode = line.left(3).toInt();
    }
    return total;
}

QString TFTPClient::DecodeReply(const QByteArray &AText) const
{
    const QString text = Encoding == ftpencUtf8 ? QString::fromUtf8(AText) : codepage::FromAnsi(AText);
    return FTP->Redact(text);
}

bool TFTPClient::CheckAddress(QString &ErrorDesc) const
{
    const bool viaFtpProxy =
        Settings.ConnectionType == ftpctProxyActive || Settings.ConnectionType == ftpctProxyPassive;
    const bool viaProxy =
        Settings.ConnectionType >= ftpctProxyActive && Settings.ConnectionType <= ftpctHttpProxyPassive;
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
    const bool tls = Settings.SSLType == ftpsslTypeAuthTls || Settings.SSLType == ftpsslTypeAuthSsl ||
                     Settings.SSLType == ftpsslTypeImplicit;
    FTP->ApplyTls(tls ? SslContext.get() : nullptr);
    FTP->SetWriteHandler({});
    FTP->SetReadHandler({});
    FTP->SetProgressHandler({});
    CURL *easy = FTP->Easy();
    if (!easy)
        return;
    curl_easy_setopt(easy, CURLOPT_URL, UrlFor(AUrlPath).constData());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TFTPClient::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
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
    // The library's trace pairs each raw command with its reply (nothing of it is printed or kept but that).
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &TFTPClient::TraceCallback);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);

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

int TFTPClient::TraceCallback(CURL *, curl_infotype AType, char *AData, size_t ASize, void *AClient)
{
    auto *self = static_cast<TFTPClient *>(AClient);
    if (AType != CURLINFO_HEADER_OUT && AType != CURLINFO_HEADER_IN)
        return 0;
    QByteArray line(AData, static_cast<qsizetype>(ASize));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (AType == CURLINFO_HEADER_OUT) {
        self->FAwaitingQuoteReply = self->FQuoteReplies.size() < self->FPendingQuotes.size() &&
                                    line == self->FPendingQuotes[self->FQuoteReplies.size()];
    } else if (self->FAwaitingQuoteReply && IsFinalReplyLine(line)) {
        self->FQuoteReplies.append(line);
        self->FAwaitingQuoteReply = false;
    }
    return 0;
}

bool TFTPClient::RunCommand(const QString &ALabel, int ATimeoutSec, QString &ErrorDesc, const TSetup &ASetup,
                            const QList<QByteArray> &AQuotes)
{
    ErrorDesc.clear();
    FLastFailure = TFailure::None;
    if (FtpCommandLock) {
        ErrorDesc = QString::fromLatin1(OtherCommandInProgressText);
        FLastFailure = TFailure::Transport;
        return false;
    }
    TLockGuard lock(FtpCommandLock);
    FReplyLines.clear();
    FPendingQuotes = AQuotes;
    FQuoteReplies.clear();
    FAwaitingQuoteReply = false;
    FLastReply.clear();
    FLastReplyCode = 0;
    ASetup();
    FTP->SetTimeoutMs(static_cast<qint64>(ATimeoutSec) * 1000);
    QString runnerError;
    const bool ok = FTP->Perform(runnerError);
    // The transfer's own stream and handlers are let go, also after a failure.
    FTP->SetWriteHandler({});
    FTP->SetReadHandler({});
    FTP->SetProgressHandler({});
    // A new control connection greets first.
    const bool greeted = std::any_of(FReplyLines.begin(), FReplyLines.end(),
                                     [](const QByteArray &ALine) { return ALine.startsWith("220"); });
    if (greeted && FConnected) {
        // The kept connection was gone and the library logged in again: the next operation sets the new
        // connection up as Connect does.
        FConnected = false;
    }
    if (ok && !AQuotes.isEmpty()) {
        // The raw commands were sent so that a refusal keeps the connection; each reply tells.
        for (qsizetype i = 0; i < AQuotes.size(); ++i) {
            const bool answered = i < FQuoteReplies.size();
            const int code = answered ? FQuoteReplies[i].left(3).toInt() : 0;
            if (answered && code < 400)
                continue;
            FLastReply = answered ? FQuoteReplies[i] : QByteArray("no reply");
            FLastReplyCode = code;
            FLastFailure = answered ? TFailure::Refused : TFailure::Transport;
            if (!answered)
                FConnected = false;
            ErrorDesc = ALabel + QStringLiteral(" FAIL: ") + DecodeReply(FLastReply);
            return false;
        }
    }
    if (ok)
        return true;

    const int result = FTP->LastResult();
    const bool serverSaidNo =
        !FTP->WasAborted() && FLastReplyCode >= 400 &&
        (result == CURLE_QUOTE_ERROR || result == CURLE_REMOTE_FILE_NOT_FOUND ||
         result == CURLE_FTP_COULDNT_RETR_FILE || result == CURLE_REMOTE_ACCESS_DENIED ||
         result == CURLE_UPLOAD_FAILED || result == CURLE_LOGIN_DENIED || result == CURLE_REMOTE_DISK_FULL ||
         result == CURLE_REMOTE_FILE_EXISTS || result == CURLE_FTP_COULDNT_SET_TYPE);
    FLastFailure = serverSaidNo ? TFailure::Refused : TFailure::Transport;
    if (!serverSaidNo)
        FConnected = false;
    const QString reason = serverSaidNo ? DecodeReply(FLastReply) : runnerError;
    ErrorDesc = ALabel + QStringLiteral(" FAIL: ") + reason;
    return false;
}

bool TFTPClient::RunQuote(const QString &ALabel, int ATimeoutSec, const QList<QByteArray> &ACommands,
                          QString &ErrorDesc)
{
    struct TSlistDeleter
    {
        void operator()(curl_slist *AList) const { curl_slist_free_all(AList); }
    };
    std::unique_ptr<curl_slist, TSlistDeleter> list;
    for (const QByteArray &command : ACommands) {
        // "*": a refused command does not end the transfer, so the library keeps the connection.
        curl_slist *next = curl_slist_append(list.get(), ('*' + command).constData());
        if (!next) {
            ErrorDesc = ALabel + QStringLiteral(" FAIL: out of memory");
            return false;
        }
        list.release();
        list.reset(next);
    }
    const bool ok = RunCommand(
        ALabel, ATimeoutSec, ErrorDesc,
        [&] {
            PrepareTransfer("/");
            if (CURL *easy = FTP->Easy()) {
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
                curl_easy_setopt(easy, CURLOPT_QUOTE, list.get());
            }
        },
        ACommands);
    if (CURL *easy = FTP->Easy())
        curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
    return ok;
}

bool TFTPClient::Connect(QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (FtpCommandLock) {
        ErrorDesc = QString::fromLatin1(OtherCommandInProgressText);
        return false;
    }
    FConnected = false;
    FHasMlst = false;
    Encoding = ftpencAnsi;
    if (!CheckAddress(ErrorDesc))
        return false;
    if (!RunCommand(QStringLiteral("FTP connect"), ShortTimeoutSec, ErrorDesc, [&] {
            PrepareTransfer("/");
            if (CURL *easy = FTP->Easy())
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        }))
        return false;
    if (!RunQuote(QStringLiteral("FTP set binary mode"), ShortTimeoutSec, {"TYPE I"}, ErrorDesc))
        return false;

    // FEAT and OPTS may fail; the server then simply offers neither MLST nor UTF-8.
    QString ignored;
    bool utf8 = false;
    if (RunQuote(QStringLiteral("FTP feat"), ShortTimeoutSec, {"FEAT"}, ignored)) {
        for (const QByteArray &line : FReplyLines) {
            if (IsFinalReplyLine(line) ||
                (line.size() > 3 && line[3] == '-' && IsFinalReplyLine(line.left(3))))
                continue;
            const QByteArray feature = line.trimmed().toUpper();
            if (feature == "MLST" || feature.startsWith("MLST "))
                FHasMlst = true;
            else if (feature == "UTF8" || feature.startsWith("UTF8 "))
                utf8 = true;
        }
    }
    if (utf8 && RunQuote(QStringLiteral("FTP utf8 on"), ShortTimeoutSec, {"OPTS UTF8 ON"}, ignored))
        Encoding = ftpencUtf8;
    if (!RunQuote(QStringLiteral("FTP cwd"), ShortTimeoutSec, {"CWD /"}, ErrorDesc))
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
    // A last exchange that is not kept open: the library ends the connection with QUIT.
    PrepareTransfer("/");
    if (CURL *easy = FTP->Easy()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    FTP->SetTimeoutMs(QuitTimeoutSec * 1000);
    QString ignored;
    FTP->Perform(ignored);
}

void TFTPClient::Abort()
{
    if (FTP)
        FTP->Abort();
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

bool TFTPClient::RemoteName(const QString &APath, QByteArray &AName, QString &ErrorDesc) const
{
    if (HasLineBreakOrNul(APath)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    const QString path = QLatin1Char('/') + APath;
    if (Encoding == ftpencUtf8) {
        AName = path.toUtf8();
        return true;
    }
    if (!codepage::TryToAnsi(path, AName)) {
        ErrorDesc = QString::fromLatin1(NameNotInCodePageText);
        return false;
    }
    return true;
}

TFTPBoolResult TFTPClient::ExistsAnswer(bool AOk, QString &ErrorDesc) const
{
    if (AOk)
        return ftprTrue;
    // Only a permanent negative reply of the server says "no"; a lost connection, a time-out, a TLS failure,
    // an abort or a transient reply leave the question open.
    if (FLastFailure == TFailure::Refused && FLastReplyCode >= 500)
        return ftprFalse;
    return ftprError;
}

bool TFTPClient::ListInto(const QByteArray &ARemote, bool AMlsd, QByteArray &AListing, QString &ErrorDesc)
{
    AListing.clear();
    const auto collect = [&AListing](const char *AData, qsizetype ACount) {
        AListing.append(AData, ACount);
        return true;
    };
    if (AMlsd) {
        QByteArray dir = ARemote;
        if (!dir.endsWith('/'))
            dir += '/';
        return RunCommand(QStringLiteral("FTP mlsd"), ListTimeoutSec, ErrorDesc, [&] {
            PrepareTransfer(dir);
            FTP->SetWriteHandler(collect);
            if (CURL *easy = FTP->Easy())
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "MLSD");
        });
    }
    // Some servers list a missing folder (or a file) as an empty folder: the folder is entered first, which
    // fails for both. The path of LIST always starts with "/", so no server reads it as an option.
    if (!RunQuote(QStringLiteral("FTP dir"), ListTimeoutSec, {"CWD " + ARemote}, ErrorDesc))
        return false;
    QByteArray dir = ARemote;
    if (!dir.endsWith('/'))
        dir += '/';
    return RunCommand(QStringLiteral("FTP dir"), ListTimeoutSec, ErrorDesc, [&] {
        PrepareTransfer(dir);
        FTP->SetWriteHandler(collect);
    });
}

bool TFTPClient::ReadDir(const QString &APath, TFTPFolderInfo *AFolder, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!EnsureConnected(ErrorDesc))
        return false;
    if (AFolder)
        AFolder->Clear();
    QByteArray remote;
    if (!RemoteName(APath, remote, ErrorDesc))
        return false;
    const bool mlsd = FHasMlst;
    QByteArray listing;
    if (!ListInto(remote, mlsd, listing, ErrorDesc))
        return false;
    if (!AFolder)
        return true;
    for (const QByteArray &bytes : SplitListingLines(listing)) {
        TFTPListEntry entry;
        const QString line =
            mlsd || Encoding == ftpencUtf8 ? QString::fromUtf8(bytes) : codepage::FromAnsi(bytes);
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

bool TFTPClient::ForceDir(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!EnsureConnected(ErrorDesc))
        return false;
    const QString name = ExcludeTrailingPathDelimiter(ADirName);
    if (name.isEmpty())
        return true;
    QByteArray remote;
    if (!RemoteName(name, remote, ErrorDesc))
        return false;
    if (RunQuote(QStringLiteral("FTP cwd"), ShortTimeoutSec, {"CWD " + remote}, ErrorDesc))
        return true;
    QThread::msleep(RetryDelayMs);
    if (RunQuote(QStringLiteral("FTP cwd"), ShortTimeoutSec, {"CWD " + remote}, ErrorDesc))
        return true;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && !ForceDir(name.left(slash), ErrorDesc))
        return false;
    if (!RunQuote(QStringLiteral("FTP mkd"), ShortTimeoutSec, {"MKD " + remote}, ErrorDesc))
        return false;
    QThread::msleep(RetryDelayMs);
    return true;
}

bool TFTPClient::Transfer(const QString &ALabel, const QByteArray &ARemote, QIODevice *ADevice, bool AUpload,
                          QString &ErrorDesc)
{
    qint64 lastCount = -1;
    const auto progress = [this, AUpload, &lastCount](qint64, qint64 ADownNow, qint64, qint64 AUpNow) {
        const qint64 count = AUpload ? AUpNow : ADownNow;
        if (!OnProgress64 || count == lastCount)
            return true;
        lastCount = count;
        bool abort = false;
        OnProgress64(this, count, abort);
        return !abort;
    };
    return RunCommand(ALabel, 0, ErrorDesc, [&] {
        PrepareTransfer(ARemote);
        FTP->SetProgressHandler(progress);
        CURL *easy = FTP->Easy();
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
            FTP->SetWriteHandler([ADevice](const char *AData, qsizetype ACount) {
                return ADevice->write(AData, ACount) == ACount;
            });
        }
    });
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
        ErrorDesc = QStringLiteral("Upload file fail ") + Quoted(ASrcName) + QStringLiteral(" : ") +
                    (ASrcStream ? ASrcStream->errorString() : QStringLiteral("no stream"));
        return false;
    }
    QByteArray remote;
    if (!ConnectedName(ADstFileName, remote, ErrorDesc))
        return false;
    FLocalReadFailed = false;
    if (Transfer(QStringLiteral("FTP put ") + Quoted(ASrcName), remote, ASrcStream, true, ErrorDesc))
        return true;
    if (FLocalReadFailed)
        ErrorDesc = QStringLiteral("Upload file fail ") + Quoted(ASrcName) + QStringLiteral(" : ") +
                    ASrcStream->errorString();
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
        ErrorDesc = QStringLiteral("Upload file fail ") + Quoted(ASrcFileName) + QStringLiteral(" : ") +
                    file.errorString();
        return false;
    }
    return UploadStream(&file, ASrcFileName, ADstFileName, ErrorDesc);
}

bool TFTPClient::GetFileContent(const QString &AFileName, QIODevice *FS, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(AFileName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    if (HasLineBreakOrNul(AFileName)) {
        ErrorDesc = QString::fromLatin1(InvalidNameText);
        return false;
    }
    if (!FS || !FS->isWritable()) {
        ErrorDesc = QStringLiteral("Download file fail ") + Quoted(AFileName) + QStringLiteral(" : ") +
                    (FS ? FS->errorString() : QStringLiteral("no stream"));
        return false;
    }
    QByteArray remote;
    if (!ConnectedName(AFileName, remote, ErrorDesc))
        return false;
    if (Transfer(QStringLiteral("FTP get ") + Quoted(AFileName), remote, FS, false, ErrorDesc))
        return true;
    if (FTP->WriteRefused())
        ErrorDesc = QStringLiteral("Download file fail ") + Quoted(AFileName) + QStringLiteral(" : ") +
                    FS->errorString();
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
    return RunQuote(QStringLiteral("FTP dele ") + Quoted(AFileName), 0, {"DELE " + remote}, ErrorDesc);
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
    return RunQuote(QStringLiteral("FTP ren ") + Quoted(AOldFileName) + QStringLiteral(" -> ") +
                        Quoted(ANewFileName),
                    0, {"RNFR " + oldRemote, "RNTO " + newRemote}, ErrorDesc);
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
    return RunQuote(QStringLiteral("FTP rmd ") + Quoted(ADirName), 0, {"RMD " + remote}, ErrorDesc);
}

bool TFTPClient::ClearDir(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (IsBlankName(ADirName)) {
        ErrorDesc = QString::fromLatin1(NameNotSpecifiedText);
        return false;
    }
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    if (!ReadDir(ADirName, &folder, ErrorDesc))
        return false;
    const QString prefix = ADirName + QLatin1Char('/');
    for (const auto &file : folder.Files) {
        if (DeleteFile(prefix + file->Name, ErrorDesc))
            continue;
        QThread::msleep(RetryDelayMs);
        if (!DeleteFile(prefix + file->Name, ErrorDesc))
            return false;
    }
    for (const auto &sub : folder.Folders) {
        if (!ClearDir(prefix + sub->Name, ErrorDesc))
            return false;
        if (RemoveDir(prefix + sub->Name, ErrorDesc))
            continue;
        QThread::msleep(RetryDelayMs);
        if (!RemoveDir(prefix + sub->Name, ErrorDesc))
            return false;
    }
    ErrorDesc.clear();
    return true;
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
    if (FHasMlst)
        return ExistsAnswer(
            RunQuote(QStringLiteral("FTP mlst"), ListTimeoutSec, {"MLST " + remote}, ErrorDesc), ErrorDesc);
    // Servers answer SIZE in binary mode only, and listings leave the connection in ASCII mode.
    const TFTPBoolResult size = ExistsAnswer(
        RunQuote(QStringLiteral("FTP size"), ShortTimeoutSec, {"TYPE I", "SIZE " + remote}, ErrorDesc),
        ErrorDesc);
    if (size != ftprFalse)
        return size;
    return ExistsAnswer(RunQuote(QStringLiteral("FTP cwd"), ShortTimeoutSec, {"CWD " + remote}, ErrorDesc),
                        ErrorDesc);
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
    return ExistsAnswer(RunQuote(QStringLiteral("FTP cwd"), ShortTimeoutSec, {"CWD " + remote}, ErrorDesc),
                        ErrorDesc);
}

TFTPBoolResult TFTPClient::IsDirectoryEmpty(const QString &ADirName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    if (!ReadDir(ADirName, &folder, ErrorDesc))
        return ftprError;
    return folder.Files.empty() && folder.Folders.empty() ? ftprTrue : ftprFalse;
}
