/*
 * Switches template elements on or off over a range of rows, sparing those that produced no output
 * when switching off. SetElementsEnabled relies on ElementsHaveOutput to judge blocks, which
 * searches them at any depth.
 */
#include "CheckTemplatePageLogic.h"

#include "script/Elements.h"

#include <algorithm>

bool TCheckTemplatePageLogic::ElementsHaveOutput(const TElements &AElements)
{
    for (int i = 0; i < AElements.Count(); ++i) {
        const TElement *element = AElements.GetItem(i);
        if (!element->ProcessingOutput.isEmpty())
            return true;
        if (const auto *children = dynamic_cast<const TElements *>(element);
            children && ElementsHaveOutput(*children))
            return true;
    }
    return false;
}

bool TCheckTemplatePageLogic::SetElementsEnabled(const QList<TElement *> &AList, int AFrom, int ATo,
                                                 bool AEnable)
{
    if (AList.isEmpty())
        return false;
    const int last = int(AList.size()) - 1;
    // The ends may come in either order and lie outside the list: from 5 to 2 in a list of four
    // gives rows 2 to 3.
    const int first = std::max(std::min(AFrom, ATo), 0);
    const int final = std::min(std::max(AFrom, ATo), last);
    bool changed = false;
    for (int i = first; i <= final; ++i) {
        TElement *element = AList.at(i);
        if (!element)
            continue;
        bool enabled = element->EnabledContent;
        if (AEnable) {
            enabled = true;
        } else if (const auto *block = dynamic_cast<const TElements *>(element)) {
            // A block is judged by the elements inside it, and only its own flag changes; theirs
            // stay as they are.
            if (ElementsHaveOutput(*block))
                enabled = false;
        } else if (!element->ProcessingOutput.isEmpty()) {
            enabled = false;
        }
        // Writing only real differences lets the result tell the caller whether anything changed.
        if (enabled != element->EnabledContent) {
            element->EnabledContent = enabled;
            changed = true;
        }
    }
    return changed;
}
