#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// Writes a file a test needs, making its folder; a failure fails the test.
inline void WriteFile(const QString &APath, const QByteArray &AData)
{
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
    ASSERT_EQ(file.write(AData), AData.size());
}

// The bytes of a file, or "<missing>" when it cannot be read, so that a comparison says so.
inline QByteArray ReadFile(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below ARoot as a relative path with "/", sorted.
inline QStringList Tree(const QString &ARoot)
{
    QStringList files;
    QDirIterator it(ARoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(ARoot).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace testsupport
