#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// What a command-line tool gave: its exit code (-1 when it crashed or did not end within a minute) and its
// output and errors together.
struct TRunResult
{
    int ExitCode = -1;
    QByteArray Output;
};

inline TRunResult RunTool(const QString &AProgram, const QStringList &AArgs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(AProgram, AArgs);
    TRunResult result;
    if (!process.waitForFinished(60000))
        return result;
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Output = process.readAll();
    return result;
}

} // namespace testsupport
