#pragma once

#include "WizardPageLogic.h"

// The start page: the three ways into the wizard are the page machinery's (TWizardNavigator).
class TMainPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;
};
