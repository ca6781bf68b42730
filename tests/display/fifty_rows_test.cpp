// Files shown in the 8x8 font: 50 rows on the screen while they are, paged by 50, the browser's
// 25 rows of the 8x16 font back after.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "marlview/display/display.h"
#include "marlview/display/font_choice.h"
#include "platform/pc/machine.h"
#include "support/process.h"
#include "support/sauce_writer.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

struct fifty_rows_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    int32_t font_was = marl::display::font_setting;
    void SetUp() override { marl::display::reset_display(); }
    void TearDown() override { marl::display::font_setting = font_was; }

    std::string file(const std::string& name, const std::string& content, const std::string& sauce_font,
                     uint8_t data_type = 1, uint8_t file_type = 1) {
        testing_support::sauce_fields sauce;
        sauce.font = sauce_font;
        sauce.data_type = data_type;
        sauce.file_type = file_type;
        testing_support::write_file(dir / name, content + testing_support::sauce_tail(sauce));
        return (dir / name).string();
    }
};

// The screen as the machine has it once the view is left.
struct after_view {
    int rows = 0, char_height = 0;
    bool user_font = true;
};

view_run view(const std::string& host_file, std::string_view keys, after_view* after = nullptr) {
    return run_view(keys, host_file, [after](const char* path) {
        marl::display::display_ansi(path);
        if (!after) return;
        const pc::machine_state& m = pc::machine();
        *after = {pc::screen_rows(m), m.font.height, m.font.user_font};
    });
}

// The last screen the view showed before it was left (and the browser's rows came back).
const snapshot* last_shown(const view_run& run, int rows) {
    for (auto s = run.shots.rbegin(); s != run.shots.rend(); ++s)
        if (s->mode == pc::mode_text && s->rows == rows) return &*s;
    return nullptr;
}

std::vector<int> tops(const view_run& run) {
    std::vector<int> out;
    for (const position& p : positions(run)) out.push_back(p.top);
    return out;
}

// 120 lines and their line feeds leave the last page at line 72 (the cursor's line, 121, last);
// after the scroll-in PgUp and PgDn step by the 50 rows shown, the last page rule holding.
TEST_F(fifty_rows_fixture, SauceAskingForTheEightLineFontShowsAndPagesFiftyRows) {
    after_view after;
    const view_run run = view(file("TALL.ANS", numbered_lines(120), "IBM VGA50"),
                              "<wait 2000> <PgUp> <PgUp> <PgDn> <PgDn> <PgDn> <Enter>", &after);
    EXPECT_EQ(run.status, 0);
    std::vector<int> expected;
    for (int top = 0; top <= 71; ++top) expected.push_back(top);
    for (int top : {21, 0, 50, 71}) expected.push_back(top);
    EXPECT_EQ(tops(run), expected);
    const auto page = std::find_if(run.shots.begin(), run.shots.end(),
                                   [](const snapshot& s) { return s.mode == pc::mode_text && top_number(s) == 51; });
    ASSERT_NE(page, run.shots.end());
    EXPECT_EQ(page->rows, 50);
    EXPECT_EQ(page->font.height, 8);
    EXPECT_EQ(page->screen().line(50), "Line 100");
    EXPECT_EQ(after.rows, 25) << "the 8x16 font back: 25 rows";
    EXPECT_EQ(after.char_height, 16);
    EXPECT_FALSE(after.user_font);
}

// --font says so as well; --font=80x25 keeps a file that asks for 50 rows at 25.
TEST_F(fifty_rows_fixture, TheFontOptionDecidesOverSauce) {
    struct row {
        const char* font;
        const char* sauce;
        int rows;
    };
    for (const row& r : {row{"80x50", "IBM VGA", 50}, row{"80x25", "IBM VGA50", 25}, row{"auto", "", 25}}) {
        SCOPED_TRACE(r.font);
        marl::display::font_setting = *marl::display::font_word(r.font);
        const view_run run = view(file("SOME.ANS", numbered_lines(80), r.sauce), "<wait 2000> <Enter>");
        const snapshot* last = last_shown(run, r.rows);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(top_number(*last), 82 - r.rows) << "the last page: the cursor's line last";
    }
}

// A piece of one row: that row on top of 49 blank ones (no loading message left), and nowhere to
// scroll.
TEST_F(fifty_rows_fixture, APieceOfOneRowStandsAloneOnFiftyRows) {
    const view_run run =
        view(file("ONE.ANS", "\x1b[1;33mOne row", "IBM VGA50"), "<wait 500> <Down> <PgDn> <Up> <PgUp> <Enter>");
    EXPECT_EQ(run.status, 0);
    const snapshot* last = last_shown(run, 50);
    ASSERT_NE(last, nullptr);
    const testing_support::text_screen screen = last->screen();
    EXPECT_EQ(screen.line(1), "One row");
    EXPECT_EQ(screen.attr(1, 1), 0x0E);
    for (int row = 2; row <= 50; ++row) EXPECT_EQ(screen.line(row), "") << row;
    EXPECT_EQ(positions(run).size(), 0u) << "no line numbers here";
    EXPECT_EQ(std::count_if(run.shots.begin(), run.shots.end(),
                            [](const snapshot& s) { return s.rows == 50 && s.screen().line(1) == "One row"; }),
              1)
        << "one position: the keys move nothing";
}

// A binary piece without a font of its own, 60 rows: its last page is the last 50.
TEST_F(fifty_rows_fixture, ABinaryPieceWithoutItsOwnFontPagesByFifty) {
    std::string cells;
    for (int row = 1; row <= 60; ++row) {
        const std::string text = "Row " + std::to_string(row);
        for (int col = 0; col < 80; ++col) cells += {col < static_cast<int>(text.size()) ? text[col] : ' ', '\x07'};
    }
    constexpr uint8_t binary_text = 5, half_width = 40;
    const view_run run =
        view(file("SIXTY.BIN", cells, "IBM VGA50", binary_text, half_width), "<wait 1000> <PgUp> <PgDn> <Enter>");
    std::vector<std::string> firsts;
    for (const snapshot& s : run.shots)
        if (s.rows == 50 && s.screen().line(1).starts_with("Row ") &&
            (firsts.empty() || firsts.back() != s.screen().line(1)))
            firsts.push_back(s.screen().line(1));
    const std::vector<std::string> expected = {"Row 1", "Row 2", "Row 3",  "Row 4",  "Row 5", "Row 6", "Row 7",
                                               "Row 8", "Row 9", "Row 10", "Row 11", "Row 1", "Row 11"};
    EXPECT_EQ(firsts, expected);
    const snapshot* last = last_shown(run, 50);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->screen().line(50), "Row 60");
}

}  // namespace
}  // namespace display_tests
