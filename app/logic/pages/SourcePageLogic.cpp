/*
 * Checks the folder with the original files and tries the update template against it. On leaving
 * the page, CheckSourceFolder yields the folder, RunTemplateCheck runs the script generator on it,
 * and OutcomeOf turns the result into the next step. CheckFolderValue and FolderOfValue serve a
 * single edited path in the same spirit, the first judging it and the second giving its clean
 * form.
 */
#include "SourcePageLogic.h"

#include "FileUtils.h"
#include "LocalFolderLogic.h"
#include "StrUtils.h"
#include "WizardState.h"
#include "script/Generator.h"

bool TSourcePageLogic::InputDiffersFromSettings(const QString &ASourceFolderText) const
{
    return ASourceFolderText != State.Settings.SrcFolder;
}

void TSourcePageLogic::UpdateSettings(TSettings &ASettings, const QString &ASourceFolderText)
{
    ASettings.SrcFolder = ASourceFolderText;
}

bool TSourcePageLogic::CheckFolderValue(const QString &AValue, QString &ErrorDesc)
{
    const QString value = localfolder::DequotePath(AValue.trimmed());
    if (value.isEmpty()) {
        ErrorDesc = QStringLiteral("Path not specified");
        return false;
    }
    const QString folder = localfolder::ExcludeTrailingPathDelimiter(value);
    QString errors;
    // Characters are checked before the disk is asked, so a malformed path gets its own message
    // instead of "not found".
    if (!CheckPathChars(folder, true, errors)) {
        ErrorDesc = errors;
        return false;
    }
    if (!FolderExists(folder)) {
        ErrorDesc = QStringLiteral("Folder not found / exists");
        return false;
    }
    return true;
}

QString TSourcePageLogic::FolderOfValue(const QString &AValue)
{
    // The second trim removes blanks that stood inside the quotes.
    return localfolder::ExcludeTrailingPathDelimiter(localfolder::DequotePath(AValue.trimmed()).trimmed());
}

bool TSourcePageLogic::CheckSourceFolder(const QString &ASourceFolderText, QString &ADir, QString &ErrorDesc)
{
    // Set before the checks, so it holds the trimmed text after a failure too. A trailing
    // delimiter is left off only for the existence test and stays in ADir.
    ADir = ASourceFolderText.trimmed();
    if (ADir.isEmpty()) {
        ErrorDesc = QString::fromLatin1(NotSpecifiedText);
        return false;
    }
    if (!FolderExists(localfolder::ExcludeTrailingPathDelimiter(ADir))) {
        ErrorDesc = QStringLiteral("Path \"%1\" is not accessible").arg(ADir);
        return false;
    }
    return true;
}

TScriptProcessingResult TSourcePageLogic::RunTemplateCheck(TScript &ATemplate, const QString &ATemplateFile,
                                                           const QString &ADir, QString &ErrorDesc,
                                                           TElement *&AErrorInElement)
{
    TSrcDirInfo srcDir;
    InitSrcDirInfo(srcDir, localfolder::IncludeTrailingPathDelimiter(ADir));
    QString script;
    // Reset first so that the caller never sees an element from an earlier run.
    AErrorInElement = nullptr;
    // Without an output folder nothing is written: the run only fills the elements' processing fields.
    return CreateUpdateScript(ATemplate, ATemplateFile, srcDir, QString(), QString(), script, ErrorDesc,
                              AErrorInElement);
}

TSourcePageLogic::TCheckOutcome TSourcePageLogic::OutcomeOf(TScriptProcessingResult AResult,
                                                            QString &ErrorDesc)
{
    switch (AResult) {
    case sprOK:
        ErrorDesc.clear();
        return TCheckOutcome::NextPage;
    case sprEmptyScript:
        ErrorDesc = QString::fromLatin1(EmptyScriptText);
        return TCheckOutcome::StayOnPage;
    default:
        // ErrorDesc is left alone here, so the run's own text reaches the operator.
        return TCheckOutcome::BackToTemplate;
    }
}
