#pragma once

#include <QString>

// The twelve pages of the wizard in the order of its notebook. The numbers are stored in the page machinery
// (allowed, reachable and painted pages), so keep them.
enum TWizardPageIndex : int
{
    wpMain = 0,
    wpTemplate = 1,
    wpSource = 2,
    wpCheckTemplate = 3,
    wpNotes = 4,
    wpPrepareUpdate = 5,
    wpSignScript = 6,
    wpFolderForUpload = 7,
    wpQXServer = 8,
    wpFTPSettings = 9,
    wpFTPFolder = 10,
    wpUpload = 11,
};

inline constexpr int WizardPageCount = 12;

// One row of the page table: the notebook page's name, its text in the step panel and the title shown above
// the notebook while the page is current.
struct TWizardPageInfo
{
    const char *Name;
    const char *StepText;
    const char *Title;
};

// The row of a page; Index must be a page.
const TWizardPageInfo &WizardPageInfo(int Index);
bool IsWizardPage(int Index);
QString WizardPageName(int Index);
QString WizardPageStepText(int Index);
// The title of a page; empty outside the table.
QString WizardPageTitle(int Index);
