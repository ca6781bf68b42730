// The platform's own costs: kbhit with nothing waiting, and the CPU that waiting takes on the real
// clock (a blocking key read, a loop spinning on the tick count, one spinning on the timer chip).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace {

// A display with no input that sleeps as a real one does while it waits.
class quiet_backend final : public pc::host::backend {
public:
    void present(const pc::machine_state&, int64_t) override {}
    void poll_input(int64_t timeout_ns, bool) override {
        if (timeout_ns <= 0) return;
        int ms = timeout_ns == INT64_MAX ? 50 : static_cast<int>((timeout_ns + 999'999) / 1'000'000);
        ::poll(nullptr, 0, ms);
    }
    void bell() override {}
    void close(const pc::machine_state&, const pc::host::exit_info&) override {}
};

void real_machine() {
    pc::clock::use_real();
    pc::reset_machine();
    pc::clear_keys();
    pc::host::set_backend(std::make_unique<quiet_backend>());
}

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_kbhit_nothing_waiting(benchmark::State& state) {
    real_machine();
    for (auto _ : state) benchmark::DoNotOptimize(pc::kbhit());
}
BENCHMARK(BM_kbhit_nothing_waiting);

// Runs `body` for `seconds` of wall time and reports the share of one core it used.
template <typename F>
void cpu_share(benchmark::State& state, F body) {
    real_machine();
    for (auto _ : state) {
        double c0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        body(pc::clock::now_ns() + 2 * pc::ns_per_s);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpu_seconds() - c0) / wall;
    }
}

void BM_idle_waiting_for_a_key(benchmark::State& state) {
    cpu_share(state, [](int64_t until) { pc::host::wait(until, true, true); });
}
BENCHMARK(BM_idle_waiting_for_a_key)->Iterations(1)->Unit(benchmark::kSecond);

void BM_idle_spinning_on_tick_count(benchmark::State& state) {
    cpu_share(state, [](int64_t until) {
        while (pc::clock::now_ns() < until) {
            if (pc::kbhit()) break;
            benchmark::DoNotOptimize(pc::bios_tick_count());
        }
    });
}
BENCHMARK(BM_idle_spinning_on_tick_count)->Iterations(1)->Unit(benchmark::kSecond);

void BM_spinning_on_timer_chip(benchmark::State& state) {
    cpu_share(state, [](int64_t until) {
        while (pc::clock::now_ns() < until) {
            benchmark::DoNotOptimize(pc::int1a_get_ticks());
            pc::outportb(0x43, 0);
            benchmark::DoNotOptimize(pc::inportb(0x40));
            benchmark::DoNotOptimize(pc::inportb(0x40));
        }
    });
}
BENCHMARK(BM_spinning_on_timer_chip)->Iterations(1)->Unit(benchmark::kSecond);

void BM_waiting_for_retrace(benchmark::State& state) {
    cpu_share(state, [](int64_t until) {
        while (pc::clock::now_ns() < until)
            while ((pc::inportb(0x3DA) & 8) == 0) {}
    });
}
BENCHMARK(BM_waiting_for_retrace)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
