// The scrolling view through what the screen shows: scroll-in frames and their timing on the
// virtual clock, the speed and stop keys, manual scrolling and its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marlview/display/display.h"
#include "support/process.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

constexpr int64_t ms = 1'000'000;

struct scroll_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    std::string file(const std::string& content) {
        const auto path = dir / "VIEW.ANS";
        testing_support::write_file(path, content);
        return path.string();
    }
    void SetUp() override {
        marl::display::reset_display();
        marl::display::view_mode = 0;
    }
    void TearDown() override { marl::display::view_mode = 0; }
};

view_run view(const std::string& host_file, std::string_view keys) {
    return run_view(keys, host_file, [](const char* path) { marl::display::display_ansi(path); });
}

std::vector<int> tops(const std::vector<position>& p) {
    std::vector<int> out;
    for (const position& x : p) out.push_back(x.top);
    return out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// Time between the first showings of consecutive positions, in whole milliseconds.
std::vector<int64_t> steps_ms(const std::vector<position>& p, size_t from, size_t to) {
    std::vector<int64_t> out;
    for (size_t i = from + 1; i <= to && i < p.size(); ++i) out.push_back((p[i].at_ns - p[i - 1].at_ns) / ms);
    return out;
}

TEST_F(scroll_fixture, ScrollInShowsEveryPositionOnceTenMillisecondsApart) {
    // 60 lines, each ended by a line feed, leave the window at 36.
    const view_run run = view(file(numbered_lines(60)), "<wait 2000> <Enter>");
    EXPECT_EQ(run.status, 0);
    const auto p = positions(run);
    EXPECT_EQ(tops(p), range(0, 36));
    for (int64_t step : steps_ms(p, 0, p.size() - 1)) EXPECT_EQ(step, 10);
    // Each frame is the 25 lines from the position on.
    for (const snapshot& s : run.shots) {
        const int n = top_number(s);
        if (n == 0 || n + 24 > 60) continue;
        char last[32];
        std::snprintf(last, sizeof last, "Line %03d", n + 24);
        EXPECT_EQ(s.screen().row(25).substr(0, 8), last);
    }
}

TEST_F(scroll_fixture, MinusSlowsTheScrollInAndTheSpeedHoldsForTheNextFile) {
    const std::string f = file(numbered_lines(60));
    view_run second;
    // Keys typed while the file loads are lost: the first one waits until the scroll-in runs.
    const view_run first = run_view("<wait 5> - - - <wait 3000> <Enter> <wait 3000> <Enter>", f, [&](const char* path) {
        marl::display::display_ansi(path);
        EXPECT_EQ(marl::display::delay_time, 30);
        marl::display::display_ansi(path);
    });
    EXPECT_EQ(first.status, 0);
    // Keys come one per look at the keyboard: the steps grow 10, 20, 20, 30, 30, then 40 ms.
    const auto p = positions(first);
    const std::vector<int64_t> early = steps_ms(p, 0, 5);
    EXPECT_EQ(early, (std::vector<int64_t>{10, 20, 20, 30, 30}));
    EXPECT_EQ(steps_ms(p, 10, 11), std::vector<int64_t>{40});
    // The second view starts again from position 0 and keeps 40 ms a step throughout.
    size_t second_start = 0;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].top == 0) second_start = i;
    ASSERT_GT(second_start, 0u);
    for (int64_t step : steps_ms(p, second_start, second_start + 36)) EXPECT_EQ(step, 40);
}

TEST_F(scroll_fixture, PlusSpeedsUpButNotBelowZero) {
    struct {
        int16_t before;
        int16_t after;
    } rows[] = {{5, 0}, {10, 0}, {30, 20}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.before);
        marl::display::delay_time = r.before;
        const view_run run = view(file(numbered_lines(30)), "<wait 5> + <wait 2000> <Enter>");
        EXPECT_EQ(marl::display::delay_time, r.after);
        const auto p = positions(run);
        EXPECT_EQ(steps_ms(p, 0, 1), std::vector<int64_t>{r.before + 10});
        EXPECT_EQ(steps_ms(p, 1, 2), std::vector<int64_t>{r.after + 10});
    }
}

TEST_F(scroll_fixture, DelayStopsAtTheTopOfItsRange) {
    marl::display::delay_time = marl::display::max_delay_ms;
    view(file(numbered_lines(3)), "<wait 5> - <wait 100000> <Enter>");
    EXPECT_EQ(marl::display::delay_time, marl::display::max_delay_ms);
}

TEST_F(scroll_fixture, SpaceEnterOrEscapeStopTheScrollInWhereItIs) {
    for (const char* key : {"<Space>", "<Enter>", "<Esc>"}) {
        SCOPED_TRACE(key);
        // 100 lines: the scroll-in would run to 76. The key arrives at about 105 ms.
        const view_run run =
            view(file(numbered_lines(100)), std::string("<wait 105> ") + key + " <wait 500> <Down> <wait 100> <Enter>");
        EXPECT_EQ(run.status, 0);
        const std::vector<int> t = tops(positions(run));
        ASSERT_GE(t.size(), 3u);
        const int stopped = t[t.size() - 2];
        EXPECT_GT(stopped, 5);
        EXPECT_LT(stopped, 20);
        // Manual scrolling goes on from where the scroll-in stopped.
        std::vector<int> expected = range(0, stopped);
        expected.push_back(stopped + 1);
        EXPECT_EQ(t, expected);
    }
}

