#pragma once

#include "WizardPageLogic.h"
#include "script/Elements.h"

#include <QString>

struct TSettings;

// The page of the folder with the original files. Leaving it tries the template against that folder.
class TSourcePageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    static constexpr const char *NotSpecifiedText = "Folder with original files is not specified";
    static constexpr const char *EmptyScriptText =
        "The update template found no files in the specified folder to include to the update.";

    // What leaving the page makes of the check run.
    enum class TCheckOutcome
    {
        NextPage,       // the template works on the folder: the check page follows
        StayOnPage,     // it found nothing to include: the operator picks another folder
        BackToTemplate, // it failed: the template page shows where
    };

    // The folder edit's text is not the confirmed source folder (letter case counts).
    bool InputDiffersFromSettings(const QString &ASourceFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &ASourceFolderText);

    // The value check of the "Edit path" dialog.
    static bool CheckFolderValue(const QString &AValue, QString &ErrorDesc);
    // The folder an accepted "Edit path" value names: trimmed, dequoted, without trailing delimiter.
    static QString FolderOfValue(const QString &AValue);

    // The first steps of leaving the page: the edit's folder must be given and exist. ADir is the trimmed
    // text on success.
    static bool CheckSourceFolder(const QString &ASourceFolderText, QString &ADir, QString &ErrorDesc);
    // The template tried against ADir without writing anything: every element's processing fields are
    // filled. It reads the template and the template file's name from the state and writes only the
    // elements' processing fields, so it may run on a worker thread while the window waits.
    static TScriptProcessingResult RunTemplateCheck(TScript &ATemplate, const QString &ATemplateFile,
                                                    const QString &ADir, QString &ErrorDesc,
                                                    TElement *&AErrorInElement);
    // The step that follows the check run's result; ErrorDesc becomes what the operator is told (the run's
    // own text on entry).
    static TCheckOutcome OutcomeOf(TScriptProcessingResult AResult, QString &ErrorDesc);
};
