/*
 * Hands every caller the same mutex, built on the first call.
 */
#include "ZRKDynLoadLibUtils.h"

std::mutex &DynLoadLibLock()
{
    static std::mutex lock;
    return lock;
}
