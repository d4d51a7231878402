#pragma once

#include <QString>

namespace testsupport {

// Folder of committed fixtures (tests/data).
QString DataDir();
// A file below tests/data.
QString DataFile(const QString &relative);
// Folder of the test servers' scripts (tests/servers).
QString ServersDir();
// Root of the source tree.
QString SourceDir();

} // namespace testsupport
