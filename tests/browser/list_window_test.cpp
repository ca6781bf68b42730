// The list window: movements of the highlight and the window through the list, what each one
// draws, and the bell of a refused move.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "browser_fixture.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "support/machine_screen.h"

namespace {

using testing_support::shown;

using namespace marl::browser;

// Fills the list with entries F01.ANS, F02.ANS, ... and draws the window as start-up does, on
// the list box interior the main screen leaves: spaces, red on light grey.
void fill(int entries) {
    for (int row = 10; row <= 17; ++row) {
        for (int col = 6; col <= 29; ++col) {
            uint8_t* cell = pc::text_memory() + ((row - 1) * 80 + col - 1) * 2;
            cell[0] = ' ';
            cell[1] = 0x74;
        }
    }
    char name[16];
    for (int i = 1; i <= entries; ++i) {
        std::snprintf(name, sizeof name, "F%02d.ANS", i);
        queue(name, 2);
    }
    refresh_filez();
    select_filez();
}

// Moves: u Up, d Down, U Page Up, D Page Down, h Home, e End; '.' none.
void move(char key) {
    switch (key) {
    case 'u': cursor_up(); break;
    case 'd': cursor_down(); break;
    case 'U': page_up(); break;
    case 'D': page_down(); break;
    case 'h': home(); break;
    case 'e': end(); break;
    default: break;
    }
}

// The window shows entries f_top onwards, one a row, the bar on row `selected`.
void expect_window_drawn() {
    for (int r = 0; r < 8; ++r) {
        const int row = 10 + r, n = f_top + r;
        const bool listed = f_head != 0 && n <= f_tail;
        char name[16] = "            ";
        if (listed) std::snprintf(name, sizeof name, "%-12s", file_buffer[n - 1].name.data());
        EXPECT_EQ(shown.text(row, 7, 12), name) << "row " << r;
        EXPECT_EQ(shown.text(row, 22, 7), listed ? " <ANSi>" : "       ") << "row " << r;
        const bool bar = f_curse != 0 && r == selected;
        for (int col : {6, 7, 28, 29})
            EXPECT_EQ(shown.attr(row, col), bar ? 0x47 : 0x74) << "row " << r << " col " << col;
    }
}

struct move_case {
    int entries;
    const char* before;  // moves that set up the start position
    char key;
    int16_t top, bot, curse, sel;
    bool up_on, down_on;
    int bells;
};

void PrintTo(const move_case& c, std::ostream* os) {
    *os << c.entries << " entries, after \"" << c.before << "\", key " << c.key;
}

class Movement : public ::testing::TestWithParam<move_case> {};

TEST_P(Movement, LeavesTheListNumbersTheIndicatorsAndTheScreen) {
    const move_case& c = GetParam();
    browser_tests::run("", {}, [&] {
        fill(c.entries);
        for (const char* k = c.before; *k; ++k) move(*k);
        browser_tests::bells = 0;
        move(c.key);
        EXPECT_EQ(f_top, c.top);
        EXPECT_EQ(f_bot, c.bot);
        EXPECT_EQ(f_curse, c.curse);
        EXPECT_EQ(selected, c.sel);
        EXPECT_EQ(browser_tests::bells, c.bells);
        EXPECT_EQ(shown.ch(10, 31), c.up_on ? 30 : ' ');
        EXPECT_EQ(shown.attr(10, 31), c.up_on ? 0xFC : 0x7C);
        EXPECT_EQ(shown.ch(17, 31), c.down_on ? 31 : ' ');
        EXPECT_EQ(shown.attr(17, 31), c.down_on ? 0xFC : 0x7C);
        expect_window_drawn();
        return 0;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Window, Movement,
    ::testing::Values(
        // One entry: the ends of the list are both here.
        move_case{1, "", 'u', 1, 1, 1, 0, false, false, 1}, move_case{1, "", 'd', 1, 1, 1, 0, false, false, 1},
        move_case{1, "", 'U', 1, 1, 1, 0, false, false, 0}, move_case{1, "", 'D', 1, 1, 1, 0, false, false, 0},
        move_case{1, "", 'e', 1, 1, 1, 0, false, false, 0},
        // Inside the window.
        move_case{20, "", 'd', 1, 8, 2, 1, false, true, 0}, move_case{20, "dd", 'u', 1, 8, 2, 1, false, true, 0},
        move_case{20, "", 'u', 1, 8, 1, 0, false, true, 1},
        // Scrolling by one at the window's edges.
        move_case{20, "ddddddd", 'd', 2, 9, 9, 7, true, true, 0}, move_case{20, "D", 'u', 8, 15, 8, 0, true, true, 0},
        move_case{20, "e", 'd', 13, 20, 20, 7, true, false, 1},
        // End shows a full last page with the bar on the last entry.
        move_case{20, "", 'e', 13, 20, 20, 7, true, false, 0}, move_case{20, "e", 'u', 13, 20, 19, 6, true, false, 0},
        move_case{9, "", 'e', 2, 9, 9, 7, true, false, 0}, move_case{20, "D", 'e', 13, 20, 20, 7, true, false, 0},
        move_case{20, "euuuuuu", 'u', 13, 20, 13, 0, true, false, 0},
        move_case{20, "euuuuuuu", 'u', 12, 19, 12, 0, true, true, 0},
        move_case{5, "d", 'e', 1, 5, 5, 4, false, false, 0},
        // Paging.
        move_case{20, "", 'D', 9, 16, 9, 0, true, true, 0}, move_case{20, "D", 'D', 17, 20, 17, 0, true, false, 0},
        move_case{20, "DD", 'D', 17, 20, 20, 3, true, false, 0},
        move_case{20, "DDD", 'D', 17, 20, 20, 3, true, false, 0}, move_case{10, "", '.', 1, 8, 1, 0, false, true, 0},
        move_case{10, "", 'D', 9, 10, 9, 0, true, false, 0}, move_case{5, "", 'D', 1, 5, 5, 4, false, false, 0},
        move_case{20, "ddddddddd", 'U', 1, 8, 1, 0, false, true, 0},
        move_case{20, "dddd", 'U', 1, 8, 1, 0, false, true, 0}, move_case{20, "DD", 'U', 9, 16, 9, 0, true, true, 0},
        move_case{20, "DD", 'h', 1, 8, 1, 0, false, true, 0},
        // An empty list: eight empty rows, no bar, both indicators off.
        move_case{0, "", 'u', 0, 0, 0, 0, false, false, 1}, move_case{0, "", 'd', 0, 0, 0, 0, false, false, 1},
        move_case{0, "", 'U', 0, 0, 0, 0, false, false, 0}, move_case{0, "", 'D', 0, 0, 0, 0, false, false, 0},
        move_case{0, "", 'e', 0, 0, 0, 0, false, false, 0}, move_case{0, "", 'h', 0, 0, 0, 0, false, false, 0}));

TEST(Bell, ThrowsAwayEveryKeyTypedAhead) {
    browser_tests::run("", {}, [] {
        fill(3);
        for (uint16_t k : {pc::key::up, pc::key::up, pc::key::for_ascii('x'), pc::key::enter}) pc::push_key(k);
        cursor_up();
        EXPECT_EQ(browser_tests::bells, 1);
        EXPECT_FALSE(pc::kbhit());
        return 0;
    });
}

TEST(Refresh, EmptyRowsSetBlankSpace) {
    browser_tests::run("", {}, [] {
        fill(12);
        EXPECT_EQ(blank_space, 0);
        page_down();
        EXPECT_EQ(blank_space, 1);
        EXPECT_EQ(shown.text(14, 6, 24), std::string(24, ' '));
        EXPECT_EQ(shown.attr(14, 6), 0x74);
        return 0;
    });
}

}  // namespace
