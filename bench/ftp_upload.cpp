// Uploads 1,000 small files to a local pyftpdlib server through TFTPClient and reports how many control
// connections were opened and how many commands the server received per file (goal: one connection, at most
// three commands per file). The reference is the curl command uploading the same files in one invocation,
// which also keeps one connection.
#include "Config.h"
#include "ftp/FtpUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each benchmark starts its own local server, writes the files into that server's temporary
// folder, uploads them in the timed loop, then turns the server's log into counters. The log is
// the only source of the connection and command figures, so it is emptied before the uploads of
// each iteration and counted straight after them. Leaving a benchmark, also through an error,
// destroys the server object, which stops the process.
constexpr int FileCount = 1000;

struct TServer
{
    // Declared before Process, so it is destroyed after it: the folder is removed only once the
    // process object is gone.
    QTemporaryDir Dir;
    QProcess Process;
    int Port = 0;
    QString Log;
    QString Root;

    bool Start()
    {
        Root = Dir.path() + QStringLiteral("/root");
        Log = Dir.path() + QStringLiteral("/commands.log");
        QDir().mkpath(Root + QStringLiteral("/up"));
        // Found relative to this source file, so the source tree must be present at run time.
        const QString script = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                               QStringLiteral("/../tests/servers/ftp_server.py");
        Process.start(QStringLiteral("/usr/bin/python3"),
                      {script, QStringLiteral("--root"), Root, QStringLiteral("--log"), Log});
        // The announcement may arrive in pieces, so output is gathered until the line after "READY
        // " is complete. For "READY 2121\n" the newline is at 10, and the 10 - 0 - 6 = 4
        // characters from 6 give port 2121. The 10 seconds limit each wait, not the whole start.
        QByteArray output;
        while (Process.waitForReadyRead(10000)) {
            output += Process.readAllStandardOutput();
            const qsizetype at = output.indexOf("READY ");
            if (at >= 0 && output.indexOf('\n', at) > at) {
                Port = output.mid(at + 6, output.indexOf('\n', at) - at - 6).trimmed().toInt();
                return Port > 0;
            }
        }
        return false;
    }

    ~TServer()
    {
        Process.terminate();
        Process.waitForFinished(3000);
    }

    // Connections and commands the server saw since the log was last cleared.
    void Count(int &AConnections, int &ACommands) const
    {
        QFile file(Log);
        // Both are reset first, so an unreadable log counts as zero and nothing carries over from
        // an earlier iteration.
        AConnections = ACommands = 0;
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line == "CONNECT")
                ++AConnections;
            else if (line.startsWith("CMD "))
                ++ACommands;
        }
    }

    void ClearLog() const { QFile::remove(Log); }
};

QStringList MakeFiles(const QString &ADir)
{
    QDir().mkpath(ADir);
    QStringList files;
    for (int i = 0; i < FileCount; ++i) {
        // Padded to four digits, as in f0007.bin, to match the range in the curl benchmark's file
        // pattern.
        const QString name = ADir + QStringLiteral("/f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(200, static_cast<char>('a' + i % 26)));
        files << name;
    }
    return files;
}

void BM_TFTPClientUpload1000Files(benchmark::State &AState)
{
    TServer server;
    if (!server.Start()) {
        AState.SkipWithError("the FTP test server did not start");
        return;
    }
    const QStringList files = MakeFiles(server.Dir.path() + QStringLiteral("/local"));
    TFTPServerSettings settings;
    ClearFTPServerSettings(settings);
    settings.FTPServer = QStringLiteral("127.0.0.1");
    settings.FTPPort = QString::number(server.Port);
    settings.FTPUser = QStringLiteral("tester");
    settings.FTPPass = QStringLiteral("secret");
    int connections = 0, commands = 0;
    for (auto _ : AState) {
        TFTPClient client(settings);
        QString error;
        if (!client.Connect(error)) {
            AState.SkipWithError(error.toUtf8().constData());
            return;
        }
        // Cleared after Connect, so the counters cover the uploads alone, while the measured time
        // includes connecting.
        server.ClearLog();
        for (const QString &file : files) {
            if (!client.UploadFile(file, QStringLiteral("up/") + QFileInfo(file).fileName(), error)) {
                AState.SkipWithError(error.toUtf8().constData());
                return;
            }
        }
        server.Count(connections, commands);
    }
    AState.counters["new_connections"] = connections;
    // The cast keeps the fraction: 2500 commands for 1000 files give 2.5. The counts are those of
    // the last iteration.
    AState.counters["commands_per_file"] = static_cast<double>(commands) / FileCount;
    // The library multiplies the value by the iterations before dividing by the time: 3 iterations
    // in 6 s give 500 files per second.
    AState.counters["files_per_s"] =
        benchmark::Counter(FileCount, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CurlCommandUpload1000Files(benchmark::State &AState)
{
    TServer server;
    if (!server.Start()) {
        AState.SkipWithError("the FTP test server did not start");
        return;
    }
    const QString local = server.Dir.path() + QStringLiteral("/local");
    MakeFiles(local);
    int connections = 0, commands = 0;
    for (auto _ : AState) {
        // Cleared before curl starts, so unlike in the client's benchmark the connection it opens
        // is counted too.
        server.ClearLog();
        QProcess curl;
        // The upload pattern holds bare file names, which curl resolves against its working
        // folder.
        curl.setWorkingDirectory(local);
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("--ftp-method"), QStringLiteral("nocwd"),
                    QStringLiteral("-u"), QStringLiteral("tester:secret"), QStringLiteral("-T"),
                    QStringLiteral("f[0000-0999].bin"),
                    QStringLiteral("ftp://127.0.0.1:%1/up/").arg(server.Port)});
        curl.waitForFinished(120000);
        server.Count(connections, commands);
    }
    AState.counters["new_connections"] = connections;
    AState.counters["commands_per_file"] = static_cast<double>(commands) / FileCount;
    AState.counters["files_per_s"] =
        benchmark::Counter(FileCount, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TFTPClientUpload1000Files)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommandUpload1000Files)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
