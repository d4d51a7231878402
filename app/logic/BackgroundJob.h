#pragma once

#include <functional>
#include <list>

// Long work of the UI thread that must not freeze the window. These routines return when the work is done, as
// a plain call would, while the calling UI thread keeps handling its events: the window repaints, timers and
// posted calls run, but the operator's input waits until the work is done (it is kept, not lost), so no
// command starts in the middle of it. After a moment without an end the mouse shows the wait cursor. An
// exception of the work is raised again in the caller. Off the UI thread, or without an application object,
// the work simply runs in the caller.

// Runs a job on a thread of its own. The job must touch no widget and nothing else that those events may
// touch.
void RunBackgroundJob(const std::function<void()> &AJob);
// The same when ALong; short work is not worth a thread and an event loop, and simply runs in the caller.
void RunBackgroundJobIf(bool ALong, const std::function<void()> &AJob);

// Runs work that must stay on the UI thread (it fills a control) a slice at a time, with the events handled
// between two slices: ASlice does a short part of the work and returns true when it is all done.
void RunInSlices(const std::function<bool()> &ASlice);

// A wait of the UI thread that closing the window must end first: every wait (a wait dialog, a progress
// dialog, work on a thread of its own) registers itself for its scope, with the way to end it early (empty
// when it cannot be ended: the close then waits for its end). Once the window is closing, a wait that
// starts is ended at once, so a command cannot reach a server again nor start a long job.
class TRunningWait
{
public:
    explicit TRunningWait(std::function<void()> AAbort = {});
    ~TRunningWait();
    TRunningWait(const TRunningWait &) = delete;
    TRunningWait &operator=(const TRunningWait &) = delete;

    // Some wait runs now.
    static bool Any();
    // Ends every running wait as its "Abort" would; until SetClosing(false), waits that start are ended
    // as they begin.
    static void AbortAll();
    static bool Closing();
    static void SetClosing(bool AClosing);

private:
    std::list<std::function<void()>>::iterator FEntry;
};
