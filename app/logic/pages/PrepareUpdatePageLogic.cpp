/*
 * Validates and carries out the folder commands of the prepare page, checks the output folder and
 * runs the generator. Create and rename first pass their name through a check that normalises it
 * the same way as the command itself, so the path tested is the path used. Rename, delete and
 * clear refuse a root folder on their own, whatever FolderCommands reported earlier. TPrepareRun
 * keeps the inputs and results of a run, and RunFailureText turns a failed one into a message.
 */
#include "PrepareUpdatePageLogic.h"

#include "FileUtils.h"
#include "LocalFolderLogic.h"
#include "StrUtils.h"
#include "WizardState.h"
#include "script/Generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kDelim = QStringLiteral("/");

// The characters Windows refuses in names, with "\" where Windows has its separator "/".
const QString kInvalidNameChars = QStringLiteral("\"*\\:<>?|");

QString Quoted(const QString &AText)
{
    return QLatin1Char('"') + AText + QLatin1Char('"');
}

// A value of slashes alone becomes empty, which the name checks then report as not specified.
QString TrimmedName(const QString &AName)
{
    QString name = TrimControl(AName);
    while (name.endsWith(kDelim))
        name.chop(1);
    return name;
}

bool IsDotName(const QString &AName)
{
    return AName == QStringLiteral(".") || AName == QStringLiteral("..");
}

// A "." or ".." anywhere would climb out of the folder the name is made in.
bool HasDotComponent(const QString &AName)
{
    const QStringList components = AName.split(kDelim);
    return std::any_of(components.begin(), components.end(), IsDotName);
}

// "/" is its own parent, which IsRootFolder relies on; a name without "/" gives an empty parent.
QString ParentOf(const QString &AFolder)
{
    const qsizetype slash = AFolder.lastIndexOf(kDelim);
    if (slash < 0)
        return QString();
    return slash == 0 ? kDelim : AFolder.left(slash);
}

// The root already ends in "/", so "/" and "a" give "/a" and not "//a".
QString JoinFolder(const QString &AFolder, const QString &AName)
{
    return AFolder.endsWith(kDelim) ? AFolder + AName : AFolder + kDelim + AName;
}

bool IsLink(const QString &APath)
{
    return QFileInfo(APath).isSymLink();
}

// "Clear Folder Content" names at most this many entries that stayed, then how many more there are.
constexpr qsizetype kMaxLeftShown = 20;

} // namespace

bool FindInvalidNameChar(const QString &AName, QString &ACh)
{
    for (const QChar c : AName) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            ACh = QStringLiteral("#%1").arg(c.unicode());
            return false;
        }
        // "/" is not in the set, because a new folder name may have several levels;
        // CheckFolderNewName refuses it separately.
        if (kInvalidNameChars.contains(c)) {
            ACh = c;
            return false;
        }
    }
    ACh.clear();
    return true;
}

bool CheckNewFolderName(const QString &ANewName, const QString &AParentFolder, QString &ErrorDesc)
{
    QString name = TrimmedName(ANewName);
    if (name.isEmpty()) {
        ErrorDesc = QStringLiteral("New folder name is not specified");
        return false;
    }
    // NewFolderName removes the same prefix, and the two must stay in step, or CreateFolder would
    // make another path than the one checked here.
    if (name.startsWith(QStringLiteral("./")))
        name.remove(0, 2);
    // A leading "../" gets its own message; ".." in any other place falls under the general test
    // below.
    if (name.startsWith(QStringLiteral("../"))) {
        ErrorDesc = QStringLiteral("Relative path ../ is used in new folder name");
        return false;
    }
    if (IsDotName(name) || name.endsWith(QLatin1Char('.')) || HasDotComponent(name)) {
        ErrorDesc = QStringLiteral("Invalid new folder name");
        return false;
    }
    QString ch;
    if (!FindInvalidNameChar(name, ch)) {
        ErrorDesc = QStringLiteral("Invalid character ") + ch + QStringLiteral(" found in new folder name");
        return false;
    }
    const QString path = JoinFolder(AParentFolder, name);
    // A link whose target is missing still occupies the name, and isSymLink finds it where a test
    // that follows links would not.
    if (PathExists(path) || IsLink(path)) {
        ErrorDesc = QStringLiteral("Folder (file) ") + Quoted(path) + QStringLiteral(" already exists");
        return false;
    }
    return true;
}

