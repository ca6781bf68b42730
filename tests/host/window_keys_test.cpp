// The window host's key table: physical keys and shift states to the key words a PC gives.
#if MARL_HAVE_SDL2

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/window/window_keys.h"
#include "platform/pc/keyboard.h"

namespace {

using pc::host::window_keys::action_for;
using pc::host::window_keys::host_action;
using pc::host::window_keys::key_word;
using pc::host::window_keys::modifiers;

// The designated initialisers must follow the member order of modifiers (shift, ctrl, alt, then
// the locks), and a state that is not named keeps its default.
constexpr modifiers none{};
constexpr modifiers shift{.shift = true};
constexpr modifiers ctrl{.ctrl = true};
constexpr modifiers alt{.alt = true};
constexpr modifiers num{.num_lock = true};
constexpr modifiers caps{.caps_lock = true};
constexpr modifiers shift_num{.shift = true, .num_lock = true};
constexpr modifiers shift_caps{.shift = true, .caps_lock = true};

// Key words are compared as text so that a mismatch prints as four hex digits, the scan code in
// the first two and the character in the last two: 1E61 is key 1E giving 'a' (61). A uint16_t
// never needs more than four digits, so with the terminator the buffer has room to spare.
std::string hex(uint16_t w) {
    char s[8];
    std::snprintf(s, sizeof s, "%04X", w);
    return s;
}

// A want of 0 means the combination gives no key word at all.
struct key_case {
    SDL_Scancode code;
    modifiers mods;
    uint16_t want;
};

// EXPECT lets the remaining rows run after a failure. Every mismatch is reported at the same
// source line in here, so the message has to carry the scancode and all five states to tell which
// row it was.
void expect_cases(std::initializer_list<key_case> cases) {
    for (const key_case& c : cases)
        EXPECT_EQ(hex(key_word(c.code, c.mods)), hex(c.want))
            << "scancode " << c.code << " shift=" << c.mods.shift << " ctrl=" << c.mods.ctrl << " alt=" << c.mods.alt
            << " num=" << c.mods.num_lock << " caps=" << c.mods.caps_lock;
}

// Ctrl and Alt are left out of the states tried because they do change some of these words: Ctrl
// with Left gives 7300 and Ctrl with Enter 1C0A, which CtrlAndAltCombinations checks.
TEST(WindowKeys, NamedKeysGiveThePlatformsKeyWordsWhateverTheShiftAndLocks) {
    // The grey keys beside the keypad never turn into digits.
    for (modifiers mods : {none, shift, num, shift_num, caps}) {
        expect_cases({
            {SDL_SCANCODE_UP, mods, pc::key::up},
            {SDL_SCANCODE_DOWN, mods, pc::key::down},
            {SDL_SCANCODE_LEFT, mods, pc::key::left},
            {SDL_SCANCODE_RIGHT, mods, pc::key::right},
            {SDL_SCANCODE_HOME, mods, pc::key::home},
            {SDL_SCANCODE_END, mods, pc::key::end},
            {SDL_SCANCODE_PAGEUP, mods, pc::key::page_up},
            {SDL_SCANCODE_PAGEDOWN, mods, pc::key::page_down},
            {SDL_SCANCODE_INSERT, mods, pc::key::insert},
            {SDL_SCANCODE_DELETE, mods, pc::key::del},
            {SDL_SCANCODE_RETURN, mods, pc::key::enter},
            {SDL_SCANCODE_KP_ENTER, mods, pc::key::keypad_enter},
            {SDL_SCANCODE_ESCAPE, mods, pc::key::escape},
            {SDL_SCANCODE_BACKSPACE, mods, pc::key::backspace},
            {SDL_SCANCODE_SPACE, mods, pc::key::space},
            {SDL_SCANCODE_KP_PLUS, mods, pc::key::grey_plus},
            {SDL_SCANCODE_KP_MINUS, mods, pc::key::grey_minus},
        });
    }
    // Tab stands outside the loop because Shift changes its word. The character byte of 0F00 is
    // zero, so a program can tell a back tab only by the scan code.
    expect_cases({{SDL_SCANCODE_TAB, none, pc::key::tab}, {SDL_SCANCODE_TAB, shift, 0x0F00}});
}

// F1 to F10 have consecutive SDL scancodes and consecutive PC scan codes. As the scan code is the
// high byte, each step adds 0x100: F10 is f1 + 0x900. F11 and F12 are outside that run and are
// checked by name.
TEST(WindowKeys, FunctionKeys) {
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(hex(key_word(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), none)),
                  hex(static_cast<uint16_t>(pc::key::f1 + i * 0x100)))
            << "F" << i + 1;
    // With a shift key held the function keys move to other runs of ten: F1 is 54 with Shift, 5E
    // (54 + 10) with Ctrl and 68 (5E + 10) with Alt. F12 does not follow these runs, hence its own
    // row.
    expect_cases({
        {SDL_SCANCODE_F10, none, pc::key::f10},
        {SDL_SCANCODE_F11, none, pc::key::f11},
        {SDL_SCANCODE_F12, none, pc::key::f12},
        {SDL_SCANCODE_F1, shift, 0x5400},
        {SDL_SCANCODE_F1, ctrl, 0x5E00},
        {SDL_SCANCODE_F1, alt, 0x6800},
        {SDL_SCANCODE_F12, alt, 0x8C00},
    });
}

