/*
 * Edits folder paths as plain text and makes or renames folders on disk. The path helpers never
 * look at the disk. The two disk operations return false on failure and fill ErrorDesc with the
 * folder's name, a line break and the system's text for the error code; on success they leave
 * ErrorDesc as it was.
 */
#include "LocalFolderLogic.h"

#include "FileUtils.h"
#include "StrUtils.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>

namespace {

const char *const SFolderNotCreated = "Folder %1 can't be created";
const char *const SFolderNotRenamed = "Folder %1 can't be renamed to %2";

QString WithSystemReason(const QString &AText, int AErrno)
{
    return AText + QStringLiteral("\r\n") + SystemErrorText(AErrno);
}

} // namespace

namespace localfolder {

// An empty path comes back as "/", which names the root.
QString IncludeTrailingPathDelimiter(const QString &APath)
{
    if (APath.endsWith(QLatin1Char('/')))
        return APath;
    return APath + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString &APath)
{
    QString path = APath;
    // "/a//" loses both delimiters, while "/" stays because the loop stops at one character.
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
            // The text "a""b"c gives a"b: the pair adds one quote and skips its second half, and
            // the next single quote ends the value. Without a closing quote everything to the end
            // is taken.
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
    // Trimmed first, or "/a/b/" would be found as its own parent instead of "/a/".
    const QString path = ExcludeTrailingPathDelimiter(APath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return path.left(slash + 1);
}

bool MakeFolder(const QString &APath, QString &ErrorDesc)
{
    std::error_code error;
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(APath).toStdString()), error);
    if (!error)
        return true;
    ErrorDesc =
        WithSystemReason(QString::fromLatin1(SFolderNotCreated).arg(DoubleQuoted(APath)), error.value());
    return false;
}

bool RenameFolder(const QString &AFrom, const QString &ATo, QString &ErrorDesc)
{
    // The name was found free just before, but what appears there meanwhile stays.
    const int error = RenameNoReplace(AFrom, ATo);
    if (error == 0)
        return true;
    ErrorDesc = WithSystemReason(
        QString::fromLatin1(SFolderNotRenamed).arg(DoubleQuoted(AFrom), DoubleQuoted(ATo)), error);
    return false;
}

} // namespace localfolder
