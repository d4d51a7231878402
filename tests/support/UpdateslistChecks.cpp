/*
 * Checks an updates list by running a Python script on it and returning what the script prints,
 * trimmed.
 */
#include "UpdateslistChecks.h"

#include <QProcess>
#include <QStringList>

namespace testsupport {

QString PythonUpdateslistCheck(const QString &File)
{
    // The tag includes the CR LF that ends the line before it, and that CR LF belongs to the
    // signed bytes. With the 14-byte tag at offset 100, i is 102 and tail starts at 114, right
    // after the tag line.
    static const char script[] =
        "import sys,hashlib,base64,zlib\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "tag=b'\\r\\n[CHECKSUM]\\r\\n'\n"
        "if not d.startswith(b'QX updates list ver #1.00'): print('no header')\n"
        "if d.count(tag)!=1: print('checksum lines:',d.count(tag)); sys.exit(0)\n"
        "i=d.index(tag)+2\n"
        "signed=d[:i]\n"
        "tail=d[i+len(tag)-2:]\n"
        "h=base64.b64encode(hashlib.sha512(signed+hashlib.md5(signed).digest()).digest())\n"
        "want=h+(b'%08X'%zlib.crc32(h))+b'\\r\\n'\n"
        "if tail!=want: print('checksum line',tail,'expected',want)\n";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             QStringList{QStringLiteral("-c"), QString::fromLatin1(script), File});
    // Differences in the file still end the script with code 0; another code means that Python
    // itself failed, for example on an unreadable file.
    if (!py.waitForFinished(60000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromLocal8Bit(py.readAllStandardError());
    return QString::fromLocal8Bit(py.readAllStandardOutput()).trimmed();
}

} // namespace testsupport
