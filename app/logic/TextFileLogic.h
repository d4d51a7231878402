#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The line files of the tool's own (settings, recent files): UTF-8 with a byte-order mark and CR LF line
// ends, read back whatever byte-order mark they carry.

// The text of a file's bytes: a UTF-8 or UTF-16 byte-order mark decides, UTF-8 without one.
QString DecodeUtf8TextFileBytes(const QByteArray &AData);
// Lines as a list of lines reads them: a line ends at CR, LF or CR LF, and a line end at the very end
// starts no further line.
QStringList SplitTextLines(const QString &AText);
// The bytes of a line file: byte-order mark, then every line followed by CR LF.
QByteArray EncodeTextLinesUtf8Bom(const QStringList &ALines);
// Reads a line file; false (and no lines) when it cannot be read.
bool LoadTextLines(const QString &AFileName, QStringList &ALines);
// Writes a line file in one step: a failure keeps the old file and gives the reason.
bool SaveTextLines(const QString &AFileName, const QStringList &ALines, QString &ErrorDesc);
