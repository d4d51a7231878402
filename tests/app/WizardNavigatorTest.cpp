/*
 * Checks TWizardNavigator against a fake host and pages that count calls, without a window. A
 * command goes to the navigator, which asks the host for the page, runs its step or enters it, and
 * reports title, buttons and errors back to the host, where the tests read them. TWizardState is
 * shared: the tests write its fields directly to set up a situation, and the navigator reads and
 * updates them. The fixture starts on wpMain; SetMinAllowedPage or a way in then chooses the entry
 * page, and NextUntil walks on from there.
 */
#include "WizardNavigator.h"
#include "WizardState.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A page that counts what the machinery asks of it.
class TCountingPage : public TWizardPage
{
public:
    bool InputDiffersFromSettings() const override
    {
        ++DiffersAsked;
        return Differs;
    }
    TLeaveResult LeavePage(QString &ErrorDesc) override
    {
        ++Leaves;
        if (DuringLeave)
            DuringLeave();
        // Set before the throw: a step that breaks off still hands over what it collected, and the
        // error test expects both texts.
        ErrorDesc = LeaveError;
        if (Throws)
            throw std::runtime_error("step broke");
        return Result;
    }
    void PageEntered(bool ARefreshFilesTree) override
    {
        ++Entered;
        LastRefreshFilesTree = ARefreshFilesTree;
    }
    void UpdateRowHeights() override { ++RowHeights; }
    void WayInChosen() override { ++WaysIn; }

    // What happens while the step runs (a step keeps the events running while it waits).
    std::function<void()> DuringLeave;
    bool Differs = false;
    bool Throws = false;
    TLeaveResult Result = TLeaveResult::Next;
    QString LeaveError;
    mutable int DiffersAsked = 0;
    int Leaves = 0;
    int Entered = 0;
    int RowHeights = 0;
    int WaysIn = 0;
    bool LastRefreshFilesTree = false;
};

class TFakeHost : public TWizardHost
{
public:
    // at() throws for an index outside the pages; a negative one becomes a huge size_t and is
    // caught too.
    TWizardPage &WizardPage(int AIndex) override { return Pages.at(static_cast<std::size_t>(AIndex)); }
    void ShowNotebookPage(int AIndex) override { Shown.push_back(AIndex); }
    void ApplyButtons(const TWizardButtons &AButtons) override { Buttons = AButtons; }
    void SetPageTitle(const QString &ATitle) override { Title = ATitle; }
    void SetLabelInfo(const QString &AText) override { LabelInfo = AText; }
    void InvalidateStepPanel() override { ++StepPanelPaints; }
    void RepaintBackground() override {}
    void UnframeAllInvalidValues() override
    {
        ++Unframes;
        // Keeps how many steps had run by then. A 0 in the first entry shows that the frames were
        // cleared before the first step began.
        UnframesBeforeLeave.push_back(TotalLeaves());
    }
    void ShowErrorMessage(const QString &AText) override { Errors << AText; }
    bool ShowUnsavedSettingsDlg(bool &DlgCanceled) override
    {
        ++UnsavedQuestions;
        // The answer matters only when the call returns true. The defaults, false with a canceled
        // dialog, therefore let a way in go through, while true with canceled keeps the start
        // page.
        DlgCanceled = UnsavedCanceled;
        return UnsavedAsks;
    }
    int DoubleClickIntervalMs() const override { return ClickIntervalMs; }
    bool PagePaintExpected() const override { return OnScreen; }

    int TotalLeaves() const
    {
        int total = 0;
        for (const TCountingPage &page : Pages)
            total += page.Leaves;
        return total;
    }

    std::array<TCountingPage, WizardPageCount> Pages;
    std::vector<int> Shown;
    TWizardButtons Buttons;
    QString Title;
    // Not empty, so that a way in that clears the label can be told from one that leaves it alone.
    QString LabelInfo = QStringLiteral("old info");
    QStringList Errors;
    int StepPanelPaints = 0;
    int Unframes = 0;
    std::vector<int> UnframesBeforeLeave;
    int UnsavedQuestions = 0;
    bool UnsavedAsks = false;
    bool UnsavedCanceled = true;
    // Long enough that no test waits it out by chance.
    int ClickIntervalMs = 60000;
    // While true, a page change holds clicks back until PagePainted comes; false stands for a
    // window that gets no paint, where the interval alone counts.
    bool OnScreen = true;
};

