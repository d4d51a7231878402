#pragma once

#include <QString>

// Where the tool keeps its own files. What would stand beside the executable on Windows (the last settings,
// the recent-files list) lives in the per-user configuration folder, under the same file names.

// The configuration folder with a trailing "/". It is created when a file is written into it.
QString AppFolder();
// The optional extra CA file in AppFolder: certificates trusted besides the system roots, for servers whose
// certificates come from a CA of the vendor's own.
inline constexpr const char *ExtraCaFileName = "extra-ca.pem";
// Makes the extra CA file of AppFolder the TLS clients' extra CA file when it is a regular file there (not
// a link, a FIFO or a file above 16 MiB; else none); true when it is.
bool UseAppFolderExtraCaFile();
// Why the last UseAppFolderExtraCaFile refused the extra CA file that is there; empty when it took the file
// or there is none. The start names it.
QString AppFolderExtraCaFileRefusal();
// "LastSettings.ssf" in AppFolder.
QString LastSettingsFileName();
// The executable's base name followed by "RecentFiles.cnf", in AppFolder.
QString RecentFilesFileName();
// Tests keep their files apart: a folder used instead of the configuration folder; empty restores it.
void SetAppFolderOverride(const QString &AFolder);
