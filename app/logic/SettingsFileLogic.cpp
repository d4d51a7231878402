#include "SettingsFileLogic.h"

#include "EscapeUtils.h"
#include "SettingsPasswords.h"
#include "StrUtils.h"
#include "TextFileLogic.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

void AddSettingsValue(QStringList &SList, const QString &AKey, const QString &AValue)
{
    if (!AKey.isEmpty() && !AValue.isEmpty())
        SList << AKey + QLatin1Char('=') + EscapeSpecialChars(AValue);
}

void AddProtectedSettingsValue(QStringList &SList, const QString &AKey, const QString &AValue)
{
    AddSettingsValue(SList, AKey, ProtectPassword(AValue));
}

// Keys, names and the header are compared ignoring the case of ASCII letters only.
bool SameTextAscii(const QString &A, const QString &B)
{
    return A.size() == B.size() && HasPrefixIgnoreCase(A, B);
}

// A key's field: how it is read back into the record.
using TSetter = std::function<void(TSettings &, const QString &)>;

const std::vector<std::pair<const char *, TSetter>> &Setters()
{
    static const std::vector<std::pair<const char *, TSetter>> setters = {
        {"KeysFolder", [](TSettings &S, const QString &V) { S.DlgKeysFolder = V; }},
        {"TemplateFile", [](TSettings &S, const QString &V) { S.TemplateFile = V; }},
        {"SrcFolder", [](TSettings &S, const QString &V) { S.SrcFolder = V; }},
        {"UpdateFolder", [](TSettings &S, const QString &V) { S.UpdateFolder = V; }},
        {"FTPUpdatesFolder", [](TSettings &S, const QString &V) { S.FTPUpdatesFolder = V; }},
        {"QXServer", [](TSettings &S, const QString &V) { S.QXServer.Server = V; }},
        {"QXProxyServer", [](TSettings &S, const QString &V) { S.QXServer.ProxyServer = V; }},
        {"QXProxyPort", [](TSettings &S, const QString &V) { S.QXServer.ProxyPort = V; }},
        {"QXProxyUser", [](TSettings &S, const QString &V) { S.QXServer.ProxyUser = V; }},
        {"QXProxyPass", [](TSettings &S, const QString &V) { S.QXServer.ProxyPass = UnprotectPassword(V); }},
        {"FTPServer", [](TSettings &S, const QString &V) { S.FTPServer.FTPServer = V; }},
        {"FTPPort", [](TSettings &S, const QString &V) { S.FTPServer.FTPPort = V; }},
        {"FTPUser", [](TSettings &S, const QString &V) { S.FTPServer.FTPUser = V; }},
        {"FTPAccount", [](TSettings &S, const QString &V) { S.FTPServer.FTPAccount = V; }},
        {"FTPUpdatesPath", [](TSettings &S, const QString &V) { S.FTPServer.UpdatesPath = V; }},
        {"FTPConnectionType",
         [](TSettings &S, const QString &V) { TryFTPConnectionTypeFromName(V, S.FTPServer.ConnectionType); }},
        {"FTPSSLType", [](TSettings &S, const QString &V) { TryFTPSSLTypeFromName(V, S.FTPServer.SSLType); }},
        {"FTPProxyServer", [](TSettings &S, const QString &V) { S.FTPServer.ProxyServer = V; }},
        {"FTPProxyPort", [](TSettings &S, const QString &V) { S.FTPServer.ProxyPort = V; }},
        {"FTPProxyUser", [](TSettings &S, const QString &V) { S.FTPServer.ProxyUser = V; }},
        {"FTPProxyPass",
         [](TSettings &S, const QString &V) { S.FTPServer.ProxyPass = UnprotectPassword(V); }},
        {"FTPHttpAuthType",
         [](TSettings &S, const QString &V) {
             TryFTPHttpTunnelAuthTypeFromName(V, S.FTPServer.HttpAuthType);
         }},
        {"UpdateDescriptorFile", [](TSettings &S, const QString &V) { S.UpdateDescriptorFile = V; }},
        {"UpdateName", [](TSettings &S, const QString &V) { S.UpdateName = V; }},
        {"UpdateDesc", [](TSettings &S, const QString &V) { S.UpdateDesc = V; }},
        {"PreparedUpdateFolder", [](TSettings &S, const QString &V) { S.PreparedUpdateFolder = V; }},
    };
    return setters;
}

} // namespace