TEST_F(scroll_fixture, ArrowKeysDuringTheScrollInAreIgnored) {
    const view_run run = view(file(numbered_lines(30)), "<wait 5> <Down> <Up> <PgDn> <wait 1000> <Enter>");
    EXPECT_EQ(tops(positions(run)), range(0, 6));
}

TEST_F(scroll_fixture, ManualScrollingStaysBetweenZeroAndTheLastPosition) {
    const view_run run = view(file(numbered_lines(60)),
                              "<wait 1000> <PgUp> <PgUp> <PgUp> <Up> <Down> <PgDn> <PgDn> <Down> "
                              "<Space> <Home> x <Enter>");
    EXPECT_EQ(run.status, 0);
    std::vector<int> expected = range(0, 36);
    for (int t : {11, 0, 1, 26, 36}) expected.push_back(t);
    EXPECT_EQ(tops(positions(run)), expected);
}

TEST_F(scroll_fixture, ShortFilesHaveOnePositionOrTwo) {
    // N lines, each ended by a line feed, leave the window at N - 24.
    struct {
        int lines;
        const char* keys;
        std::vector<int> tops;
    } rows[] = {
        {10, "<wait 100> <Down> <PgDn> <Up> <PgUp> <Enter>", {0}},
        // 24 lines and their line feeds fill the screen exactly; the 25th line feed moves it.
        {24, "<wait 100> <Down> <PgDn> <Enter>", {0}},
        {25, "<wait 100> <Up> <Up> <Down> <Down> <PgUp> <PgDn> <Enter>", {0, 1, 0, 1, 0, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lines);
        const view_run run = view(file(numbered_lines(r.lines)), r.keys);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(tops(positions(run)), r.tops);
    }
}

TEST_F(scroll_fixture, EscapeDuringTheLoadShowsNothing) {
    const view_run run = view(file(numbered_lines(700)), "<Esc>");
    EXPECT_EQ(run.status, 0);
    const snapshot& end = run.shots.back();
    EXPECT_EQ(end.screen().row(1).substr(0, 12), "Please wait.");
    EXPECT_EQ(end.screen().row(2).substr(0, 39), "Loading ANSI (press ESCAPE to abort)...");
    EXPECT_EQ(end.screen().row(2).find("done!"), std::string::npos);
    EXPECT_TRUE(positions(run).empty());
}

TEST_F(scroll_fixture, LoadingMessagesInTheLoaderAttribute) {
    const view_run run = view(file(numbered_lines(700)), "<Esc>");
    const snapshot& end = run.shots.back();
    EXPECT_EQ(end.screen().attr(1, 1), 0x07);
    EXPECT_EQ(end.screen().attr(25, 80), 0x07);
}

TEST_F(scroll_fixture, AnimationHintStandsUnderTheLoadingMessageBeforeTheFirstFrame) {
    // The key poll 100 bytes after the hundredth ESC[s shows the screen as the load left it.
    std::string saves;
    for (int i = 0; i < 100; ++i) saves += "\x1b[s";
    const view_run run = view(file(saves + "Line 001\n" + std::string(300, 'a')), "<wait 1000> <Enter>");
    EXPECT_EQ(run.status, 0);
    size_t at = 0;
    while (at < run.shots.size() && run.shots[at].screen().row(3).rfind("(Perhaps", 0) != 0) ++at;
    ASSERT_LT(at, run.shots.size()) << "the hint was never on screen";
    const snapshot& s = run.shots[at];
    EXPECT_EQ(s.screen().row(1).substr(0, 13), "Please wait. ");
    EXPECT_EQ(s.screen().row(2).substr(0, 40), "Loading ANSI (press ESCAPE to abort)... ");
    EXPECT_EQ(s.screen().row(3).substr(0, 76),
              "(Perhaps this is an animated ansi.. maybe 80x25f would be a better mode?)   ");
    // The file's first frame comes after it.
    EXPECT_EQ(top_number(run.shots.back()), 1);
    for (size_t i = 0; i < at; ++i) EXPECT_EQ(top_number(run.shots[i]), 0);
}

TEST_F(scroll_fixture, UnsupportedSequenceIsStreamedInEveryMode) {
    for (const int16_t mode : {int16_t{0}, int16_t{2}}) {
        SCOPED_TRACE(mode);
        marl::display::view_mode = mode;
        const view_run run = view(file("Hello\x1b[6n there\n"), "<wait 1000> <Enter>");
        EXPECT_EQ(run.status, 0);
        bool prompt = false;
        for (const snapshot& s : run.shots) {
            EXPECT_EQ(s.mode, pc::mode_text);
            for (int r = 1; r <= 25; ++r)
                prompt |= s.screen().row(r).find("[Press enter to continue]") != std::string::npos;
        }
        EXPECT_TRUE(prompt);
        // The console's driver drew the file: the text before and after the sequence it answered.
        EXPECT_EQ(run.shots.back().screen().row(1).substr(0, 5), "Hello");
    }
}

}  // namespace
}  // namespace display_tests
