#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;
class TSrcFilesList;

// The summary page: the folder with the prepared update for upload.
class TFolderForUploadPageLogic : public TWizardPageLogic
{
public:
    static constexpr const char *SFolderNotSpecified =
        "Folder with prepared update for upload is not specified";
    static constexpr const char *SCheckingTitle = "Checking folder content";

    using TWizardPageLogic::TWizardPageLogic;

    // The folder edit's text is not the confirmed prepared-update folder (letter case counts).
    bool InputDiffersFromSettings(const QString &APreparedUpdateFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &APreparedUpdateFolderText);

    // The folder typed is given and exists; ADir is it trimmed.
    static bool CheckPreparedFolder(const QString &AText, QString &ADir, QString &ErrorDesc);
    // Every payload file the descriptor lists exists in ADir with its size and update hash. Files are checked
    // in parallel (AThreads: 0 for one per core); the failure reported is the one of the first file in the
    // list's order that fails, as a check one by one would report it. Runs on a worker thread.
    static bool VerifyPreparedFiles(const TSrcFilesList &AFiles, const QString &ADir, QString &ErrorDesc,
                                    int AThreads = 0);
};