class WizardNavigator : public ::testing::Test
{
protected:
    // State and Host are declared before Navigator, so they exist when it is built with them and
    // outlive it.
    WizardNavigator() : Navigator(State, Host)
    {
        State.CurrentPage = wpMain;
        Navigator.NotebookPageChanged();
    }

    // Walks with "Next" from the current page until APage is current.
    void NextUntil(int APage)
    {
        // The guard ends the loop after WizardPageCount clicks when a step keeps its page, so such
        // a walk fails at the check below instead of hanging.
        for (int guard = 0; guard < WizardPageCount && Navigator.CurrentPage() < APage; ++guard)
            Navigator.btNextClick();
        ASSERT_EQ(Navigator.CurrentPage(), APage);
    }

    TWizardState State;
    TFakeHost Host;
    TWizardNavigator Navigator;
};

// Shows that a step runs again neither on the way back nor on the second walk forward. The counts
// stay at 1 because going back keeps the reach, and Next opens a page within reach without calling
// LeavePage.
TEST_F(WizardNavigator, NextRunsEveryStepOnceAndNeverAgainWhileTheNextPageIsReachable)
{
    Navigator.btNextClick(); // start page: the first way in
    EXPECT_EQ(State.MinAllowedPage, wpTemplate);
    NextUntil(wpFTPFolder);
    for (int page = wpTemplate; page < wpFTPFolder; ++page)
        EXPECT_EQ(Host.Pages[page].Leaves, 1) << page;

    // Back to the template page by the step panel, then forward again: nothing is redone.
    Navigator.BeginStepPanelPaint();
    Navigator.StepPanelMouseDown(wpTemplate);
    ASSERT_EQ(Navigator.CurrentPage(), wpTemplate);
    NextUntil(wpFTPFolder);
    for (int page = wpTemplate; page < wpFTPFolder; ++page)
        EXPECT_EQ(Host.Pages[page].Leaves, 1) << page;
    EXPECT_TRUE(Host.Errors.isEmpty());

    // The last page before the end is left by its step, the first time only.
    Navigator.btNextClick();
    EXPECT_EQ(Navigator.CurrentPage(), wpUpload);
    EXPECT_EQ(Host.Pages[wpFTPFolder].Leaves, 1);
    Navigator.btNextClick(); // no "Next" on the last page
    EXPECT_EQ(Navigator.CurrentPage(), wpUpload);
}

// A second click on "Next", or any other command of the operator, that comes while a step still runs is
// ignored; so is "Next" while a page's own command runs.
TEST_F(WizardNavigator, CommandsThatComeWhileAStepRunsAreIgnored)
{
    Navigator.btNextClick();
    NextUntil(wpNotes);
    bool pageCommandRan = false;
    // Runs inside LeavePage. A nested Next that got through would raise the leave count above 1,
    // and a way in would move MinAllowedPage and ask about unsaved settings, so the checks after
    // the step would show it.
    Host.Pages[wpNotes].DuringLeave = [&] {
        Navigator.btNextClick();
        Navigator.btPrevClick();
        Navigator.BeginStepPanelPaint();
        Navigator.StepPanelMouseDown(wpTemplate);
        Navigator.ChooseWayIn(wpSignScript);
        pageCommandRan = Navigator.RunPageCommand([] {});
        EXPECT_EQ(Navigator.CurrentPage(), wpNotes);
    };
    Navigator.btNextClick();
    EXPECT_EQ(Host.Pages[wpNotes].Leaves, 1);
    EXPECT_FALSE(pageCommandRan);
    EXPECT_EQ(Navigator.CurrentPage(), wpPrepareUpdate);
    EXPECT_EQ(State.MinAllowedPage, wpTemplate);
    EXPECT_EQ(Host.UnsavedQuestions, 0);

    // A page's command holds "Next" off the same way; once it is over, everything reacts again.
    EXPECT_TRUE(Navigator.RunPageCommand([&] { Navigator.btNextClick(); }));
    EXPECT_EQ(Navigator.CurrentPage(), wpPrepareUpdate);
    EXPECT_EQ(Host.Pages[wpPrepareUpdate].Leaves, 0);
    Navigator.btPrevClick();
    EXPECT_EQ(Navigator.CurrentPage(), wpNotes);
}

