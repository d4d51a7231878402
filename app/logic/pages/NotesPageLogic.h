#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// The page of the update's name and description.
class TNotesPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The name or the description differs from the confirmed one (letter case counts).
    bool InputDiffersFromSettings(const QString &AUpdateName, const QString &AUpdateDesc) const;
    static void UpdateSettings(TSettings &ASettings, const QString &AUpdateName, const QString &AUpdateDesc);
};
