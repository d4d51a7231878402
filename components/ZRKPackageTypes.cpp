/*
 * Serves the program's resources by turning a type and a name into a path in Qt's resource system.
 * GetSharedResourcesReader registers the compiled-in data, picks the replacement reader if one is
 * set, and calls Init on it before handing it out.
 */
#include "ZRKPackageTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>

// Q_INIT_RESOURCE declares an external function, so it must be expanded outside any namespace or
// the link fails.
static void InitResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(ZRKResources);
}

void InitZRKResources()
{
    static std::once_flag once;
    std::call_once(once, InitResourcesOutsideNamespace);
}

QString TZRKResourcesReader::ResourcePath(const QString &ResType, const QString &Name)
{
    return QStringLiteral(":/") + ResType + QLatin1Char('/') + Name;
}

bool TZRKResourcesReader::Exists(const QString &ResType, const QString &Name) const
{
    // A slash is refused here but not in GetData, which needs it to read a group's image as
    // "<NAME>/<entry>".
    if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.startsWith(QLatin1Char('.')))
        return false;
    const QFileInfo info(ResourcePath(ResType, Name));
    if (ResType == QLatin1String(RT_GROUP_ICON))
        return info.isDir();
    return info.exists() && !info.isDir();
}

QByteArray TZRKResourcesReader::GetData(const QString &ResType, const QString &Name) const
{
    if (Name.isEmpty())
        return {};
    QFile file(ResourcePath(ResType, Name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList TZRKResourcesReader::GetIconGroupEntries(const QString &Name) const
{
    if (!Exists(QLatin1String(RT_GROUP_ICON), Name))
        return {};
    QDir dir(ResourcePath(QLatin1String(RT_GROUP_ICON), Name));
    return dir.entryList(QDir::Files, QDir::Name);
}

namespace {

TZRKResourcesReader *GReplacedReader = nullptr;

} // namespace

TZRKResourcesReader &GetSharedResourcesReader()
{
    // Registration runs once, ahead of any read, even when a replacement reader is in use.
    static const std::unique_ptr<TZRKResourcesReader> shared = [] {
        InitZRKResources();
        return std::make_unique<TZRKResourcesReader>();
    }();
    TZRKResourcesReader &reader = GReplacedReader != nullptr ? *GReplacedReader : *shared;
    reader.Init();
    return reader;
}

void SetSharedResourcesReader(TZRKResourcesReader *Reader)
{
    GReplacedReader = Reader;
}