// The rest of a double click after a click that changed the page is no command, for every kind of click:
// the click's own command is not run, wherever it stands. What holds it back: the double-click interval, and
// the new page not yet painted; either alone is enough.
TEST_F(WizardNavigator, AClickRightAfterAClickThatChangedThePageIsNoCommand)
{
    struct TCase
    {
        const char *Name;
        int IntervalMs;
        bool Painted;
        bool OnScreen;
        bool Taken;
    };
    // In the first row 60000 ms have not passed when the second click comes, so it is refused
    // although the page was painted. With an interval of 0 the paint decides, and the last row
    // expects none, so the click is taken.
    const TCase cases[] = {
        {"WithinTheInterval", 60000, true, true, false},
        {"BeforeThePaint", 0, false, true, false},
        {"AfterIntervalAndPaint", 0, true, true, true},
        {"NoPaintComesForAWindowNotOnScreen", 0, false, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new navigator for each row, so no wait for a paint or an interval carries over from
        // the row before.
        TWizardState state;
        TFakeHost host;
        TWizardNavigator navigator(state, host);
        state.CurrentPage = wpMain;
        host.ClickIntervalMs = c.IntervalMs;
        host.OnScreen = c.OnScreen;
        // A click that does not change the page holds nothing back.
        EXPECT_TRUE(navigator.RunClickCommand([] {}));
        EXPECT_TRUE(navigator.TakesClicks());
        // The way in changes the page.
        ASSERT_TRUE(navigator.RunClickCommand([&] { navigator.ChooseWayIn(wpTemplate); }));
        ASSERT_EQ(navigator.CurrentPage(), wpTemplate);
        if (c.Painted)
            navigator.PagePainted(wpTemplate);
        EXPECT_EQ(navigator.TakesClicks(), c.Taken);
        // Every command the second click could meet: Next, Previous, a step row, a page's button.
        int ran = 0;
        const std::function<void()> commands[] = {
            [&] { navigator.btNextClick(); },
            [&] { navigator.btPrevClick(); },
            [&] { navigator.StepPanelMouseDown(wpMain); },
            [&] { navigator.RunPageCommand([&] { ++ran; }); },
        };
        for (const auto &command : commands) {
            const int page = navigator.CurrentPage();
            const int leaves = host.TotalLeaves();
            // Each command goes through RunClickCommand, which is where clicks are held back; the
            // direct calls in the other tests bypass that.
            const bool taken = navigator.RunClickCommand(command);
            EXPECT_EQ(taken, c.Taken);
            if (!taken) {
                EXPECT_EQ(navigator.CurrentPage(), page);
                EXPECT_EQ(host.TotalLeaves(), leaves);
            } else if (navigator.CurrentPage() != page) {
                // Reports the new page as painted, or in the AfterIntervalAndPaint row the next
                // command would be refused as well.
                navigator.PagePainted(navigator.CurrentPage());
            }
        }
        EXPECT_EQ(ran, c.Taken ? 1 : 0);
    }
}

TEST_F(WizardNavigator, AFailingStepStaysShowsItsErrorAndUnframesBeforeTheStep)
{
    // Makes wpQXServer the entry page and the current one, so the first Next runs its step.
    Navigator.SetMinAllowedPage(wpQXServer);
    Host.Pages[wpQXServer].Result = TLeaveResult::Stay;
    Host.Pages[wpQXServer].LeaveError = QStringLiteral("QX Server is not specified.");
    Navigator.btNextClick();
    EXPECT_EQ(Navigator.CurrentPage(), wpQXServer);
    EXPECT_EQ(Host.Errors, QStringList{QStringLiteral("QX Server is not specified.")});
    ASSERT_EQ(Host.UnframesBeforeLeave.size(), 1u);
    EXPECT_EQ(Host.UnframesBeforeLeave[0], 0);

    // A step that throws shows what it collected and the reason.
    Host.Pages[wpQXServer].Throws = true;
    Host.Pages[wpQXServer].LeaveError = QStringLiteral("collected");
    Navigator.btNextClick();
    EXPECT_EQ(Navigator.CurrentPage(), wpQXServer);
    // The collected text comes first, then the exception's text after a line break. Throws wins
    // over Result, as the page throws before it returns.
    EXPECT_EQ(Host.Errors.last(), QStringLiteral("collected\r\nstep broke"));
}

TEST_F(WizardNavigator, SuccessfulStepsOpenTheNextPageWithOrWithoutFolderRefresh)
{
    struct TCase
    {
        TLeaveResult Result;
        int ExpectedPage;
        bool ExpectedRefresh;
    };
    const TCase cases[] = {
        {TLeaveResult::Next, wpFTPSettings, true},
        {TLeaveResult::NextWithoutFolderRefresh, wpFTPSettings, false},
        {TLeaveResult::Done, wpQXServer, false},
        {TLeaveResult::Stay, wpQXServer, false},
    };
    for (const TCase &c : cases) {
        // Returns to wpQXServer and drops the reach gained in the row before. Otherwise Next would
        // open wpFTPSettings as already reachable, and the Done and Stay rows could not see their
        // step at work.
        Navigator.SetMinAllowedPage(wpQXServer);
        Host.Pages[wpFTPSettings].Entered = 0;
        Host.Pages[wpQXServer].Result = c.Result;
        Navigator.btNextClick();
        EXPECT_EQ(Navigator.CurrentPage(), c.ExpectedPage) << int(c.Result);
        if (c.ExpectedPage == wpFTPSettings) {
            EXPECT_EQ(Host.Pages[wpFTPSettings].Entered, 1);
            EXPECT_EQ(Host.Pages[wpFTPSettings].LastRefreshFilesTree, c.ExpectedRefresh);
            // The reach grows just to the page that was opened, and the refresh request is used up
            // by the page change.
            EXPECT_EQ(State.ValidToPage, wpFTPSettings);
            EXPECT_FALSE(State.RefreshFilesTreeOnPageChange);
        }
    }
}

TEST_F(WizardNavigator, AnEditClosesTheLaterPagesAndRevertingItReopensThem)
{
    Navigator.SetMinAllowedPage(wpTemplate);
    NextUntil(wpFTPFolder);
    // Going back keeps the reach at wpFTPFolder, so the edits below have later pages to close.
    Navigator.SelectPage(wpTemplate, true, true);
    ASSERT_EQ(Navigator.GetReachablePage(), wpFTPFolder);

    for (const int page : TWizardNavigator::InputCheckedPages) {
        Host.Pages[page].Differs = true;
        EXPECT_EQ(Navigator.GetReachablePage(), page) << page;
        Host.Pages[page].Differs = false;
        // The reach is worked out anew at each call, so taking the edit back restores it without
        // running a step.
        EXPECT_EQ(Navigator.GetReachablePage(), wpFTPFolder) << page;
    }
    // The pages without such a rule never close anything.
    for (const int page : {wpTemplate, wpCheckTemplate, wpSignScript, wpUpload}) {
        Host.Pages[page].Differs = true;
        EXPECT_EQ(Navigator.GetReachablePage(), wpFTPFolder) << page;
        Host.Pages[page].Differs = false;
    }
    // The earliest changed page wins and the pages after it are not asked.
    Host.Pages[wpNotes].Differs = true;
    Host.Pages[wpQXServer].Differs = true;
    Host.Pages[wpQXServer].DiffersAsked = 0;
    EXPECT_EQ(Navigator.GetReachablePage(), wpNotes);
    EXPECT_EQ(Host.Pages[wpQXServer].DiffersAsked, 0);
}

TEST_F(WizardNavigator, OnlyPagesAtOrAfterTheWayInAndBeforeTheReachPullItBack)
{
    struct TCase
    {
        int MinAllowedPage;
        int ValidToPage;
        int CurrentPage;
        int ChangedPage;
        int Expected;
    };
    // In the fifth row the reach starts from the later of -1 and wpFTPSettings; the changed
    // wpFolderForUpload lies between wpSignScript and that page, so it becomes the answer.
    const TCase cases[] = {
        {wpQXServer, wpUpload, wpQXServer, wpSource, wpUpload},     // before the way in: no rule
        {wpQXServer, wpUpload, wpQXServer, wpQXServer, wpQXServer}, // the entry page itself
        {wpTemplate, wpNotes, wpNotes, wpNotes, wpNotes},           // not beyond the page: nothing to close
        {wpTemplate, wpNotes, wpNotes, wpSource, wpSource},         // an earlier page
        {wpSignScript, -1, wpFTPSettings, wpFolderForUpload,
         wpFolderForUpload},                                           // current page counts as reached
        {wpTemplate, wpFTPFolder, wpSource, wpFTPFolder, wpFTPFolder}, // the furthest page closes nothing
    };
    for (const TCase &c : cases) {
        // The three fields are written directly, so no step runs and the result depends on these
        // values and the one changed page.
        State.MinAllowedPage = c.MinAllowedPage;
        State.ValidToPage = c.ValidToPage;
        State.CurrentPage = c.CurrentPage;
        for (TCountingPage &page : Host.Pages)
            page.Differs = false;
        Host.Pages[c.ChangedPage].Differs = true;
        EXPECT_EQ(Navigator.GetReachablePage(), c.Expected)
            << c.MinAllowedPage << " " << c.ValidToPage << " " << c.CurrentPage << " " << c.ChangedPage;
    }
}

// The walk leaves wpNotes once; the changed input pulls the reach back to that page, so Next
// cannot just open the following one and runs the step a second time.
TEST_F(WizardNavigator, NextOnAChangedPageRunsItsStepAgain)
{
    Navigator.SetMinAllowedPage(wpTemplate);
    NextUntil(wpPrepareUpdate);
    Navigator.SelectPage(wpNotes, true, true);
    Host.Pages[wpNotes].Differs = true;
    Navigator.btNextClick();
    EXPECT_EQ(Host.Pages[wpNotes].Leaves, 2);
    EXPECT_EQ(Navigator.CurrentPage(), wpPrepareUpdate);
    // The step reset the reach: the page after it is open, nothing beyond.
    Host.Pages[wpNotes].Differs = false;
    // Asked after Differs is cleared, since a changed wpNotes would itself be the answer.
    EXPECT_EQ(Navigator.GetReachablePage(), wpPrepareUpdate);
}

TEST_F(WizardNavigator, PreviousGoesBackWithoutChecksAndFromTheEntryPageToTheStart)
{
    struct TCase
    {
        int MinAllowedPage;
        int Page;
        int Expected;
    };
    // The entry page leads back to the start even if other pages precede it, as in the first
    // wpQXServer row; on the start page itself the command changes nothing. From wpUpload with
    // entry wpTemplate it goes one page back, to wpFTPFolder.
    const TCase cases[] = {
        {wpQXServer, wpQXServer, wpMain},    {wpSignScript, wpSignScript, wpMain},
        {wpTemplate, wpTemplate, wpMain},    {wpTemplate, wpSource, wpTemplate},
        {wpTemplate, wpUpload, wpFTPFolder}, {wpQXServer, wpFTPSettings, wpQXServer},
        {wpSignScript, wpMain, wpMain},      {0, wpMain, wpMain},
    };
    for (const TCase &c : cases) {
        State.MinAllowedPage = c.MinAllowedPage;
        State.ValidToPage = wpUpload;
        Navigator.SelectPage(c.Page, false, false);
        const int leaves = Host.TotalLeaves();
        Navigator.btPrevClick();
        EXPECT_EQ(Navigator.CurrentPage(), c.Expected) << c.MinAllowedPage << " " << c.Page;
        EXPECT_EQ(Host.TotalLeaves(), leaves);
    }
}

TEST_F(WizardNavigator, TheStartPageOffersTheThreeWaysInOnItsRowsOnly)
{
    Navigator.BeginStepPanelPaint();
    for (int row = 0; row < WizardPageCount; ++row) {
        const bool wayIn = row == wpTemplate || row == wpSignScript || row == wpQXServer;
        Navigator.StepPanelMouseMove(row);
        EXPECT_EQ(State.SettingsProgressHotPage, (wayIn || row == wpMain) ? row : -1) << row;
        EXPECT_EQ(Navigator.StepRowLook(row), row == wpMain ? TStepRowLook::Current
                                              : wayIn       ? TStepRowLook::Reachable
                                                            : TStepRowLook::Closed)
            << row;
        Navigator.StepPanelMouseDown(row);
        EXPECT_EQ(Navigator.CurrentPage(), wayIn ? row : wpMain) << row;
        EXPECT_EQ(State.MinAllowedPage, wayIn ? row : 0) << row;
        if (wayIn) {
            EXPECT_EQ(Host.Pages[row].WaysIn, 1) << row;
            // A way in changes the page, the entry page and the reach, so the start situation is
            // set up again for the next row.
            Navigator.SelectPage(wpMain, false, false);
            State.MinAllowedPage = 0;
            State.ValidToPage = -1;
            Navigator.BeginStepPanelPaint();
        }
    }
    // One question for each of the three ways in; presses on the other rows ask nothing.
    EXPECT_EQ(Host.UnsavedQuestions, 3);
    Navigator.StepPanelMouseLeave();
    EXPECT_EQ(State.SettingsProgressHotPage, -1);
}

TEST_F(WizardNavigator, WithAWayInChosenOnlyTheStartAndTheOpenRowsReact)
{
    Navigator.SetMinAllowedPage(wpSignScript);
    State.ValidToPage = wpQXServer;
    Navigator.BeginStepPanelPaint();
    // Two rows past the last page are tried as well, to show that a row without a page does not
    // react.
    for (int row = 0; row < WizardPageCount + 2; ++row) {
        const bool open = row == wpMain || (row >= wpSignScript && row <= wpQXServer);
        Navigator.StepPanelMouseMove(row);
        EXPECT_EQ(State.SettingsProgressHotPage, open ? row : -1) << row;
        // Brings the page back to wpSignScript before the press, so a closed row is seen to leave
        // it there.
        Navigator.SelectPage(wpSignScript, false, false);
        Navigator.StepPanelMouseDown(row);
        EXPECT_EQ(Navigator.CurrentPage(), open ? row : wpSignScript) << row;
    }
    // With an entry page set, wpSignScript and wpQXServer are ordinary pages of the walk and no
    // longer ways in, so pressing them asks nothing.
    EXPECT_EQ(Host.UnsavedQuestions, 0);
}

TEST_F(WizardNavigator, AWayInAsksAboutUnsavedSettingsAndACancelKeepsTheStart)
{
    Host.UnsavedAsks = true;
    Host.UnsavedCanceled = true;
    Navigator.ChooseWayIn(wpQXServer);
    EXPECT_EQ(Navigator.CurrentPage(), wpMain);
    EXPECT_EQ(State.MinAllowedPage, 0);

    Host.UnsavedCanceled = false;
    Navigator.ChooseWayIn(wpQXServer);
    EXPECT_EQ(Navigator.CurrentPage(), wpQXServer);
    EXPECT_EQ(State.MinAllowedPage, wpQXServer);
    EXPECT_TRUE(Host.LabelInfo.isEmpty());
    EXPECT_EQ(Host.Pages[wpQXServer].WaysIn, 1);

    // "Next" on the start page chooses the first way again, without the question.
    Navigator.SelectPage(wpMain, false, false);
    // Back to no reach, as before a way in. MinAllowedPage still holds wpQXServer, so the check
    // for wpTemplate below shows that Next replaces it.
    State.ValidToPage = -1;
    const int questions = Host.UnsavedQuestions;
    Navigator.btNextClick();
    EXPECT_EQ(Host.UnsavedQuestions, questions);
    EXPECT_EQ(State.MinAllowedPage, wpTemplate);
    EXPECT_EQ(Navigator.CurrentPage(), wpTemplate);
}

TEST_F(WizardNavigator, ButtonsOfEachPage)
{
    struct TCase
    {
        int Page;
        int MinAllowedPage;
        bool Prepared;
        TWizardButtons Expected;
    };
    // Prev visible/enabled, sign, upload, activate, next visible/enabled, close.
    const TCase cases[] = {
        {wpMain, 0, false, {false, true, false, false, false, true, true, true}},
        {wpMain, wpQXServer, false, {false, false, false, false, false, true, true, true}},
        {wpTemplate, wpTemplate, false, {true, true, false, false, false, true, true, true}},
        {wpSignScript, wpSignScript, false, {true, true, true, false, false, true, true, true}},
        {wpFTPFolder, wpTemplate, true, {true, true, false, false, false, true, true, true}},
        {wpUpload, wpTemplate, true, {true, true, false, true, true, false, true, true}},
        {wpUpload, wpFolderForUpload, true, {true, true, false, true, true, false, true, true}},
        {wpUpload, wpQXServer, true, {true, true, false, false, true, false, true, true}},
        {wpUpload, wpTemplate, false, {true, true, false, false, true, false, true, true}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TWizardNavigator::ButtonsForPage(c.Page, c.MinAllowedPage, c.Prepared), c.Expected)
            << c.Page << " " << c.MinAllowedPage << " " << c.Prepared;
}

TEST_F(WizardNavigator, SelectingAPageRecomputesGridRowsOnlyForTheTwoTemplateGrids)
{
    for (int page = 0; page < WizardPageCount; ++page)
        Navigator.SelectPage(page, true, false);
    for (int page = 0; page < WizardPageCount; ++page)
        EXPECT_EQ(Host.Pages[page].RowHeights, (page == wpTemplate || page == wpCheckTemplate) ? 1 : 0)
            << page;
    EXPECT_EQ(State.ValidToPage, wpUpload);
    EXPECT_EQ(Host.Title, QStringLiteral("Upload prepared update to FTP server, manage updates"));

    // Selecting the current page again runs no page change.
    const int entered = Host.Pages[wpUpload].Entered;
    Navigator.SelectPage(wpUpload, false, true);
    EXPECT_EQ(Host.Pages[wpUpload].Entered, entered);
}

TEST_F(WizardNavigator, AChangedDescriptorClosesThePagesAfterTheSignPage)
{
    State.ValidToPage = wpFTPFolder;
    // Lowers the reach to wpSignScript but does not raise it: wpFTPFolder becomes wpSignScript,
    // while the earlier wpPrepareUpdate stays.
    Navigator.UpdateDescriptorChanged();
    EXPECT_EQ(State.ValidToPage, wpSignScript);
    State.ValidToPage = wpPrepareUpdate;
    Navigator.UpdateDescriptorChanged();
    EXPECT_EQ(State.ValidToPage, wpPrepareUpdate);
}

TEST_F(WizardNavigator, TheStepPanelRepaintsOnlyWhenWhatItShowsChanged)
{
    Navigator.BeginStepPanelPaint();
    const int paints = Host.StepPanelPaints;
    // True asks for a repaint only if the look changed since the paint began; false repaints
    // regardless.
    Navigator.RefreshStepPanel(true);
    EXPECT_EQ(Host.StepPanelPaints, paints);
    Navigator.RefreshStepPanel(false);
    EXPECT_EQ(Host.StepPanelPaints, paints + 1);
    // A different reach changes what the panel shows, so the same call with true now repaints.
    State.ValidToPage = wpSource;
    Navigator.RefreshStepPanel(true);
    EXPECT_EQ(Host.StepPanelPaints, paints + 2);
}

} // namespace
