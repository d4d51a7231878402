#pragma once

#include "Config.h"

#include <QString>

// What "Next" does after a page's leave step.
enum class TLeaveResult
{
    // The step failed: the operator stays, the offending input is framed and ErrorDesc says why.
    Stay,
    // The step succeeded: the next page becomes the furthest valid one and opens with its folder views
    // reread.
    Next,
    // As Next, but the next page's folder views are not reread.
    NextWithoutFolderRefresh,
    // The step chose the page itself (or stays without a message).
    Done,
};

// A wizard page as the page machinery and the settings file see it. The main form's page widgets implement
// it; tests of the machinery use counting fakes. Every hook has a default that does nothing, so a page only
// overrides what it has.
class TWizardPage
{
public:
    virtual ~TWizardPage() = default;

    // The reachable-page rule: true when the input the page's controls hold differs from what the settings
    // say (texts compared exactly). Only pages whose input is confirmed into the settings by "Next" answer
    // it; typing into such a page closes the later pages, undoing the change opens them again.
    virtual bool InputDiffersFromSettings() const { return false; }

    // The page's work when "Next" leaves it and the next page is not reachable yet. A failure frames the
    // offending input, sets ErrorDesc and returns TLeaveResult::Stay; ErrorDesc is shown by the caller, also
    // after success (warnings collected on the way). It may throw; the caller shows what was collected.
    virtual TLeaveResult LeavePage(QString &ErrorDesc)
    {
        Q_UNUSED(ErrorDesc);
        return TLeaveResult::Next;
    }

    // The page became current. ARefreshFilesTree: the switch asked for the page's folder views to be reread.
    virtual void PageEntered(bool ARefreshFilesTree) { Q_UNUSED(ARefreshFilesTree); }
    // The page is about to be shown with its grid rows recomputed.
    virtual void UpdateRowHeights() {}
    // The page was chosen as the way into the wizard (the entry pages only).
    virtual void WayInChosen() {}

    // The settings file. Fill the page's controls from settings (pages in index order), lay the page's
    // unconfirmed input over a copy of the settings while it is the current page, and empty the controls
    // that hold state built on the settings when everything is cleared.
    virtual void InitControlsBySettings(const TSettings &ASettings) { Q_UNUSED(ASettings); }
    virtual void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const { Q_UNUSED(ASettings); }
    virtual void ClearAllSettings() {}
};
