#pragma once

#include "ServerProcess.h"

#include <QString>

namespace testsupport {

// Starts tinyproxy on 127.0.0.1 at a free port with its configuration and log in ADir. With a non-empty
// AUser it asks for Basic authentication with AUser and APass. AProxyPort receives the port.
bool StartTinyproxy(ServerProcess &AServer, const QString &ADir, const QString &AUser, const QString &APass,
                    int &AProxyPort, QString &AError);

} // namespace testsupport
