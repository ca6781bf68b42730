#include <gtest/gtest.h>

#include <chrono>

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
