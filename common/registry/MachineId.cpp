#include "registry/MachineId.h"

#include "CryptoAead.h"

#include <QFile>

#include <mutex>

namespace {

// Fixed for the life of the file formats that depend on it: changing it changes every machine's GUID.
constexpr char ApplicationId[] = "ZADovuDaruzavArorare/machine-guid/1";

// Large enough for a machine-id file and its line end; anything larger is not one.
constexpr qint64 MaxMachineIdFileSize = 256;

std::mutex FilesMutex;

QStringList &FilesOverride()
{
    static QStringList files;
    return files;
}

QStringList MachineIdFiles()
{
    std::lock_guard lock(FilesMutex);
    if (!FilesOverride().isEmpty())
        return FilesOverride();
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

bool IsMachineId(const QByteArray &Id)
{
    if (Id.size() != 32)
        return false;
    for (const char c : Id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

QString MachineGuidFromMachineId(const QByteArray &MachineIdText)
{
    // systemd writes "uninitialized" while the id is not yet committed; such a file has no id.
    const QByteArray id = MachineIdText.trimmed().toLower();
    if (!IsMachineId(id))
        return QString();
    const QByteArray mac = CryptoAead::HmacSha256(QByteArray(ApplicationId), id);
    if (mac.size() < 16)
        return QString();
    const QByteArray hex = mac.left(16).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20, 12));
}

QString ReadMachineGuid()
{
    for (const QString &name : MachineIdFiles()) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.read(MaxMachineIdFileSize + 1);
        if (text.size() > MaxMachineIdFileSize)
            continue;
        const QString guid = MachineGuidFromMachineId(text);
        if (!guid.isEmpty())
            return guid;
    }
    return QString();
}

void SetMachineIdFiles(const QStringList &Files)
{
    std::lock_guard lock(FilesMutex);
    FilesOverride() = Files;
}
