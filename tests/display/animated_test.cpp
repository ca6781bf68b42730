// The streamed playback and its prompt through what the console shows.
#include <gtest/gtest.h>

#include <string>

#include "marlview/display/animated.h"
#include "platform/pc/console.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "support/process.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

constexpr int64_t ms = 1'000'000;
const std::string prompt = "[Press enter to continue]";

struct animated_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    std::string file(const std::string& content) {
        const auto path = dir / "ANIM.ANS";
        testing_support::write_file(path, content);
        return path.string();
    }
};

view_run play(const std::string& host_file, std::string_view keys) {
    return run_view(keys, host_file, [](const char* path) { marl::display::show_animated_ansi(path); });
}

// Row (1-25) on which a snapshot shows the prompt, or 0.
int prompt_row(const snapshot& s) {
    for (int r = 1; r <= 25; ++r)
        if (s.screen().row(r).substr(27, 25) == prompt) return r;
    return 0;
}

// Time of the first snapshot showing the prompt, or -1.
int64_t prompt_time(const view_run& run) {
    for (const snapshot& s : run.shots)
        if (prompt_row(s)) return s.at_ns;
    return -1;
}

bool ever_shows(const view_run& run, const std::string& text) {
    for (const snapshot& s : run.shots)
        for (int r = 1; r <= 25; ++r)
            if (s.screen().row(r).find(text) != std::string::npos) return true;
    return false;
}

TEST_F(animated_fixture, PromptRowFollowsWhetherTheTextEndsWithALineFeed) {
    struct {
        const char* content;
        int row;
    } rows[] = {
        // Ending with a line feed: one more read finds nothing and writes a run of spaces.
        {"abc\n", 4},
        {"abc", 3},
        {"abc\ndef\n", 5},
        {"abc\x1a\n\n\n\n", 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.content);
        const view_run run = play(file(r.content), "<wait 1000> <Enter>");
        EXPECT_EQ(run.status, 0);
        const snapshot& end = run.shots.back();
        EXPECT_EQ(prompt_row(end), r.row);
        EXPECT_EQ(end.screen().row(1).substr(0, 4), "abc ");
        // Bright white on black, brackets included.
        EXPECT_EQ(end.screen().attr(r.row, 28), 0x0F);
        EXPECT_EQ(end.screen().attr(r.row, 52), 0x0F);
    }
}

TEST_F(animated_fixture, TheFileDrawsThroughTheConsoleDriver) {
    const view_run run = play(file("\x1b[1;31mred\x1b[0m ab\rcd\n\x1b[5;10HX"), "<wait 1000> <Enter>");
    const snapshot& end = run.shots.back();
    EXPECT_EQ(end.screen().row(1).substr(0, 9), "red abcd ");  // the CR never reached the console
    EXPECT_EQ(end.screen().attr(1, 1), 0x0C);
    EXPECT_EQ(end.screen().attr(1, 5), 0x07);
    EXPECT_EQ(end.screen().ch(5, 10), 'X');
}

TEST_F(animated_fixture, NulCutsThePieceItIsIn) {
    const view_run run = play(file(std::string("ab\0cd\nef\n", 9)), "<wait 1000> <Enter>");
    // Nothing after the NUL is written, not even the line feed: the next piece follows on.
    EXPECT_EQ(run.shots.back().screen().row(1).substr(0, 5), "abef ");
    EXPECT_FALSE(ever_shows(run, "cd"));
}

TEST_F(animated_fixture, HighlightRunsFromPToTheLastE) {
    const view_run run = play(file("x"), "<wait 5000> <Enter>");
    const int64_t start = prompt_time(run);
    ASSERT_GE(start, 0);
    // Which column is red after each 100 ms step.
    std::vector<int> red_columns;
    for (const snapshot& s : run.shots) {
        const int row = prompt_row(s);
        if (!row) continue;
        int red = 0, reds = 0;
        for (int c = 28; c <= 52; ++c) {
            const uint8_t a = s.screen().attr(row, c);
            if (a == 0x0C) {
                red = c;
                ++reds;
            } else
                EXPECT_EQ(a, 0x0F) << "column " << c;
        }
        EXPECT_LE(reds, 1);
        if (red && (red_columns.empty() || red_columns.back() != red)) red_columns.push_back(red);
    }
    std::vector<int> expected;
    for (int lap = 0; lap < 2; ++lap)
        for (int c = 29; c <= 51; ++c) expected.push_back(c);
    ASSERT_GE(red_columns.size(), expected.size());
    red_columns.resize(expected.size());
    EXPECT_EQ(red_columns, expected);
}

