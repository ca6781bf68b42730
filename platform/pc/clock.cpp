#include "platform/pc/clock.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "platform/pc/hosting.h"

namespace pc {
namespace {
// What the programs last read of the tick count (for spin detection and the midnight flag).
uint32_t last_tick_read = 0xFFFFFFFF;
int repeated_tick_reads = 0;  // reads in a row that gave last_tick_read again
int64_t last_day_read = -1;
}  // namespace
}  // namespace pc

namespace pc::clock {

namespace {

constexpr int64_t day_ns = 86'400 * ns_per_s;
constexpr int64_t noon_ns = 12 * 3'600 * ns_per_s;

bool virtual_mode = false;
int64_t virtual_now = 0;
std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
int64_t start_tod = noon_ns;
int spin_reads = 0;

int64_t host_time_of_day_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local{};
    ::localtime_r(&secs, &local);
    int64_t s = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return s * ns_per_s + ts.tv_nsec;
}

}  // namespace

int64_t now_ns() {
    if (virtual_mode) return virtual_now;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - real_start).count();
}

void use_virtual() {
    last_tick_read = 0xFFFFFFFF;
    repeated_tick_reads = 0;
    last_day_read = -1;
    virtual_mode = true;
    virtual_now = 0;
    start_tod = noon_ns;
}

void use_real() {
    last_tick_read = 0xFFFFFFFF;
    repeated_tick_reads = 0;
    last_day_read = -1;
    virtual_mode = false;
    real_start = std::chrono::steady_clock::now();
    start_tod = host_time_of_day_ns();
}

bool is_virtual() { return virtual_mode; }

void advance_ns(int64_t ns) {
    if (virtual_mode && ns > 0) virtual_now += ns;
}

void set_start_time_of_day_ns(int64_t ns) { start_tod = ((ns % day_ns) + day_ns) % day_ns; }
int64_t start_time_of_day_ns() { return start_tod; }

void name_local_time_zone() {
    // The page's C library takes the zone from the browser, never from a file.
#if !defined(__EMSCRIPTEN__)
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
#endif
}

int64_t pit_clocks_since_midnight() {
    int64_t t = (start_tod + now_ns()) % day_ns;
    return (t / ns_per_s) * pit_hz + (t % ns_per_s) * pit_hz / ns_per_s;
}

void wait_until(int64_t deadline_ns, bool wake_on_input) { hosting::wait(deadline_ns, wake_on_input, false); }

void poll_step() {
    if (virtual_mode) virtual_now += virtual_poll_step_ns;
    hosting::pump();
}

void spin_pause() {
    if (virtual_mode) return;
    if (++spin_reads < 64) return;
    spin_reads = 0;
    // Not woken by a waiting key: a program that spins on the timer without reading the keyboard
    // would otherwise never sleep again once a key has been typed.
    hosting::wait(now_ns() + 100'000, false, false);
}

}  // namespace pc::clock

namespace pc {

namespace {

uint32_t ticks_now() {
    int64_t ticks = clock::pit_clocks_since_midnight() / pit_clocks_per_tick;
    return static_cast<uint32_t>(std::min<int64_t>(ticks, ticks_per_day - 1));
}

// Time (clock::now_ns scale) at which the tick count next changes.
int64_t next_tick_ns() {
    int64_t clocks = clock::pit_clocks_since_midnight();
    int64_t left = pit_clocks_per_tick - clocks % pit_clocks_per_tick;
    return clock::now_ns() + (left * ns_per_s + pit_hz - 1) / pit_hz;
}

}  // namespace

uint32_t bios_tick_count() {
    clock::poll_step();
    uint32_t t = ticks_now();
    // The count cannot change before the next tick: a program spinning on it sleeps here. One
    // repeated read is no spin (a wait takes its start, then tests it at once), and must not
    // push that wait's start to the next tick.
    if (t == last_tick_read && ++repeated_tick_reads > 1) {
        clock::wait_until(next_tick_ns(), true);
        t = ticks_now();
    }
    if (t != last_tick_read) repeated_tick_reads = 0;
    last_tick_read = t;
    return t;
}

uint32_t int1a_get_ticks(bool* midnight) {
    clock::poll_step();
    int64_t day = (clock::start_time_of_day_ns() + clock::now_ns()) / (86'400 * ns_per_s);
    if (midnight) *midnight = last_day_read >= 0 && day > last_day_read;
    last_day_read = day;
    return ticks_now();
}

void delay(unsigned ms) {
    int64_t deadline = clock::now_ns() + static_cast<int64_t>(ms) * 1'000'000;
    while (clock::now_ns() < deadline) hosting::wait(deadline, false, false);
}

}  // namespace pc
