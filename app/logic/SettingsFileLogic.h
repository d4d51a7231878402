#pragma once

#include "Config.h"

#include <QString>
#include <QStringList>

// The settings file ("*.ssf"): the header line, then one "Key=Value" line per non-empty value, the value
// field-escaped; UTF-8 with a byte-order mark and CR LF line ends. The main form keeps the text last read or
// written (LoadedSettings) to tell whether the settings changed since.

inline constexpr char SettingsFileHeader[] = "QX Vare Vodeved Orareru Config #1.00";
inline constexpr char SettingsFileExt[] = ".ssf";

// Empties SList and writes the header and the key lines; false only without a list. Empty values are left
// out, a proxy's port, user and password are written only with its server, the proxy passwords are sealed
// (SettingsPasswords.h) and the FTP password is never written.
bool PutSettingsToStringList(const TSettings &ASettings, QStringList *SList);
// Stores one value read from a file; an unknown key is ignored.
void ApplySettingsValue(TSettings &ASettings, const QString &AKey, const QString &AValue);
// Writes the lines of the settings; on success ALines holds them. A failure keeps the old file.
bool SaveSettingsToFile(const TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                        QString &ErrorDesc);
// Reads the lines of a settings file into ASettings (cleared first): the header, then every "Key=Value" line
// whose "=" is not its first character; keys and names without case, the later of two equal keys wins,
// unknown keys and names change nothing, and a proxy password that does not open reads as empty. False with
// "Empty file" or "Unsupported file format".
bool ApplySettingsLines(TSettings &ASettings, const QStringList &ALines, QString &ErrorDesc);
// Reads a settings file. ASettings is cleared first, also when the read then fails; on success ALines holds
// the file's lines as read.
bool LoadSettingsFromFile(TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                          QString &ErrorDesc);
// The unsaved-settings rule: the two texts are the same line for line, the header and the keys compared
// ignoring the case of ASCII letters, the values exactly.
bool SameSettingsText(const QStringList &A, const QStringList &B);
