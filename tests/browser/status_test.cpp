// The status bar fields: the mask editor, the focus cycle and what each field shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_fixture.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/screens.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "support/machine_screen.h"
#include "support/process.h"

namespace {

using testing_support::shown;

using namespace marl::browser;

// One key script typed into read_mask() and what it must leave behind. `stored` and `shown` can
// differ: an empty mask is stored as 12345678.123 but shown as twelve blanks.
struct mask_case {
    const char* keys;
    int result;          // read_mask's result; 124 when the keys ran out while it waited
    const char* stored;  // user_defined afterwards
    const char* shown;   // the 12 cells of the field
};

// gtest finds this by argument type and prints the keys when a case fails, instead of the raw
// bytes of the struct.
void PrintTo(const mask_case& c, std::ostream* os) { *os << "keys " << c.keys; }

class MaskEditor : public ::testing::TestWithParam<mask_case> {};

TEST_P(MaskEditor, StoresWhatItsRulesAccept) {
    const mask_case& c = GetParam();
    const int result = browser_tests::run(c.keys, {}, [] {
        // An old mask that none of the scripts types, so a case that must keep it (Escape, or keys
        // running out) can be told from one that stores something.
        std::strcpy(user_defined.data(), "OLD.*");
        // Place 2 is the mask field. While it is edited its cells are expected in 0x4F, not in the
        // 0x47 that marks mere focus.
        wherec = 2;
        return static_cast<int>(read_mask());
    });
    // The stored mask and the screen outlive run(), so they can also be checked when the keys ran
    // out and read_mask() never returned.
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(user_defined.data(), c.stored);
    EXPECT_EQ(shown.text(24, 52, 12), c.shown);
    for (int col = 52; col <= 63; ++col) EXPECT_EQ(shown.attr(24, col), 0x4F) << "col " << col;
}

// Two of the rules traced: in .A.B.C the first dot has no name before it and the last is a second
// one, so both are dropped and A.BC is left. In A.B two backspaces remove the B and the dot, so
// the next dot is accepted again and the result is A.C.
INSTANTIATE_TEST_SUITE_P(Keys, MaskEditor,
                         ::testing::Values(mask_case{"\"art*.an?\" <Enter>", 1, "ART*.AN?", "ART*.AN?    "},
                                           // Eight name characters, one dot, three extension characters.
                                           mask_case{"\"ABCDEFGHIJ\" <Enter>", 1, "ABCDEFGH", "ABCDEFGH    "},
                                           mask_case{"\"ABCDEFGHIJ.X\" <Enter>", 1, "ABCDEFGH.X", "ABCDEFGH.X  "},
                                           mask_case{"\".A.B.C\" <Enter>", 1, "A.BC", "A.BC        "},
                                           mask_case{"\"A.BCDE\" <Enter>", 1, "A.BCD", "A.BCD       "},
                                           mask_case{"<Space> \"A B . C\" <Space> <Enter>", 1, "AB.C", "AB.C        "},
                                           mask_case{"\"12345678.123\" <Enter>", 1, "12345678.123", "            "},
                                           // Backspace takes back the count of what it removes.
                                           mask_case{"\"A.B\" <Bksp> <Bksp> \".C\" <Enter>", 1, "A.C", "A.C         "},
                                           mask_case{"\"ABCDEFGH\" <Bksp> \"XY\" <Enter>", 1, "ABCDEFGX",
                                                     "ABCDEFGX    "},
                                           mask_case{"\"A.BCD\" <Bksp> \"EF\" <Enter>", 1, "A.BCE", "A.BCE       "},
                                           mask_case{"<Bksp> A <Enter>", 1, "A", "A           "},
                                           // Nothing typed: no mask.
                                           mask_case{"<Enter>", 1, "12345678.123", "            "},
                                           mask_case{"\"AB\" <Bksp> <Bksp> <Enter>", 1, "12345678.123", "            "},
                                           // Extended keys and control characters are no part of a mask.
                                           mask_case{"A <Left> <F1> <Del> B <Enter>", 1, "AB", "AB          "},
                                           mask_case{"A <Tab> B <Enter>", 1, "AB", "AB          "},
                                           // Escape keeps the old mask and shows it again.
                                           mask_case{"\"*.TXT\" <Esc>", 0, "OLD.*", "OLD.*       "},
                                           // While editing, the field shows what was typed so far.
                                           mask_case{"\"A.BC\" <Bksp>", 124, "OLD.*", "A.B         "},
                                           mask_case{"", 124, "OLD.*", "            "}));

// The list and the three fields as the focus leaves them: which one is highlighted.
void expect_focus(int16_t place) {
    // Places: 0 is the list, 1 the view mode, 2 the mask, 3 the drive. The place with the focus
    // has 0x47 and the others 0x74, the same two colours swapped.
    EXPECT_EQ(wherec, place);
    EXPECT_EQ(shown.attr(10, 6), place == 0 ? 0x47 : 0x74) << "list bar";
    for (int col = 29; col <= 35; ++col) EXPECT_EQ(shown.attr(24, col), place == 1 ? 0x47 : 0x74) << "mode col " << col;
    for (int col = 52; col <= 63; ++col) EXPECT_EQ(shown.attr(24, col), place == 2 ? 0x47 : 0x74) << "mask col " << col;
    for (int col = 76; col <= 77; ++col)
        EXPECT_EQ(shown.attr(24, col), place == 3 ? 0x47 : 0x74) << "drive col " << col;
}

TEST(FocusCycle, RightAndLeftWalkTheFourPlacesBothWays) {
    browser_tests::run("", {}, [] {
        // The start state is drawn by hand: a one-entry list with its bar on row 10, the row
        // expect_focus() looks at, and the three fields without focus.
        queue("A.ANS", 2);
        select_filez();
        unselect_vmode();
        unselect_mask();
        unselect_drive();
        // Right from the drive wraps round to the list, so the second loop starts at 0 again,
        // where left wraps to 3.
        for (const int16_t expected : {int16_t{1}, int16_t{2}, int16_t{3}, int16_t{0}}) {
            cursor_right();
            expect_focus(expected);
        }
        for (const int16_t expected : {int16_t{3}, int16_t{2}, int16_t{1}, int16_t{0}}) {
            cursor_left();
            expect_focus(expected);
        }
        return 0;
    });
}

TEST(Fields, ViewModeTextForEachValue) {
    struct row {
        int16_t mode;
        const char* text;
    };
    // Mode 7 is none of the three modes and shows as 80x25. Each text is seven characters, the
    // width of the field, so it covers whatever stood there before.
    for (const row r : {row{0, " 80x25 "}, row{1, " 80x25F"}, row{2, "320x200"}, row{7, " 80x25 "}}) {
        browser_tests::run("", {}, [&] {
            marl::display::view_mode = r.mode;
            print_vmode();
            EXPECT_EQ(shown.text(24, 29, 7), r.text) << r.mode;
            EXPECT_EQ(shown.attr(24, 29), 0x74);
            EXPECT_EQ(shown.attr(24, 35), 0x74);
            EXPECT_EQ(pc::current_textattr(), 0x07);
            return 0;
        });
    }
}

TEST(Fields, DriveShowsTheCurrentDrive) {
    testing_support::temp_dir dir;
    browser_tests::run("", dir.path(), [] {
        print_cur_drive();
        EXPECT_EQ(shown.text(24, 76, 2), "D:");
        EXPECT_EQ(shown.attr(24, 76), 0x74);
        EXPECT_EQ(shown.attr(24, 77), 0x74);
        return 0;
    });
}

TEST(Fields, MaskIsShownInTheColoursOfTheFocus) {
    browser_tests::run("", {}, [] {
        // After the reset there is no mask and the focus is not on the field, so it is blank here
        // and 0x74 below, until wherec = 2 changes the colour.
        clear_mask();
        EXPECT_EQ(shown.text(24, 52, 12), "            ");  // no mask
        std::strcpy(user_defined.data(), "*.GIF");
        clear_mask();
        EXPECT_EQ(shown.text(24, 52, 12), "*.GIF       ");
        EXPECT_EQ(shown.attr(24, 52), 0x74);
        wherec = 2;
        clear_mask();
        EXPECT_EQ(shown.attr(24, 63), 0x4F);
        EXPECT_EQ(pc::current_textattr(), 0x0F);
        return 0;
    });
}

// A notice takes the bar's row between its end blocks, centred in the bar's own colours, and
// the row comes back cell for cell.
TEST(Notice, ShowsCentredOnTheBarAndPutsTheBarBack) {
    browser_tests::run("", {}, [] {
        load_main();
        print_vmode();
        // The whole screen is kept, not just row 24, so damage to other rows would show too.
        const auto before = pc::machine().text;
        const uint8_t bar_attr = shown.attr(24, 2);
        const status_row kept = draw_status_notice("read-only");
        // 78 cells lie between the end blocks; 78 - 9 leaves 69 blanks, and the odd one goes to
        // the right: 34 and 35.
        const std::string inside = std::string(34, ' ') + "read-only" + std::string(35, ' ');
        EXPECT_EQ(shown.text(24, 2, 78), inside);
        for (int col = 2; col <= 79; ++col) EXPECT_EQ(shown.attr(24, col), bar_attr) << col;
        EXPECT_EQ(shown.text(24, 1, 1), shown.text(24, 80, 1));  // the end blocks stay
        restore_status_row(kept);
        EXPECT_EQ(pc::machine().text, before);
        return 0;
    });
}

TEST(Notice, LastsItsMomentOrUntilAKeyThatStaysToBeRead) {
    browser_tests::run("", {}, [] {
        load_main();
        const auto before = pc::machine().text;
        int64_t start = pc::clock::now_ns();
        status_notice("read-only");
        const int64_t waited_ms = (pc::clock::now_ns() - start) / 1'000'000;
        // No key is waiting, so the notice must last its full time; 100 ms are allowed on top.
        EXPECT_GE(waited_ms, notice_ms);
        EXPECT_LT(waited_ms, notice_ms + 100);
        EXPECT_EQ(pc::machine().text, before);
        // Pushed before the notice starts, so the wait must end in under 100 ms, and kbhit()
        // afterwards shows that the key was not taken.
        pc::push_key(pc::key::down);
        start = pc::clock::now_ns();
        status_notice("read-only");
        EXPECT_LT(pc::clock::now_ns() - start, 100'000'000);
        EXPECT_TRUE(pc::kbhit());
        EXPECT_EQ(pc::machine().text, before);
        return 0;
    });
}

}  // namespace
