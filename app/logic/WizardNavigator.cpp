/*
 * Moves the wizard between its pages and decides which pages, step rows and buttons are open.
 * Next, Previous, a step row and a way in all end in SelectPage, which stores the page, has the
 * host show it and then runs NotebookPageChanged. MinAllowedPage bounds the movement from below
 * and ValidToPage from above, but GetReachablePage lowers the upper bound while a page holds
 * unconfirmed input. The step panel is drawn from the Painted values, so BeginStepPanelPaint must
 * run before StepRowLook.
 */
#include "WizardNavigator.h"

#include "PageCommandGuard.h"
#include "WizardState.h"

#include <QScopeGuard>

#include <algorithm>
#include <exception>

TWizardNavigator::TWizardNavigator(TWizardState &AState, TWizardHost &AHost) : FState(AState), FHost(AHost) {}

int TWizardNavigator::CurrentPage() const
{
    return FState.CurrentPage;
}

void TWizardNavigator::SelectPage(int ANewPageIndex, bool AUpdateRowHeights,
                                  bool ARefreshFilesTreeOnPageChange)
{
    if (!IsWizardPage(ANewPageIndex))
        return;
    // Going back keeps the later pages open: with ValidToPage 7, selecting page 3 leaves it at 7.
    // A caller that wants them closed sets ValidToPage to -1 first.
    FState.ValidToPage = std::max(FState.ValidToPage, ANewPageIndex);
    if (AUpdateRowHeights && (ANewPageIndex == wpTemplate || ANewPageIndex == wpCheckTemplate))
        FHost.WizardPage(ANewPageIndex).UpdateRowHeights();

    // NotebookPageChanged takes no argument and reads this flag from the state, so it is set
    // before the switch and reset on both ways out, also when a hook throws.
    FState.RefreshFilesTreeOnPageChange = ARefreshFilesTreeOnPageChange;
    try {
        if (FState.CurrentPage != ANewPageIndex) {
            FState.CurrentPage = ANewPageIndex;
            // Set before the host shows the page, so that a painting during the switch can already
            // clear it.
            if (FClickCommands > 0)
                FClickedPagePaintPending = true;
            FHost.ShowNotebookPage(ANewPageIndex);
            NotebookPageChanged();
        }
    } catch (...) {
        FState.RefreshFilesTreeOnPageChange = false;
        throw;
    }
    FState.RefreshFilesTreeOnPageChange = false;
    FHost.RepaintBackground();
}

void TWizardNavigator::SetMinAllowedPage(int AMinAllowedPage)
{
    FState.MinAllowedPage = AMinAllowedPage;
    // Without this reset the maximum in SelectPage would keep pages open that an earlier way in
    // had reached.
    FState.ValidToPage = -1;
    SelectPage(AMinAllowedPage, true, true);
    // The repaint is forced because MinAllowedPage decides which rows are open but is not among
    // the values RefreshStepPanel compares.
    RefreshStepPanel(false);
    FHost.SetLabelInfo(QString());
    if (AMinAllowedPage > wpMain && IsWizardPage(AMinAllowedPage))
        FHost.WizardPage(AMinAllowedPage).WayInChosen();
}

int TWizardNavigator::GetReachablePage() const
{
    int result = std::max(FState.ValidToPage, FState.CurrentPage);
    // In ascending order: the first page whose input differs closes everything after it, and the pages
    // after it are not asked any more.
    for (const int page : InputCheckedPages) {
        // With ValidToPage 9 and way in 1, changed input on page 4 gives 4. With way in 6, pages
        // before 6 are not asked, as they take no part in that way.
        if (FState.MinAllowedPage <= page && result > page &&
            FHost.WizardPage(page).InputDiffersFromSettings())
            result = page;
    }
    return result;
}

void TWizardNavigator::RefreshStepPanel(bool AOnlyWhenChanged)
{
    if (AOnlyWhenChanged && GetReachablePage() == FState.PaintedMaxValidToPage &&
        FState.SettingsProgressHotPage == FState.PaintedSettingsProgressHotPage &&
        FState.CurrentPage == FState.PaintedCurrPage)
        return;
    FHost.InvalidateStepPanel();
}

void TWizardNavigator::UpdateDescriptorChanged()
{
    // Only lowers the limit. A current page beyond the sign page still counts as reachable, since
    // GetReachablePage starts from the larger of the two.
    if (FState.ValidToPage > wpSignScript) {
        FState.ValidToPage = wpSignScript;
        RefreshStepPanel(true);
    }
}

