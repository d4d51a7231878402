#include "LocalFolderLogic.h"

namespace localfolder {

QString IncludeTrailingPathDelimiter(const QString &APath)
{
    if (APath.endsWith(QLatin1Char('/')))
        return APath;
    return APath + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString &APath)
{
    QString path = APath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString DequotePath(const QString &AValue)
{
    if (!AValue.startsWith(QLatin1Char('"')))
        return AValue;
    QString result;
    for (qsizetype i = 1; i < AValue.size(); ++i) {
        const QChar c = AValue.at(i);
        if (c == QLatin1Char('"')) {
            if (i + 1 < AValue.size() && AValue.at(i + 1) == QLatin1Char('"')) {
                result += c;
                ++i;
                continue;
            }
            break;
        }
        result += c;
    }
    return result;
}

QString ParentFolder(const QString &APath)
{
    const QString path = ExcludeTrailingPathDelimiter(APath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return path.left(slash + 1);
}

} // namespace localfolder
