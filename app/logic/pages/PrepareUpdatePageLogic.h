#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// The page that prepares the update folder (payload files and descriptor).
class TPrepareUpdatePageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The output folder edit's text is not the confirmed update folder (letter case counts).
    bool InputDiffersFromSettings(const QString &AUpdateFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &AUpdateFolderText);
};
