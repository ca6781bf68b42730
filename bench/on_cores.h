// Runs a benchmark, and so the programs it starts, on only the first few cores of its affinity
// mask, as `taskset -c` does: the cores a target is set for.
#pragma once

#include <sched.h>

namespace bench_support {

class on_cores {
public:
    explicit on_cores(int count) {
        ::sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
            if (!CPU_ISSET(cpu, &all_)) continue;
            CPU_SET(cpu, &some);
            ++kept;
        }
        ok_ = CPU_COUNT(&some) == count && ::sched_setaffinity(0, sizeof some, &some) == 0;
    }
    ~on_cores() { ::sched_setaffinity(0, sizeof all_, &all_); }
    on_cores(const on_cores&) = delete;
    on_cores& operator=(const on_cores&) = delete;
    bool ok() const { return ok_; }

private:
    cpu_set_t all_{};
    bool ok_ = false;
};

}  // namespace bench_support
