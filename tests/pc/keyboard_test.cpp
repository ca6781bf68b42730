/*
 * Exercises one key queue through its conio, BIOS and DOS readers. Keys go in as 16-bit words,
 * scan code in the high byte and character in the low, and the readers differ in how they hand a
 * word without a character back. The fixture empties the queue first, since it outlives a test.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::clock::use_virtual();
        pc::clear_keys();
    }
};

TEST_F(KeyboardTest, ExtendedKeyArrivesAsZeroThenScanCode) {
    pc::push_key(pc::key::up);
    pc::push_key(pc::key::for_ascii('a'));
    EXPECT_TRUE(pc::kbhit());
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_TRUE(pc::kbhit());  // the scan code is still to come
    EXPECT_EQ(pc::getch(), 0x48);
    EXPECT_EQ(pc::getch(), 'a');
    EXPECT_FALSE(pc::kbhit());
}

// The pushed-back character jumps ahead of the queued 'b'. The slot holds one, so 'Y' is refused
// with -1 and 'X' survives.
TEST_F(KeyboardTest, UngetchComesBackFirstOnce) {
    pc::push_key(pc::key::for_ascii('b'));
    EXPECT_EQ(pc::ungetch('X'), 'X');
    EXPECT_EQ(pc::ungetch('Y'), -1);  // one character of push-back
    EXPECT_EQ(pc::getch(), 'X');
    EXPECT_EQ(pc::getch(), 'b');
}

TEST_F(KeyboardTest, BufferHoldsFifteenKeys) {
    // Pushes 'a' to 't'; 'a' to 'o' come back, so a full buffer drops the newest keys.
    for (int i = 0; i < 20; ++i) pc::push_key(pc::key::for_ascii(static_cast<uint8_t>('a' + i)));
    EXPECT_EQ(pc::keys_waiting(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(pc::getch(), 'a' + i);
}

TEST_F(KeyboardTest, BiosServiceTurnsGreyKeyPrefixesIntoPlainKeys) {
    pc::push_key(0x48E0);  // grey Up
    pc::push_key(pc::key::keypad_enter);
    // An E0h scan byte becomes the main keyboard's scan code, 35h for '/'; an E0h character byte,
    // as in 48E0h, becomes 0.
    pc::push_key(0xE02F);  // keypad /
    pc::push_key(0xE00A);  // Ctrl with keypad Enter
    EXPECT_EQ(pc::bios_peek_key(), 0x4800);
    EXPECT_EQ(pc::bios_read_key(), 0x4800);
    EXPECT_EQ(pc::bios_read_key(), pc::key::enter);
    EXPECT_EQ(pc::bios_peek_key(), 0x352F);
    EXPECT_EQ(pc::bios_read_key(), 0x352F);
    EXPECT_EQ(pc::bios_read_key(), 0x1C0A);
    EXPECT_EQ(pc::bios_peek_key(), 0);
}

TEST_F(KeyboardTest, DosServicesReportAndReadCharacters) {
    EXPECT_EQ(pc::dos_input_status(), 0x00);
    pc::push_key(pc::key::escape);
    pc::push_key(pc::key::f1);
    EXPECT_EQ(pc::dos_input_status(), 0xFF);
    EXPECT_EQ(pc::dos_read_char(), 27);
    EXPECT_EQ(pc::dos_read_char(), 0);
    // F1 is half read here: its 0 is taken and its scan code 3Bh still counts as input.
    EXPECT_EQ(pc::dos_input_status(), 0xFF);
    EXPECT_EQ(pc::dos_read_char(), 0x3B);
}

TEST_F(KeyboardTest, WaitingForAKeyThatCanNeverComeEndsTheProgram) {
    try {
        pc::getch();
        FAIL() << "getch returned";
    } catch (const pc::program_exit& e) {
        EXPECT_EQ(e.status, 124);
    }
}

TEST(KeyWords, UsKeyboardScanCodes) {
    // Shift and Ctrl change only the low byte: 'a', 'A' and Ctrl-A share scan code 1Eh.
    const std::tuple<char, uint16_t> cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41},    {'z', 0x2C7A},  {'1', 0x0231},  {'!', 0x0221},    {'0', 0x0B30},
        {')', 0x0B29},  {' ', 0x3920},    {'-', 0x0C2D},  {'_', 0x0C5F},  {'=', 0x0D3D},    {'+', 0x0D2B},
        {'.', 0x342E},  {'>', 0x343E},    {'/', 0x352F},  {'?', 0x353F},  {'*', 0x092A},    {'~', 0x297E},
        {'\r', 0x1C0D}, {'\x1b', 0x011B}, {'\b', 0x0E08}, {'\t', 0x0F09}, {'\x01', 0x1E01},
    };
    for (auto [ch, word] : cases)
        EXPECT_EQ(pc::key::for_ascii(static_cast<uint8_t>(ch)), word) << "character " << int(ch);
}

}  // namespace
