#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The list of recently used settings files, newest first, and the file that keeps it between runs: the
// header line, then one field-escaped path per line, UTF-8 with a byte-order mark and CR LF line ends.

inline constexpr char RecentFilesHeader[] = "QX Vare Vodeved Orareru Recent Files File VER #1.00";
// Adding a file keeps at most this many entries; a longer list read from the file stays until then.
inline constexpr int MaxRecentFiles = 9;

// Puts a file at the top: the same name (compared exactly) is removed first, entries past the limit go.
// An empty name changes nothing.
void AddToRecentFiles(QStringList &AList, const QString &AFileName);
// The lines of the recent-files file.
QStringList RecentFilesToLines(const QStringList &AList);
// The entries of the file's lines: none unless there are at least two lines and the first is the header
// (letter case ignored); empty lines are skipped.
QStringList RecentFilesFromLines(const QStringList &ALines);
// The file's whole contents.
QByteArray RecentFilesToBytes(const QStringList &AList);

// Writes the file in one step; a failure keeps the old file and gives the reason.
bool SaveRecentFilesToFile(const QString &AFileName, const QStringList &AList, QString &ErrorDesc);
// The entries of the file (no link followed, at most kMaxTextLinesFileSize bytes); a file that cannot be
// read gives none. A file that is there but is refused, or whose first line is not the header, is not used:
// ANotUsed (when given) gets the reason, and the file is noted as not read (FileUtils.h: NoteFileNotRead), so
// the list is never written over it. A missing file, or one of only the header, is an empty list.
QStringList LoadRecentFilesFromFile(const QString &AFileName, QString *ANotUsed = nullptr);
