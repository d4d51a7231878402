/*
 * Starts the FTP servers and proxies that the tests talk to, and makes the certificates they use.
 * The Python servers are started directly through a script. The installed programs go through a
 * shared retry loop that picks a free port, lets a callback write the configuration and start the
 * program, and waits until the port answers. Each start function checks its requirements first and
 * returns false with a text in AError when it fails. The caller owns the ServerProcess, and with
 * the retry loop learns the port from APort.
 */
#include "FtpTestServers.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace testsupport {

namespace {

// Runs a program to its end and returns true only for a normal exit with code 0. Both output
// channels are merged, so that the error text carries whatever the program printed.
bool RunTool(const QString &AProgram, const QStringList &AArgs, const QString &AWorkDir, QString &AError)
{
    QProcess process;
    process.setWorkingDirectory(AWorkDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(AProgram, AArgs);
    // waitForFinished is false both when the program did not start and when it ran longer than 60
    // seconds. The exit status is checked as well, because a crashed program has no meaningful
    // exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        AError = AProgram + QLatin1Char(' ') + AArgs.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool WriteText(const QString &AFile, const QByteArray &AText, QString &AError)
{
    QFile file(AFile);
    // A short write counts as a failure too, so a half-written configuration is not passed on as
    // good.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(AText) != AText.size()) {
        AError = QStringLiteral("cannot write ") + AFile;
        return false;
    }
    return true;
}

// Makes AName.key and AName.pem in ADir, signed by the CA there. ca.pem and ca.key must already
// exist, as the tools name them relative to their working folder.
bool MakeServerCert(const QString &ADir, const QString &AName, const QByteArray &ASubjectAltName,
                    QString &AError)
{
    // The extensions go through a file of their own because "openssl x509 -req" does not take them
    // from the request by default. Clients match the host against subjectAltName.
    const QString ext = AName + QStringLiteral(".ext");
    if (!WriteText(ADir + QLatin1Char('/') + ext,
                   "subjectAltName=" + ASubjectAltName +
                       "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                       "extendedKeyUsage=serverAuth\n",
                   AError))
        return false;
    // First a key and a signing request, then the signature. When the first step fails the second
    // is skipped, and AError keeps the text of the first.
    return RunTool(QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), AName + QStringLiteral(".key"),
                    QStringLiteral("-out"), AName + QStringLiteral(".csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + AName},
                   ADir, AError) &&
           RunTool(QStringLiteral("openssl"),
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    AName + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), AName + QStringLiteral(".pem"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), ext},
                   ADir, AError);
}

} // namespace

// Creates a throwaway CA and two server certificates in ADir, valid for two days. ACa is filled at
// the very end, so it stays unchanged on failure.
bool MakeTestCa(const QString &ADir, TTestCa &ACa, QString &AError)
{
    // -nodes leaves the key without a passphrase, as nobody could type one in a test run. CA:TRUE
    // and keyCertSign are what lets a client accept this certificate as an issuer.
    if (!RunTool(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                  QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=Test CA"), QStringLiteral("-addext"),
                  QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                 ADir, AError))
        return false;
    // The second certificate comes from the same CA but names another host, so a client that
    // trusts the CA has just the host name to object to. Names under .invalid are reserved and
    // never resolve.
    if (!MakeServerCert(ADir, QStringLiteral("localhost"), "DNS:localhost,IP:127.0.0.1", AError) ||
        !MakeServerCert(ADir, QStringLiteral("wronghost"), "DNS:wrong.host.invalid", AError))
        return false;
    ACa.CaFile = ADir + QStringLiteral("/ca.pem");
    ACa.ServerCert = ADir + QStringLiteral("/localhost.pem");
    ACa.ServerKey = ADir + QStringLiteral("/localhost.key");
    ACa.WrongHostCert = ADir + QStringLiteral("/wronghost.pem");
    ACa.WrongHostKey = ADir + QStringLiteral("/wronghost.key");
    return true;
}

