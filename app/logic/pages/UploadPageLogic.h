#pragma once

#include "WizardPageLogic.h"

// The page that uploads the prepared update and manages the published updates.
class TUploadPageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;
};
