#pragma once

#include "WizardPageWidget.h"
#include "pages/CheckTemplatePageLogic.h"

class QPushButton;
class TTemplateGrid;

// Page 3, "Check template": what the template makes of the source folder, element by element; selected
// elements are switched off or on again, and the template is tried once more.
class TCheckTemplatePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TCheckTemplatePage(TWizardServices &AServices, QWidget *AParent = nullptr);
    ~TCheckTemplatePage() override;

    void UpdateRowHeights() override;
    void ClearAllSettings() override;

    // "Enable selected" (true) and "Disable selected" (false).
    void SetSelectedElementsEnabled(bool AEnable);
    void btTemplateEnableElementClick() { SetSelectedElementsEnabled(true); }
    void btTemplateDisableElementClick() { SetSelectedElementsEnabled(false); }

    QPushButton *btTemplateDisableElement;
    QPushButton *btTemplateEnableElement;
    TTemplateGrid *CheckTemplateDrawGrid;

private:
    TCheckTemplatePageLogic FLogic;
};
