#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// The page of the FTP folder that holds the updates list.
class TFTPFolderPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The folder edit's text is not the confirmed FTP updates folder (letter case counts).
    bool InputDiffersFromSettings(const QString &AFTPUpdatesFolderText) const;
    static void UpdateSettings(TSettings &ASettings, const QString &AFTPUpdatesFolderText);
};
