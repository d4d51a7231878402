#pragma once

#include <QString>

// Checks by Python's own libraries (/usr/bin/python3), for tests that compare our output with tools
// nobody here wrote.
namespace testsupport {

// Base64 of SHA-512(data + MD5(data)) of a file as hashlib computes it; empty for an empty file.
QString PythonUpdateHash(const QString &File);

// Checks a one-entry zip archive with zipfile: testzip passes, the only entry is Entry (a UTF-8 name),
// its data equals the file Source, the archive comment is Comment (when not null) and the entry is
// deflated. Empty when everything holds, else what differs.
QString PythonZipCheck(const QString &Archive, const QString &Source, const QString &Entry,
                       const QString &Comment = QString());

// Exit code of `unzip -tq Archive` (-1 when it did not run).
int UnzipTest(const QString &Archive);

} // namespace testsupport
