// The pool that writes pictures: every job runs once, the largest waiting first, all before the
// pool ends.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <vector>

#include "marlview/convert/write_pool.h"

namespace {

using marl::display::write_pool;

TEST(WritePool, EveryJobRunsOnceBeforeFinishReturns) {
    for (unsigned threads : {1u, 3u, 8u}) {
        std::vector<std::atomic<int>> runs(500);
        {
            write_pool pool(threads, 4);  // far fewer places than jobs: give() must wait
            for (size_t k = 0; k < runs.size(); ++k) pool.give([&runs, k] { ++runs[k]; }, k % 7);
            pool.finish();
            for (size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << threads << " threads, job " << k;
        }
    }
}

TEST(WritePool, OfTheJobsWaitingTheLargestRunsFirst) {
    std::latch started(1), go(1);
    std::mutex held;
    std::vector<size_t> order;
    write_pool pool(1, 16);
    // Keeps the one worker busy while the others are given; it must be running before they are,
    // or the worker could pick among them before it.
    pool.give(
        [&] {
            started.count_down();
            go.wait();
        },
        0);
    started.wait();
    for (size_t size : {3, 9, 1, 9, 5}) {
        pool.give(
            [&, size] {
                std::lock_guard hold(held);
                order.push_back(size);
            },
            size);
    }
    go.count_down();
    pool.finish();
    EXPECT_EQ(order, (std::vector<size_t>{9, 9, 5, 3, 1}));
}

TEST(WritePool, JobsStillWaitingRunWhenThePoolEnds) {
    std::atomic<int> runs = 0;
    {
        write_pool pool(2, 100);
        for (int k = 0; k < 50; ++k) pool.give([&] { ++runs; }, 1);
    }
    EXPECT_EQ(runs.load(), 50);
}

}  // namespace
