#pragma once

#include "ServerProcess.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// A throw-away PKI made by the openssl command line in a folder of the test's own (tests/servers/
// make_test_pki.sh): "ca.pem" (the test CA that tests trust as the extra CA file) and server certificates
// with their keys: "server" (127.0.0.1 and localhost), "wronghost" (another host name only), "expired" (valid
// only in 2020), "unknownca" (signed by a CA nobody trusts).
bool MakeTestPki(const QString &ADir, QString &AError);

// Starts tests/servers/product_server.py serving the files below ARoot: plain http when ACertName is empty,
// otherwise https with ADir/ACertName.pem and .key. AExtraArgs go to the script (--status, --log, ...).
bool StartProductServer(ServerProcess &AServer, const QString &ARoot, const QString &APkiDir,
                        const QString &ACertName, const QStringList &AExtraArgs, QString &AError);

} // namespace testsupport
