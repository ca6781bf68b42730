#include "platform/host/window/window_keys.h"

#include <array>

namespace pc::host::window_keys {
namespace {

// How the locks act on a key.
enum class kind : uint8_t {
    plain,   // the locks change nothing
    letter,  // Caps Lock swaps the normal and shifted words
    keypad,  // Num Lock swaps them: the normal word moves the cursor, the shifted one is a digit
};

// One physical key: the key words the PC BIOS keyboard service gives for it alone, with Shift,
// with Ctrl and with Alt (0: that combination gives no key). Values are those of the IBM PC/AT
// keyboard BIOS for the US 101-key layout; the grey keys that the keypad duplicates give the
// same words as the keypad keys with Num Lock off, and keypad Enter and / their enhanced words.
struct key_entry {
    SDL_Scancode code;
    uint16_t normal, shift, ctrl, alt;
    kind how = kind::plain;
};

constexpr key_entry entries[] = {
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_1, 0x0231, 0x0221, 0x0000, 0x7800},
    {SDL_SCANCODE_2, 0x0332, 0x0340, 0x0300, 0x7900},
    {SDL_SCANCODE_3, 0x0433, 0x0423, 0x0000, 0x7A00},
    {SDL_SCANCODE_4, 0x0534, 0x0524, 0x0000, 0x7B00},
    {SDL_SCANCODE_5, 0x0635, 0x0625, 0x0000, 0x7C00},
    {SDL_SCANCODE_6, 0x0736, 0x075E, 0x071E, 0x7D00},
    {SDL_SCANCODE_7, 0x0837, 0x0826, 0x0000, 0x7E00},
    {SDL_SCANCODE_8, 0x0938, 0x092A, 0x0000, 0x7F00},
    {SDL_SCANCODE_9, 0x0A39, 0x0A28, 0x0000, 0x8000},
    {SDL_SCANCODE_0, 0x0B30, 0x0B29, 0x0000, 0x8100},
    {SDL_SCANCODE_MINUS, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, 0x0D3D, 0x0D2B, 0x0000, 0x8300},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_Q, 0x1071, 0x1051, 0x1011, 0x1000, kind::letter},
    {SDL_SCANCODE_W, 0x1177, 0x1157, 0x1117, 0x1100, kind::letter},
    {SDL_SCANCODE_E, 0x1265, 0x1245, 0x1205, 0x1200, kind::letter},
    {SDL_SCANCODE_R, 0x1372, 0x1352, 0x1312, 0x1300, kind::letter},
    {SDL_SCANCODE_T, 0x1474, 0x1454, 0x1414, 0x1400, kind::letter},
    {SDL_SCANCODE_Y, 0x1579, 0x1559, 0x1519, 0x1500, kind::letter},
    {SDL_SCANCODE_U, 0x1675, 0x1655, 0x1615, 0x1600, kind::letter},
    {SDL_SCANCODE_I, 0x1769, 0x1749, 0x1709, 0x1700, kind::letter},
    {SDL_SCANCODE_O, 0x186F, 0x184F, 0x180F, 0x1800, kind::letter},
    {SDL_SCANCODE_P, 0x1970, 0x1950, 0x1910, 0x1900, kind::letter},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDL_SCANCODE_A, 0x1E61, 0x1E41, 0x1E01, 0x1E00, kind::letter},
    {SDL_SCANCODE_S, 0x1F73, 0x1F53, 0x1F13, 0x1F00, kind::letter},
    {SDL_SCANCODE_D, 0x2064, 0x2044, 0x2004, 0x2000, kind::letter},
    {SDL_SCANCODE_F, 0x2166, 0x2146, 0x2106, 0x2100, kind::letter},
    {SDL_SCANCODE_G, 0x2267, 0x2247, 0x2207, 0x2200, kind::letter},
    {SDL_SCANCODE_H, 0x2368, 0x2348, 0x2308, 0x2300, kind::letter},
    {SDL_SCANCODE_J, 0x246A, 0x244A, 0x240A, 0x2400, kind::letter},
    {SDL_SCANCODE_K, 0x256B, 0x254B, 0x250B, 0x2500, kind::letter},
    {SDL_SCANCODE_L, 0x266C, 0x264C, 0x260C, 0x2600, kind::letter},
    {SDL_SCANCODE_SEMICOLON, 0x273B, 0x273A, 0x0000, 0x2700},
    {SDL_SCANCODE_APOSTROPHE, 0x2827, 0x2822, 0x0000, 0x2800},
    {SDL_SCANCODE_GRAVE, 0x2960, 0x297E, 0x0000, 0x2900},
    {SDL_SCANCODE_BACKSLASH, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {SDL_SCANCODE_Z, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00, kind::letter},
    {SDL_SCANCODE_X, 0x2D78, 0x2D58, 0x2D18, 0x2D00, kind::letter},
    {SDL_SCANCODE_C, 0x2E63, 0x2E43, 0x2E03, 0x2E00, kind::letter},
    {SDL_SCANCODE_V, 0x2F76, 0x2F56, 0x2F16, 0x2F00, kind::letter},
    {SDL_SCANCODE_B, 0x3062, 0x3042, 0x3002, 0x3000, kind::letter},
    {SDL_SCANCODE_N, 0x316E, 0x314E, 0x310E, 0x3100, kind::letter},
    {SDL_SCANCODE_M, 0x326D, 0x324D, 0x320D, 0x3200, kind::letter},
    {SDL_SCANCODE_COMMA, 0x332C, 0x333C, 0x0000, 0x3300},
    {SDL_SCANCODE_PERIOD, 0x342E, 0x343E, 0x0000, 0x3400},
    {SDL_SCANCODE_SLASH, 0x352F, 0x353F, 0x0000, 0x3500},
    {SDL_SCANCODE_SPACE, 0x3920, 0x3920, 0x3920, 0x3920},
    {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey keys between the main block and the keypad.
    {SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0x9200, 0xA200},
    {SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0x9300, 0xA300},
    {SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0x9700},
    {SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0x9900},
    {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_UP, 0x4800, 0x4800, 0x8D00, 0x9800},
    {SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    // The keypad. Alt with a keypad digit composes a character code on a PC; that is not done
    // here, so those combinations give nothing.
    {SDL_SCANCODE_KP_DIVIDE, 0xE02F, 0xE02F, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_MULTIPLY, 0x372A, 0x372A, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_MINUS, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_PLUS, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {SDL_SCANCODE_KP_ENTER, 0xE00D, 0xE00D, 0xE00A, 0xA600},
    {SDL_SCANCODE_KP_7, 0x4700, 0x4737, 0x7700, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_8, 0x4800, 0x4838, 0x8D00, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_9, 0x4900, 0x4939, 0x8400, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_4, 0x4B00, 0x4B34, 0x7300, 0x0000, kind::keypad},
    // Keypad 5 without Num Lock moves nothing and gives no key to int 16h function 00h.
    {SDL_SCANCODE_KP_5, 0x0000, 0x4C35, 0x8F00, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_6, 0x4D00, 0x4D36, 0x7400, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_1, 0x4F00, 0x4F31, 0x7500, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_2, 0x5000, 0x5032, 0x9100, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_3, 0x5100, 0x5133, 0x7600, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_0, 0x5200, 0x5230, 0x9200, 0x0000, kind::keypad},
    {SDL_SCANCODE_KP_PERIOD, 0x5300, 0x532E, 0x9300, 0x0000, kind::keypad},
};

// The entries indexed by scancode, for a lookup without a search; a zero row is a key with no
// words.
constexpr int table_size = SDL_SCANCODE_NONUSBACKSLASH + 1;
constexpr std::array<key_entry, table_size> table = [] {
    std::array<key_entry, table_size> t{};
    for (const key_entry& e : entries) t[e.code] = e;
    return t;
}();

bool is_return(SDL_Scancode code) { return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER; }

}  // namespace

uint16_t key_word(SDL_Scancode code, modifiers mods) {
    if (code < 0 || code >= table_size) return 0;
    const key_entry& e = table[code];
    // The BIOS looks at Alt first, then Ctrl, then the shift state.
    if (mods.alt) return e.alt;
    if (mods.ctrl) return e.ctrl;
    bool shifted = mods.shift;
    if (e.how == kind::letter && mods.caps_lock) shifted = !shifted;
    if (e.how == kind::keypad && mods.num_lock) shifted = !shifted;
    return shifted ? e.shift : e.normal;
}

host_action action_for(SDL_Scancode code, modifiers mods) {
    if (mods.alt && !mods.ctrl && is_return(code)) return host_action::toggle_full_screen;
    if (mods.ctrl && !mods.alt && (code == SDL_SCANCODE_C || code == SDL_SCANCODE_PAUSE)) return host_action::interrupt;
    return host_action::none;
}

}  // namespace pc::host::window_keys
