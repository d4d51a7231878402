/*
 * Prepares TLS test servers with two scripts: one fills a folder with certificates, the other
 * serves files using a certificate picked from that folder by its base name. For https,
 * MakeTestPki must therefore have succeeded on the same folder before StartProductServer is
 * called.
 */
#include "TestPki.h"

#include "TestPaths.h"

#include <QProcess>

namespace testsupport {

bool MakeTestPki(const QString &ADir, QString &AError)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {ServersDir() + QStringLiteral("/make_test_pki.sh"), ADir});
    // If the script outlasts the minute, the destructor of p kills it on return.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        AError = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return false;
    }
    return true;
}

bool StartProductServer(ServerProcess &AServer, const QString &ARoot, const QString &APkiDir,
                        const QString &ACertName, const QStringList &AExtraArgs, QString &AError)
{
    QStringList args{ServersDir() + QStringLiteral("/product_server.py"), QStringLiteral("--root"), ARoot};
    if (!ACertName.isEmpty())
        args << QStringLiteral("--cert") << APkiDir + QLatin1Char('/') + ACertName + QStringLiteral(".pem")
             << QStringLiteral("--key") << APkiDir + QLatin1Char('/') + ACertName + QStringLiteral(".key");
    args << AExtraArgs;
    return AServer.Start(Python(), args, AError);
}

} // namespace testsupport
