#include "SourcePageLogic.h"

#include "WizardState.h"

bool TSourcePageLogic::InputDiffersFromSettings(const QString &ASourceFolderText) const
{
    return ASourceFolderText != State.Settings.SrcFolder;
}

void TSourcePageLogic::UpdateSettings(TSettings &ASettings, const QString &ASourceFolderText)
{
    ASettings.SrcFolder = ASourceFolderText;
}
