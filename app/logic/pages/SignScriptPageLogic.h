#pragma once

#include "WizardPageLogic.h"

#include <QString>

struct TSettings;

// The page that checks and signs the update descriptor.
class TSignScriptPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // The file name edit's text is the descriptor file; with none, the file "script" of the update folder
    // (the prepare page's edit) when that names one.
    static void UpdateSettings(TSettings &ASettings, const QString &AScriptFileNameText,
                               const QString &AUpdateFolderText);
};
