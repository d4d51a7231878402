#include "update/UpdateConfig.h"

#include "CodePage.h"
#include "qxconfig/ServerRequest.h"
#include "update/ByteLines.h"

namespace {

const char *const UnknownErrorText = "Unknown Error";

QByteArray LowerAscii(const QByteArray &S)
{
    QByteArray out = S;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

QByteArray TrimBytes(const QByteArray &S)
{
    qsizetype begin = 0;
    qsizetype end = S.size();
    while (begin < end && static_cast<unsigned char>(S.at(begin)) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(S.at(end - 1)) <= 32)
        --end;
    return S.mid(begin, end - begin);
}

bool IsComment(const QByteArray &ALine)
{
    return ALine.startsWith('*') || ALine.startsWith('#') || ALine.startsWith("//");
}

} // namespace

TQXUpdateConfiguration::TQXUpdateConfiguration()
{
    Clear();
}

void TQXUpdateConfiguration::Clear()
{
    QXServer.clear();
    UpdateURL.clear();
    FtpServer.clear();
    FtpMode.clear();
    FtpDefaultPath.clear();
    MinUpdateScriptSignatures.clear();
    DownloadError = QString::fromLatin1(NotDownloadedText);
}

bool TQXUpdateConfiguration::ReadDocument(const QByteArray &AText, QString &ErrorDesc)
{
    const char *p = AText.constData();
    QByteArray line;
    if (!ReadRawLine(p, line)) {
        ErrorDesc = QString::fromLatin1(InvalidContentText);
        return false;
    }
    if (LowerAscii(line) != LowerAscii(UpdateConfigurationHeader)) {
        ErrorDesc = QString::fromLatin1(InvalidHeaderText);
        return false;
    }
    QString updateUrl, ftpServer, ftpMode, ftpDefaultPath, minSignatures;
    while (ReadTrimmedLine(p, line)) {
        if (line.isEmpty() || IsComment(line))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 1)
            continue;
        const QByteArray key = LowerAscii(TrimBytes(line.left(eq)));
        const QString value = codepage::FromAnsi(TrimBytes(line.mid(eq + 1)));
        if (key == "updateaddressforvarquex")
            updateUrl = value;
        else if (key == "uploadftpsaddressforvarquexupdatescreator")
            ftpServer = value;
        else if (key == "serverftpsmode")
            ftpMode = value;
        else if (key == "serverftpsdefaultpath")
            ftpDefaultPath = value;
        else if (key == "minupdatescriptsignatures")
            minSignatures = value;
    }
    UpdateURL = updateUrl;
    FtpServer = ftpServer;
    FtpMode = ftpMode;
    FtpDefaultPath = ftpDefaultPath;
    MinUpdateScriptSignatures = minSignatures;
    return true;
}

bool TQXUpdateConfiguration::Download(const TServerSettings &AQXServer, QString &ErrorDesc,
                                      TQXRequestAbort *AAbort)
{
    ErrorDesc = QString::fromLatin1(UnknownErrorText);
    Clear();
    if (AQXServer.Server.isEmpty()) {
        ErrorDesc = QString::fromLatin1(QXUndefinedServerText);
        DownloadError = ErrorDesc;
        return false;
    }
    const QString server = AQXServer.Server;
    const bool ok = RunQXServerRequest(
        AQXServer,
        [&](TQXSslHttpCli &AClient, QString &AttemptError) {
            QByteArray text;
            const TQXAttemptResult result =
                GetQXServerDocument(AClient, server + QString::fromLatin1(UpdateConfigurationPath), text,
                                    EmptyStreamText, InvalidStreamText, AttemptError);
            if (result != qxarSuccess) {
                Clear();
                return result;
            }
            if (!ReadDocument(text, AttemptError)) {
                Clear();
                return qxarFailed;
            }
            return qxarSuccess;
        },
        ErrorDesc, AAbort);
    if (ok) {
        QXServer = server;
        DownloadError.clear();
        return true;
    }
    Clear();
    QString text = QStringLiteral("Download update configuration from \"%1\" fail").arg(server);
    if (!ErrorDesc.isEmpty())
        text += QStringLiteral(" : ") + ErrorDesc;
    DownloadError = text;
    ErrorDesc = text;
    return false;
}

bool TQXUpdateConfiguration::GetMinUpdateScriptSignatures(int &AMinimum, QString &ErrorDesc) const
{
    AMinimum = 0;
    const QString value = MinUpdateScriptSignatures;
    if (value.isEmpty())
        return true;
    bool digits = true;
    for (const QChar c : value)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const int number = digits ? value.toInt(&ok, 10) : 0;
    if (!ok) {
        ErrorDesc = QStringLiteral("the update configuration value MinUpdateScriptSignatures \"") + value +
                    QStringLiteral("\" is not a whole number from 0 to 2147483647");
        return false;
    }
    AMinimum = number;
    return true;
}
