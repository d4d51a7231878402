/*
 * Works on Windows-style paths purely as text: it compares, cuts, joins, checks and splits strings
 * without touching the file system or keeping any state. Letter case is folded for a to z only, so
 * results do not depend on the locale. The Check functions stop at the first problem they meet and
 * return it as a TPathProblem, which PathProblemText turns into words. SplitComponents does no
 * checking of its own, so a caller that needs clean components runs CheckRelativePath on the path
 * first.
 */
#include "WinPath.h"

namespace winpath {
namespace {

// The drive colon counts as a cut point too, so "C:a.txt" divides into "C:" and "a.txt".
bool IsDelimOrDrive(QChar C)
{
    return C == PathDelim || C == DriveDelim;
}

// Wider than IsDelimOrDrive: the checks and SplitComponents also divide at "/", whereas the
// Extract functions do not.
bool IsSeparator(QChar C)
{
    return C == PathDelim || C == u'/';
}

// The -1 for "not found" is relied on: callers add 1, so a bare name gives an empty path part and
// the whole text as file name.
qsizetype LastDelimiter(const QString &Path)
{
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (IsDelimOrDrive(Path[i]))
            return i;
    return -1;
}

bool IsAsciiLetter(QChar C)
{
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// Windows trims trailing dots and blanks from a component, so "..." and ". " name the same as "." or "".
TPathProblem CheckComponent(const QString &Component)
{
    // Skips the trailing dots and blanks. "a. " stops at the "a" and passes; ". " runs down to 0
    // and is a DotComponent because it holds a dot; "" and "  " are EmptyComponent.
    qsizetype end = Component.size();
    while (end > 0 && (Component[end - 1] == u'.' || Component[end - 1] == u' '))
        --end;
    if (end == 0)
        return Component.contains(u'.') ? TPathProblem::DotComponent : TPathProblem::EmptyComponent;
    return TPathProblem::None;
}

} // namespace

QChar UpperAscii(QChar C)
{
    // Lower-case letters lie 32 above their capitals: "a" is 97 and becomes 65, "A". Accented
    // letters stay as they are.
    return (C >= u'a' && C <= u'z') ? QChar(C.unicode() - 32) : C;
}

QString UpperAscii(const QString &S)
{
    QString result = S;
    for (QChar &c : result)
        c = UpperAscii(c);
    return result;
}

// Orders by UTF-16 code after folding to capitals, so "_" (95) sorts after every letter: "ab"
// comes before "a_". When one text is the start of the other, the shorter comes first.
int CompareText(const QString &A, const QString &B)
{
    const qsizetype n = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = UpperAscii(A[i]).unicode();
        const char16_t b = UpperAscii(B[i]).unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (A.size() == B.size())
        return 0;
    return A.size() < B.size() ? -1 : 1;
}

bool SameText(const QString &A, const QString &B)
{
    // The size test settles most unequal pairs before any character is folded.
    return A.size() == B.size() && CompareText(A, B) == 0;
}

bool StartsWithText(const QString &S, const QString &Prefix)
{
    return S.size() >= Prefix.size() && SameText(S.left(Prefix.size()), Prefix);
}

bool EndsWithText(const QString &S, const QString &Suffix)
{
    return S.size() >= Suffix.size() && SameText(S.right(Suffix.size()), Suffix);
}

QString ExtractFilePath(const QString &Path)
{
    return Path.left(LastDelimiter(Path) + 1);
}

QString ExtractFileName(const QString &Path)
{
    return Path.mid(LastDelimiter(Path) + 1);
}

// The scan runs backwards and gives up at a delimiter, so a dot in a folder name does not count:
// "a.b\c" has no extension. The result includes its dot, and "a.tar.gz" gives ".gz".
QString ExtractFileExt(const QString &Path)
{
    for (qsizetype i = Path.size() - 1; i >= 0; --i) {
        if (Path[i] == u'.')
            return Path.mid(i);
        if (IsDelimOrDrive(Path[i]))
            break;
    }
    return {};
}

// Ext must bring its own dot. A path without an extension simply gets Ext appended, and an empty
// Ext removes the old one.
QString ChangeFileExt(const QString &Path, const QString &Ext)
{
    const QString ext = ExtractFileExt(Path);
    return Path.left(Path.size() - ext.size()) + Ext;
}

bool HasTrailingDelimiter(const QString &Path)
{
    return !Path.isEmpty() && Path.back() == PathDelim;
}

QString IncludeTrailingDelimiter(const QString &Path)
{
    return HasTrailingDelimiter(Path) ? Path : Path + PathDelim;
}

QString ExcludeTrailingDelimiter(const QString &Path)
{
    return HasTrailingDelimiter(Path) ? Path.chopped(1) : Path;
}

// An empty A still contributes a delimiter, so the result then starts with one.
QString JoinPath(const QString &A, const QString &B)
{
    return IncludeTrailingDelimiter(A) + B;
}

// Removes one prefix at most; "." alone comes back unchanged.
QString StripRootPrefix(const QString &Path)
{
    if (Path.startsWith(QStringLiteral(".\\")))
        return Path.mid(2);
    if (Path.startsWith(PathDelim))
        return Path.mid(1);
    return Path;
}

QString DottedPath(const QString &TargetPath)
{
    // "\a" becomes "\a\" and then ".\a\"; "a" gets the whole ".\" in front. An empty path ends as
    // ".\", since the delimiter added here is what the next test finds.
    QString result = IncludeTrailingDelimiter(TargetPath);
    if (result.startsWith(PathDelim))
        result.prepend(u'.');
    if (!result.startsWith(QStringLiteral(".\\")))
        result.prepend(QStringLiteral(".\\"));
    return result;
}

// The root comes out as ".", a form that CheckRelativePath and SplitComponents both treat as the
// root.
QString DottedPathNoDelim(const QString &TargetPath)
{
    return ExcludeTrailingDelimiter(DottedPath(TargetPath));
}

bool HasControlChar(const QString &S)
{
    for (QChar c : S)
        if (c.unicode() < 32)
            return true;
    return false;
}

bool HasLineBreakOrNul(const QString &S)
{
    for (QChar c : S)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    return false;
}

// Accepts an empty path, one leading separator or ".\", and one trailing separator. The order of
// the tests decides which problem is named: "\\x" is reported as Unc rather than as an empty
// component, and "C:x" as Drive rather than Colon.
TPathProblem CheckRelativePath(const QString &Path)
{
    if (HasControlChar(Path))
        return TPathProblem::ControlChar;
    if (Path.size() >= 2 && IsSeparator(Path[0]) && IsSeparator(Path[1]))
        return TPathProblem::Unc;
    if (Path.size() >= 2 && IsAsciiLetter(Path[0]) && Path[1] == DriveDelim)
        return TPathProblem::Drive;
    if (Path.contains(DriveDelim))
        return TPathProblem::Colon;
    if (Path == u".")
        return TPathProblem::None; // the root itself, as ".\" is
    // Only one root prefix is skipped, so "\a" and ".\a" are both judged as "a", while ".\..\a"
    // still meets the ".." component.
    qsizetype start = 0;
    if (Path.size() >= 2 && Path[0] == u'.' && IsSeparator(Path[1]))
        start = 2;
    else if (!Path.isEmpty() && IsSeparator(Path[0]))
        start = 1;
    QStringList parts{QString()};
    for (qsizetype i = start; i < Path.size(); ++i) {
        if (IsSeparator(Path[i]))
            parts.append(QString());
        else
            parts.back().append(Path[i]);
    }
    // "a\b\" splits into "a", "b" and "", and only that last empty part is forgiven; the one
    // inside "a\\b" stays and is reported.
    if (parts.back().isEmpty())
        parts.removeLast(); // a trailing delimiter marks a folder
    for (const QString &component : parts) {
        const TPathProblem problem = CheckComponent(component);
        if (problem != TPathProblem::None)
            return problem;
    }
    return TPathProblem::None;
}

// An empty name passes. A separator is reported as EmptyComponent, the same value that a name of
// blanks alone gets.
TPathProblem CheckFileName(const QString &Name)
{
    if (Name.isEmpty())
        return TPathProblem::None;
    if (HasControlChar(Name))
        return TPathProblem::ControlChar;
    if (Name.contains(DriveDelim))
        return TPathProblem::Colon;
    for (QChar c : Name)
        if (IsSeparator(c))
            return TPathProblem::EmptyComponent;
    return CheckComponent(Name);
}

// Stricter than CheckRelativePath: it also refuses an empty path, a leading separator, "." itself,
// character 127 and the reserved characters.
TPathProblem CheckConfinedPath(const QString &Path)
{
    if (Path.isEmpty())
        return TPathProblem::Empty;
    for (QChar c : Path)
        if (c.unicode() < 32 || c.unicode() == 127)
            return TPathProblem::ControlChar;
    if (Path.size() >= 2 && IsSeparator(Path[0]) && IsSeparator(Path[1]))
        return TPathProblem::Unc;
    if (Path.size() >= 2 && IsAsciiLetter(Path[0]) && Path[1] == DriveDelim)
        return TPathProblem::Drive;
    if (Path.contains(DriveDelim))
        return TPathProblem::Colon;
    if (IsSeparator(Path[0]))
        return TPathProblem::Rooted;
    // "/" is no separator of this form, but the client may take it for one: its components are judged
    // too, so that "../x" reads as what it would reach.
    QString component;
    // Runs one step past the end so that the last component is judged by the same code. A trailing
    // separator therefore leaves an empty component and fails here.
    for (qsizetype i = 0; i <= Path.size(); ++i) {
        if (i < Path.size() && !IsSeparator(Path[i])) {
            component.append(Path[i]);
            continue;
        }
        const TPathProblem problem = CheckComponent(component);
        if (problem != TPathProblem::None)
            return problem;
        component.clear();
    }
    // Comes after the component loop, so "../x" is reported as DotComponent and "a/b", whose
    // components pass, as ReservedChar.
    for (QChar c : Path)
        if (QStringView(u"/*?\"<>|").contains(c))
            return TPathProblem::ReservedChar;
    return TPathProblem::None;
}

// Each text starts with a bare verb, so it reads on from words such as "must not"; None gives an
// empty text.
QString PathProblemText(TPathProblem Problem)
{
    switch (Problem) {
    case TPathProblem::None:
        return {};
    case TPathProblem::Drive:
        return QStringLiteral("start with drive");
    case TPathProblem::Colon:
        return QStringLiteral("contain :");
    case TPathProblem::Unc:
        return QStringLiteral("be a network (UNC) path");
    case TPathProblem::DotComponent:
        return QStringLiteral("contain . or .. folder");
    case TPathProblem::EmptyComponent:
        return QStringLiteral("contain an empty folder name");
    case TPathProblem::ControlChar:
        return QStringLiteral("contain control characters");
    case TPathProblem::Empty:
        return QStringLiteral("be empty");
    case TPathProblem::Rooted:
        return QStringLiteral("start with \\ or /");
    case TPathProblem::ReservedChar:
        return QStringLiteral("contain / * ? \" < > |");
    }
    return {};
}

// Drops the same root prefix as CheckRelativePath. An empty part between two separators is kept,
// so "a\\b" gives three parts, but a trailing separator adds none: "a\b\" gives "a" and "b".
QStringList SplitComponents(const QString &Path)
{
    if (Path == u".")
        return {};
    QString rest = Path;
    if (rest.size() >= 2 && rest[0] == u'.' && IsSeparator(rest[1]))
        rest = rest.mid(2);
    else if (!rest.isEmpty() && IsSeparator(rest[0]))
        rest = rest.mid(1);
    QStringList parts;
    QString current;
    for (QChar c : rest) {
        if (IsSeparator(c)) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

// Judges a single name, not a path: both separators are among the refused characters.
bool IsValidWindowsName(const QString &Name)
{
    if (Name.isEmpty() || Name == u"." || Name == u"..")
        return false;
    for (QChar c : Name) {
        if (c.unicode() < 32)
            return false;
        switch (c.unicode()) {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace winpath
