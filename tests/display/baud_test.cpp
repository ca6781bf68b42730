// The console's speed in the streamed playback: bytes reach the screen at the line's rate on the
// virtual clock, a pause holds them, and 0 is today's unlimited speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "marlview/display/animated.h"
#include "marlview/display/art_look.h"
#include "platform/pc/console.h"
#include "support/process.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

constexpr int64_t ms = 1'000'000;

// 20 lines of 79 'x' and a line feed: 80 bytes a line, 1600 in all.
std::string lines_of_x() {
    std::string s;
    for (int i = 0; i < 20; ++i) s += std::string(79, 'x') + "\n";
    return s;
}

int x_count(const snapshot& s) {
    int n = 0;
    for (size_t i = 0; i < s.text.size(); i += 2) n += s.text[i] == 'x';
    return n;
}

// The screen as it stood at `t`: the last snapshot taken by then.
const snapshot& shown_at(const view_run& run, int64_t t) {
    const snapshot* last = &run.shots.front();
    for (const snapshot& s : run.shots)
        if (s.at_ns <= t) last = &s;
    return *last;
}

struct baud_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    ~baud_fixture() override { marl::display::playback_baud = 0; }
    view_run play(uint32_t baud, std::string_view keys) {
        testing_support::write_file(dir / "ANIM.ANS", lines_of_x());
        marl::display::playback_baud = baud;
        return run_view(keys, (dir / "ANIM.ANS").string(), [](const char* path) {
            marl::display::show_animated_ansi(path);
            EXPECT_EQ(pc::console_baud(), 0u);  // unlimited again after the playback
        });
    }
};

// At 9600 bit/s, 960 bytes a second: 12 lines of 80 after 1 s. Space then pauses the playback at
// the end of the line being drawn, and the screen holds while paused.
TEST_F(baud_fixture, PausedAfterOneSecondAt9600ShowsAbout960Characters) {
    const view_run run = play(9600, "<wait 1000> <Space> <wait 2000> x <wait 3000> <Enter>");
    const int at_one_second = x_count(shown_at(run, 1000 * ms));
    EXPECT_NEAR(at_one_second, 12 * 79, 79) << "about 960 bytes, 12 lines of them";
    const int paused = x_count(shown_at(run, 2500 * ms));
    EXPECT_GE(paused, at_one_second);
    EXPECT_LE(paused, at_one_second + 2 * 79) << "no more than the line being drawn";
    EXPECT_EQ(x_count(shown_at(run, 2900 * ms)), paused);
    EXPECT_EQ(x_count(run.shots.back()), 20 * 79);
}

TEST_F(baud_fixture, RateFollowsTheBaud) {
    struct {
        uint32_t baud;
        int lines_at_half_second;  // 80-byte lines drawn in 0.5 s
    } rows[] = {{4800, 3}, {9600, 6}, {19200, 12}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.baud);
        const view_run run = play(r.baud, "<wait 4000> <Enter>");
        const double bytes = r.baud / 10.0 * 0.5;
        EXPECT_NEAR(x_count(shown_at(run, 500 * ms)), bytes * 79 / 80, 80);
        EXPECT_EQ(x_count(run.shots.back()), 20 * 79);
    }
}

// Time of the first snapshot showing the prompt, in ms; -1 when none does.
int64_t prompt_ms(const view_run& run) {
    for (const snapshot& s : run.shots)
        for (int r = 1; r <= 25; ++r)
            if (s.screen().row(r).find("[Press enter to continue]") != std::string::npos) return s.at_ns / ms;
    return -1;
}

// Grey + with no line delay left doubles the console's speed, - halves it back before it adds a
// delay. One key is read after each line of 80 bytes: at 2400 bit/s a line takes 333 ms. The
// prompt's own 82 bytes (line feeds, moves, its text) go at the speed the playback ended at.
TEST_F(baud_fixture, PlusAndMinusStepTheConsoleSpeed) {
    const auto tail_ms = [](int64_t baud) { return baud ? 82 * 10'000 / baud : 0; };
    struct {
        uint32_t baud;
        const char* keys;
        int64_t lines_ms;  // the 20 lines
        int64_t end_baud;
    } rows[] = {
        {2400, "", 20 * 333, 2400},
        {2400, "+ +", 333 + 167 + 18 * 83, 9600},  // 4800, then 9600
        {2400, "+ + -", 333 + 167 + 83 + 17 * 167, 4800},
        {2400, "- +", 333 + 10 + 19 * 333, 2400},                         // the delay first, then nothing to take away
        {2400, "+ + + + + + + +", 333 + 167 + 83 + 42 + 21 + 10 + 5, 0},  // the seventh lifts the limit
        {0, "+ +", 0, 0},                                                 // unlimited stays so
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.baud) + " " + r.keys);
        const std::string keys = std::string("<burst> ") + r.keys + " </burst> <wait 9000> <Enter>";
        EXPECT_NEAR(static_cast<double>(prompt_ms(play(r.baud, keys))),
                    static_cast<double>(r.lines_ms + tail_ms(r.end_baud)), 25);
    }
}

TEST_F(baud_fixture, ZeroIsUnlimited) {
    const view_run run = play(0, "<wait 1000> <Enter>");
    EXPECT_EQ(x_count(shown_at(run, 20 * ms)), 20 * 79);
}

}  // namespace
}  // namespace display_tests
