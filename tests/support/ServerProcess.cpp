/*
 * Runs one child server at a time for a test and ends it with the object. Start waits for a "READY
 * <port>" line and takes the port from it; StartDetachedFromOutput only launches the program, and
 * for a server that prints no such line FreePort and WaitForPort can supply the port and the
 * readiness check. Output from both streams gathers in FOutput, which serves the search for the
 * READY line, the error texts and Output.
 */
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace testsupport {

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    Stop();
}

bool ServerProcess::Start(const QString &program, const QStringList &arguments, QString &error, int timeoutMs)
{
    if (!StartDetachedFromOutput(program, arguments, error))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        FProcess->waitForReadyRead(50);
        FOutput += FProcess->readAllStandardOutput();
        FOutput += FProcess->readAllStandardError();
        // The whole text collected so far is searched on every round, since a line may arrive in
        // several pieces. "READY 8021" gives port 8021; a line whose rest is not a number is
        // passed over.
        for (const QByteArray &line : FOutput.split('\n')) {
            if (line.startsWith("READY ")) {
                bool ok = false;
                FPort = line.mid(6).trimmed().toInt(&ok);
                if (ok)
                    return true;
            }
        }
        // Tested after the search, so that a server's last words are looked at before its exit
        // counts as failure.
        if (FProcess->state() == QProcess::NotRunning) {
            error = QStringLiteral("server exited: ") + QString::fromLocal8Bit(FOutput);
            return false;
        }
    }
    error = QStringLiteral("server not ready in time: ") + QString::fromLocal8Bit(FOutput);
    Stop();
    return false;
}

bool ServerProcess::StartDetachedFromOutput(const QString &program, const QStringList &arguments,
                                            QString &error)
{
    // A server still running from an earlier call is ended first, so an object can be started
    // again.
    Stop();
    FOutput.clear();
    FProcess = std::make_unique<QProcess>();
    FProcess->setProgram(program);
    FProcess->setArguments(arguments);
    FProcess->start();
    if (!FProcess->waitForStarted(10000)) {
        error = QStringLiteral("cannot start ") + program + QStringLiteral(": ") + FProcess->errorString();
        FProcess.reset();
        return false;
    }
    return true;
}

bool ServerProcess::WaitForPort(int port, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Listening on port 0 lets the system choose. The socket closes on return, so the number can be
// bound by the server but is not reserved for it.
int ServerProcess::FreePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString ServerProcess::Output() const
{
    // Reading empties the process's buffers, so the new text is appended to what earlier reads
    // collected.
    if (FProcess) {
        FOutput += FProcess->readAllStandardOutput();
        FOutput += FProcess->readAllStandardError();
    }
    return QString::fromLocal8Bit(FOutput);
}

qint64 ServerProcess::ProcessId() const
{
    return FProcess ? FProcess->processId() : 0;
}

// Asks the process to end and kills it if it is still there after 3 seconds, so a stop can take
// about 6 seconds at worst. FOutput is kept, which leaves the collected text available afterwards.
void ServerProcess::Stop()
{
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->terminate();
        if (!FProcess->waitForFinished(3000)) {
            FProcess->kill();
            FProcess->waitForFinished(3000);
        }
    }
    FProcess.reset();
    FPort = 0;
}

QString Python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

} // namespace testsupport
