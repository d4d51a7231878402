#include "FolderForUploadPageLogic.h"

#include "WizardState.h"

bool TFolderForUploadPageLogic::InputDiffersFromSettings(const QString &APreparedUpdateFolderText) const
{
    return APreparedUpdateFolderText != State.Settings.PreparedUpdateFolder;
}

void TFolderForUploadPageLogic::UpdateSettings(TSettings &ASettings, const QString &APreparedUpdateFolderText)
{
    ASettings.PreparedUpdateFolder = APreparedUpdateFolderText;
}