namespace ftpservers {

// The script's path comes first and its arguments follow, so StartPyFtpd without extras runs
// ftp_server.py --root ARoot.
bool StartScript(ServerProcess &AServer, const QString &AScript, const QStringList &AArgs, QString &AError)
{
    return AServer.Start(Python(), QStringList{ServersDir() + QLatin1Char('/') + AScript} + AArgs, AError);
}

bool StartPyFtpd(ServerProcess &AServer, const QString &ARoot, const QStringList &AExtra, QString &AError)
{
    return StartScript(AServer, QStringLiteral("ftp_server.py"),
                       QStringList{QStringLiteral("--root"), ARoot} + AExtra, AError);
}

// Same as StartPyFtpd with another script and the fault to play. AExtra comes last, after the
// fixed options.
bool StartFaultyFtpd(ServerProcess &AServer, const QString &ARoot, const QString &AFault,
                     const QStringList &AExtra, QString &AError)
{
    return StartScript(
        AServer, QStringLiteral("ftp_faults.py"),
        QStringList{QStringLiteral("--root"), ARoot, QStringLiteral("--fault"), AFault} + AExtra, AError);
}

// Tests the same two conditions as the start of StartVsftpd, but without an error text, so that a
// caller can ask beforehand.
bool CanRunVsftpd()
{
    return geteuid() == 0 && QFile::exists(QStringLiteral("/usr/sbin/vsftpd"));
}

namespace {

// Servers that cannot print a ready line get a free port and are waited for until it answers; when another
// process took the port meanwhile, the next free one is tried.
bool StartOnFreePort(ServerProcess &AServer, const std::function<bool(int, QString &)> &AStart, int &APort,
                     QString &AError)
{
    // At most five tries of up to 10 seconds of waiting each. AError may still hold the text of an
    // earlier try when the function returns true, so read it only after false.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = ServerProcess::FreePort();
        if (port <= 0) {
            AError = QStringLiteral("no free port");
            return false;
        }
        // A failed start is not a matter of the port, for instance when the configuration cannot
        // be written, so it ends the loop at once. AStart runs anew for each try and must use the
        // port it is given.
        if (!AStart(port, AError))
            return false;
        if (ServerProcess::WaitForPort(port, 10000)) {
            // APort is set only when the server answers and keeps its old value otherwise.
            APort = port;
            return true;
        }
        // The process is stopped before the next try, so that AServer is free to start another
        // one.
        AError = QStringLiteral("server did not listen: ") + AServer.Output();
        AServer.Stop();
    }
    return false;
}

} // namespace

