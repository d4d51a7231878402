#pragma once

#include <QString>
#include <QStringList>

// Windows paths as text. Template, descriptor and payload names are Windows paths ("\" separator, ASCII
// letter case ignored) whatever machine the tool runs on, so they are never handed to QFileInfo or
// std::filesystem: everything that takes them apart or puts them together lives here. Mapping such a path
// onto this machine's file system is the file adapter's job (FileAdapter.h).
namespace winpath {

inline constexpr QChar PathDelim = u'\\';
inline constexpr QChar DriveDelim = u':';

// ASCII-only case folding, the rule for every name, key and path of the tool's files.
QChar UpperAscii(QChar C);
QString UpperAscii(const QString &S);
bool SameText(const QString &A, const QString &B);
// <0, 0, >0 like QString::compare, on the ASCII upper-cased texts.
int CompareText(const QString &A, const QString &B);
bool StartsWithText(const QString &S, const QString &Prefix);
bool EndsWithText(const QString &S, const QString &Suffix);

// The folder part up to and including the last "\" (or the ":" of a drive); "" when there is none.
QString ExtractFilePath(const QString &Path);
// The part after the last "\" or ":".
QString ExtractFileName(const QString &Path);
// The extension with its dot (".exe"), taken after the last delimiter; "" when the name has no dot.
QString ExtractFileExt(const QString &Path);
// Path with its extension replaced by Ext (which carries its own dot, or is empty to remove it).
QString ChangeFileExt(const QString &Path, const QString &Ext);

bool HasTrailingDelimiter(const QString &Path);
// Path with a trailing "\" added when missing; an empty path gives "\".
QString IncludeTrailingDelimiter(const QString &Path);
QString ExcludeTrailingDelimiter(const QString &Path);
// "A +/ B": A with a trailing "\" added when missing, followed by B.
QString JoinPath(const QString &A, const QString &B);

// Removes a leading ".\", or failing that a leading "\": the two ways a template writes "relative to
// the root".
QString StripRootPrefix(const QString &Path);

// The dotted form in which the update script names a target folder: "" gives ".\", "bin" gives ".\bin\",
// "\bin" gives ".\bin\", ".\bin\" stays.
QString DottedPath(const QString &TargetPath);
// The same without the trailing "\": "" gives ".", "bin" gives ".\bin".
QString DottedPathNoDelim(const QString &TargetPath);

// Why a path taken from outside (template, import, descriptor, listing) cannot be used under a root.
enum class TPathProblem
{
    None,
    Drive,          // "C:..." at the start
    Colon,          // a ":" elsewhere (a drive inside the path or an alternate data stream)
    Unc,            // "\\server\share", "\\?\..."
    DotComponent,   // a "." or ".." component (also "..." or ". ", which Windows trims to one of them)
    EmptyComponent, // "a\\b", "a\ \b"
    ControlChar,    // a character below 32 (or DEL, for confined paths)
    Empty,          // no name at all (confined paths)
    Rooted,         // a leading "\" or "/" (confined paths)
    ReservedChar,   // one of * ? " < > | or "/" (confined paths)
};

// Checks a relative Windows path. "\" and "/" both separate components. A single leading ".\" or "\"
// (the template's forms of "relative to the root") and one trailing "\" (a folder) are accepted; "." alone
// is the root itself.
TPathProblem CheckRelativePath(const QString &Path);
// Checks one name (a file or folder name without any path): no separator, ":", control character, and
// not "." or "..". An empty name passes (callers decide whether a name is required).
TPathProblem CheckFileName(const QString &Name);
// Checks a path that must name a file below a folder in its one plain form, as a descriptor names its
// payloads: not empty, "\" as the only separator, no leading "\", ".\" or "/", no drive, UNC or ":", no
// empty, "." or ".." component (nor one that Windows trims to them, such as "..." or ".. "), no control
// character (DEL included) and none of * ? " < > |.
TPathProblem CheckConfinedPath(const QString &Path);
// The reason as the end of a message: "Source path can't " + PathProblemText(...).
QString PathProblemText(TPathProblem Problem);
bool HasControlChar(const QString &S);
// True when S holds CR, LF or a zero character (single-line fields).
bool HasLineBreakOrNul(const QString &S);

// The components of a path that CheckRelativePath accepts, without the root prefix and without the
// empty component of a trailing delimiter. "\" and "/" both separate.
QStringList SplitComponents(const QString &Path);

// A name that cannot exist on Windows: a control character or one of \ / : * ? " < > |, or "." / "..".
bool IsValidWindowsName(const QString &Name);

} // namespace winpath
