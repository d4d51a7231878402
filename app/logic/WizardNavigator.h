#pragma once

#include "WizardPage.h"
#include "WizardPages.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <functional>

class TWizardState;

// Which buttons of the bottom bar show on a page, in their order from left to right.
struct TWizardButtons
{
    bool PrevVisible = false;
    bool PrevEnabled = false;
    bool BottomUpdateScriptSignVisible = false;
    bool BottomFTPUploadUpdateVisible = false;
    bool BottomFTPActivateVisible = false;
    bool NextVisible = false;
    bool NextEnabled = true;
    bool CloseVisible = true;

    bool operator==(const TWizardButtons &) const = default;
};

// How the step panel draws a row.
enum class TStepRowLook
{
    Current,      // the current page, with the bullet
    ReachableHot, // may be clicked, under the mouse
    Reachable,    // may be clicked
    Closed,       // not reachable
};

// What the navigator needs from the window that shows the wizard.
class TWizardHost
{
public:
    virtual ~TWizardHost() = default;

    // The page object of a page index (never null for 0 .. WizardPageCount - 1).
    virtual TWizardPage &WizardPage(int AIndex) = 0;
    // Switches the notebook to the page; the navigator runs the page-change rules itself.
    virtual void ShowNotebookPage(int AIndex) = 0;
    // Shows the bottom buttons and lays them out right-aligned in their fixed order.
    virtual void ApplyButtons(const TWizardButtons &AButtons) = 0;
    virtual void SetPageTitle(const QString &ATitle) = 0;
    virtual void SetLabelInfo(const QString &AText) = 0;
    // Repaints the step panel (later, from the event loop).
    virtual void InvalidateStepPanel() = 0;
    // Repaints the background panel of the pages with the invalid-value frames.
    virtual void RepaintBackground() = 0;
    // Removes every invalid-value frame, repainting where they were.
    virtual void UnframeAllInvalidValues() = 0;
    virtual void ShowErrorMessage(const QString &AText) = 0;
    // The unsaved-settings question; true when it asked, and then DlgCanceled true means: stay.
    virtual bool ShowUnsavedSettingsDlg(bool &DlgCanceled) = 0;
    // The system's double-click interval in milliseconds.
    virtual int DoubleClickIntervalMs() const = 0;
    // The window is on screen, so a page it switched to will be painted.
    virtual bool PagePaintExpected() const = 0;
};

// The rules of moving between the wizard's pages: which page may be opened, what "Next" and "< Previous" do,
// how the step panel reacts, which bottom buttons show. It reads and writes the page machinery's values in
// the shared state and reaches the window only through TWizardHost.
class TWizardNavigator
{
public:
    // The entry pages of the three ways into the wizard.
    static constexpr std::array<int, 3> WayInPages = {wpTemplate, wpSignScript, wpQXServer};
    // The pages whose input, while it differs from the settings, closes the pages after them.
    static constexpr std::array<int, 7> InputCheckedPages = {
        wpSource, wpNotes, wpPrepareUpdate, wpFolderForUpload, wpQXServer, wpFTPSettings, wpFTPFolder};

    TWizardNavigator(TWizardState &AState, TWizardHost &AHost);

    int CurrentPage() const;

    // The one way to change pages.
    void SelectPage(int ANewPageIndex, bool AUpdateRowHeights, bool ARefreshFilesTreeOnPageChange);
    // Chooses a way in (0: none).
    void SetMinAllowedPage(int AMinAllowedPage);
    // The highest page the operator may jump to.
    int GetReachablePage() const;
    // Asks for a repaint of the step panel; with AOnlyWhenChanged only when what it shows has changed.
    void RefreshStepPanel(bool AOnlyWhenChanged);
    // The descriptor was replaced, signed or stripped: the pages after the sign page close.
    void UpdateDescriptorChanged();
    // The notebook shows another page.
    void NotebookPageChanged();

    // "Next >" and "< Previous". Like every command of the operator here, they are ignored while another
    // one (or a page's command, see RunPageCommand) is still running.
    void btNextClick();
    void btPrevClick();
    // One of the three ways in from the start page (an entry button, or its step row).
    void ChooseWayIn(int AEntryPage);
    // Runs a command of a page's buttons unless a command is running already; false when it was ignored.
    bool RunPageCommand(const std::function<void()> &ACommand);

    // One click is one step. Every command the operator gives with a click on the window (Next, Previous, a
    // row of the step panel, a way in, a button of a page or of the bottom bar) comes through here: a click
    // that comes within the double-click interval after a click that changed the page, or before the page it
    // changed to has been painted, is the rest of a double or triple click on the control that stood there
    // before; it is not a new command and is ignored (false). A step that ends within the interval would
    // otherwise take the second click of a double click as a command of the next page.
    bool RunClickCommand(const std::function<void()> &ACommand);
    // A click now would be taken as a new command.
    bool TakesClicks() const;
    // The notebook page APage has been painted.
    void PagePainted(int APage);

    // The bottom buttons of a page.
    static TWizardButtons ButtonsForPage(int APage, int AMinAllowedPage, bool AHasPreparedUpdateFolder);

    // Step panel. The start page with no way in chosen offers the three ways in on their rows.
    bool WaysInOffered() const;
    // Records what the painting about to start shows.
    void BeginStepPanelPaint();
    // How a row is drawn, from the values recorded by BeginStepPanelPaint.
    TStepRowLook StepRowLook(int ARow) const;
    // The mouse is over row ARow (Y div row height), or has left the panel.
    void StepPanelMouseMove(int ARow);
    void StepPanelMouseLeave();
    // A mouse button went down on row ARow.
    void StepPanelMouseDown(int ARow);

private:
    bool IsWayInRow(int ARow) const;
    void LeaveCurrentPage();
    void DoChooseWayIn(int AEntryPage);

    TWizardState &FState;
    TWizardHost &FHost;
    // Click commands running (they nest when a command runs the event loop).
    int FClickCommands = 0;
    // A click command changed the page, and the new page has not been painted yet.
    bool FClickedPagePaintPending = false;
    // Since the end of the last click command that changed the page.
    QElapsedTimer FClickedPageChange;
};
