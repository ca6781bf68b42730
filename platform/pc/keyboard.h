// The BIOS keyboard buffer and the console key services built on it.
#pragma once

#include <cstdint>

namespace pc {

// BIOS key words: scan code in the high byte, character in the low byte (0 for extended keys).
namespace key {
constexpr uint16_t enter = 0x1C0D, keypad_enter = 0xE00D, escape = 0x011B, space = 0x3920;
constexpr uint16_t backspace = 0x0E08, tab = 0x0F09;
constexpr uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
constexpr uint16_t home = 0x4700, end = 0x4F00, page_up = 0x4900, page_down = 0x5100;
constexpr uint16_t insert = 0x5200, del = 0x5300;
constexpr uint16_t grey_plus = 0x4E2B, grey_minus = 0x4A2D;
constexpr uint16_t f1 = 0x3B00, f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00, f6 = 0x4000;
constexpr uint16_t f7 = 0x4100, f8 = 0x4200, f9 = 0x4300, f10 = 0x4400, f11 = 0x8500, f12 = 0x8600;
// With Shift or Ctrl.
constexpr uint16_t shift_tab = 0x0F00, ctrl_enter = 0x1C0A, ctrl_backspace = 0x0E7F;
constexpr uint16_t ctrl_backslash = 0x2B1C, ctrl_right_bracket = 0x1B1D, ctrl_6 = 0x071E, ctrl_minus = 0x0C1F;
// With Alt: a key word of their own, no character. Alt+2 to Alt+9 follow Alt+1 by one.
constexpr uint16_t alt_1 = 0x7800, alt_0 = 0x8100, alt_minus = 0x8200, alt_equals = 0x8300;
// Keypad keys with Num Lock on (digits and '.'), and the keys it does not change.
constexpr uint16_t keypad_0 = 0x5230, keypad_1 = 0x4F31, keypad_2 = 0x5032, keypad_3 = 0x5133, keypad_4 = 0x4B34;
constexpr uint16_t keypad_5 = 0x4C35, keypad_6 = 0x4D36, keypad_7 = 0x4737, keypad_8 = 0x4838, keypad_9 = 0x4939;
constexpr uint16_t keypad_dot = 0x532E, keypad_slash = 0xE02F, keypad_star = 0x372A;
// Key word a US PC keyboard gives for a printable ASCII character (its scan code and the character).
uint16_t for_ascii(uint8_t ch);
}  // namespace key

// What getch gives for a key: the character byte of its key word, or 0 and then the scan code
// (the word's high byte) for a key without one.
namespace key_char {
constexpr int enter = key::enter & 0xFF, escape = key::escape & 0xFF, space = key::space & 0xFF;
constexpr int backspace = key::backspace & 0xFF;
}  // namespace key_char
namespace scan {
constexpr int enter = key::enter >> 8;
constexpr int up = key::up >> 8, down = key::down >> 8, left = key::left >> 8, right = key::right >> 8;
constexpr int home = key::home >> 8, end = key::end >> 8, page_up = key::page_up >> 8, page_down = key::page_down >> 8;
constexpr int insert = key::insert >> 8, del = key::del >> 8;
}  // namespace scan

// Host side: a key typed by the user. The buffer holds 15 keys like the BIOS one; more are dropped.
void push_key(uint16_t key_word);
// Number of keys in the buffer (not counting an ungetch'ed character).
int keys_waiting();
void clear_keys();

// conio: a key is waiting (pumps the host; costs little when nothing waits).
bool kbhit();
// conio: wait for a key without echo; an extended key gives 0 and then its scan code.
int getch();
// conio: the next getch (and kbhit) returns `ch`; one character of push-back, as in the C library.
int ungetch(int ch);

// int 16h function 00h: wait for a key and return its key word.
uint16_t bios_read_key();
// int 16h function 01h: the next key word without taking it, or 0 when none is waiting.
uint16_t bios_peek_key();
// int 21h function 0Bh: AL = FFh when a character is waiting at standard input.
uint8_t dos_input_status();
// int 21h function 08h: read one character without echo (extended keys as 0 then scan code).
uint8_t dos_read_char();

}  // namespace pc

namespace pc {
// Host side: whether the program has looked for a key and found none since the last one arrived
// (a key script types its next key only then, as a user who watches the screen would).
bool keyboard_empty_seen();
}  // namespace pc
