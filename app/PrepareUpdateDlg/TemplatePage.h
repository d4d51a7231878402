#pragma once

#include "WizardPageWidget.h"
#include "pages/TemplatePageLogic.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

// Page 1, "Template": loads a template file or edits the template, and shows it in a grid.
class TTemplatePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TTemplatePage(TWizardServices &AServices, QWidget *AParent = nullptr);

    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;

    QPushButton *btTemplateLoad;
    QPushButton *btTemplateDlg;
    QLineEdit *edTemplateFile;
    QTableWidget *TemplateDrawGrid;

private:
    TTemplatePageLogic FLogic;
};
