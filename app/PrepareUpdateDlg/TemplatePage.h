#pragma once

#include "WizardPageWidget.h"
#include "pages/TemplatePageLogic.h"

class QLineEdit;
class QPushButton;
class TTemplateGrid;

// Page 1, "Template": loads a template file or edits the template, and shows it in a grid.
class TTemplatePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TTemplatePage(TWizardServices &AServices, QWidget *AParent = nullptr);

    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateRowHeights() override;
    void ClearAllSettings() override;

    QPushButton *btTemplateLoad;
    QPushButton *btTemplateDlg;
    QLineEdit *edTemplateFile;
    TTemplateGrid *TemplateDrawGrid;

private:
    TTemplatePageLogic FLogic;
};