TWizardButtons TWizardNavigator::ButtonsForPage(int APage, int AMinAllowedPage, bool AHasPreparedUpdateFolder)
{
    TWizardButtons buttons;
    buttons.PrevVisible = APage > wpMain;
    buttons.PrevEnabled = APage >= AMinAllowedPage;
    buttons.BottomUpdateScriptSignVisible = APage == wpSignScript;
    // Uploading needs a way in that passes the upload summary: entry pages 1 and 6 qualify, entry
    // page 8 starts behind it.
    buttons.BottomFTPUploadUpdateVisible =
        APage == wpUpload && AMinAllowedPage <= wpFolderForUpload && AHasPreparedUpdateFolder;
    buttons.BottomFTPActivateVisible = APage == wpUpload;
    buttons.NextVisible = APage >= wpMain && APage <= wpFTPFolder;
    buttons.NextEnabled = true;
    buttons.CloseVisible = true;
    return buttons;
}

void TWizardNavigator::NotebookPageChanged()
{
    const int page = FState.CurrentPage;
    FHost.ApplyButtons(
        ButtonsForPage(page, FState.MinAllowedPage, !FState.Settings.PreparedUpdateFolder.isEmpty()));
    FHost.SetPageTitle(WizardPageTitle(page));
    if (IsWizardPage(page))
        FHost.WizardPage(page).PageEntered(FState.RefreshFilesTreeOnPageChange);
    // Comes after PageEntered, so the reachable page is worked out from the controls as that hook
    // left them.
    RefreshStepPanel(true);
    FHost.RepaintBackground();
}

bool TWizardNavigator::RunPageCommand(const std::function<void()> &ACommand)
{
    const TPageCommandGuard guard(FState.PageCommandRunning);
    if (!guard)
        return false;
    ACommand();
    return true;
}

bool TWizardNavigator::RunClickCommand(const std::function<void()> &ACommand)
{
    // This only filters clicks. Whether another command is running is checked further in, by
    // RunPageCommand or the guards, so true means the click was passed on, not that the command
    // did its work.
    if (!TakesClicks())
        return false;
    const int page = FState.CurrentPage;
    ++FClickCommands;
    // The scope guard also runs when ACommand throws, so the counter that SelectPage reads cannot
    // stay raised.
    const auto done = qScopeGuard([this, page] {
        --FClickCommands;
        // Measured from the end of the command: a click that waited in the queue while a short step ran
        // without the event loop is delivered only now.
        if (FState.CurrentPage != page)
            FClickedPageChange.start();
    });
    ACommand();
    return true;
}

bool TWizardNavigator::TakesClicks() const
{
    // The timer is invalid until a click command has changed the page. With an interval of 500 ms,
    // a click 200 ms after that command ended is refused and one at 500 ms passes this test.
    if (FClickedPageChange.isValid() && FClickedPageChange.elapsed() < FHost.DoubleClickIntervalMs())
        return false;
    // A window that is not on screen gets no painting, so waiting for one there would refuse
    // clicks for good.
    return !(FClickedPagePaintPending && FHost.PagePaintExpected());
}

void TWizardNavigator::PagePainted(int APage)
{
    // A late painting of the page just left must not release the clicks.
    if (APage == FState.CurrentPage)
        FClickedPagePaintPending = false;
}

void TWizardNavigator::btNextClick()
{
    // A double click must not run the page's step twice: the second click comes while the first step
    // still waits for its download, connection or wait dialog.
    RunPageCommand([this] { LeaveCurrentPage(); });
}

void TWizardNavigator::LeaveCurrentPage()
{
    const int page = FState.CurrentPage;
    if (page < wpMain || page > wpFTPFolder)
        return;
    const int next = page + 1;
    // The lower bound matters on the start page after going back from way in 6: page 6 is still
    // reachable, but next is 1, so the step below chooses the template way instead of opening page
    // 1 outside the chosen way.
    if (FState.MinAllowedPage <= next && next <= GetReachablePage()) {
        // The next page still holds what this page's work made: nothing is checked or redone.
        SelectPage(next, true, true);
        return;
    }

    QString ErrorDesc;
    FHost.UnframeAllInvalidValues();
    TLeaveResult result = TLeaveResult::Stay;
    try {
        if (page == wpMain) {
            SetMinAllowedPage(wpTemplate);
            result = TLeaveResult::Done;
        } else {
            result = FHost.WizardPage(page).LeavePage(ErrorDesc);
        }
        switch (result) {
        case TLeaveResult::Next:
        case TLeaveResult::NextWithoutFolderRefresh:
            // Closes the pages built on the old input: if page 2 was changed while ValidToPage was
            // 9, SelectPage now makes it 3.
            FState.ValidToPage = -1;
            SelectPage(next, false, result == TLeaveResult::Next);
            break;
        case TLeaveResult::Stay:
        case TLeaveResult::Done:
            break;
        }
    } catch (const std::exception &e) {
        const QString reason = QString::fromLocal8Bit(e.what());
        if (!reason.isEmpty())
            ErrorDesc += (ErrorDesc.isEmpty() ? QString() : QStringLiteral("\r\n")) + reason;
    } catch (...) {
    }
    // Shown after the switch, so warnings of a successful step appear over the new page.
    if (!ErrorDesc.isEmpty())
        FHost.ShowErrorMessage(ErrorDesc);
}

