#include "TaskPool.h"

#include <algorithm>

namespace {
// Pieces in flight per thread: one being worked on, one waiting to be taken and one done but not yet
// consumed keep every thread fed while their producer is busy elsewhere.
constexpr int kSlotsPerThread = 2;
} // namespace

TTaskPool::TTaskPool(int threads)
    : FThreads(std::max(1, threads)), FSlotsTotal(kSlotsPerThread * FThreads + 1), FSlots(FSlotsTotal)
{
    FWorkers.reserve(size_t(FThreads - 1));
    for (int i = 1; i < FThreads; ++i)
        FWorkers.emplace_back([this] { WorkerLoop(); });
}

TTaskPool::~TTaskPool()
{
    {
        const std::lock_guard guard(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    for (std::thread &t : FWorkers)
        t.join();
    // Tasks never run give back what they hold (buffer slots) while the pool is still whole.
    std::queue<TTask> leaves;
    std::priority_queue<TJob> jobs;
    {
        const std::lock_guard guard(FLock);
        leaves.swap(FLeaves);
        jobs.swap(FJobs);
    }
}

void TTaskPool::PostLeaf(TTask task)
{
    {
        const std::lock_guard guard(FLock);
        FLeaves.push(std::move(task));
        ++FEvents;
    }
    FChanged.notify_all();
}

void TTaskPool::PostJob(TTask task, int64_t weight)
{
    {
        const std::lock_guard guard(FLock);
        FJobs.push(TJob{weight, FPosted++, std::move(task)});
        ++FEvents;
    }
    FChanged.notify_all();
}

TTaskPool::TTask TTaskPool::TakeLocked(bool jobsToo)
{
    TTask task;
    if (!FLeaves.empty()) {
        task = std::move(FLeaves.front());
        FLeaves.pop();
    } else if (jobsToo && !FJobs.empty()) {
        // The queue hands out const references only; the task is moved out just before the pop.
        task = std::move(const_cast<TJob &>(FJobs.top()).Task);
        FJobs.pop();
    }
    return task;
}

void TTaskPool::RunOutsideLock(std::unique_lock<std::mutex> &guard, TTask &task)
{
    guard.unlock();
    task();
    // Whatever the task holds (buffers that give their slot back) goes before the lock is taken again.
    task = nullptr;
    guard.lock();
    ++FEvents;
    FChanged.notify_all();
}

void TTaskPool::WorkerLoop()
{
    std::unique_lock guard(FLock);
    for (;;) {
        if (FStop)
            return;
        TTask task = TakeLocked(true);
        if (task) {
            RunOutsideLock(guard, task);
            continue;
        }
        FChanged.wait(guard);
    }
}

void TTaskPool::HelpUntil(const std::function<bool()> &done, bool jobsToo)
{
    for (;;) {
        uint64_t seen;
        {
            const std::lock_guard guard(FLock);
            seen = FEvents;
        }
        if (done())
            return;
        std::unique_lock guard(FLock);
        TTask task = TakeLocked(jobsToo);
        if (task) {
            RunOutsideLock(guard, task);
            continue;
        }
        FChanged.wait(guard, [&] { return FEvents != seen; });
    }
}

void TTaskPool::Wake()
{
    {
        const std::lock_guard guard(FLock);
        ++FEvents;
    }
    FChanged.notify_all();
}

bool TTaskPool::TryTakeSlots(int count)
{
    count = std::clamp(count, 1, FSlotsTotal);
    const std::lock_guard guard(FLock);
    if (FSlots < count)
        return false;
    FSlots -= count;
    return true;
}

void TTaskPool::ReturnSlots(int count)
{
    count = std::clamp(count, 1, FSlotsTotal);
    {
        const std::lock_guard guard(FLock);
        FSlots += count;
        ++FEvents;
    }
    FChanged.notify_all();
}

bool TTaskPool::SlotFree() const
{
    const std::lock_guard guard(FLock);
    return FSlots > 0;
}
