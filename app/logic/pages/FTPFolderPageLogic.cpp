#include "FTPFolderPageLogic.h"

#include "WizardState.h"

bool TFTPFolderPageLogic::InputDiffersFromSettings(const QString &AFTPUpdatesFolderText) const
{
    return AFTPUpdatesFolderText != State.Settings.FTPUpdatesFolder;
}

void TFTPFolderPageLogic::UpdateSettings(TSettings &ASettings, const QString &AFTPUpdatesFolderText)
{
    ASettings.FTPUpdatesFolder = AFTPUpdatesFolderText;
}
