#pragma once

#include "WizardPageWidget.h"
#include "pages/TemplatePageLogic.h"

class QLineEdit;
class QPushButton;
class TTemplateGrid;

// Page 1, "Template": loads a template file or edits the template in the template editor, and shows it in
// a grid.
class TTemplatePage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TTemplatePage(TWizardServices &AServices, QWidget *AParent = nullptr);
    ~TTemplatePage() override;

    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void UpdateRowHeights() override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void ClearAllSettings() override;

    // Loads and shows a template file: false with the reason when it cannot be read (nothing changes) or
    // the template it holds cannot be used (it is shown all the same).
    TTemplatePageLogic::TLoadResult TemplateLoadFromFile(const QString &AFileName, QString &ErrorDesc,
                                                         bool AFollowLink = true);

    void btTemplateLoadClick();
    void btTemplateDlgClick();

    // Every change of the template's tree goes through these two: the grids of this page and of the check
    // page let go of the old elements before they are freed, and list the new ones afterwards.
    void ReleaseTemplateGrids();
    void ShowTemplateInGrids();

    QPushButton *btTemplateLoad;
    QPushButton *btTemplateDlg;
    QLineEdit *edTemplateFile;
    TTemplateGrid *TemplateDrawGrid;

private:
    TTemplatePageLogic FLogic;
};
