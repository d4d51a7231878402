#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// One payload file of an update as its descriptor lists it: relative name with "/", size, Base64 update hash.
struct TPayloadEntry
{
    QString Name;
    qint64 Size = 0;
    QString Hash;
};

// Checks every listed payload below Folder in one run of Python's hashlib and zipfile: the size, the update
// hash (Base64 of SHA-512(D + MD5(D))), and against the file of the same name below Source: a ".zip" holds
// exactly one deflated entry, named after the source file, whose data equals it and which testzip accepts;
// any other payload equals its source byte for byte. Also every file below Folder is either listed or named
// in Extra. Empty when everything holds, else what differs, one finding a line.
QString PythonPayloadsCheck(const QString &Folder, const QString &Source, const QList<TPayloadEntry> &Entries,
                            const QStringList &Extra);

} // namespace testsupport
