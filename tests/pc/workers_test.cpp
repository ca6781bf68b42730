// The process's workers: sized by the cores the process may use; every job runs once, the largest
// waiting first, all before the pool ends; work shared from a job runs on the same workers.
#include "platform/pc/workers.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using pc::work_pool;

TEST(UsableCores, AreThoseOfTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pc::usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);  // as `taskset -c N` starts a process
    const unsigned seen = pc::usable_cores();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(seen, 1u);
}

TEST(WorkPool, EveryJobRunsOnceBeforeFinishReturns) {
    for (unsigned threads : {1u, 3u, 8u}) {
        std::vector<std::atomic<int>> runs(500);
        {
            work_pool pool(threads);
            // far fewer places than jobs: give() must wait
            for (size_t k = 0; k < runs.size(); ++k) pool.give([&runs, k] { ++runs[k]; }, k % 7, 4);
            pool.finish();
            for (size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << threads << " threads, job " << k;
        }
    }
}

TEST(WorkPool, OfTheJobsWaitingTheLargestRunsFirst) {
    std::latch started(1), go(1);
    std::mutex held;
    std::vector<size_t> order;
    work_pool pool(1);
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

TEST(WorkPool, JobsStillWaitingRunWhenThePoolEnds) {
    std::atomic<int> runs = 0;
    {
        work_pool pool(2);
        for (int k = 0; k < 50; ++k) pool.give([&] { ++runs; }, 1);
    }
    EXPECT_EQ(runs.load(), 50);
}

TEST(WorkPoolShare, EveryPartRunsOnceBeforeItReturns) {
    work_pool pool(3);
    for (size_t count : {0u, 1u, 2u, 3u, 64u}) {
        std::vector<std::atomic<int>> runs(count);
        pool.share(count, [&](size_t k) { ++runs[k]; });
        for (size_t k = 0; k < count; ++k) ASSERT_EQ(runs[k].load(), 1) << count << " parts, part " << k;
    }
}

// Parts that each wait until `hands` threads have taken one: they pass only when the work is
// shared among that many (a deadline keeps a failure from hanging).
struct meeting {
    std::mutex lock;
    std::condition_variable arrived;
    std::set<std::thread::id> threads;
    bool all_met(size_t hands) {
        std::unique_lock hold(lock);
        threads.insert(std::this_thread::get_id());
        arrived.notify_all();
        return arrived.wait_for(hold, std::chrono::seconds(20), [&] { return threads.size() >= hands; });
    }
};

TEST(WorkPoolShare, IdleWorkersHelpTheCaller) {
    work_pool pool(3);
    meeting m;
    std::atomic<int> met = 0;
    pool.share(3, [&](size_t) { met += m.all_met(3) ? 1 : 0; });
    EXPECT_EQ(met.load(), 3);
    EXPECT_EQ(m.threads.count(std::this_thread::get_id()), 1u) << "the caller takes a part";
}

TEST(WorkPoolShare, FromJobsHoldingEveryWorkerOnlyTheWorkersDoTheParts) {
    constexpr unsigned threads = 3;
    constexpr size_t parts = 40;
    work_pool pool(threads);
    std::latch all_running(threads);
    std::mutex held;
    std::set<std::thread::id> workers, hands;
    std::vector<std::atomic<int>> runs(threads * parts);
    for (unsigned j = 0; j < threads; ++j) {
        pool.give(
            [&, j] {
                {
                    std::lock_guard hold(held);
                    workers.insert(std::this_thread::get_id());
                }
                all_running.arrive_and_wait();  // every worker is busy as the parts are shared
                pool.share(parts, [&, j](size_t k) {
                    ++runs[j * parts + k];
                    std::lock_guard hold(held);
                    hands.insert(std::this_thread::get_id());
                });
            },
            1);
    }
    pool.finish();  // returns: no job waits for a worker that another job holds
    for (size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << "part " << k;
    EXPECT_EQ(workers.size(), threads);
    for (std::thread::id hand : hands) EXPECT_EQ(workers.count(hand), 1u) << "a part ran on a thread of its own";
}

TEST(WorkPoolShare, APartThatThrowsIsThrownOnTheCallerOnceAllHaveRun) {
    work_pool pool(2);
    std::atomic<int> runs = 0;
    EXPECT_THROW(pool.share(16,
                            [&](size_t k) {
                                ++runs;
                                if (k == 5) throw std::runtime_error("part 5");
                            }),
                 std::runtime_error);
    EXPECT_EQ(runs.load(), 16);
}

}  // namespace
