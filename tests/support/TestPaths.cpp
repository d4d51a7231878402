/*
 * Hands out folder paths that macros fix at compile time, so tests find their files from whatever
 * directory they run.
 */
#include "TestPaths.h"

namespace testsupport {

QString DataDir()
{
    return QStringLiteral(ZAD_TEST_DATA_DIR);
}
QString DataFile(const QString &relative)
{
    return DataDir() + QLatin1Char('/') + relative;
}
QString ServersDir()
{
    return QStringLiteral(ZAD_TEST_SERVERS_DIR);
}
QString SourceDir()
{
    return QStringLiteral(ZAD_SOURCE_DIR);
}

} // namespace testsupport
