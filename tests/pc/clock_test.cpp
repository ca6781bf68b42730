#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace {

constexpr int64_t second = pc::ns_per_s;
constexpr int64_t day = 86'400 * second;

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::clock::use_virtual();
        pc::reset_machine();
    }
};

TEST_F(ClockTest, TickCountRunsAtTheBiosRateFromMidnight) {
    pc::clock::set_start_time_of_day_ns(0);
    EXPECT_EQ(pc::int1a_get_ticks(), 0u);
    pc::clock::advance_ns(10 * second - pc::clock::now_ns());
    EXPECT_EQ(pc::int1a_get_ticks(), 182u);  // 10 s x 1,193,182 / 65,536
    pc::clock::set_start_time_of_day_ns(12 * 3600 * second);
    EXPECT_EQ(pc::int1a_get_ticks(), static_cast<uint32_t>((12 * 3600 + 10) * pc::pit_hz / 65536));
}

TEST_F(ClockTest, MidnightWrapsTheCountAndIsReportedOnce) {
    pc::clock::set_start_time_of_day_ns(day - second);
    bool midnight = true;
    uint32_t before = pc::int1a_get_ticks(&midnight);
    EXPECT_FALSE(midnight);
    EXPECT_GT(before, 0x1800B0u - 20);
    EXPECT_LT(before, 0x1800B0u);
    pc::clock::advance_ns(2 * second);
    uint32_t after = pc::int1a_get_ticks(&midnight);
    EXPECT_TRUE(midnight);
    EXPECT_LT(after, 20u);
    pc::int1a_get_ticks(&midnight);
    EXPECT_FALSE(midnight);
}

TEST_F(ClockTest, TickCountNeverReachesTheWrapValue) {
    pc::clock::set_start_time_of_day_ns(day - 1'000'000);  // the last 0.3 tick of the day
    EXPECT_EQ(pc::int1a_get_ticks(), 0x1800AFu);
}

TEST_F(ClockTest, DelayWaitsExactlyOnTheVirtualClock) {
    for (unsigned ms : {0u, 1u, 10u, 1000u}) {
        int64_t t0 = pc::clock::now_ns();
        pc::delay(ms);
        EXPECT_EQ(pc::clock::now_ns() - t0, static_cast<int64_t>(ms) * 1'000'000) << ms;
    }
}

TEST_F(ClockTest, SpinningOnTheTickCountSleepsToTheNextTick) {
    pc::clock::set_start_time_of_day_ns(0);
    uint32_t first = pc::bios_tick_count();
    // A program that reads the count again within the tick (the start of a wait, then its first
    // test) gets the same value at once: one read more is no spin.
    int64_t before = pc::clock::now_ns();
    EXPECT_EQ(pc::bios_tick_count(), first);
    EXPECT_LT(pc::clock::now_ns() - before, 100'000);
    uint32_t second_read = pc::bios_tick_count();
    EXPECT_EQ(second_read, first + 1);
    int64_t boundary = (static_cast<int64_t>(second_read) * 65536 * second + pc::pit_hz - 1) / pc::pit_hz;
    EXPECT_GE(pc::clock::now_ns(), boundary);
    EXPECT_LT(pc::clock::now_ns(), boundary + 100'000);
}

// On the real clock a program spinning on the timer sleeps now and then, also while a key is
// waiting that the program does not read (the player's pacing loop never looks at the keyboard).
TEST(ClockRealTest, SpinningOnTheTimerSleepsWithAKeyWaiting) {
    pc::clock::use_real();
    pc::reset_machine();
    pc::clear_keys();
    pc::push_key(pc::key::enter);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 64 * 20; ++i) pc::inportb(0x40);
    auto spent = std::chrono::steady_clock::now() - start;
    pc::clear_keys();
    pc::clock::use_virtual();
    // At least 19 pauses of 100 us each.
    EXPECT_GE(spent, std::chrono::microseconds(1900));
}

}  // namespace

namespace {

// Local hours of a winter and a summer instant, as the C library works them out now.
std::pair<int, int> local_hours() {
    std::pair<int, int> hours;
    tm t{};
    const time_t winter = 1'700'000'000, summer = 1'720'000'000;
    hours.first = ::localtime_r(&winter, &t)->tm_hour;
    hours.second = ::localtime_r(&summer, &t)->tm_hour;
    return hours;
}

// The status a process that starts with `given` as its TZ (nullptr: unset) ends with after naming
// the zone: 0 when TZ is then `after` and the local times are those it had.
[[noreturn]] void name_zone_and_exit(const char* given, const char* after) {
    if (given)
        ::setenv("TZ", given, 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    const std::pair<int, int> before = local_hours();
    pc::clock::name_local_time_zone();
    const char* tz = std::getenv("TZ");
    std::exit(tz && std::string(tz) == after && local_hours() == before ? 0 : 1);
}

// The zone is named once at start without moving the local time of day; a TZ the user gave is
// theirs and stays, the empty one (UTC) too. Each case in a child, as the process's start.
TEST(ClockTimeZoneTest, NamingTheZoneKeepsLocalTimesAndAGivenTz) {
    struct tz_case {
        const char* given;
        const char* after;
    };
    for (const tz_case c : {tz_case{nullptr, ":/etc/localtime"}, tz_case{"EST5EDT", "EST5EDT"}, tz_case{"", ""}}) {
        EXPECT_EXIT(name_zone_and_exit(c.given, c.after), ::testing::ExitedWithCode(0), "")
            << (c.given ? c.given : "(unset)");
    }
}

}  // namespace
