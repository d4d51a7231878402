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

} // namespace localfolder
