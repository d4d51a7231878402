#pragma once

#include <QString>

// Folders of this machine as the wizard's folder pages take them from the operator: "/" separated, the
// root "/" kept as it is.
namespace localfolder {

QString IncludeTrailingPathDelimiter(const QString &APath);
// The root "/" keeps its delimiter: it is the only name of that folder.
QString ExcludeTrailingPathDelimiter(const QString &APath);
// A value typed or pasted into a path dialog: when it begins with a double quote, the text up to the next
// single double quote, with doubled double quotes made single; otherwise the value itself.
QString DequotePath(const QString &AValue);
// The folder containing APath (with its trailing delimiter); APath itself for the root.
QString ParentFolder(const QString &APath);

// Makes a folder and the missing folders above it. A failure says which folder and why, in the system's
// words ("File name too long", "Permission denied").
bool MakeFolder(const QString &APath, QString &ErrorDesc);
// Renames a folder (a link is renamed itself); an entry that already has the new name is never replaced. A
// failure says which folder and why.
bool RenameFolder(const QString &AFrom, const QString &ATo, QString &ErrorDesc);

} // namespace localfolder
