#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// The summary page: the folder with the prepared update for upload.
class TFolderForUploadPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The folder edit's text is not the confirmed prepared-update folder (letter case counts).
    bool InputDiffersFromSettings(const QString &APreparedUpdateFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &APreparedUpdateFolderText);
};
