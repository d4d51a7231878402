#pragma once

// Long commands keep the event loop running while they wait (a download, an FTP command, a wait dialog), so
// the operator can click another command meanwhile, or the same one again with a double click; that one must
// not start, or it would run the step a second time or free the lists and nodes the running one still uses.
// A guard marks the page (or the whole wizard) busy for its scope and tells whether it was free.
class TPageCommandGuard
{
public:
    explicit TPageCommandGuard(bool &ABusy) : FBusy(ABusy), FOwner(!ABusy) { FBusy = true; }
    ~TPageCommandGuard()
    {
        if (FOwner)
            FBusy = false;
    }
    TPageCommandGuard(const TPageCommandGuard &) = delete;
    TPageCommandGuard &operator=(const TPageCommandGuard &) = delete;

    // The page was free: the command may run.
    explicit operator bool() const { return FOwner; }

private:
    bool &FBusy;
    bool FOwner;
};
