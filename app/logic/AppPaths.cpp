#include "AppPaths.h"

#include "FileUtils.h"
#include "net/TlsSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString &FolderOverride()
{
    static QString folder;
    return folder;
}

// Why the last UseAppFolderExtraCaFile did not take the file that is there.
QString &ExtraCaFileRefusal()
{
    static QString reason;
    return reason;
}

QString WithTrailingSlash(const QString &AFolder)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

} // namespace

QString AppFolder()
{
    if (!FolderOverride().isEmpty())
        return WithTrailingSlash(FolderOverride());
    return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString LastSettingsFileName()
{
    return AppFolder() + QStringLiteral("LastSettings.ssf");
}

QString RecentFilesFileName()
{
    QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        base = QCoreApplication::applicationName();
    return AppFolder() + base + QStringLiteral("RecentFiles.cnf");
}

void SetAppFolderOverride(const QString &AFolder)
{
    FolderOverride() = AFolder;
}

bool UseAppFolderExtraCaFile()
{
    const QString file = AppFolder() + QString::fromLatin1(ExtraCaFileName);
    // Taken only as a regular file of sensible size, not through a link; each TLS set-up reads it again the
    // same way.
    QByteArray pem;
    QString reason;
    const bool usable = LoadExtraCaFile(file, pem, reason);
    const QFileInfo there(file);
    ExtraCaFileRefusal() = usable || !(there.exists() || there.isSymLink()) ? QString() : reason;
    SetQXExtraCaFile(usable ? file : QString());
    return usable;
}

QString AppFolderExtraCaFileRefusal()
{
    return ExtraCaFileRefusal();
}