void TWizardNavigator::btPrevClick()
{
    const TPageCommandGuard guard(FState.PageCommandRunning);
    if (!guard)
        return;
    const int page = FState.CurrentPage;
    int target = -1;
    // The entry page leads back to the start, not to its neighbour: with way in 6, Previous on
    // page 6 opens page 0, not 5.
    if (page == FState.MinAllowedPage)
        target = wpMain;
    else if (page >= wpSource && page <= wpUpload)
        target = page - 1;
    if (target >= 0)
        SelectPage(target, true, true);
}

void TWizardNavigator::ChooseWayIn(int AEntryPage)
{
    RunPageCommand([this, AEntryPage] { DoChooseWayIn(AEntryPage); });
}

void TWizardNavigator::DoChooseWayIn(int AEntryPage)
{
    bool DlgCanceled = true;
    // DlgCanceled counts only when the question was asked; its starting value of true does not
    // stop the change otherwise.
    if (FHost.ShowUnsavedSettingsDlg(DlgCanceled) && DlgCanceled)
        return;
    SetMinAllowedPage(AEntryPage);
}

bool TWizardNavigator::WaysInOffered() const
{
    return FState.CurrentPage == wpMain && FState.MinAllowedPage == 0;
}

bool TWizardNavigator::IsWayInRow(int ARow) const
{
    return WaysInOffered() && std::find(WayInPages.begin(), WayInPages.end(), ARow) != WayInPages.end();
}

void TWizardNavigator::BeginStepPanelPaint()
{
    // Taken once per painting, so that all rows are judged by the same limit even if input changes
    // later.
    FState.PaintedMaxValidToPage = GetReachablePage();
    FState.PaintedSettingsProgressHotPage = FState.SettingsProgressHotPage;
    FState.PaintedCurrPage = FState.CurrentPage;
}

TStepRowLook TWizardNavigator::StepRowLook(int ARow) const
{
    if (ARow == FState.PaintedCurrPage)
        return TStepRowLook::Current;
    // With way in 6 and a painted limit of 8, rows 0 and 6 to 8 are open, and rows 1 to 5 and 9 to
    // 11 are closed.
    const bool reachable = ARow == wpMain ||
                           (FState.MinAllowedPage <= ARow && ARow <= FState.PaintedMaxValidToPage) ||
                           IsWayInRow(ARow);
    if (!reachable)
        return TStepRowLook::Closed;
    return ARow == FState.PaintedSettingsProgressHotPage ? TStepRowLook::ReachableHot
                                                         : TStepRowLook::Reachable;
}

void TWizardNavigator::StepPanelMouseMove(int ARow)
{
    int row = ARow;
    // Tests the painted limit, not the live one, so a row lights up only if it is drawn as open.
    if (row != wpMain && (row < FState.MinAllowedPage || row > FState.PaintedMaxValidToPage) &&
        !IsWayInRow(row))
        row = -1;
    if (row != FState.SettingsProgressHotPage) {
        FState.SettingsProgressHotPage = row;
        RefreshStepPanel(true);
    }
}

void TWizardNavigator::StepPanelMouseLeave()
{
    FState.SettingsProgressHotPage = -1;
    RefreshStepPanel(true);
}

void TWizardNavigator::StepPanelMouseDown(int ARow)
{
    const TPageCommandGuard guard(FState.PageCommandRunning);
    if (!guard)
        return;
    if (WaysInOffered()) {
        // Calls DoChooseWayIn directly, because ChooseWayIn would find the flag held by the guard
        // above and ignore the click.
        if (IsWayInRow(ARow))
            DoChooseWayIn(ARow);
        return;
    }
    // Asks for the live limit, since input may have changed after the last painting.
    if (ARow == wpMain || (ARow >= FState.MinAllowedPage && ARow <= GetReachablePage()))
        SelectPage(ARow, true, true);
}
