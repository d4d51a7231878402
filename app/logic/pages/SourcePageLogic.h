#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// The page of the folder with the original files.
class TSourcePageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The folder edit's text is not the confirmed source folder (letter case counts).
    bool InputDiffersFromSettings(const QString &ASourceFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &ASourceFolderText);
};
