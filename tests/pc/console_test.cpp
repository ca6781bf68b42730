#include <gtest/gtest.h>

#include <string>

#include "platform/pc/clock.h"
#include "platform/pc/console.h"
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

}  // namespace
