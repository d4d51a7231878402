#include "NotesPageLogic.h"

#include "WizardState.h"

bool TNotesPageLogic::InputDiffersFromSettings(const QString &AUpdateName, const QString &AUpdateDesc) const
{
    return AUpdateName != State.Settings.UpdateName || AUpdateDesc != State.Settings.UpdateDesc;
}

void TNotesPageLogic::UpdateSettings(TSettings &ASettings, const QString &AUpdateName,
                                     const QString &AUpdateDesc)
{
    ASettings.UpdateName = AUpdateName;
    ASettings.UpdateDesc = AUpdateDesc;
}
