#pragma once

#include "WizardPageLogic.h"
#include "script/DescriptorText.h"
#include "script/Elements.h"

#include <QString>

struct TSettings;

// Names of local folders made by the operator. "/" separates folders; a name holding one of the characters
// that Windows refuses in names (double quote, asterisk, backslash, colon, less-than, greater-than, question
// mark, vertical bar) or a control character could not travel with the update, and is refused.

// True when AName holds none of those characters; otherwise false with ACh the first of them (a control
// character as "#" and its code).
bool FindInvalidNameChar(const QString &AName, QString &ACh);
// The check of "Create Folder": a relative name, possibly of several levels, below AParentFolder.
bool CheckNewFolderName(const QString &ANewName, const QString &AParentFolder, QString &ErrorDesc);
// The check of "Rename Folder": a plain name for AFolder within its parent.
bool CheckFolderNewName(const QString &ANewName, const QString &AFolder, QString &ErrorDesc);

// Which folder commands apply to a folder.
struct TFolderCommands
{
    bool Create = false;
    bool Rename = false;
    bool Delete = false;
    bool Clear = false;

    bool operator==(const TFolderCommands &) const = default;
};

// The page that prepares the update folder (payload files and descriptor).
class TPrepareUpdatePageLogic : public TWizardPageLogic
{
public:
    static constexpr const char *SFolderNotSpecified = "Folder for compressed update files is not specified";
    static constexpr const char *SEmptyScript =
        "The update template found no files in the specified folder to include to the update.";
    static constexpr const char *SProcessingTitle = "Processing template";
    static constexpr const char *SWaitPlease = "Wait please...";
    static constexpr const char *SPathNotSpecified = "Path not specified.";

    using TWizardPageLogic::TWizardPageLogic;

    // The output folder edit's text is not the confirmed update folder (letter case counts).
    bool InputDiffersFromSettings(const QString &AUpdateFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &AUpdateFolderText);

    // A folder path without its trailing "/" ("/" itself stays).
    static QString WithoutTrailingDelimiter(const QString &APath);
    // The folder the commands work on: the edit's text trimmed, without trailing "/"; empty when that is
    // not an existing folder.
    static QString CommandFolder(const QString &AEditText);
    // The root of the file system, which has no parent to rename or delete it in.
    static bool IsRootFolder(const QString &AFolder);
    static TFolderCommands FolderCommands(const QString &AFolder);

    // The name "Create Folder" takes from its dialog: trimmed, without trailing "/" and leading "./".
    static QString NewFolderName(const QString &AValue);
    // Creates ANewName (several levels allowed) below AFolder; ANewPath is the folder made. ErrorDesc says
    // why it failed.
    static bool CreateFolder(const QString &AFolder, const QString &ANewName, QString &ANewPath,
                             QString &ErrorDesc);
    // Renames AFolder within its parent; a link is renamed itself. ErrorDesc says why it failed.
    static bool RenameFolder(const QString &AFolder, const QString &ANewName, QString &ANewPath,
                             QString &ErrorDesc);
    // Removes an empty folder; a link to a folder is removed itself, never its target.
    static bool DeleteFolder(const QString &AFolder);
    // Deletes everything inside AFolder, also when AFolder is a mount point (the mount stays). Links are
    // removed themselves and never followed, and a mount point inside is not entered, so nothing outside
    // the folder is touched. When anything stays, ErrorDesc names it and says why.
    static bool ClearFolderContent(const QString &AFolder, QString &ErrorDesc);

    // "Edit path": the value dequoted, with a trailing "/"; the checks up to whether it exists.
    static QString EditPathValue(const QString &AValue);
    static bool CheckEditPathValue(const QString &APath, QString &ErrorDesc);

    // "Next": the output folder is given, exists and is empty; AOut is it with a trailing "/".
    static bool CheckOutputFolder(const QString &AEditText, QString &AOut, QString &ErrorDesc);
    // The message of a prepare run that failed in AElement: which element, the run's own words, and, when
    // the run left files in AOut, that they must be cleared before the next try.
    static QString RunFailureText(const QString &ARunError, const TElement *AElement, const QString &AOut);
};

// One prepare run of the generator: what it is given and what it gives back. Run executes on the progress
// dialog's worker thread and touches nothing else.
struct TPrepareRun
{
    TScript *Template = nullptr;
    QString TemplateFileName;
    TSrcDirInfo SrcDir;
    QString OutFolder;
    // Payload threads (0: one per core).
    int Threads = 0;

    TScriptProcessingResult Result = sprUnknown;
    // The descriptor, as the single-byte text it is saved as where the code page writes it.
    TDescriptorText UpdateScript;
    QString ErrorDesc;
    TElement *ErrorInElement = nullptr;

    void Run();
};
