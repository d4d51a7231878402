/*
 * Holds the fixed texts of the wizard's pages in one table and hands them out by page number. The
 * QString functions check the number first and give an empty string outside the table, while
 * WizardPageInfo expects a valid one.
 */
#include "WizardPages.h"

#include <array>

namespace {

// The position is the page number: row 6 belongs to wpSignScript because that is 6, so rows must
// keep the order of TWizardPageIndex.
const std::array<TWizardPageInfo, WizardPageCount> PageTable = {{
    {"Main", "Start", "Choose action"},
    {"Template", "Template", "Choose template for update"},
    {"Source", "Original files", "Select folder with original files"},
    {"CheckTemplate", "Check template", "Check template processing result"},
    {"Notes", "Update Name", "Add update name and description"},
    {"PrepareUpdate", "Prepare Update", "Prepare update folder and descriptor"},
    {"SignScript", "Sign Script", "Check and sign update script"},
    {"FolderForUpload", "Summary for upload", "Check folder and files for upload"},
    {"QXServer", "QX server", "Specify QX server"},
    {"FTPSettings", "FTP settings", "Specify FTP connection params"},
    {"FTPFolder", "FTP folder", "Choose FTP update repository folder"},
    {"Upload", "Upload / Manage updates", "Upload prepared update to FTP server, manage updates"},
}};

} // namespace

const TWizardPageInfo &WizardPageInfo(int Index)
{
    // An index of -1 turns into a huge std::size_t, and at() throws std::out_of_range instead of
    // reading outside the table.
    return PageTable.at(static_cast<std::size_t>(Index));
}

bool IsWizardPage(int Index)
{
    return Index >= 0 && Index < WizardPageCount;
}

QString WizardPageName(int Index)
{
    return IsWizardPage(Index) ? QString::fromLatin1(WizardPageInfo(Index).Name) : QString();
}

QString WizardPageStepText(int Index)
{
    return IsWizardPage(Index) ? QString::fromLatin1(WizardPageInfo(Index).StepText) : QString();
}

QString WizardPageTitle(int Index)
{
    return IsWizardPage(Index) ? QString::fromLatin1(WizardPageInfo(Index).Title) : QString();
}
