/*
 * Declares the wizard's start page, whose buttons and click handlers pass the chosen way in to the
 * navigator.
 */
#pragma once

#include "WizardPageWidget.h"
#include "pages/MainPageLogic.h"

class QPushButton;

// Page 0, "Start": the three ways into the wizard.
class TMainPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TMainPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    void btCreateUsingTemplateClick();
    void btJumpToUpdateScriptClick();
    void btJumpToFTPClick();

    // Child widgets of the page, which Qt deletes along with it.
    QPushButton *btCreateUsingTemplate;
    QPushButton *btJumpToUpdateScript;
    QPushButton *btJumpToFTP;

private:
    TMainPageLogic FLogic;
};
