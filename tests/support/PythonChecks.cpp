/*
 * Checks files with programs independent of the code under test: Python's hashlib and zipfile, and
 * the unzip command. The two Python checks hand a short inline script to RunPython, which reports
 * success through a flag and returns either the script's output or its error text. Both mark a
 * failed run in their result, so it cannot pass for a good one.
 */
#include "PythonChecks.h"

#include <QProcess>

namespace testsupport {

namespace {

// Waiting for the end also covers a program that never starts: the wait then fails and ok becomes
// false, possibly with an empty text.
QString RunPython(const QString &script, const QStringList &args, bool &ok)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    ok = py.waitForFinished(60000) && py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
    if (!ok)
        return QString::fromLocal8Bit(py.readAllStandardError());
    return QString::fromLocal8Bit(py.readAllStandardOutput()).trimmed();
}

} // namespace

QString PythonUpdateHash(const QString &File)
{
    bool ok = false;
    const QString out = RunPython(
        QStringLiteral("import sys,hashlib,base64\n"
                       "d=open(sys.argv[1],'rb').read()\n"
                       "print(base64.b64encode(hashlib.sha512(d+hashlib.md5(d).digest()).digest()).decode()"
                       " if d else '')"),
        {File}, ok);
    // The angle brackets do not occur in Base64, so a failed run can never equal a real hash.
    return ok ? out : QStringLiteral("<python failed: ") + out + QLatin1Char('>');
}

// The script prints one line per difference and goes on, except that the data is compared only
// when the name list is right. An archive without entries makes the access to the first entry
// raise an exception, which comes back as "python failed". The name must carry the UTF-8 flag
// (0x800) even if it is plain ASCII.
QString PythonZipCheck(const QString &Archive, const QString &Source, const QString &Entry,
                       const QString &Comment)
{
    bool ok = false;
    const QString out = RunPython(
        QStringLiteral("import sys,zipfile\n"
                       "a,s,e,c,hasc=sys.argv[1:6]\n"
                       "z=zipfile.ZipFile(a)\n"
                       "bad=z.testzip()\n"
                       "if bad: print('bad entry',bad)\n"
                       "if z.namelist()!=[e]: print('names',z.namelist())\n"
                       "elif z.read(e)!=open(s,'rb').read(): print('data differs')\n"
                       "if hasc=='1' and z.comment.decode('latin-1')!=c: print('comment',z.comment)\n"
                       "if z.infolist()[0].compress_type!=zipfile.ZIP_DEFLATED: print('not deflated')\n"
                       "if not z.infolist()[0].flag_bits & 0x800: print('name not utf-8')\n"),
        {Archive, Source, Entry, Comment, Comment.isNull() ? QStringLiteral("0") : QStringLiteral("1")}, ok);
    return ok ? out : QStringLiteral("python failed: ") + out;
}

int UnzipTest(const QString &Archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), Archive});
    if (!unzip.waitForFinished(60000))
        return -1;
    return unzip.exitCode();
}

} // namespace testsupport
