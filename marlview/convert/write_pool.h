// A few threads that write files while the program goes on. The jobs given here must touch
// nothing of the machine (memory, DOS, console): only what they own and the files they write.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace marl::display {

class write_pool {
public:
    // `threads` workers (at least one); give() waits while `max_waiting` jobs wait for one.
    write_pool(unsigned threads, size_t max_waiting);
    // Runs every job given, then ends the workers.
    ~write_pool();
    write_pool(const write_pool&) = delete;
    write_pool& operator=(const write_pool&) = delete;

    // A job; of those waiting, the one of the largest `size` runs first, so that a long job given
    // late does not start after all the short ones.
    void give(std::function<void()> job, size_t size);
    // Returns when every job given has run.
    void finish();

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
    size_t max_waiting_;
    size_t running_ = 0;
    bool ending_ = false;
    std::vector<std::thread> workers_;
};

// Workers for writing pictures: the host's cores, at most 8 (each holds a whole picture).
unsigned picture_writers();

}  // namespace marl::display
