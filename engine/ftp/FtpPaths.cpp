#include "ftp/FtpClient.h"

// Remote paths use "/"; local relative paths of payload files use "\".

void TFTPClient::AdjustPathToFTP(QString &APath)
{
    APath.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TFTPClient::GetPathAdjustedToFTP(const QString &APath)
{
    QString path = APath;
    AdjustPathToFTP(path);
    return path;
}

QString TFTPClient::IncludeTrailingPathDelimiter(const QString &APath)
{
    if (APath.isEmpty() || APath.endsWith(QLatin1Char('/')))
        return APath;
    return APath + QLatin1Char('/');
}

QString TFTPClient::ExcludeTrailingPathDelimiter(const QString &APath)
{
    return APath.endsWith(QLatin1Char('/')) ? APath.left(APath.size() - 1) : APath;
}

// A "/" in the first position does not separate a folder from a name.
QString TFTPClient::ExtractFilePath(const QString &AFileName)
{
    const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? AFileName.left(slash) : QString();
}

QString TFTPClient::ExtractFileName(const QString &AFileName)
{
    const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? AFileName.mid(slash + 1) : AFileName;
}
