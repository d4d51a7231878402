#pragma once

#include "ServerProcess.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// A test CA and server certificates made with the openssl command at test time: one for "localhost" and
// 127.0.0.1, one that names another host.
struct TTestCa
{
    QString CaFile;
    QString ServerCert;
    QString ServerKey;
    QString WrongHostCert;
    QString WrongHostKey;
};
bool MakeTestCa(const QString &ADir, TTestCa &ACa, QString &AError);

// The servers of the FTP client tests, each bound to 127.0.0.1 on a free port and stopped with its
// ServerProcess.
namespace ftpservers {

// pyftpdlib serving ARoot for user "tester" / "secret" (tests/servers/ftp_server.py; AExtra: "--no-mlst",
// "--throttle", "N", "--log", "file").
bool StartPyFtpd(ServerProcess &AServer, const QString &ARoot, const QStringList &AExtra, QString &AError);

struct TVsftpdOptions
{
    bool Tls = true;          // explicit TLS (AUTH TLS / AUTH SSL) required
    bool ImplicitTls = false; // TLS from the first byte
    QString CertFile;
    QString KeyFile;
    // When set, every command the server receives is logged into this file ("FTP command: Client
    // "127.0.0.1", "STOR /pub/x"").
    QString ProtocolLogFile;
};
// vsftpd in the foreground for the anonymous user, whose root is AWorkDir/root (not writable, as vsftpd
// demands) with the writable folder "pub". Needs root rights (vsftpd changes root); AError says so otherwise.
bool StartVsftpd(ServerProcess &AServer, const QString &AWorkDir, const TVsftpdOptions &AOptions, int &APort,
                 QString &AError);

// The misbehaving server of tests/servers/ftp_faults.py serving ARoot for "tester" / "secret"; AFault is one
// of its --fault values, AExtra further options ("--name", "x", "--no-rename-over", "--log", "file").
bool StartFaultyFtpd(ServerProcess &AServer, const QString &ARoot, const QString &AFault,
                     const QStringList &AExtra, QString &AError);

// Where the install script unpacks pure-ftpd (its package conflicts with vsftpd's, so it is not installed as
// a package).
QString PureFtpdDir();

struct TPureFtpdOptions
{
    int MaxListed = 0;     // more entries than this are left out of a listing ("-L"); 0: the server's default
    bool NoRename = false; // RNFR/RNTO refused
    int TlsMode = 0;       // 0: no TLS, 1: TLS offered, 2: TLS required
    QString CertFile;      // PEM with the certificate and its key, for TlsMode 1 and 2
};
// pure-ftpd in the foreground for the virtual user "tester" / "secret", whose root is AWorkDir/root (written
// as the user "nobody"). Needs root rights, like vsftpd.
bool StartPureFtpd(ServerProcess &AServer, const QString &AWorkDir, const TPureFtpdOptions &AOptions,
                   int &APort, QString &AError);

// SOCKS 5 with user name and password (microsocks).
bool StartMicrosocks(ServerProcess &AServer, const QString &AUser, const QString &APass, int &APort,
                     QString &AError);
// HTTP proxy with CONNECT and Basic authentication (tinyproxy).
bool StartTinyproxy(ServerProcess &AServer, const QString &AWorkDir, const QString &AUser,
                    const QString &APass, int &APort, QString &AError);
// HTTP proxy with CONNECT and Digest ("digest") or NTLM ("ntlm", any credentials accepted) authentication
// (squid).
bool StartSquid(ServerProcess &AServer, const QString &AWorkDir, const QString &AScheme, const QString &AUser,
                const QString &APass, int &APort, QString &AError);
// A Python script of tests/servers that prints "READY <port>".
bool StartScript(ServerProcess &AServer, const QString &AScript, const QStringList &AArgs, QString &AError);

// Whether the process may start vsftpd (it must run as root).
bool CanRunVsftpd();

} // namespace ftpservers
} // namespace testsupport
