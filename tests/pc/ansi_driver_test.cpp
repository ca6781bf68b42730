/*
 * Feeds escape sequences to the console's standard output and checks the cursor and screen cells
 * they leave behind. Each row of the table is one test: the fixture resets clock, machine and
 * console, the setup string brings the screen into a starting state, and the bytes under test
 * follow through the same call. Cursor position, colours and wrap mode therefore carry over from
 * setup to bytes, but must not carry over from one row to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "support/machine_screen.h"

namespace {

// Positions are 1-based with the column first, like wherex and wherey, whereas the screen helper
// takes the row first; the arguments are swapped where the two meet. The attribute has the
// background in the high digit and the foreground in the low one.
struct cell_check {
    int col, row;
    char ch;
    uint8_t attr;
};

// The name also becomes the test's name, so it must be unique and hold only letters, digits and
// underscores. An empty cells list checks the cursor alone.
struct driver_case {
    const char* name;
    std::string setup;  // written first (cursor placement and such)
    std::string bytes;  // written through standard output
    int col, row;       // cursor afterwards, 1-based
    std::vector<cell_check> cells;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// a dump of the struct's bytes.
void PrintTo(const driver_case& c, std::ostream* os) { *os << c.name; }

class AnsiDriverTest : public ::testing::TestWithParam<driver_case> {
protected:
    // Some rows leave state behind, such as no_wrap_mode, which ends with wrapping off, while
    // later ones count on wrapping being on.
    void SetUp() override {
        pc::clock::use_virtual();
        pc::reset_machine();
        pc::reset_console();
    }
};

TEST_P(AnsiDriverTest, WritesCellsAndMovesTheCursor) {
    const driver_case& c = GetParam();
    pc::write_stdout(c.setup);
    pc::write_stdout(c.bytes);
    EXPECT_EQ(pc::wherex(), c.col);
    EXPECT_EQ(pc::wherey(), c.row);
    for (const cell_check& k : c.cells) {
        // Both sides are compared as unsigned bytes, since a plain char may be signed and would
        // turn negative from 80 up.
        EXPECT_EQ(testing_support::shown.ch(k.row, k.col), static_cast<uint8_t>(k.ch))
            << "cell " << k.col << "," << k.row;
        EXPECT_EQ(testing_support::shown.attr(k.row, k.col), k.attr) << "attribute " << k.col << "," << k.row;
    }
}

// A std::string, so that + joins it to literals. The octal form ends after three digits, while a
// hex escape would also swallow hex digits that follow it.
const std::string esc = "\033";

// ANSI numbers its colours differently from the PC attribute: 31 is red, 4 on the PC, and with
// bold's 8 gives 0C; 44 is blue, 1 on the PC, so white on it is 17. In the long text, six x's fill
// columns 75 to 80, 80 fill the next row and four more start the last, with y in column 5 and the
// cursor in 6. The two scrolls on the way lift the first six to row 23. Tab goes from column 3 to
// the stop at 9.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiDriverTest,
    ::testing::Values(
        driver_case{"plain", "", "AB", 3, 1, {{1, 1, 'A', 7}, {2, 1, 'B', 7}}},
        driver_case{"newline_is_cr_lf", "", "ab\ncd", 3, 2, {{1, 2, 'c', 7}}},
        driver_case{"position", "", esc + "[5;10HX", 11, 5, {{10, 5, 'X', 7}}},
        driver_case{"position_f_and_defaults", esc + "[9;9H", esc + "[fY", 2, 1, {{1, 1, 'Y', 7}}},
        driver_case{"position_clamped", "", esc + "[99;200H", 80, 25, {}},
        driver_case{"row_only", "", esc + "[3H", 1, 3, {}},
        driver_case{"up_stops_at_top", esc + "[5;5H", esc + "[9A", 5, 1, {}},
        driver_case{"up_default_one", esc + "[5;5H", esc + "[A", 5, 4, {}},
        driver_case{"down_stops_at_bottom", esc + "[20;5H", esc + "[99B", 5, 25, {}},
        driver_case{"right_stops_at_80", esc + "[1;70H", esc + "[99C", 80, 1, {}},
        driver_case{"left_stops_at_1", esc + "[1;5H", esc + "[9D", 1, 1, {}},
        driver_case{"save_restore", esc + "[7;7H" + esc + "[s" + esc + "[1;1H", esc + "[uZ", 8, 7, {{7, 7, 'Z', 7}}},
        driver_case{
            "erase_display_homes", "junk" + esc + "[44m", esc + "[2J", 1, 1, {{1, 1, ' ', 0x17}, {80, 25, ' ', 0x17}}},
        driver_case{"erase_line_from_cursor",
                    "abcdef" + esc + "[1;3H",
                    esc + "[K",
                    3,
                    1,
                    {{2, 1, 'b', 7}, {3, 1, ' ', 7}, {6, 1, ' ', 7}}},
        driver_case{"bright_red", "", esc + "[1;31mX", 2, 1, {{1, 1, 'X', 0x0C}}},
        driver_case{"reset", esc + "[1;31;44m", esc + "[0mX", 2, 1, {{1, 1, 'X', 0x07}}},
        driver_case{"empty_sgr_resets", esc + "[1;33m", esc + "[mX", 2, 1, {{1, 1, 'X', 0x07}}},
        driver_case{"white_on_blue", "", esc + "[44;37mX", 2, 1, {{1, 1, 'X', 0x17}}},
        driver_case{"blink", "", esc + "[5mX", 2, 1, {{1, 1, 'X', 0x87}}},
        driver_case{"reverse", "", esc + "[7mX", 2, 1, {{1, 1, 'X', 0x70}}},
        driver_case{"concealed", "", esc + "[8;32mX", 2, 1, {{1, 1, 'X', 0x00}}},
        driver_case{"underline_blue", "", esc + "[4mX", 2, 1, {{1, 1, 'X', 0x01}}},
        driver_case{"wrap_at_80", esc + "[1;80H", "ab", 2, 2, {{80, 1, 'a', 7}, {1, 2, 'b', 7}}},
        driver_case{"no_wrap_mode", esc + "[?7l" + esc + "[1;80H", "abc", 80, 1, {{80, 1, 'c', 7}, {1, 2, ' ', 7}}},
        driver_case{"wrap_back_on", esc + "[?7l" + esc + "[?7h" + esc + "[1;80H", "ab", 2, 2, {{1, 2, 'b', 7}}},
        driver_case{"long_text_wraps_and_scrolls",
                    esc + "[25;75H",
                    std::string(90, 'x') + "y",
                    6,
                    25,
                    {{74, 23, ' ', 7},
                     {75, 23, 'x', 7},
                     {80, 23, 'x', 7},
                     {1, 24, 'x', 7},
                     {80, 24, 'x', 7},
                     {4, 25, 'x', 7},
                     {5, 25, 'y', 7},
                     {6, 25, ' ', 7}}},
        driver_case{"scroll_at_bottom", "top" + esc + "[25;1H", "\nlast", 5, 25, {{1, 1, ' ', 7}, {1, 25, 'l', 7}}},
        driver_case{"tab_to_next_stop", "ab", "\tc", 10, 1, {{3, 1, ' ', 7}, {9, 1, 'c', 7}}},
        driver_case{"control_glyphs", "", std::string("\x01\x1a\x7f", 3), 4, 1, {{1, 1, '\x01', 7}, {2, 1, '\x1a', 7}}},
        driver_case{"lone_escape_dropped", "", esc + "(B", 3, 1, {{1, 1, '(', 7}, {2, 1, 'B', 7}}},
        driver_case{"status_report_ignored", "", esc + "[6n", 1, 1, {{1, 1, ' ', 7}}},
        driver_case{"huge_numbers", "", esc + "[99999999999999999999;3HQ", 4, 25, {{3, 25, 'Q', 7}}},
        driver_case{"overlong_sequence_bounded", "", esc + "[" + std::string(500, '1') + "mW", 2, 1, {{1, 1, 'W', 7}}}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