TEST_F(animated_fixture, PromptEndsOnAnyKeyAndGivesItsFirstCode) {
    struct {
        uint16_t key;
        int code;
    } rows[] = {{pc::key::enter, 13}, {pc::key::for_ascii('x'), 'x'}, {pc::key::up, 0}};
    for (const auto& r : rows) {
        int code = -1;
        bool red = false;
        pc::run_headless("", [&] {
            pc::push_key(r.key);
            code = marl::display::print_wait();
            // A key already waiting ends the prompt before the first highlight step.
            for (int i = 1; i < pc::text_bytes; i += 2) red |= pc::machine().text[static_cast<size_t>(i)] == 0x0C;
            return 0;
        });
        EXPECT_EQ(code, r.code);
        EXPECT_FALSE(red);
    }
}

TEST_F(animated_fixture, EscapeStopsAfterTheCurrentPieceWithoutPrompt) {
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "piece " + std::to_string(i) + "\n";
    // The first look at the keyboard finds nothing; the Escape arrives at the second.
    const view_run run = play(file(text), "<Esc>");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(ever_shows(run, "piece 2"));
    EXPECT_FALSE(ever_shows(run, "piece 3"));
    EXPECT_EQ(prompt_time(run), -1);
}

TEST_F(animated_fixture, PauseWaitsForAKeyThatIsThenDiscarded) {
    const view_run run = play(file("one\ntwo\nthree\n"), "<Space> <wait 500> <Esc> <wait 2000> <Enter>");
    EXPECT_EQ(run.status, 0);
    // The Escape only resumed the playback, which went on to the end and the prompt.
    const int64_t t = prompt_time(run);
    EXPECT_GE(t, 500 * ms);
    EXPECT_TRUE(ever_shows(run, "three"));
}

TEST_F(animated_fixture, EnterDuringThePlaybackDoesNothing) {
    const view_run run = play(file("one\ntwo\nthree\n"), "<Enter> <wait 2000> x");
    EXPECT_EQ(run.status, 0);
    EXPECT_GE(prompt_time(run), 0);
}

TEST_F(animated_fixture, SpeedKeysSetTheDelayAfterEachPiece) {
    // A 1000-byte line plays as five pieces of 199 and one of 6; the read at the end makes 7.
    const std::string f = file(std::string(999, 'a') + "\n");
    struct {
        const char* keys;
        int64_t ms_to_prompt;
    } rows[] = {
        {"<burst> - - - - - </burst> <wait 5000> <Enter>", 100},  // 50 ms after pieces 6 and 7
        {"<burst> - + </burst> <wait 5000> <Enter>", 0},          // '+' at 10 gives 0
        {"<burst> - - + </burst> <wait 5000> <Enter>", 40},       // 20 - 10: four pieces of 10 ms
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.keys);
        const view_run run = play(f, r.keys);
        EXPECT_EQ(prompt_time(run) / ms, r.ms_to_prompt);
    }
}

TEST_F(animated_fixture, LongLinesPlayInPiecesOf199) {
    // With 10 ms after every piece but the first (which takes the key), the prompt's time counts
    // the pieces: 398 characters and the line feed are 199 + 199 + 1, then the empty read.
    const view_run run = play(file(std::string(398, 'b') + "\n"), "<burst> - </burst> <wait 5000> <Enter>");
    EXPECT_EQ(prompt_time(run) / ms, 30);
}

TEST_F(animated_fixture, UnopenableFileEndsTheProgramWithStatus1) {
    const view_run run =
        run_view("", "/nonexistent", [](const char*) { marl::display::show_animated_ansi("C:\\NO\\SUCH.ANS"); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.shots.back().screen().row(1).rfind("ERROR: Unable to open file \"C:\\NO\\SUCH.ANS\"!", 0), 0u);
}

}  // namespace
}  // namespace display_tests
