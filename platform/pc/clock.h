// One time source for the whole machine: BIOS tick count, PIT channel 0, vertical retrace, delay().
#pragma once

#include <cstdint>

namespace pc {

constexpr int64_t pit_hz = 1'193'182;
constexpr int64_t pit_clocks_per_tick = 65'536;
constexpr uint32_t ticks_per_day = 0x1800B0;  // the BIOS count wraps to 0 here, at midnight
constexpr double refresh_hz = 70.086;         // VGA frame rate in both modes used here
constexpr int64_t ns_per_s = 1'000'000'000;
constexpr int64_t frame_ns = static_cast<int64_t>(ns_per_s / refresh_hz);
// A VGA's attribute controller toggles blinking characters every 16 frames and the cursor every
// 8, both counted in vertical retraces: about 2.2 and 4.4 Hz. Every display uses these.
constexpr int64_t blink_phase_ns = 16 * frame_ns;
constexpr int64_t cursor_blink_phase_ns = 8 * frame_ns;

namespace clock {

// Nanoseconds since the machine started: host monotonic clock, or the virtual clock.
int64_t now_ns();
// Switch to the virtual clock (headless, tests): it starts at 0 and moves only by advance().
void use_virtual();
void use_real();
bool is_virtual();
// Virtual clock only; ignored on the real clock.
void advance_ns(int64_t ns);
// Time of day at machine start, in ns since local midnight. Real runs take it from the host at
// start; the virtual clock starts at noon unless a test sets it.
void set_start_time_of_day_ns(int64_t ns);
int64_t start_time_of_day_ns();
// Names the host's local zone for the C library once, at the process's start (before any thread):
// with no TZ, glibc looks at /etc/localtime again for every local time it works out (libarchive
// asks for one per archive header: thousands to list a pack). TZ=":/etc/localtime" is the same
// zone, read once, so the time of day the BIOS count starts from stays local. A TZ given is kept.
void name_local_time_zone();

// PIT clocks since local midnight (wraps at the day's end), derived from now_ns().
int64_t pit_clocks_since_midnight();
// Sleep (real clock) or advance (virtual clock) until `deadline_ns`, pumping the host meanwhile.
// Returns early when host input arrives if `wake_on_input` is set.
void wait_until(int64_t deadline_ns, bool wake_on_input);

// One poll of the hardware (a port read, kbhit): pumps the host; on the virtual clock it costs a
// small step of time so that poll loops end.
void poll_step();
// A read of the timer in a tight loop: on the real clock, sleeps a little now and then so that a
// program spinning on the timer does not burn a whole core.
void spin_pause();

// Small cost of one poll of the hardware on the virtual clock, so that poll loops end.
constexpr int64_t virtual_poll_step_ns = 20'000;

}  // namespace clock

// BIOS data area 0040:006Ch, the tick count since midnight, as the timer interrupt keeps it.
// A program spinning on it sleeps in here until the value can change (or a key arrives).
uint32_t bios_tick_count();
// int 1Ah function 00h: ticks since midnight (CX:DX); `midnight` is set once after a wrap.
uint32_t int1a_get_ticks(bool* midnight = nullptr);
// delay(ms): waits at least that many milliseconds, pumping the host; 0 returns at once.
void delay(unsigned ms);

}  // namespace pc
