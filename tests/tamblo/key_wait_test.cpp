// The pause: type-ahead dropped, a key during the wait returned at once, time-outs counted in
// tick boundaries, and waits that span midnight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "tamblo/key_wait.h"

namespace {

constexpr double tick_ns = 65536 * 1e9 / 1'193'182.0;

struct wait_result {
    int16_t value = 99;
    double elapsed_ns = 0;
    int keys_left = -1;
};

struct wait_setup {
    std::string script;
    int16_t ticks = 10;
    std::vector<uint16_t> typed_before;  // in the keyboard buffer when the wait begins
    int64_t offset_ns = 0;               // moves the start within a tick
    int64_t time_of_day_ns = -1;
};

wait_result run_wait(const wait_setup& s) {
    wait_result r;
    pc::run_headless(s.script, [&] {
        if (s.time_of_day_ns >= 0) pc::clock::set_start_time_of_day_ns(s.time_of_day_ns);
        pc::clock::advance_ns(s.offset_ns);
        for (uint16_t k : s.typed_before) pc::push_key(k);
        int64_t before = pc::clock::now_ns();
        r.value = tamblo::wait_ticks(s.ticks);
        r.elapsed_ns = static_cast<double>(pc::clock::now_ns() - before);
        r.keys_left = pc::keys_waiting();
        return 0;
    });
    return r;
}

TEST(wait_ticks, keys_typed_before_are_dropped) {
    wait_setup s;
    s.typed_before = {pc::key::enter, pc::key::up, pc::key::for_ascii('x')};
    wait_result r = run_wait(s);
    EXPECT_EQ(r.value, -1);
    EXPECT_EQ(r.keys_left, 0);
    EXPECT_GE(r.elapsed_ns, 9 * tick_ns);
}

TEST(wait_ticks, a_key_during_the_wait_ends_it_at_once) {
    struct key_case {
        const char* key;
        int16_t value;
    };
    for (key_case c : {key_case{"<Enter>", 0x0D}, {"<Esc>", 0x1B}, {"<Up>", 0}, {"q", 'q'}}) {
        wait_setup s;
        s.script = std::string("<wait 200> ") + c.key;
        s.typed_before = {pc::key::space};
        wait_result r = run_wait(s);
        EXPECT_EQ(r.value, c.value) << c.key;
        EXPECT_GE(r.elapsed_ns, 200e6) << c.key;
        EXPECT_LT(r.elapsed_ns, 205e6) << c.key;
        EXPECT_EQ(r.keys_left, 0) << c.key << ": the key is taken out of the buffer";
    }
}

TEST(wait_ticks, ten_ticks_last_between_nine_and_ten_tick_periods) {
    for (int64_t offset : {0LL, 1'000'000LL, 27'000'000LL, 54'000'000LL}) {
        wait_setup s;
        s.offset_ns = offset;
        wait_result r = run_wait(s);
        EXPECT_EQ(r.value, -1);
        EXPECT_GE(r.elapsed_ns, 9 * tick_ns) << "start " << offset << " ns into the run";
        EXPECT_LE(r.elapsed_ns, 10 * tick_ns + 1e5) << "start " << offset << " ns into the run";
    }
}

TEST(wait_ticks, a_second_wait_in_the_same_run_counts_from_its_own_start) {
    double second_ns = 0;
    pc::run_headless("", [&] {
        tamblo::wait_ticks(3);  // ends on a tick boundary, as the next one begins
        int64_t before = pc::clock::now_ns();
        EXPECT_EQ(tamblo::wait_ticks(10), -1);
        second_ns = static_cast<double>(pc::clock::now_ns() - before);
        return 0;
    });
    EXPECT_GE(second_ns, 9 * tick_ns);
    EXPECT_LE(second_ns, 10 * tick_ns + 1e5);
}

TEST(wait_ticks, zero_and_negative_counts_time_out_at_once) {
    for (int16_t ticks : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        for (int64_t tod : {int64_t{-1}, int64_t{100'000'000}}) {  // the second, just after midnight
            wait_setup s;
            s.ticks = ticks;
            s.time_of_day_ns = tod;
            wait_result r = run_wait(s);
            EXPECT_EQ(r.value, -1) << ticks;
            EXPECT_LT(r.elapsed_ns, 1e6) << ticks;
        }
    }
}

TEST(wait_ticks, a_wait_across_midnight_ends_on_time) {
    wait_setup s;
    s.ticks = 20;
    s.time_of_day_ns = 86'400LL * 1'000'000'000 - 200'000'000;  // 0.2 s before midnight
    wait_result r = run_wait(s);
    EXPECT_EQ(r.value, -1);
    EXPECT_GE(r.elapsed_ns, 19 * tick_ns);
    // The day is not a whole number of ticks: the machine holds the count's last value of the day
    // for up to two and a half ticks more, and the wait runs over by that much.
    EXPECT_LE(r.elapsed_ns, 23 * tick_ns);
}

}  // namespace
