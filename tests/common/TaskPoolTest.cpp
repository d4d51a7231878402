/*
 * Runs jobs through TTaskPool and checks which threads did the work, that waiting jobs still
 * finish, and in what order jobs start. The shared helper posts jobs that post leaves; a slot is
 * taken before a leaf is posted and the leaf gives it back at its end. The caller waits in
 * HelpUntil, which in a pool of one must itself run the posted work.
 */
#include "TaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Jobs that each take buffer slots, post leaves and wait for them, as the payload jobs do; every leaf
// records the thread it ran on.
std::set<std::thread::id> RunJobsWithLeaves(TTaskPool &pool, int jobs, int leavesPerJob)
{
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> finished{0};
    std::atomic<int> leavesRun{0};
    for (int j = 0; j < jobs; ++j) {
        pool.PostJob(
            [&] {
                auto done = std::make_shared<std::atomic<int>>(0);
                for (int i = 0; i < leavesPerJob; ++i) {
                    pool.HelpUntil([&] { return pool.TryTakeSlot(); }, false);
                    // The leaf holds its own copy of done, since the job may return once it sees
                    // the last increment while that leaf is still running. Counting leavesRun
                    // first makes the total complete before the outer wait can end, for example 12
                    // * 50 = 600.
                    pool.PostLeaf([&, done] {
                        {
                            const std::lock_guard guard(lock);
                            threads.insert(std::this_thread::get_id());
                        }
                        leavesRun.fetch_add(1);
                        done->fetch_add(1);
                        pool.ReturnSlot();
                    });
                }
                pool.HelpUntil([&] { return done->load() == leavesPerJob; }, false);
                finished.fetch_add(1);
            },
            j);
    }
    pool.HelpUntil([&] { return finished.load() == jobs; }, true);
    EXPECT_EQ(leavesRun.load(), jobs * leavesPerJob);
    return threads;
}

TEST(TaskPool, OneThreadRunsEverythingOnTheCaller)
{
    TTaskPool pool(1);
    const std::set<std::thread::id> threads = RunJobsWithLeaves(pool, 5, 20);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// More jobs than threads, each holding slots while it waits: nobody waits for ever.
TEST(TaskPool, WaitingJobsFinishWhenSlotsAreScarce)
{
    TTaskPool pool(4);
    const std::set<std::thread::id> threads = RunJobsWithLeaves(pool, 12, 50);
    EXPECT_GE(threads.size(), 1u);
    EXPECT_LE(threads.size(), 4u);
}

TEST(TaskPool, HeaviestJobStartsFirst)
{
    TTaskPool pool(1);
    std::vector<int> order;
    for (int weight : {3, 9, 1, 9, 5})
        pool.PostJob([&order, weight] { order.push_back(weight); }, weight);
    // The vector needs no lock here, because a pool of one runs the jobs on this caller.
    pool.HelpUntil([&] { return order.size() == 5; }, true);
    EXPECT_EQ(order, (std::vector<int>{9, 9, 5, 3, 1}));
}

} // namespace
