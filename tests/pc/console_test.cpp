#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/hosting.h"
#include "platform/pc/machine.h"
#include "support/machine_screen.h"

namespace {

using testing_support::shown;

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::clock::use_virtual();
        pc::reset_machine();
        pc::reset_console();
    }
};

TEST_F(ConsoleTest, PutchWritesInTheAttributeAndWrapsAtColumn80) {
    pc::textattr(0x4F);
    pc::gotoxy(79, 3);
    pc::putch('a');
    pc::putch('b');
    pc::putch('c');
    EXPECT_EQ(shown.ch(3, 79), 'a');
    EXPECT_EQ(shown.ch(3, 80), 'b');
    EXPECT_EQ(shown.ch(4, 1), 'c');
    EXPECT_EQ(shown.attr(4, 1), 0x4F);
    EXPECT_EQ(pc::wherex(), 2);
    EXPECT_EQ(pc::wherey(), 4);
}

TEST_F(ConsoleTest, WritingPastTheLastCellScrollsTheScreen) {
    pc::gotoxy(1, 1);
    pc::putch('T');
    pc::gotoxy(1, 2);
    pc::putch('S');
    pc::textattr(0x17);
    pc::gotoxy(80, 25);
    pc::putch('Z');
    EXPECT_EQ(shown.ch(1, 1), 'S');  // row 2 moved up
    EXPECT_EQ(shown.ch(24, 80), 'Z');
    EXPECT_EQ(shown.ch(25, 1), ' ');
    EXPECT_EQ(shown.attr(25, 1), 0x17);  // the new row is blank in the current attribute
    EXPECT_EQ(pc::wherey(), 25);
    EXPECT_EQ(pc::wherex(), 1);
}

// On a screen of 50 rows (the 8x8 font) the console reaches row 50 and scrolls there, and ESC[2J
// clears all of it.
TEST_F(ConsoleTest, FiftyRowsAreTheConsolesWhileTheScreenShowsThem) {
    pc::hold_rom_font(8, std::vector<uint8_t>(8 * 256, 0x18));
    pc::load_rom_font(8, 0);
    pc::gotoxy(1, 50);
    EXPECT_EQ(pc::wherey(), 50);
    pc::printf("bottom\n");
    EXPECT_EQ(shown.line(49), "bottom") << "the line feed on row 50 scrolled the screen";
    EXPECT_EQ(pc::wherey(), 50);
    pc::printf("\x1b[99;1Hlow\x1b[2A");
    EXPECT_EQ(shown.line(50), "low");
    EXPECT_EQ(pc::wherey(), 48);
    pc::printf("\x1b[2J");
    EXPECT_EQ(shown.line(49), "");
    EXPECT_EQ(shown.line(50), "");
    pc::load_rom_font(16, 0);
    pc::gotoxy(1, 50);
    EXPECT_EQ(pc::wherey(), 1) << "row 50 is off a screen of 25";
    pc::gotoxy(1, 25);
    pc::printf("end\n");
    EXPECT_EQ(shown.line(24), "end");
}

TEST_F(ConsoleTest, ControlCharacters) {
    pc::gotoxy(5, 5);
    pc::cputs("ab\bc");
    EXPECT_EQ(shown.text(5, 5, 2), "ac");  // backspace steps back without erasing
    pc::gotoxy(1, 6);
    pc::putch(8);
    EXPECT_EQ(pc::wherex(), 1);
    pc::gotoxy(7, 7);
    pc::putch('\n');
    EXPECT_EQ(pc::wherex(), 7);  // line feed alone keeps the column
    EXPECT_EQ(pc::wherey(), 8);
    pc::putch('\r');
    EXPECT_EQ(pc::wherex(), 1);
}

TEST_F(ConsoleTest, GotoxyOutsideTheScreenIsIgnored) {
    pc::gotoxy(10, 10);
    for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) pc::gotoxy(c, r);
    EXPECT_EQ(pc::wherex(), 10);
    EXPECT_EQ(pc::wherey(), 10);
}

TEST_F(ConsoleTest, ClrscrUsesTheCurrentAttributeAndHomes) {
    pc::textattr(0x70);
    pc::gotoxy(30, 12);
    pc::clrscr();
    EXPECT_EQ(shown.attr(25, 80), 0x70);
    EXPECT_EQ(shown.ch(12, 40), ' ');
    EXPECT_EQ(pc::wherex(), 1);
    EXPECT_EQ(pc::wherey(), 1);
}

TEST_F(ConsoleTest, CprintfFormatsAtTheCursor) {
    pc::gotoxy(7, 10);
    pc::cprintf("%-12s   %7s", "FILE.ANS", "<ANSi>");
    EXPECT_EQ(shown.text(10, 7, 22), "FILE.ANS        <ANSi>");
    EXPECT_EQ(pc::wherex(), 29);
}

// The console's line speed against a host whose waits end late, as a browser's timers do (4 ms at
// best, far more on a busy machine): the line keeps its rate on average whatever the lateness,
// and still gives no credit for time it sat idle.
int64_t wait_lateness_ns = 0;
void late_wait(int64_t deadline_ns, bool, bool) {
    pc::clock::advance_ns(deadline_ns - pc::clock::now_ns() + wait_lateness_ns);
}
void no_pump() {}
void no_bell() {}
void no_error_output(std::string_view) {}
void no_title(std::string_view) {}
const pc::option_value* no_option(std::string_view) { return nullptr; }
constexpr pc::hosting::calls late_host{no_pump, late_wait, no_bell, no_error_output, no_title, no_option};

class ConsolePace : public ::testing::TestWithParam<int64_t> {
protected:
    static constexpr int64_t ms = 1'000'000;
    static constexpr uint32_t baud = 28'800;  // 2,880 bytes a second
    void SetUp() override {
        pc::clock::use_virtual();
        pc::reset_machine();
        pc::reset_console();
        wait_lateness_ns = GetParam();
        pc::hosting::install(late_host);
        pc::set_console_baud(baud);
    }
    void TearDown() override {
        pc::reset_console();
        pc::hosting::uninstall();
    }
    // Nanoseconds the console takes to show `bytes` bytes.
    static int64_t time_to_show(size_t bytes) {
        const int64_t start = pc::clock::now_ns();
        pc::write_stdout(std::string(bytes, 'x'));
        return pc::clock::now_ns() - start;
    }
};

TEST_P(ConsolePace, KeepsTheLineRateWhenWaitsEndLate) {
    // A second's bytes take a second, and at most one late wake more.
    const int64_t taken = time_to_show(baud / 10);
    EXPECT_GE(taken, 1000 * ms - 2 * ms);
    EXPECT_LE(taken, 1000 * ms + GetParam() + 2 * ms);
}

TEST_P(ConsolePace, TimeSpentElsewhereIsNoCredit) {
    time_to_show(100);
    pc::delay(500);  // a delay of the program's own, as between lines
    // A tenth of a second's bytes still take that long: only the lateness of the line's own
    // last wait was in hand.
    EXPECT_GE(time_to_show(baud / 100), 100 * ms - GetParam() - ms);
}

INSTANTIATE_TEST_SUITE_P(Lateness, ConsolePace, ::testing::Values(0, 1'000'000, 4'000'000, 16'000'000, 100'000'000),
                         [](const ::testing::TestParamInfo<int64_t>& lateness) {
                             return std::to_string(lateness.param / 1'000'000) + "ms_late";
                         });

}  // namespace
