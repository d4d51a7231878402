#include "SignScriptPageLogic.h"

#include "WizardState.h"

#include <QDir>

void TSignScriptPageLogic::UpdateSettings(TSettings &ASettings, const QString &AScriptFileNameText,
                                          const QString &AUpdateFolderText)
{
    ASettings.UpdateDescriptorFile = AScriptFileNameText;
    const QString folder = AUpdateFolderText.trimmed();
    if (AScriptFileNameText.isEmpty() && !folder.isEmpty()) {
        const QString separator = QDir::separator();
        ASettings.UpdateDescriptorFile =
            (folder.endsWith(separator) ? folder : folder + separator) + QStringLiteral("script");
    }
}
