#pragma once

#include <mutex>

// The process-wide lock around one-time checks of what the platform's libraries can do.
std::mutex &DynLoadLibLock();
