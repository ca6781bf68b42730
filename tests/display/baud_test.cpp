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

TEST_F(baud_fixture, ZeroIsUnlimited) {
    const view_run run = play(0, "<wait 1000> <Enter>");
    EXPECT_EQ(x_count(shown_at(run, 20 * ms)), 20 * 79);
}

}  // namespace
}  // namespace display_tests