bool PutSettingsToStringList(const TSettings &ASettings, QStringList *SList)
{
    if (!SList)
        return false;
    QStringList &list = *SList;
    list.clear();
    list << QString::fromLatin1(SettingsFileHeader);
    AddSettingsValue(list, QStringLiteral("KeysFolder"), ASettings.DlgKeysFolder);
    AddSettingsValue(list, QStringLiteral("TemplateFile"), ASettings.TemplateFile);
    AddSettingsValue(list, QStringLiteral("SrcFolder"), ASettings.SrcFolder);
    AddSettingsValue(list, QStringLiteral("UpdateFolder"), ASettings.UpdateFolder);
    AddSettingsValue(list, QStringLiteral("FTPUpdatesFolder"), ASettings.FTPUpdatesFolder);
    const TServerSettings &qx = ASettings.QXServer;
    AddSettingsValue(list, QStringLiteral("QXServer"), qx.Server);
    AddSettingsValue(list, QStringLiteral("QXProxyServer"), qx.ProxyServer);
    if (!qx.ProxyServer.isEmpty()) {
        AddSettingsValue(list, QStringLiteral("QXProxyPort"), qx.ProxyPort);
        AddSettingsValue(list, QStringLiteral("QXProxyUser"), qx.ProxyUser);
        AddProtectedSettingsValue(list, QStringLiteral("QXProxyPass"), qx.ProxyPass);
    }
    // The FTP password has no key: the operator types it each time the program runs.
    const TFTPServerSettings &ftp = ASettings.FTPServer;
    AddSettingsValue(list, QStringLiteral("FTPServer"), ftp.FTPServer);
    AddSettingsValue(list, QStringLiteral("FTPPort"), ftp.FTPPort);
    AddSettingsValue(list, QStringLiteral("FTPUser"), ftp.FTPUser);
    AddSettingsValue(list, QStringLiteral("FTPAccount"), ftp.FTPAccount);
    AddSettingsValue(list, QStringLiteral("FTPUpdatesPath"), ftp.UpdatesPath);
    AddSettingsValue(list, QStringLiteral("FTPConnectionType"), FTPConnectionTypeName(ftp.ConnectionType));
    AddSettingsValue(list, QStringLiteral("FTPSSLType"), FTPSSLTypeName(ftp.SSLType));
    AddSettingsValue(list, QStringLiteral("FTPProxyServer"), ftp.ProxyServer);
    if (!ftp.ProxyServer.isEmpty()) {
        AddSettingsValue(list, QStringLiteral("FTPProxyPort"), ftp.ProxyPort);
        AddSettingsValue(list, QStringLiteral("FTPProxyUser"), ftp.ProxyUser);
        AddProtectedSettingsValue(list, QStringLiteral("FTPProxyPass"), ftp.ProxyPass);
    }
    AddSettingsValue(list, QStringLiteral("FTPHttpAuthType"), FTPHttpTunnelAuthTypeName(ftp.HttpAuthType));
    AddSettingsValue(list, QStringLiteral("UpdateDescriptorFile"), ASettings.UpdateDescriptorFile);
    AddSettingsValue(list, QStringLiteral("UpdateName"), ASettings.UpdateName);
    AddSettingsValue(list, QStringLiteral("UpdateDesc"), ASettings.UpdateDesc);
    AddSettingsValue(list, QStringLiteral("PreparedUpdateFolder"), ASettings.PreparedUpdateFolder);
    return true;
}

void ApplySettingsValue(TSettings &ASettings, const QString &AKey, const QString &AValue)
{
    for (const auto &[key, setter] : Setters()) {
        if (SameTextAscii(AKey, QString::fromLatin1(key))) {
            setter(ASettings, AValue);
            return;
        }
    }
}

bool SaveSettingsToFile(const TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                        QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (AFileName.isEmpty()) {
        ErrorDesc = QStringLiteral("File name not specified");
        return false;
    }
    QStringList lines;
    PutSettingsToStringList(ASettings, &lines);
    if (!SaveTextLines(AFileName, lines, ErrorDesc))
        return false;
    ALines = lines;
    return true;
}

bool ApplySettingsLines(TSettings &ASettings, const QStringList &ALines, QString &ErrorDesc)
{
    ErrorDesc.clear();
    ClearSettings(ASettings);
    if (ALines.isEmpty()) {
        ErrorDesc = QStringLiteral("Empty file");
        return false;
    }
    if (!SameTextAscii(ALines.first(), QString::fromLatin1(SettingsFileHeader))) {
        ErrorDesc = QStringLiteral("Unsupported file format");
        return false;
    }
    for (qsizetype i = 1; i < ALines.size(); ++i) {
        const QString &line = ALines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 1)
            continue;
        ApplySettingsValue(ASettings, TrimControl(line.left(eq)),
                           UnescapeSpecialChars(TrimControl(line.mid(eq + 1))));
    }
    return true;
}

bool LoadSettingsFromFile(TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                          QString &ErrorDesc)
{
    ErrorDesc.clear();
    ClearSettings(ASettings);
    if (AFileName.isEmpty()) {
        ErrorDesc = QStringLiteral("File name not specified");
        return false;
    }
    QStringList lines;
    LoadTextLines(AFileName, lines);
    if (!ApplySettingsLines(ASettings, lines, ErrorDesc))
        return false;
    ALines = lines;
    return true;
}

bool SameSettingsText(const QStringList &A, const QStringList &B)
{
    if (A.size() != B.size())
        return false;
    // The header and the keys are names, compared like the reader takes them; the values hold local paths,
    // which differ by letter case on this file system (/data/Build is not /data/build).
    const auto sameLine = [](const QString &ALine, const QString &BLine) {
        const qsizetype eqA = ALine.indexOf(QLatin1Char('='));
        const qsizetype eqB = BLine.indexOf(QLatin1Char('='));
        if (eqA < 1 || eqB < 1)
            return eqA == eqB && SameTextAscii(ALine, BLine);
        return SameTextAscii(ALine.left(eqA), BLine.left(eqB)) && ALine.mid(eqA) == BLine.mid(eqB);
    };
    return std::equal(A.begin(), A.end(), B.begin(), sameLine);
}
