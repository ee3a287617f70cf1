// The room's side thread: jobs run one at a time on another thread, wait() returns only after the
// last one finished, and destruction waits for a running job.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TaskThread.h"

namespace simtest {
namespace {

TEST(TaskThreadTest, RunsJobsInOrderOnItsOwnThreadAndWaitSeesThemDone) {
    std::vector<int> done;
    std::thread::id where;
    {
        sim::TaskThread t;
        for (int i = 0; i < 50; ++i) {
            t.run([&done, &where, i] {
                where = std::this_thread::get_id();
                std::this_thread::yield();
                done.push_back(i);
            });
            t.wait();
            ASSERT_EQ(done.size(), size_t(i + 1)) << "wait returned before the job finished";
        }
        EXPECT_NE(where, std::this_thread::get_id());
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[size_t(i)], i);
}

TEST(TaskThreadTest, IdleOnlyWhenNoJobWaitsOrRuns) {
    sim::TaskThread t;
    EXPECT_TRUE(t.idle());
    std::atomic<bool> release{false};
    t.run([&release] {
        while (!release.load()) std::this_thread::yield();
    });
    EXPECT_FALSE(t.idle()) << "a job handed over and held";
    release = true;
    t.wait();
    EXPECT_TRUE(t.idle());
}

TEST(TaskThreadTest, DestructionWaitsForTheRunningJob) {
    std::atomic<bool> finished{false};
    {
        sim::TaskThread t;
        t.run([&finished] {
            for (int i = 0; i < 1000; ++i) std::this_thread::yield();
            finished = true;
        });
    }
    EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace simtest
