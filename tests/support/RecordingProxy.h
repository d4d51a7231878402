#pragma once

#include "ServerProcess.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// The recording proxy of tests/servers/recording_proxy.py: it serves ARoot both as a proxy (answering
// AProxyStatus, with Basic authentication for any user and APassword) and directly (ADirectStatus), and
// writes one line per request to ALog, so a test sees the order of every attempt. Returns the port, 0 on
// failure.
int StartRecordingProxy(ServerProcess &AServer, const QString &ALog, const QString &ARoot, int AProxyStatus,
                        int ADirectStatus, const QString &APassword);

// The lines of a text file, without empty ones; none when it cannot be read.
QStringList ReadLogLines(const QString &AFileName);

} // namespace testsupport
