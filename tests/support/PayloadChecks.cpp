/*
 * Compares a folder of payload files with their listed entries and their sources by means of an
 * embedded Python script. PythonPayloadsCheck passes the folders and the extra names as arguments
 * and the entries on standard input, then returns what the script prints. Differences are ordinary
 * output with exit code 0; a script that fails to run yields an error text instead, so an empty
 * result is the only success.
 */
#include "PayloadChecks.h"

#include <QProcess>

namespace testsupport {

namespace {

// Each input line is split at its tabs into exactly three fields, so a name may contain neither
// tab nor line break. A missing file gets one finding and no further checks. An empty file must be
// listed with an empty hash. For "app.exe.zip" the source is "app.exe", found by cutting the last
// four characters. An exception, such as a source file that cannot be opened, ends the script with
// a nonzero code.
const char kScript[] = R"PY(
import base64, hashlib, os, sys, zipfile
folder, source, extra = sys.argv[1], sys.argv[2], sys.argv[3].split('\n') if sys.argv[3] else []
listed = set(extra)
out = []
for line in sys.stdin.read().split('\n'):
    if not line:
        continue
    name, size, digest = line.split('\t')
    listed.add(name)
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        out.append('%s: missing' % name)
        continue
    data = open(path, 'rb').read()
    if len(data) != int(size):
        out.append('%s: size %d, listed %s' % (name, len(data), size))
    got = base64.b64encode(hashlib.sha512(data + hashlib.md5(data).digest()).digest()).decode() if data else ''
    if got != digest:
        out.append('%s: hash %s, listed %s' % (name, got, digest))
    if name.endswith('.zip'):
        src = os.path.join(source, name[:-4])
        z = zipfile.ZipFile(path)
        if z.testzip() is not None:
            out.append('%s: testzip fails' % name)
        infos = z.infolist()
        if [i.filename for i in infos] != [os.path.basename(src)]:
            out.append('%s: entries %r' % (name, [i.filename for i in infos]))
        elif z.read(infos[0]) != open(src, 'rb').read():
            out.append('%s: entry differs from its source' % name)
        elif infos[0].compress_type != zipfile.ZIP_DEFLATED:
            out.append('%s: not deflated' % name)
    elif data != open(os.path.join(source, name), 'rb').read():
        out.append('%s: differs from its source' % name)
for root, dirs, files in os.walk(folder):
    for f in files:
        rel = os.path.relpath(os.path.join(root, f), folder)
        if rel not in listed:
            out.append('%s: not listed' % rel)
print('\n'.join(out))
)PY";

} // namespace

QString PythonPayloadsCheck(const QString &Folder, const QString &Source, const QList<TPayloadEntry> &Entries,
                            const QStringList &Extra)
{
    QByteArray input;
    // An entry "a/b.txt" of 12 bytes becomes the name, "12" and the hash, separated by tabs and
    // ended by a line feed.
    for (const TPayloadEntry &e : Entries)
        input += e.Name.toUtf8() + '\t' + QByteArray::number(e.Size) + '\t' + e.Hash.toUtf8() + '\n';
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), Folder,
                                                  Source, Extra.join(QLatin1Char('\n'))});
    if (!py.waitForStarted(30000))
        return QStringLiteral("python did not start");
    py.write(input);
    // The script reads its input to the end before it checks anything, so the channel has to be
    // closed for it to go on.
    py.closeWriteChannel();
    if (!py.waitForFinished(60000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(py.readAllStandardError());
    return QString::fromUtf8(py.readAllStandardOutput()).trimmed();
}

} // namespace testsupport