bool CheckFolderNewName(const QString &ANewName, const QString &AFolder, QString &ErrorDesc)
{
    const QString name = TrimmedName(ANewName);
    if (name.isEmpty()) {
        ErrorDesc = QStringLiteral("Folder new name is not specified");
        return false;
    }
    // Trailing slashes are already gone, so "new/" passes as "new" while "a/new" is refused.
    if (name.contains(kDelim)) {
        ErrorDesc = QStringLiteral("Path delimiter / found in folder new name");
        return false;
    }
    if (IsDotName(name) || name.endsWith(QLatin1Char('.'))) {
        ErrorDesc = QStringLiteral("Invalid folder new name");
        return false;
    }
    QString ch;
    if (!FindInvalidNameChar(name, ch)) {
        ErrorDesc = QStringLiteral("Invalid character ") + ch + QStringLiteral(" found in folder new name");
        return false;
    }
    // The trailing "/" has to go before the parent is taken: "/data/old/" with the name "new"
    // gives "/data/new", whereas the untrimmed path would give "/data/old/new".
    const QString path =
        JoinFolder(ParentOf(TPrepareUpdatePageLogic::WithoutTrailingDelimiter(AFolder)), name);
    if (PathExists(path) || IsLink(path)) {
        ErrorDesc = QStringLiteral("Folder (file) ") + Quoted(path) + QStringLiteral(" already exists");
        return false;
    }
    return true;
}

bool TPrepareUpdatePageLogic::InputDiffersFromSettings(const QString &AUpdateFolderText) const
{
    return AUpdateFolderText != State.Settings.UpdateFolder;
}

void TPrepareUpdatePageLogic::UpdateSettings(TSettings &ASettings, const QString &AUpdateFolderText)
{
    ASettings.UpdateFolder = AUpdateFolderText;
}

QString TPrepareUpdatePageLogic::WithoutTrailingDelimiter(const QString &APath)
{
    return localfolder::ExcludeTrailingPathDelimiter(APath);
}

QString TPrepareUpdatePageLogic::CommandFolder(const QString &AEditText)
{
    const QString folder = WithoutTrailingDelimiter(AEditText.trimmed());
    return !folder.isEmpty() && FolderExists(folder) ? folder : QString();
}

bool TPrepareUpdatePageLogic::IsRootFolder(const QString &AFolder)
{
    const QString folder = WithoutTrailingDelimiter(AFolder);
    // An empty path counts as root, so that rename, delete and clear refuse it as well.
    return folder.isEmpty() || ParentOf(folder) == folder;
}

TFolderCommands TPrepareUpdatePageLogic::FolderCommands(const QString &AFolder)
{
    TFolderCommands commands;
    const QString folder = WithoutTrailingDelimiter(AFolder.trimmed());
    if (folder.isEmpty() || !FolderExists(folder))
        return commands;
    // The root allows only Create. Elsewhere emptiness decides between Delete and Clear, so the
    // two are not offered together.
    const bool root = IsRootFolder(folder);
    const bool empty = IsFolderEmpty(folder);
    commands.Create = true;
    commands.Rename = !root;
    commands.Delete = !root && empty;
    commands.Clear = !root && !empty;
    return commands;
}

QString TPrepareUpdatePageLogic::NewFolderName(const QString &AValue)
{
    QString name = TrimmedName(AValue);
    if (name.startsWith(QStringLiteral("./")))
        name.remove(0, 2);
    return name;
}

bool TPrepareUpdatePageLogic::CreateFolder(const QString &AFolder, const QString &ANewName, QString &ANewPath,
                                           QString &ErrorDesc)
{
    if (!CheckNewFolderName(ANewName, AFolder, ErrorDesc))
        return false;
    // With the folder "/data", the name "./a/b/" becomes "a/b" and the new path "/data/a/b".
    ANewPath = JoinFolder(AFolder, NewFolderName(ANewName));
    return localfolder::MakeFolder(ANewPath, ErrorDesc);
}

bool TPrepareUpdatePageLogic::RenameFolder(const QString &AFolder, const QString &ANewName, QString &ANewPath,
                                           QString &ErrorDesc)
{
    if (IsRootFolder(AFolder))
        return false;
    if (!CheckFolderNewName(ANewName, AFolder, ErrorDesc))
        return false;
    const QString folder = WithoutTrailingDelimiter(AFolder);
    ANewPath = JoinFolder(ParentOf(folder), TrimmedName(ANewName));
    return localfolder::RenameFolder(folder, ANewPath, ErrorDesc);
}

bool TPrepareUpdatePageLogic::DeleteFolder(const QString &AFolder)
{
    // The slash must be dropped before the link test, since a link's path with a trailing "/"
    // resolves to the folder it points to.
    const QString folder = WithoutTrailingDelimiter(AFolder);
    if (IsRootFolder(folder))
        return false;
    if (IsLink(folder))
        return QFile::remove(folder);
    // rmdir fails on a folder that still has content, so a folder filled since the commands were
    // offered is kept.
    return QDir().rmdir(folder);
}

