/*
 * Runs jobs on worker threads, fed from a bounded heap under one mutex. give() queues a job,
 * work() takes the largest and runs it unlocked, and finish() waits until none is queued or
 * running. All three wait on one condition variable, hence notify_all.
 */
#include "marlview/convert/write_pool.h"

#include <algorithm>

namespace marl::display {

// A limit of 0 would leave give() waiting forever, so it becomes 1.
write_pool::write_pool(unsigned threads, size_t max_waiting) : max_waiting_(std::max<size_t>(max_waiting, 1)) {
    for (unsigned k = 0; k < std::max(threads, 1u); ++k) workers_.emplace_back([this] { work(); });
}

write_pool::~write_pool() {
    {
        std::lock_guard hold(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& w : workers_) w.join();  // each ends once the jobs waiting have run
}

namespace {

// Sizes 5, 9, 5 given in that order run as 9, the first 5, the second 5.
template <class job>
bool runs_later(const job& a, const job& b) {
    return a.size != b.size ? a.size < b.size : a.order > b.order;
}

}  // namespace

void write_pool::give(std::function<void()> job, size_t size) {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [this] { return waiting_.size() < max_waiting_; });
    waiting_.push_back({size, given_++, std::move(job)});
    std::push_heap(waiting_.begin(), waiting_.end(), runs_later<job_of_size>);
    hold.unlock();
    changed_.notify_all();
}

void write_pool::finish() {
    std::unique_lock hold(lock_);
    // An empty heap is not enough: a job already taken may still be running.
    changed_.wait(hold, [this] { return waiting_.empty() && running_ == 0; });
}

void write_pool::work() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return ending_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // ending, and nothing left to do
        std::pop_heap(waiting_.begin(), waiting_.end(), runs_later<job_of_size>);
        std::function<void()> job = std::move(waiting_.back().job);
        waiting_.pop_back();
        ++running_;
        hold.unlock();
        changed_.notify_all();  // room for one more job
        job();
        hold.lock();
        --running_;
        changed_.notify_all();
    }
}

// hardware_concurrency() may return 0 when the count is unknown; that becomes 1.
unsigned picture_writers() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

}  // namespace marl::display
