#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// A test server in its own process (a Python script under tests/servers, vsftpd, a proxy, ...), bound to
// 127.0.0.1. The server tells it is ready by printing a line "READY <port>" on its standard output; servers
// that cannot print that line are waited for with WaitForPort instead. The process is stopped when the object
// goes away.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts the program and waits for its "READY <port>" line. On failure returns false and puts what the
    // process printed into error.
    bool Start(const QString &program, const QStringList &arguments, QString &error, int timeoutMs = 20000);
    // Starts the program without waiting for a ready line.
    bool StartDetachedFromOutput(const QString &program, const QStringList &arguments, QString &error);
    // Waits until a TCP connection to 127.0.0.1:port succeeds.
    static bool WaitForPort(int port, int timeoutMs = 20000);
    // A free TCP port on 127.0.0.1 (free when asked; another process may take it later).
    static int FreePort();

    int Port() const { return FPort; }
    // The server's process id (0 when it does not run), for tests that freeze a server with SIGSTOP.
    qint64 ProcessId() const;
    QString Output() const;
    void Stop();

private:
    std::unique_ptr<QProcess> FProcess;
    int FPort = 0;
    mutable QByteArray FOutput;
};

// Path of the python3 that runs the test servers (Debian's, which has the server modules installed).
QString Python();

} // namespace testsupport
