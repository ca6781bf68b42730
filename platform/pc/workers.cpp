#include "platform/pc/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>

namespace pc {

unsigned usable_cores() {
#if defined(__linux__)
    // A mask of more than CPU_SETSIZE cores fails with EINVAL; the host's count stands in then.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

work_pool::work_pool(unsigned threads) {
    try {
        for (unsigned k = 0; k < std::max(threads, 1u); ++k) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {  // no more threads to be had: those there are do the work
    }
}

work_pool::~work_pool() {
    {
        std::lock_guard hold(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& w : workers_) w.join();  // each ends once the jobs waiting have run
}

namespace {

template <class job>
bool runs_later(const job& a, const job& b) {
    return a.size != b.size ? a.size < b.size : a.order > b.order;
}

// The parts of one share(), held by the caller and by every helper given for it: a helper that
// starts after the caller has done the last part finds none left and touches nothing else.
struct shared_parts {
    shared_parts(const std::function<void(size_t)>& each, size_t parts) : part(each), count(parts) {}
    const std::function<void(size_t)> part;
    const size_t count;
    std::atomic<size_t> next{0}, done{0};
    std::mutex failure_lock;
    std::exception_ptr failure;  // the first part that threw, thrown again on the caller
};

void run_parts(shared_parts& s) {
    for (size_t k; (k = s.next.fetch_add(1)) < s.count;) {
        try {
            s.part(k);
        } catch (...) {
            std::lock_guard hold(s.failure_lock);
            if (!s.failure) s.failure = std::current_exception();
        }
        if (s.done.fetch_add(1) + 1 == s.count) s.done.notify_all();
    }
}

}  // namespace

void work_pool::give(std::function<void()> job, size_t size, size_t most_waiting) {
    if (workers_.empty()) return job();
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return waiting_.size() < std::max<size_t>(most_waiting, 1); });
    waiting_.push_back({size, given_++, std::move(job)});
    std::push_heap(waiting_.begin(), waiting_.end(), runs_later<job_of_size>);
    hold.unlock();
    changed_.notify_all();
}

void work_pool::finish() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [this] { return waiting_.empty() && running_ == 0; });
}

void work_pool::share(size_t count, const std::function<void(size_t)>& part) {
    if (count == 0) return;
    const auto parts = std::make_shared<shared_parts>(part, count);
    size_t helpers = 0;
    {
        std::lock_guard hold(lock_);
        // The calling thread is one of the hands, so at most one worker fewer than there are. They
        // go ahead of every job waiting, work under way before work not begun; those that start
        // when the caller has done every part end at once.
        helpers = std::min(count - 1, workers_.empty() ? 0 : workers_.size() - 1);
        for (size_t k = 0; k < helpers; ++k) {
            waiting_.push_back({SIZE_MAX, given_++, [parts] { run_parts(*parts); }});
            std::push_heap(waiting_.begin(), waiting_.end(), runs_later<job_of_size>);
        }
    }
    if (helpers > 0) changed_.notify_all();
    run_parts(*parts);
    for (size_t done; (done = parts->done.load()) < count;) parts->done.wait(done);
    if (parts->failure) std::rethrow_exception(parts->failure);
}

void work_pool::work() {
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

work_pool& workers() {
    static work_pool pool(std::min(usable_cores(), 8u));
    return pool;
}

}  // namespace pc