// Every printable ASCII character is typed by some key, alone or with Shift, and gives the key
// word the platform's own table (used by key scripts) gives for it.
TEST(WindowKeys, EveryPrintableCharacterMatchesThePlatformsUsKeyboard) {
    // Gathers each character no key produced, so that one failure lists them all.
    std::string missing;
    // Stops at 7E, the tilde; 7F is the delete code and not printable.
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        bool found = false;
        for (int code = 0; code < SDL_NUM_SCANCODES && !found; ++code) {
            // The keypad's own characters repeat main-block ones with other scan codes.
            if (code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD) continue;
            // The unshifted word is tried first, then the shifted one. For 'A' the key gives 1E61
            // alone, which does not match, then 1E41 with Shift, which does.
            for (modifiers mods : {none, shift}) {
                const uint16_t w = key_word(static_cast<SDL_Scancode>(code), mods);
                // Only the low byte is the character. Keys that give no word, and words with a
                // zero character byte, can't match because the search starts at 20.
                if ((w & 0xFF) == ch) {
                    EXPECT_EQ(hex(w), hex(pc::key::for_ascii(static_cast<uint8_t>(ch))))
                        << "'" << static_cast<char>(ch) << "' from scancode " << code;
                    // The break leaves only the modifier loop; it is this flag, tested in the loop
                    // over scancodes, that ends the search for the character.
                    found = true;
                    break;
                }
            }
        }
        if (!found) missing.push_back(static_cast<char>(ch));
    }
    EXPECT_EQ(missing, "");
}

// On letters Shift and Caps Lock cancel out: with both held A gives 1E61, the small letter again.
// The scan code byte stays the same throughout, and only the character byte follows the shift
// state.
TEST(WindowKeys, ShiftAndCapsLockOnLettersDigitsAndSymbols) {
    expect_cases({
        {SDL_SCANCODE_A, none, 0x1E61},
        {SDL_SCANCODE_A, shift, 0x1E41},
        {SDL_SCANCODE_A, caps, 0x1E41},
        {SDL_SCANCODE_A, shift_caps, 0x1E61},
        {SDL_SCANCODE_Z, shift, 0x2C5A},
        // Caps Lock leaves digits and symbols alone, as on a PC.
        {SDL_SCANCODE_1, caps, 0x0231},
        {SDL_SCANCODE_SEMICOLON, caps, 0x273B},
        {SDL_SCANCODE_1, shift, 0x0221},
        {SDL_SCANCODE_2, shift, 0x0340},
        {SDL_SCANCODE_6, shift, 0x075E},
        {SDL_SCANCODE_0, shift, 0x0B29},
        {SDL_SCANCODE_MINUS, shift, 0x0C5F},
        {SDL_SCANCODE_EQUALS, shift, 0x0D2B},
        {SDL_SCANCODE_GRAVE, shift, 0x297E},
        {SDL_SCANCODE_APOSTROPHE, shift, 0x2822},
        {SDL_SCANCODE_SLASH, shift, 0x353F},
        {SDL_SCANCODE_BACKSLASH, shift, 0x2B7C},
    });
}

// Ctrl with a letter keeps the scan code and gives the letter's place in the alphabet, so Z (26th)
// is 2C1A. Alt clears the character byte instead. Digits with Alt leave their own scan code too:
// the 1 key is 02 alone but 78 with Alt.
TEST(WindowKeys, CtrlAndAltCombinations) {
    expect_cases({
        {SDL_SCANCODE_A, ctrl, 0x1E01},
        {SDL_SCANCODE_Z, ctrl, 0x2C1A},
        {SDL_SCANCODE_A, alt, 0x1E00},
        {SDL_SCANCODE_X, alt, 0x2D00},
        {SDL_SCANCODE_1, alt, 0x7800},
        {SDL_SCANCODE_LEFT, ctrl, 0x7300},
        {SDL_SCANCODE_HOME, ctrl, 0x7700},
        {SDL_SCANCODE_RETURN, ctrl, 0x1C0A},
        {SDL_SCANCODE_BACKSPACE, ctrl, 0x0E7F},
        // Alt wins over Ctrl and Shift, as the BIOS looks at it first.
        {SDL_SCANCODE_A, modifiers{.shift = true, .ctrl = true, .alt = true}, 0x1E00},
        // Combinations a PC gives nothing for.
        {SDL_SCANCODE_1, ctrl, 0},
        {SDL_SCANCODE_SEMICOLON, ctrl, 0},
    });
}

