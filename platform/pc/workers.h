// Worker threads: one pool for the process, as many as the cores it is allowed to run on, shared
// by everything that works side by side (the batch's writers, the PNG encoder's pieces), so that
// work shared from inside a job goes to the same workers and never adds threads of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pc {

// The cores this process may run on: those of its CPU affinity mask (taskset, cgroup cpusets),
// else all the host has; at least 1.
unsigned usable_cores();

class work_pool {
public:
    // `threads` workers, at least one; if the host gives none, give() runs each job itself.
    explicit work_pool(unsigned threads);
    // Runs every job given, then ends the workers.
    ~work_pool();
    work_pool(const work_pool&) = delete;
    work_pool& operator=(const work_pool&) = delete;

    // A job, after waiting while `most_waiting` jobs wait for a worker. Of those waiting, the one of
    // the largest `size` runs first, so that a long job given late does not start after all the
    // short ones.
    void give(std::function<void()> job, size_t size, size_t most_waiting = SIZE_MAX);
    // Returns when every job given has run.
    void finish();
    // Runs `part(k)` for every k in [0, count) on the calling thread and on the workers as they come
    // free (before any job waiting); returns when all have run. It waits for no worker, only for
    // parts already begun, so a job may call it.
    void share(size_t count, const std::function<void(size_t)>& part);

    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

private:
    void work();

    std::mutex lock_;
    std::condition_variable changed_;
    struct job_of_size {
        size_t size;
        size_t order;  // among jobs of one size, the one given first runs first
        std::function<void()> job;
    };
    std::vector<job_of_size> waiting_;  // a heap, the next job at its front
    size_t given_ = 0;
    size_t running_ = 0;
    bool ending_ = false;
    std::vector<std::thread> workers_;
};

// The process's pool: a worker for each usable core, at most 8 (a job may hold a whole picture),
// started at its first use.
work_pool& workers();

}  // namespace pc
