#pragma once

#include "FileUtils.h"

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
// A line file is a few lines of names and values: anything larger is damaged or not one of ours, and is
// refused before it is read.
inline constexpr int64_t kMaxTextLinesFileSize = 1024 * 1024;

// Reads a line file of the configuration folder (no link followed, at most kMaxTextLinesFileSize bytes);
// false (and no lines) when it cannot be read.
bool LoadTextLines(const QString &AFileName, QStringList &ALines);
// The same with the link rule given and the reason of a failure (OpenFileForReading).
bool LoadTextLines(const QString &AFileName, bool AFollowLink, QStringList &ALines, TReadRefusal &ARefusal,
                   QString &ErrorDesc);
// The first line of ALines that UTF-8 cannot store exactly (it holds a UTF-16 surrogate without its other
// half, as a damaged UTF-16 file gives), or -1.
qsizetype FirstUnencodableLine(const QStringList &ALines);
// AText with every UTF-16 surrogate that lacks its other half replaced by U+FFFD.
QString ReplaceLoneSurrogates(const QString &AText);
// Writes a line file in one step: a failure keeps the old file and gives the reason. A line that UTF-8
// cannot store exactly is refused rather than written changed.
bool SaveTextLines(const QString &AFileName, const QStringList &ALines, QString &ErrorDesc);