// Runs vsftpd for anonymous users below AWorkDir/root, with or without TLS. Both requirements are
// checked before any folder is made or its rights are changed.
bool StartVsftpd(ServerProcess &AServer, const QString &AWorkDir, const TVsftpdOptions &AOptions, int &APort,
                 QString &AError)
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/vsftpd"))) {
        AError =
            QStringLiteral("vsftpd is not installed (/usr/sbin/vsftpd; scripts/install-deps.sh installs it)");
        return false;
    }
    if (geteuid() != 0) {
        AError =
            QStringLiteral("vsftpd needs root rights (it changes its root folder): run the tests as root");
        return false;
    }
    const QString root = AWorkDir + QStringLiteral("/root");
    const QString empty = AWorkDir + QStringLiteral("/empty");
    QDir().mkpath(root + QStringLiteral("/pub"));
    // An empty folder for secure_chroot_dir, where vsftpd shuts in a process that needs no access
    // to files.
    QDir().mkpath(empty);
    // The anonymous user may not write to its root, only below it.
    QFile::setPermissions(AWorkDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // This is mode 755, owned by root. vsftpd refuses an anonymous login whose root folder is
    // writable for that user.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup);
    // Mode 777, so uploads and new folders belong in /pub.
    QFile::setPermissions(root + QStringLiteral("/pub"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                              QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    // The lambda captures by reference, which holds because StartOnFreePort calls it before
    // returning. It writes the whole configuration again on each try, as the port is part of it.
    return StartOnFreePort(
        AServer,
        [&](int APortToUse, QString &AStartError) {
            // background=NO keeps vsftpd in the foreground, so the process that AServer started
            // stays the server itself.
            QByteArray conf = "listen=YES\nlisten_address=127.0.0.1\nbackground=NO\n"
                              "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
                              "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                              "anon_other_write_enable=YES\nanon_umask=022\n"
                              "pasv_enable=YES\npasv_address=127.0.0.1\nseccomp_sandbox=NO\n"
                              "dirmessage_enable=NO\nuse_localtime=NO\n";
            // Without a log file logging is switched off. With one, log_ftp_protocol writes down
            // the commands and replies, which needs xferlog_std_format=NO.
            if (AOptions.ProtocolLogFile.isEmpty())
                conf += "xferlog_enable=NO\n";
            else
                conf += "xferlog_enable=YES\nxferlog_std_format=NO\nlog_ftp_protocol=YES\nvsftpd_log_file=" +
                        AOptions.ProtocolLogFile.toUtf8() + '\n';
            conf += "listen_port=" + QByteArray::number(APortToUse) + '\n';
            conf += "anon_root=" + root.toUtf8() + '\n';
            conf += "secure_chroot_dir=" + empty.toUtf8() + '\n';
            // ImplicitTls alone is enough to switch TLS on; Tls need not be set as well.
            if (AOptions.Tls || AOptions.ImplicitTls) {
                // Login and data must both be encrypted. With require_ssl_reuse a data connection
                // has to reuse the TLS session of the control connection, or the server refuses
                // it.
                conf +=
                    "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                    "require_ssl_reuse=YES\n";
                conf += "rsa_cert_file=" + AOptions.CertFile.toUtf8() + '\n';
                conf += "rsa_private_key_file=" + AOptions.KeyFile.toUtf8() + '\n';
                if (AOptions.ImplicitTls)
                    conf += "implicit_ssl=YES\n";
            }
            const QString confFile = AWorkDir + QStringLiteral("/vsftpd.conf");
            if (!WriteText(confFile, conf, AStartError))
                return false;
            return AServer.StartDetachedFromOutput(QStringLiteral("/usr/sbin/vsftpd"), {confFile},
                                                   AStartError);
        },
        APort, AError);
}

// The prefix the package is unpacked under: the programs keep their usual paths below it, as in
// /opt/pure-ftpd/usr/sbin/pure-ftpd.
QString PureFtpdDir()
{
    return QStringLiteral("/opt/pure-ftpd");
}

// Runs pure-ftpd with a single virtual user, "tester", whose home is AWorkDir/root. The account
// database is built once, before the port loop, since it does not depend on the port.
bool StartPureFtpd(ServerProcess &AServer, const QString &AWorkDir, const TPureFtpdOptions &AOptions,
                   int &APort, QString &AError)
{
    const QString program = PureFtpdDir() + QStringLiteral("/usr/sbin/pure-ftpd");
    const QString pw = PureFtpdDir() + QStringLiteral("/usr/bin/pure-pw");
    if (!QFile::exists(program) || !QFile::exists(pw)) {
        AError = program + QStringLiteral(" is missing: run scripts/install-deps.sh");
        return false;
    }
    if (geteuid() != 0) {
        AError = QStringLiteral("pure-ftpd needs root rights");
        return false;
    }
    const QString root = AWorkDir + QStringLiteral("/root");
    QDir().mkpath(root);
    // The virtual user writes as "nobody"; its root must be open to it.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Adds rights to those the folder has instead of replacing them. Without the right to enter
    // it, the user could not reach the root below.
    QFile::setPermissions(AWorkDir,
                          QFile::permissions(AWorkDir) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    QFile::setPermissions(root, open);
    const QString passwd = AWorkDir + QStringLiteral("/pureftpd.passwd");
    const QString pdb = AWorkDir + QStringLiteral("/pureftpd.pdb");
    // Files left from an earlier start in the same folder must not supply the account.
    QFile::remove(passwd);
    QFile::remove(pdb);
    // The account is written directly with a SHA-512 crypt hash: pure-pw's own hash takes seconds to check,
    // and every login would wait for it.
    {
        QProcess hash;
        hash.start(QStringLiteral("openssl"),
                   {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("secret")});
        // The channels stay separate here, unlike in RunTool: standard output becomes part of the
        // account line, so messages must not mix into it.
        if (!hash.waitForFinished(30000) || hash.exitCode() != 0) {
            AError = QStringLiteral("openssl passwd failed: ") +
                     QString::fromLocal8Bit(hash.readAllStandardError());
            return false;
        }
        // trimmed() takes off the newline after the hash, which would break the account line in
        // two. 65534 is the user and group number of "nobody", and "/./" after the home folder
        // confines the user to it. The empty fields set no limits.
        const QByteArray line = "tester:" + hash.readAllStandardOutput().trimmed() +
                                ":65534:65534::" + root.toUtf8() + "/./::::::::::::\n";
        if (!WriteText(passwd, line, AError))
            return false;
        QProcess mkdb;
        mkdb.setProcessChannelMode(QProcess::MergedChannels);
        // The server reads the indexed database, not the text file, so the text file has to be
        // complete before this step.
        mkdb.start(pw, {QStringLiteral("mkdb"), pdb, QStringLiteral("-f"), passwd});
        if (!mkdb.waitForFinished(30000) || mkdb.exitCode() != 0) {
            AError = QStringLiteral("pure-pw mkdb failed: ") + QString::fromLocal8Bit(mkdb.readAll());
            return false;
        }
    }
    return StartOnFreePort(
        AServer,
        [&](int APortToUse, QString &AStartError) {
            // -E refuses anonymous logins and -A confines every user to the home folder. -u 1 is
            // the lowest user number let in, which 65534 passes. The limit per address (-C) equals
            // the total (-c), because local tests all come from one address.
            QStringList args{
                QStringLiteral("-S"),          QStringLiteral("127.0.0.1,") + QString::number(APortToUse),
                QStringLiteral("-l"),          QStringLiteral("puredb:") + pdb,
                QStringLiteral("-E"),          QStringLiteral("-A"),
                QStringLiteral("-H"),          QStringLiteral("-u"),
                QStringLiteral("1"),           QStringLiteral("-p"),
                QStringLiteral("30000:39999"), QStringLiteral("-c"),
                QStringLiteral("50"),          QStringLiteral("-C"),
                QStringLiteral("50")};
            // The value is a number of files and a depth: MaxListed 100 gives "100:5". With 0 the
            // server keeps its own limit.
            if (AOptions.MaxListed > 0)
                args << QStringLiteral("-L") << QString::number(AOptions.MaxListed) + QStringLiteral(":5");
            if (AOptions.NoRename)
                args << QStringLiteral("-G");
            // Only a certificate file is passed, with no key file beside it, so CertFile has to
            // contain the private key as well.
            if (AOptions.TlsMode > 0)
                args << QStringLiteral("-Y") << QString::number(AOptions.TlsMode) << QStringLiteral("-2")
                     << AOptions.CertFile;
            return AServer.StartDetachedFromOutput(program, args, AStartError);
        },
        APort, AError);
}

// Runs a SOCKS5 proxy on the local address that asks for AUser and APass. It takes its settings
// from the command line, so no working folder is needed.
bool StartMicrosocks(ServerProcess &AServer, const QString &AUser, const QString &APass, int &APort,
                     QString &AError)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("microsocks"));
    if (program.isEmpty()) {
        AError = QStringLiteral("microsocks is not installed");
        return false;
    }
    return StartOnFreePort(
        AServer,
        [&](int APortToUse, QString &AStartError) {
            return AServer.StartDetachedFromOutput(program,
                                                   {QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                                                    QStringLiteral("-p"), QString::number(APortToUse),
                                                    QStringLiteral("-u"), AUser, QStringLiteral("-P"), APass},
                                                   AStartError);
        },
        APort, AError);
}

// Runs an HTTP proxy with Basic authentication. Configuration and log go to AWorkDir, which must
// exist.
bool StartTinyproxy(ServerProcess &AServer, const QString &AWorkDir, const QString &AUser,
                    const QString &APass, int &APort, QString &AError)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    if (program.isEmpty()) {
        AError = QStringLiteral("tinyproxy is not installed");
        return false;
    }
    return StartOnFreePort(
        AServer,
        [&](int APortToUse, QString &AStartError) {
            QByteArray conf = "Listen 127.0.0.1\nTimeout 60\nMaxClients 50\nLogLevel Critical\n"
                              "Allow 127.0.0.1\nDisableViaHeader Yes\n";
            conf += "Port " + QByteArray::number(APortToUse) + '\n';
            // The path is quoted for the configuration file, so a folder name with a space stays
            // one value.
            conf += "LogFile \"" + AWorkDir.toUtf8() + "/tinyproxy.log\"\n";
            conf += "BasicAuth " + AUser.toUtf8() + ' ' + APass.toUtf8() + '\n';
            const QString confFile = AWorkDir + QStringLiteral("/tinyproxy.conf");
            if (!WriteText(confFile, conf, AStartError))
                return false;
            // -d keeps tinyproxy in the foreground, as a child that AServer can stop.
            return AServer.StartDetachedFromOutput(
                program, {QStringLiteral("-d"), QStringLiteral("-c"), confFile}, AStartError);
        },
        APort, AError);
}

