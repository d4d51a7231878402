#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Readers of the two listing forms the update servers send: MLSD (machine listing) and Unix-style LIST.

struct TFTPListEntry
{
    QString Name;
    bool IsFolder = false;
    qint64 Size = -1;   // -1 when the line gives none
    QDateTime Modified; // null when the line gives none
};

// One MLSD line: facts "name=value;" then one blank and the name. Accepts files ("type=file") and folders
// ("type=dir", or no type fact); rejects other types (current and parent folder entries, links), a malformed
// "size" or "modify" fact and a line without the blank and a name.
bool ParseMlsdLine(const QString &ALine, TFTPListEntry &AEntry);

// One Unix-style LIST line: a 10-character mode field starting with "-" (file) or "d"/"D" (folder), the link
// count, owner, group, size, three date fields and the name, which may hold blanks. Anything else (links,
// totals, other formats) is rejected. The date is not read.
bool ParseListLine(const QString &ALine, TFTPListEntry &AEntry);

// Whether a listed name may enter the cached tree: not empty, not "." or "..", no "/" and no control
// character that no command could carry.
bool IsUsableListName(const QString &AName);

// Splits a listing into lines (LF or CR LF), stopping at a zero byte.
QList<QByteArray> SplitListingLines(const QByteArray &AListing);