// Each pad key has two words, and Num Lock and Shift together choose: exactly one of them on gives
// the digit, both or neither the moving key.
TEST(WindowKeys, KeypadFollowsNumLock) {
    struct pad {
        SDL_Scancode code;
        uint16_t moving;  // without Num Lock
        char digit;
    };
    const pad pads[] = {
        {SDL_SCANCODE_KP_7, pc::key::home, '7'},    {SDL_SCANCODE_KP_8, pc::key::up, '8'},
        {SDL_SCANCODE_KP_9, pc::key::page_up, '9'}, {SDL_SCANCODE_KP_4, pc::key::left, '4'},
        {SDL_SCANCODE_KP_6, pc::key::right, '6'},   {SDL_SCANCODE_KP_1, pc::key::end, '1'},
        {SDL_SCANCODE_KP_2, pc::key::down, '2'},    {SDL_SCANCODE_KP_3, pc::key::page_down, '3'},
        {SDL_SCANCODE_KP_0, pc::key::insert, '0'},  {SDL_SCANCODE_KP_PERIOD, pc::key::del, '.'},
    };
    for (const pad& p : pads) {
        // The digit's word shares the scan code of the moving key, so the high byte is kept and
        // the low byte is replaced by the ASCII digit. The mask matters if the moving word has a
        // low byte of its own, which would otherwise mix with the digit.
        const uint16_t digit = static_cast<uint16_t>((p.moving & 0xFF00) | static_cast<uint8_t>(p.digit));
        // Shift inverts Num Lock, as on a PC.
        expect_cases(
            {{p.code, none, p.moving}, {p.code, num, digit}, {p.code, shift, digit}, {p.code, shift_num, p.moving}});
    }
    // The middle key has no moving function, so without Num Lock it gives nothing. The operator
    // keys have no second meaning to switch to; the divide key's word has E0 in place of a scan
    // code.
    expect_cases({
        {SDL_SCANCODE_KP_5, num, 0x4C35},
        {SDL_SCANCODE_KP_5, none, 0},
        {SDL_SCANCODE_KP_MULTIPLY, none, 0x372A},
        {SDL_SCANCODE_KP_DIVIDE, num, 0xE02F},
        // Alt with keypad digits composes a character code on a PC; not done here, so no key.
        {SDL_SCANCODE_KP_8, modifiers{.alt = true, .num_lock = true}, 0},
    });
}

// The last value lies beyond SDL's own range: key_word must answer 0 for it as for any unknown
// key, so a scancode can't be used as an index without a bounds check.
TEST(WindowKeys, KeysWithoutKeyWords) {
    for (SDL_Scancode code :
         {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK,
          SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RALT, SDL_SCANCODE_F13,
          SDL_SCANCODE_AUDIOPLAY, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 5)})
        EXPECT_EQ(key_word(code, none), 0) << static_cast<int>(code);
}

// These combinations are for the host rather than the program. An action needs its modifier: plain
// Enter, C and Pause give host_action::none, and so does Ctrl with Enter, which has a key word of
// its own (1C0A).
TEST(WindowKeys, HostKeys) {
    struct host_case {
        SDL_Scancode code;
        modifiers mods;
        host_action want;
    };
    const host_case cases[] = {
        {SDL_SCANCODE_RETURN, alt, host_action::toggle_full_screen},
        {SDL_SCANCODE_KP_ENTER, alt, host_action::toggle_full_screen},
        {SDL_SCANCODE_RETURN, none, host_action::none},
        {SDL_SCANCODE_RETURN, ctrl, host_action::none},
        {SDL_SCANCODE_C, ctrl, host_action::interrupt},
        {SDL_SCANCODE_PAUSE, ctrl, host_action::interrupt},
        {SDL_SCANCODE_C, none, host_action::none},
        {SDL_SCANCODE_C, alt, host_action::none},
        {SDL_SCANCODE_PAUSE, none, host_action::none},
    };
    // action_for is asked separately from key_word, so a change to one table is not noticed by the
    // tests of the other.
    for (const host_case& c : cases) EXPECT_EQ(action_for(c.code, c.mods), c.want) << "scancode " << c.code;
}

}  // namespace

#endif  // MARL_HAVE_SDL2
