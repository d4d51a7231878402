#pragma once

#include "WizardPageWidget.h"
#include "pages/CheckTemplatePageLogic.h"

class QPushButton;
class TTemplateGrid;

// Page 3, "Check template": what the template makes of the source folder, element by element; selected
// elements are switched off or on again.
class TCheckTemplatePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TCheckTemplatePage(TWizardServices &AServices, QWidget *AParent = nullptr);

    void UpdateRowHeights() override;
    void ClearAllSettings() override;

    QPushButton *btTemplateDisableElement;
    QPushButton *btTemplateEnableElement;
    TTemplateGrid *CheckTemplateDrawGrid;

private:
    TCheckTemplatePageLogic FLogic;
};
