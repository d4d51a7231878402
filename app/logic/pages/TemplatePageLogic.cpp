#include "TemplatePageLogic.h"

#include "WizardState.h"

bool TTemplatePageLogic::CheckTemplate(QString &ErrorDesc) const
{
    return State.Template.IsValidAndNotEmpty(ErrorDesc);
}
