#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

// One pool of threads for all the work of a long job, so that every core stays busy from its first
// piece to its last. There are two kinds of task:
// - a leaf never waits for another task (a chunk to deflate, a file to hash); leaves run first, in the
//   order they were posted, and a thread that waits for leaves of its own runs any leaf in between;
// - a job may post leaves and wait for them (a whole payload); jobs run on threads that are free, the
//   heaviest first, so that a large file does not start last and hold the others up.
// The thread that waits in HelpUntil works as one of the pool's threads: a pool of one thread starts
// none and runs everything on that caller.
//
// The pool also lends out buffer slots: a producer takes one before it reads a piece of input for a
// leaf and the piece gives it back when it has been consumed, which bounds the memory of the pieces in
// flight across all producers.
class TTaskPool
{
public:
    using TTask = std::function<void()>;

    // Threads: how many threads work in all, the caller of HelpUntil included (at least 1).
    explicit TTaskPool(int threads);
    ~TTaskPool();
    TTaskPool(const TTaskPool &) = delete;
    TTaskPool &operator=(const TTaskPool &) = delete;

    int Threads() const { return FThreads; }

    // Tasks must not let an exception escape: they report their failures through their own results.
    void PostLeaf(TTask task);
    void PostJob(TTask task, int64_t weight);

    // Runs tasks on the calling thread until done() holds (checked whenever a task ends or Wake is
    // called): leaves only, or jobs as well. done() is called without any lock of the pool held.
    void HelpUntil(const std::function<bool()> &done, bool jobsToo);
    // Makes waiting threads look at their conditions again.
    void Wake();

    // Count slots at once or none; a request for more than there are asks for all of them.
    bool TryTakeSlots(int count);
    void ReturnSlots(int count);
    bool TryTakeSlot() { return TryTakeSlots(1); }
    void ReturnSlot() { ReturnSlots(1); }
    bool SlotFree() const;
    int SlotsTotal() const { return FSlotsTotal; }

private:
    struct TJob
    {
        int64_t Weight;
        uint64_t Order;
        TTask Task;
        bool operator<(const TJob &other) const
        {
            // priority_queue yields its largest: heaviest first, then the first posted.
            return Weight != other.Weight ? Weight < other.Weight : Order > other.Order;
        }
    };

    // Takes the next task the calling thread may run; empty when there is none. Lock held.
    TTask TakeLocked(bool jobsToo);
    void RunOutsideLock(std::unique_lock<std::mutex> &guard, TTask &task);
    void WorkerLoop();

    const int FThreads;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::queue<TTask> FLeaves;
    std::priority_queue<TJob> FJobs;
    uint64_t FPosted = 0;
    uint64_t FEvents = 0; // counts task ends, posts and wakes: a waiter sleeps only while it stays put
    const int FSlotsTotal;
    int FSlots;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};
