#include "AppPaths.h"

#include "FileUtils.h"
#include "net/TlsSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A bundle of CA certificates; far above any real one.
constexpr int64_t kMaxExtraCaFileSize = 16 * 1024 * 1024;

QString &FolderOverride()
{
    static QString folder;
    return folder;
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
    // Taken only as a regular file of sensible size, not through a link: the TLS layer reads it by name, and
    // a FIFO there would stop every connection.
    TReadableFile opened;
    TReadRefusal refusal = TReadRefusal::None;
    QString ignored;
    const bool usable = OpenFileForReading(file, kMaxExtraCaFileSize, false, opened, refusal, ignored);
    SetQXExtraCaFile(usable ? file : QString());
    return usable;
}
