#pragma once

#include "WizardPageLogic.h"

#include <QList>

class TElement;
class TElements;

// The page that shows what the template makes of the source folder, element by element, and switches
// selected elements off or on again.
class TCheckTemplatePageLogic : public TWizardPageLogic
{
public:
    using TWizardPageLogic::TWizardPageLogic;

    // Some element below AElements, at any depth, contributed lines to the script of the last check run.
    static bool ElementsHaveOutput(const TElements &AElements);
    // "Enable selected" and "Disable selected" over the display items AFrom to ATo (in either order, clamped
    // to the list). Enabling switches every item on; disabling switches off only what contributed lines, so
    // that an element that adds nothing is not turned off by mistake. True when some item changed.
    static bool SetElementsEnabled(const QList<TElement *> &AList, int AFrom, int ATo, bool AEnable);
};
