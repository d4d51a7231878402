#pragma once

#include "WizardPageLogic.h"

#include <QString>

// The template page: the template that the later pages apply to the source folder.
class TTemplatePageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // "Next": the template must be valid and hold at least one command; ErrorDesc says why not.
    bool CheckTemplate(QString &ErrorDesc) const;
};
