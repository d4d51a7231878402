#include "PrepareUpdatePageLogic.h"

#include "WizardState.h"

bool TPrepareUpdatePageLogic::InputDiffersFromSettings(const QString &AUpdateFolderText) const
{
    return AUpdateFolderText != State.Settings.UpdateFolder;
}

void TPrepareUpdatePageLogic::UpdateSettings(TSettings &ASettings, const QString &AUpdateFolderText)
{
    ASettings.UpdateFolder = AUpdateFolderText;
}
