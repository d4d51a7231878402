#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace testsupport {

// File systems a test mounts for itself (mounting needs root rights, as the tests have in CI): small
// tmpfs disks that fill up at a known point, read-only and bind mounts. Everything mounted is unmounted,
// the last one first, when this goes, so also when the test failed half-way.
class TTestMounts
{
public:
    TTestMounts() = default;
    TTestMounts(const TTestMounts &) = delete;
    TTestMounts &operator=(const TTestMounts &) = delete;
    ~TTestMounts() { UnmountAll(); }

    // A tmpfs of ASize ("64k") at ADir, which is made when missing. Empty on success, else why not.
    QString Tmpfs(const QString &ADir, const QString &ASize)
    {
        QDir().mkpath(ADir);
        return Mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                      QStringLiteral("size=") + ASize, QStringLiteral("tmpfs"), ADir},
                     ADir);
    }
    // AFrom mounted again at ATo (made when missing).
    QString Bind(const QString &AFrom, const QString &ATo)
    {
        QDir().mkpath(ATo);
        return Mount({QStringLiteral("--bind"), AFrom, ATo}, ATo);
    }
    // A mount of ours made read-only.
    QString MakeReadOnly(const QString &ADir)
    {
        return Run({QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), ADir});
    }
    void UnmountAll()
    {
        while (!FMounts.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), FMounts.takeLast()});
    }

private:
    QString Mount(const QStringList &AArguments, const QString &ADir)
    {
        const QString error = Run(AArguments);
        if (error.isEmpty())
            FMounts.append(ADir);
        return error;
    }
    static QString Run(const QStringList &AArguments)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"), AArguments);
        if (!mount.waitForFinished(10000))
            return QStringLiteral("mount did not end: ") + mount.errorString();
        if (mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            return QStringLiteral("mount ") + AArguments.join(u' ') +
                   QStringLiteral(" failed (root rights?): ") +
                   QString::fromLocal8Bit(mount.readAllStandardError());
        return QString();
    }

    QStringList FMounts;
};

} // namespace testsupport