bool TPrepareUpdatePageLogic::ClearFolderContent(const QString &AFolder, QString &ErrorDesc)
{
    const QString folder = WithoutTrailingDelimiter(AFolder);
    if (IsRootFolder(folder))
        return false;
    QStringList left;
    if (EmptyFolder(folder, left))
        return true;
    // The excess is counted before the list is cut: 25 entries left show 20 and "... and 5 more".
    const qsizetype more = left.size() - kMaxLeftShown;
    if (more > 0) {
        left.resize(kMaxLeftShown);
        left.append(QStringLiteral("... and %1 more").arg(more));
    }
    ErrorDesc = QStringLiteral("Not everything in folder ") + Quoted(folder) +
                QStringLiteral(" could be deleted:\r\n") + left.join(QStringLiteral("\r\n"));
    return false;
}

QString TPrepareUpdatePageLogic::EditPathValue(const QString &AValue)
{
    // Spaces go first so that surrounding quotes are outermost when they are removed.
    const QString value = localfolder::DequotePath(AValue.trimmed());
    // An empty value stays empty instead of gaining a "/", and CheckEditPathValue can report it as
    // not specified.
    return value.isEmpty() ? value : localfolder::IncludeTrailingPathDelimiter(value);
}

bool TPrepareUpdatePageLogic::CheckEditPathValue(const QString &APath, QString &ErrorDesc)
{
    if (APath.isEmpty()) {
        ErrorDesc = QString::fromLatin1(SPathNotSpecified);
        return false;
    }
    const QString path = WithoutTrailingDelimiter(APath);
    if (!CheckPathChars(path, true, ErrorDesc))
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            ErrorDesc = QStringLiteral("Found illegal character #%1 !").arg(c.unicode());
            return false;
        }
    }
    // Whole components are compared, so "/a/../b" is refused while a folder named "a..b" passes.
    for (const QString &component : path.split(kDelim)) {
        if (IsDotName(component)) {
            ErrorDesc = QStringLiteral("Found illegal sequence ") + component + QStringLiteral(" !");
            return false;
        }
    }
    return true;
}

bool TPrepareUpdatePageLogic::CheckOutputFolder(const QString &AEditText, QString &AOut, QString &ErrorDesc)
{
    // Until the checks pass, AOut is the trimmed text, which the messages below quote; only
    // success gives it the final "/".
    AOut = AEditText.trimmed();
    if (AOut.isEmpty()) {
        ErrorDesc = QString::fromLatin1(SFolderNotSpecified);
        return false;
    }
    const QString folder = WithoutTrailingDelimiter(AOut);
    if (!FolderExists(folder)) {
        ErrorDesc = QStringLiteral("Folder ") + Quoted(AOut) + QStringLiteral(" is not accessible");
        return false;
    }
    if (!IsFolderEmpty(folder)) {
        ErrorDesc = QStringLiteral("Folder ") + Quoted(AOut) + QStringLiteral(" is not empty");
        return false;
    }
    // Only the root still ends in "/" at this point, so the result has no doubled slash.
    AOut = folder.endsWith(kDelim) ? folder : folder + kDelim;
    return true;
}

QString TPrepareUpdatePageLogic::RunFailureText(const QString &ARunError, const TElement *AElement,
                                                const QString &AOut)
{
    QString text = ARunError;
    // The template's root stands for the run as a whole; any other element is named, as the template
    // page lists it.
    if (AElement && AElement->Parent)
        text = QStringLiteral("Element ") + Quoted(AElement->GetTextDescription()) +
               QStringLiteral(" failed") + (text.isEmpty() ? QString() : QStringLiteral(":\r\n") + text);
    const QString folder = WithoutTrailingDelimiter(AOut);
    // The folder is looked at now, after the run, so the hint appears only if something is really
    // in it. CheckOutputFolder would refuse such a folder on the next try.
    if (!folder.isEmpty() && !IsFolderEmpty(folder)) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QStringLiteral("The output folder ") + Quoted(folder) +
                QStringLiteral(" holds part of the payload files and must be cleared before the next try.");
    }
    return text;
}

void TPrepareRun::Run()
{
    // Cleared first, so that a repeated run does not carry over the element of an earlier failure.
    // Template is dereferenced in the call below and must be set before Run.
    ErrorInElement = nullptr;
    Result = CreateUpdateScript(*Template, TemplateFileName, SrcDir, OutFolder, QString(), UpdateScript,
                                ErrorDesc, ErrorInElement, Threads);
}
