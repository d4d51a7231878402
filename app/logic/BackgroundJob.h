#pragma once

#include <functional>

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
