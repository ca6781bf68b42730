// The key words of the US 101-key PC keyboard, shared by the hosts that see physical keys (the
// window's SDL scancodes, the page's KeyboardEvent.code): each maps its codes to these keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc::host::bios_keys {

// How the locks act on a key.
enum class key_kind : uint8_t {
    plain,   // the locks change nothing
    letter,  // Caps Lock swaps the normal and shifted words
    keypad,  // Num Lock swaps them: the normal word moves the cursor, the shifted one is a digit
};

// One physical key: the key words the PC BIOS keyboard service gives for it alone, with Shift,
// with Ctrl and with Alt (0: that combination gives no key). Values are those of the IBM PC/AT
// keyboard BIOS for the US 101-key layout; the grey keys that the keypad duplicates give the
// same words as the keypad keys with Num Lock off, and keypad Enter and / their enhanced words.
struct key_words {
    uint16_t normal, shift, ctrl, alt;
    key_kind how = key_kind::plain;
};

// Which shift keys are down and which locks are on when the key is pressed.
struct modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool num_lock = false;
    bool caps_lock = false;
};

// Every key, in the order the hosts' code tables list theirs.
constexpr std::array<key_words, 90> keys = {{
    {0x011B, 0x011B, 0x011B, 0x0100},                    // escape
    {0x0231, 0x0221, 0x0000, 0x7800},                    // 1
    {0x0332, 0x0340, 0x0300, 0x7900},                    // 2
    {0x0433, 0x0423, 0x0000, 0x7A00},                    // 3
    {0x0534, 0x0524, 0x0000, 0x7B00},                    // 4
    {0x0635, 0x0625, 0x0000, 0x7C00},                    // 5
    {0x0736, 0x075E, 0x071E, 0x7D00},                    // 6
    {0x0837, 0x0826, 0x0000, 0x7E00},                    // 7
    {0x0938, 0x092A, 0x0000, 0x7F00},                    // 8
    {0x0A39, 0x0A28, 0x0000, 0x8000},                    // 9
    {0x0B30, 0x0B29, 0x0000, 0x8100},                    // 0
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},                    // minus
    {0x0D3D, 0x0D2B, 0x0000, 0x8300},                    // equals
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},                    // backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},                    // tab
    {0x1071, 0x1051, 0x1011, 0x1000, key_kind::letter},  // q
    {0x1177, 0x1157, 0x1117, 0x1100, key_kind::letter},  // w
    {0x1265, 0x1245, 0x1205, 0x1200, key_kind::letter},  // e
    {0x1372, 0x1352, 0x1312, 0x1300, key_kind::letter},  // r
    {0x1474, 0x1454, 0x1414, 0x1400, key_kind::letter},  // t
    {0x1579, 0x1559, 0x1519, 0x1500, key_kind::letter},  // y
    {0x1675, 0x1655, 0x1615, 0x1600, key_kind::letter},  // u
    {0x1769, 0x1749, 0x1709, 0x1700, key_kind::letter},  // i
    {0x186F, 0x184F, 0x180F, 0x1800, key_kind::letter},  // o
    {0x1970, 0x1950, 0x1910, 0x1900, key_kind::letter},  // p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},                    // leftbracket
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},                    // rightbracket
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},                    // return
    {0x1E61, 0x1E41, 0x1E01, 0x1E00, key_kind::letter},  // a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00, key_kind::letter},  // s
    {0x2064, 0x2044, 0x2004, 0x2000, key_kind::letter},  // d
    {0x2166, 0x2146, 0x2106, 0x2100, key_kind::letter},  // f
    {0x2267, 0x2247, 0x2207, 0x2200, key_kind::letter},  // g
    {0x2368, 0x2348, 0x2308, 0x2300, key_kind::letter},  // h
    {0x246A, 0x244A, 0x240A, 0x2400, key_kind::letter},  // j
    {0x256B, 0x254B, 0x250B, 0x2500, key_kind::letter},  // k
    {0x266C, 0x264C, 0x260C, 0x2600, key_kind::letter},  // l
    {0x273B, 0x273A, 0x0000, 0x2700},                    // semicolon
    {0x2827, 0x2822, 0x0000, 0x2800},                    // apostrophe
    {0x2960, 0x297E, 0x0000, 0x2900},                    // grave
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},                    // backslash
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00, key_kind::letter},  // z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00, key_kind::letter},  // x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00, key_kind::letter},  // c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00, key_kind::letter},  // v
    {0x3062, 0x3042, 0x3002, 0x3000, key_kind::letter},  // b
    {0x316E, 0x314E, 0x310E, 0x3100, key_kind::letter},  // n
    {0x326D, 0x324D, 0x320D, 0x3200, key_kind::letter},  // m
    {0x332C, 0x333C, 0x0000, 0x3300},                    // comma
    {0x342E, 0x343E, 0x0000, 0x3400},                    // period
    {0x352F, 0x353F, 0x0000, 0x3500},                    // slash
    {0x3920, 0x3920, 0x3920, 0x3920},                    // space
    {0x3B00, 0x5400, 0x5E00, 0x6800},                    // f1
    {0x3C00, 0x5500, 0x5F00, 0x6900},                    // f2
    {0x3D00, 0x5600, 0x6000, 0x6A00},                    // f3
    {0x3E00, 0x5700, 0x6100, 0x6B00},                    // f4
    {0x3F00, 0x5800, 0x6200, 0x6C00},                    // f5
    {0x4000, 0x5900, 0x6300, 0x6D00},                    // f6
    {0x4100, 0x5A00, 0x6400, 0x6E00},                    // f7
    {0x4200, 0x5B00, 0x6500, 0x6F00},                    // f8
    {0x4300, 0x5C00, 0x6600, 0x7000},                    // f9
    {0x4400, 0x5D00, 0x6700, 0x7100},                    // f10
    {0x8500, 0x8700, 0x8900, 0x8B00},                    // f11
    {0x8600, 0x8800, 0x8A00, 0x8C00},                    // f12
    // The grey keys between the main block and the keypad.
    {0x5200, 0x5200, 0x9200, 0xA200},  // insert
    {0x5300, 0x5300, 0x9300, 0xA300},  // delete
    {0x4700, 0x4700, 0x7700, 0x9700},  // home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // end
    {0x4900, 0x4900, 0x8400, 0x9900},  // pageup
    {0x5100, 0x5100, 0x7600, 0xA100},  // pagedown
    {0x4800, 0x4800, 0x8D00, 0x9800},  // up
    {0x5000, 0x5000, 0x9100, 0xA000},  // down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // right
    // The keypad. Alt with a keypad digit composes a character code on a PC; that is not done
    // here, so those combinations give nothing.
    {0xE02F, 0xE02F, 0x9500, 0xA400},                    // kp_divide
    {0x372A, 0x372A, 0x9600, 0x3700},                    // kp_multiply
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},                    // kp_minus
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},                    // kp_plus
    {0xE00D, 0xE00D, 0xE00A, 0xA600},                    // kp_enter
    {0x4700, 0x4737, 0x7700, 0x0000, key_kind::keypad},  // kp_7
    {0x4800, 0x4838, 0x8D00, 0x0000, key_kind::keypad},  // kp_8
    {0x4900, 0x4939, 0x8400, 0x0000, key_kind::keypad},  // kp_9
    {0x4B00, 0x4B34, 0x7300, 0x0000, key_kind::keypad},  // kp_4
    // Keypad 5 without Num Lock moves nothing and gives no key to int 16h function 00h.
    {0x0000, 0x4C35, 0x8F00, 0x0000, key_kind::keypad},  // kp_5
    {0x4D00, 0x4D36, 0x7400, 0x0000, key_kind::keypad},  // kp_6
    {0x4F00, 0x4F31, 0x7500, 0x0000, key_kind::keypad},  // kp_1
    {0x5000, 0x5032, 0x9100, 0x0000, key_kind::keypad},  // kp_2
    {0x5100, 0x5133, 0x7600, 0x0000, key_kind::keypad},  // kp_3
    {0x5200, 0x5230, 0x9200, 0x0000, key_kind::keypad},  // kp_0
    {0x5300, 0x532E, 0x9300, 0x0000, key_kind::keypad},  // kp_period
}};

// The key word `k` gives with `mods`: the BIOS looks at Alt first, then Ctrl, then the shift state.
constexpr uint16_t key_word(const key_words& k, modifiers mods) {
    if (mods.alt) return k.alt;
    if (mods.ctrl) return k.ctrl;
    bool shifted = mods.shift;
    if (k.how == key_kind::letter && mods.caps_lock) shifted = !shifted;
    if (k.how == key_kind::keypad && mods.num_lock) shifted = !shifted;
    return shifted ? k.shift : k.normal;
}

}  // namespace pc::host::bios_keys
