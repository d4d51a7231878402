#pragma once

#include "WizardPageLogic.h"

// The page that shows what the template makes of the source folder, element by element.
class TCheckTemplatePageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;
};
