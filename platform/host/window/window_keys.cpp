/*
 * Translates SDL scancodes into BIOS key words and picks out the combinations the host acts on
 * itself. The scancode list runs parallel to bios_keys::keys; at compile time the two are joined
 * into a table indexed by scancode, which key_word reads. action_for does not use that table, and
 * neither function consults the other, so a caller has to ask action_for first if a host key is
 * not to reach the program as well.
 */
#include "platform/host/window/window_keys.h"

#include <array>

namespace pc::host::window_keys {
namespace {

// The scancode of each key of bios_keys::keys, in its order.
constexpr std::array<SDL_Scancode, bios_keys::keys.size()> codes = {{
    SDL_SCANCODE_ESCAPE,      SDL_SCANCODE_1,           SDL_SCANCODE_2,
    SDL_SCANCODE_3,           SDL_SCANCODE_4,           SDL_SCANCODE_5,
    SDL_SCANCODE_6,           SDL_SCANCODE_7,           SDL_SCANCODE_8,
    SDL_SCANCODE_9,           SDL_SCANCODE_0,           SDL_SCANCODE_MINUS,
    SDL_SCANCODE_EQUALS,      SDL_SCANCODE_BACKSPACE,   SDL_SCANCODE_TAB,
    SDL_SCANCODE_Q,           SDL_SCANCODE_W,           SDL_SCANCODE_E,
    SDL_SCANCODE_R,           SDL_SCANCODE_T,           SDL_SCANCODE_Y,
    SDL_SCANCODE_U,           SDL_SCANCODE_I,           SDL_SCANCODE_O,
    SDL_SCANCODE_P,           SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_RETURN,      SDL_SCANCODE_A,           SDL_SCANCODE_S,
    SDL_SCANCODE_D,           SDL_SCANCODE_F,           SDL_SCANCODE_G,
    SDL_SCANCODE_H,           SDL_SCANCODE_J,           SDL_SCANCODE_K,
    SDL_SCANCODE_L,           SDL_SCANCODE_SEMICOLON,   SDL_SCANCODE_APOSTROPHE,
    SDL_SCANCODE_GRAVE,       SDL_SCANCODE_BACKSLASH,   SDL_SCANCODE_Z,
    SDL_SCANCODE_X,           SDL_SCANCODE_C,           SDL_SCANCODE_V,
    SDL_SCANCODE_B,           SDL_SCANCODE_N,           SDL_SCANCODE_M,
    SDL_SCANCODE_COMMA,       SDL_SCANCODE_PERIOD,      SDL_SCANCODE_SLASH,
    SDL_SCANCODE_SPACE,       SDL_SCANCODE_F1,          SDL_SCANCODE_F2,
    SDL_SCANCODE_F3,          SDL_SCANCODE_F4,          SDL_SCANCODE_F5,
    SDL_SCANCODE_F6,          SDL_SCANCODE_F7,          SDL_SCANCODE_F8,
    SDL_SCANCODE_F9,          SDL_SCANCODE_F10,         SDL_SCANCODE_F11,
    SDL_SCANCODE_F12,         SDL_SCANCODE_INSERT,      SDL_SCANCODE_DELETE,
    SDL_SCANCODE_HOME,        SDL_SCANCODE_END,         SDL_SCANCODE_PAGEUP,
    SDL_SCANCODE_PAGEDOWN,    SDL_SCANCODE_UP,          SDL_SCANCODE_DOWN,
    SDL_SCANCODE_LEFT,        SDL_SCANCODE_RIGHT,       SDL_SCANCODE_KP_DIVIDE,
    SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MINUS,    SDL_SCANCODE_KP_PLUS,
    SDL_SCANCODE_KP_ENTER,    SDL_SCANCODE_KP_7,        SDL_SCANCODE_KP_8,
    SDL_SCANCODE_KP_9,        SDL_SCANCODE_KP_4,        SDL_SCANCODE_KP_5,
    SDL_SCANCODE_KP_6,        SDL_SCANCODE_KP_1,        SDL_SCANCODE_KP_2,
    SDL_SCANCODE_KP_3,        SDL_SCANCODE_KP_0,        SDL_SCANCODE_KP_PERIOD,
}};

// The entries indexed by scancode, for a lookup without a search; a zero row is a key with no
// words.
constexpr int table_size = SDL_SCANCODE_NONUSBACKSLASH + 1;
constexpr std::array<bios_keys::key_words, table_size> table = [] {
    std::array<bios_keys::key_words, table_size> t{};
    // Position i alone ties the two lists together, so a key added to one must be added at the
    // same place in the other. A scancode listed twice would keep the later entry, and one beyond
    // the table would fail to compile, as the index is evaluated in a constant expression.
    for (size_t i = 0; i < codes.size(); ++i) t[codes[i]] = bios_keys::keys[i];
    return t;
}();

bool is_return(SDL_Scancode code) { return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER; }

}  // namespace

uint16_t key_word(SDL_Scancode code, modifiers mods) {
    // Must come before the lookup, which has no bounds check of its own; modifier keys, such as
    // left Ctrl at 224, lie past the table and give 0.
    if (code < 0 || code >= table_size) return 0;
    return bios_keys::key_word(table[code], mods);
}

host_action action_for(SDL_Scancode code, modifiers mods) {
    // Ctrl+Alt with Enter or C matches neither test and yields none; Shift and the locks are not
    // looked at.
    if (mods.alt && !mods.ctrl && is_return(code)) return host_action::toggle_full_screen;
    if (mods.ctrl && !mods.alt && (code == SDL_SCANCODE_C || code == SDL_SCANCODE_PAUSE)) return host_action::interrupt;
    return host_action::none;
}

}  // namespace pc::host::window_keys