// Runs an HTTP proxy that asks for NTLM when AScheme is "ntlm" and for Digest with any other
// value. It needs root rights because Squid changes to the user "proxy".
bool StartSquid(ServerProcess &AServer, const QString &AWorkDir, const QString &AScheme, const QString &AUser,
                const QString &APass, int &APort, QString &AError)
{
    // With a folder list given, findExecutable looks there and not in PATH, so a squid installed
    // elsewhere is not found.
    const QString program =
        QStandardPaths::findExecutable(QStringLiteral("squid"), {QStringLiteral("/usr/sbin")});
    if (program.isEmpty() || geteuid() != 0) {
        AError = QStringLiteral("squid is not installed or cannot change its user");
        return false;
    }
    // Squid works as its own user: its folder and password file must be open to it.
    const QString dir = AWorkDir + QStringLiteral("/squid");
    QDir().mkpath(dir);
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Adds the right to enter the work folder, without which the user "proxy" could not reach the
    // squid folder below.
    QFile::setPermissions(AWorkDir,
                          QFile::permissions(AWorkDir) | QFileDevice::ExeOther | QFileDevice::ExeGroup);
    QFile::setPermissions(dir, open);
    const QString passwords = dir + QStringLiteral("/passwords");
    // One line of the form user:password. The Digest helper reads it; the NTLM branch does not use
    // this file.
    if (!WriteText(passwords, AUser.toUtf8() + ':' + APass.toUtf8() + '\n', AError))
        return false;
    // Mode 644: the helper runs as "proxy" and has to read the file, but not write it.
    QFile::setPermissions(passwords, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return StartOnFreePort(
        AServer,
        [&](int APortToUse, QString &AStartError) {
            const QByteArray d = dir.toUtf8();
            QByteArray conf = "http_port 127.0.0.1:" + QByteArray::number(APortToUse) + '\n';
            conf +=
                "pid_filename " + d + "/squid.pid\ncache_log " + d + "/cache.log\ncoredump_dir " + d + '\n';
            // Nothing is cached, so each request goes on to the target server. A shutdown lifetime
            // of 0 lets Squid end at once instead of waiting for open connections.
            conf += "cache deny all\ncache_mem 8 MB\naccess_log none\ncache_store_log none\n"
                    "shutdown_lifetime 0 seconds\ncache_effective_user proxy\npinger_enable off\n";
            if (AScheme == QLatin1String("ntlm")) {
                // This helper goes through the NTLM exchange without checking the password, so the
                // scheme can be tested without a domain.
                conf += "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n"
                        "auth_param ntlm children 2 startup=1 idle=1\n";
            } else {
                conf +=
                    "auth_param digest program /usr/lib/squid/digest_file_auth " + passwords.toUtf8() + '\n';
                conf += "auth_param digest children 2 startup=1 idle=1\nauth_param digest realm testrealm\n";
            }
            // Squid takes the first http_access rule that matches, so the allow rule must stand
            // before "deny all". Asking for the authed list is also what makes Squid send the
            // login challenge.
            conf += "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n";
            const QString confFile = dir + QStringLiteral("/squid.conf");
            if (!WriteText(confFile, conf, AStartError))
                return false;
            // -N stops Squid from going into the background, so AServer holds the real server
            // process.
            return AServer.StartDetachedFromOutput(
                program, {QStringLiteral("-N"), QStringLiteral("-f"), confFile}, AStartError);
        },
        APort, AError);
}

} // namespace ftpservers
} // namespace testsupport
