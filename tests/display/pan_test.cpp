// A piece wider than 80 columns in the viewers: Left and Right move the view 8 columns across it,
// as far as its edges; the title says which columns are shown only while such a piece is viewed;
// a piece of 80 columns or fewer does not move.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "marlview/display/display.h"
#include "support/process.h"
#include "support/sauce_writer.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

namespace a = marl::ansi;
namespace d = marl::display;

// `width` columns a row, `rows` rows, each cell the character of its column ('0' + column % 64)
// in an attribute of its column too, so that any cell names the column it came from.
std::string columned_piece(int width, int rows) {
    std::string s;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) s += static_cast<char>('0' + c % 64);
    return s;
}

struct pan_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    void SetUp() override {
        d::reset_display();
        a::columns_setting = 80;
    }
    void TearDown() override {
        d::view_mode = d::view_80x25;
        a::columns_setting = 80;
    }
    view_run view(const std::string& bytes, std::string_view keys, const std::string& name = "WIDE.ANS") {
        const auto path = dir / name;
        testing_support::write_file(path, bytes);
        return run_view(keys, path.string(), [](const char* p) { d::display_ansi(p); });
    }
};

// The column of the piece (from 0) shown at screen column 1 in a text snapshot.
int first_column_shown(const snapshot& s) { return s.screen().ch(1, 1) - '0'; }

// The first column shown after each change of the screen while the piece is shown.
std::vector<int> first_columns(const view_run& run) {
    std::vector<int> out;
    for (const snapshot& s : run.shots) {
        const int first = first_column_shown(s);
        if (s.mode != pc::mode_text || s.screen().row(1).starts_with("Please wait")) continue;
        if (out.empty() || out.back() != first) out.push_back(first);
    }
    return out;
}

TEST_F(pan_fixture, RightAndLeftMoveEightColumnsAsFarAsTheEdges) {
    a::columns_setting = 100;  // 20 past 80: two steps of 8, then the last 4
    const view_run run =
        view(columned_piece(100, 30), "<wait 1000> <Right> <Right> <Right> <Right> <Left> <Left> <Left> <Left>");
    EXPECT_EQ(first_columns(run), (std::vector<int>{0, 8, 16, 20, 12, 4, 0}));
    // Every column shown is the piece's own: the last shows column 100 at screen column 80.
    const auto furthest =
        std::find_if(run.shots.begin(), run.shots.end(), [](const snapshot& s) { return first_column_shown(s) == 20; });
    ASSERT_NE(furthest, run.shots.end());
    EXPECT_EQ(furthest->screen().ch(1, 80), '0' + 99 % 64);
}

TEST_F(pan_fixture, APieceOfEightyColumnsOrFewerDoesNotMove) {
    for (const int columns : {80, 40}) {
        a::columns_setting = static_cast<int16_t>(columns);
        const view_run run = view(columned_piece(columns, 30), "<wait 1000> <Right> <Right> <Left>");
        EXPECT_EQ(first_columns(run), (std::vector<int>{0})) << columns;
        for (const std::string& t : run.titles) EXPECT_EQ(t.find("columns"), std::string::npos) << t;
    }
}

TEST_F(pan_fixture, TheTitleSaysTheColumnsShownOnlyWhileTheWidePieceIsViewed) {
    a::columns_setting = 132;
    const view_run run = view(columned_piece(132, 30), "<wait 1000> <Right> <Esc>");
    ASSERT_GE(run.titles.size(), 3u);
    EXPECT_TRUE(run.titles[run.titles.size() - 3].ends_with("WIDE.ANS [columns 1-80 of 132]"));
    EXPECT_TRUE(run.titles[run.titles.size() - 2].ends_with("WIDE.ANS [columns 9-88 of 132]"));
    EXPECT_EQ(run.titles.back(), "");  // the view left
}

TEST_F(pan_fixture, AutoTakesTheWidthItsSauceGives) {
    a::columns_setting = a::columns_from_sauce;
    testing_support::sauce_fields f;
    f.width = 96;
    const view_run run =
        view(columned_piece(96, 30) + testing_support::sauce_tail(f), "<wait 1000> <Right> <Right> <Right>");
    EXPECT_EQ(first_columns(run), (std::vector<int>{0, 8, 16}));
}

TEST_F(pan_fixture, The320x200ViewPansThePixelsToo) {
    a::columns_setting = 160;
    d::view_mode = d::view_320x200;
    // Columns 0-79 blank, 80-159 full blocks in white: panned right, the white comes in from the right.
    std::string piece;
    for (int r = 0; r < 30; ++r) piece += std::string(80, ' ') + "\x1b[1;37m" + std::string(80, '\xdb') + "\x1b[0m";
    const view_run run = view(piece, "<wait 1000> <Right>");
    ASSERT_FALSE(run.shots.empty());
    const snapshot& last = run.shots.back();
    ASSERT_EQ(last.mode, pc::mode_13h);
    // The view stands in the middle of the screen, 80 pixels from x 120; after one step its last
    // 8 pixels of each row are the piece's columns 80-87.
    const auto pixel = [&](int x, int y) { return last.vga[static_cast<size_t>(y * pc::vga_width + x)]; };
    EXPECT_EQ(pixel(120 + 71, 0), pixel(120, 0));
    EXPECT_NE(pixel(120 + 72, 0), pixel(120, 0));
    EXPECT_EQ(pixel(120 + 79, 0), pixel(120 + 72, 0));
}

}  // namespace
}  // namespace display_tests
