#pragma once

#include "Config.h"

#include <QString>
#include <QStringList>

#include <functional>

enum class TReadRefusal;

// The settings file ("*.ssf"): the header line, then one "Key=Value" line per non-empty value, the value
// field-escaped; UTF-8 with a byte-order mark and CR LF line ends. The main form keeps the text last read or
// written (LoadedSettings) to tell whether the settings changed since.

inline constexpr char SettingsFileHeader[] = "QX Vare Vodeved Orareru Config #1.00";
inline constexpr char SettingsFileExt[] = ".ssf";

// Empties SList and writes the header and the key lines; false only without a list. Empty values are left
// out, a proxy's port, user and password are written only with its server, the proxy passwords are sealed
// (SettingsPasswords.h) and the FTP password is never written. These lines tell whether settings changed:
// a proxy password that cannot be sealed stands as a line that no file holds, so that such settings never
// compare equal to a file (SaveSettingsToFile never writes it).
bool PutSettingsToStringList(const TSettings &ASettings, QStringList *SList);
// Asked when a proxy password cannot be stored (AReason says why): true saves the settings without it.
using TDropPasswordQuestion = std::function<bool(const QString &AReason)>;
// Stores one value read from a file; an unknown key is ignored.
void ApplySettingsValue(TSettings &ASettings, const QString &AKey, const QString &AValue);
// Writes the lines of the settings; on success ALines holds them. A failure keeps the old file. A proxy
// password that cannot be sealed (no usable key) fails the save with the reason, unless AAskDrop is given
// and agrees to save without it; ALines then holds the lines PutSettingsToStringList gives, so the same
// settings do not count as changed again. A value that UTF-8 cannot store exactly fails the save too.
bool SaveSettingsToFile(const TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                        QString &ErrorDesc, const TDropPasswordQuestion &AAskDrop = {});
// Reads the lines of a settings file into ASettings (cleared first): the header, then every "Key=Value" line
// whose "=" is not its first character; keys and names without case, the later of two equal keys wins,
// unknown keys and names change nothing, and a proxy password that does not open reads as empty. False with
// "Empty file" or "Unsupported file format". Each value that could not be kept as it stands goes to
// AWarnings (when given): a character that UTF-8 cannot store (the value keeps U+FFFD in its place, so the
// settings differ from ALines and count as changed), and proxy passwords that a refused key file cannot open.
bool ApplySettingsLines(TSettings &ASettings, const QStringList &ALines, QString &ErrorDesc,
                        QStringList *AWarnings = nullptr);
// Reads a settings file (at most kMaxTextLinesFileSize bytes, never waiting on a FIFO; a link is followed
// only with AFollowLink). ASettings is cleared first, also when the read then fails; on success ALines holds
// the file's lines as read. A missing or refused file gives the reason (and ARefusal, when given, says
// which), an empty one "Empty file". A file that is there but is not a settings file is noted as not read
// (FileUtils.h: NoteFileNotRead), so no save writes over it. A proxy password that does not open keeps its
// stored text (TSettings::QXProxyPassStored).
bool LoadSettingsFromFile(TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                          QString &ErrorDesc, QStringList *AWarnings = nullptr, bool AFollowLink = true,
                          TReadRefusal *ARefusal = nullptr);
// The text of a settings file's bytes: a UTF-16 byte-order mark decides, UTF-8 otherwise (a UTF-8 byte-order
// mark is skipped). Each byte that is not part of a valid UTF-8 sequence becomes a lone low surrogate
// (U+DC00 plus the byte), so that the reader reports and replaces it like half a UTF-16 surrogate pair.
QString DecodeSettingsFileBytes(const QByteArray &AData);
// The unsaved-settings rule: the two texts are the same line for line, the header and the keys compared
// ignoring the case of ASCII letters, the values exactly.
bool SameSettingsText(const QStringList &A, const QStringList &B);
