/*
 * Turns a browser key code and the modifiers held with it into a BIOS key word. The codes are
 * paired by position with bios_keys::keys and sorted at compile time, so a lookup is a binary
 * search in a constant table. The word itself is picked by bios_keys::key_word from the entry
 * found and the modifiers.
 */
#include "platform/host/web/web_keys.h"

#include <algorithm>
#include <array>

namespace pc::host::web_keys {
namespace {

// The browser's code of each key of bios_keys::keys, in its order.
constexpr std::array<std::string_view, bios_keys::keys.size()> codes = {{
    "Escape",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "Digit0",
    "Minus",
    "Equal",
    "Backspace",
    "Tab",
    "KeyQ",
    "KeyW",
    "KeyE",
    "KeyR",
    "KeyT",
    "KeyY",
    "KeyU",
    "KeyI",
    "KeyO",
    "KeyP",
    "BracketLeft",
    "BracketRight",
    "Enter",
    "KeyA",
    "KeyS",
    "KeyD",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyJ",
    "KeyK",
    "KeyL",
    "Semicolon",
    "Quote",
    "Backquote",
    "Backslash",
    "KeyZ",
    "KeyX",
    "KeyC",
    "KeyV",
    "KeyB",
    "KeyN",
    "KeyM",
    "Comma",
    "Period",
    "Slash",
    "Space",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "Insert",
    "Delete",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "ArrowUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "NumpadDivide",
    "NumpadMultiply",
    "NumpadSubtract",
    "NumpadAdd",
    "NumpadEnter",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad0",
    "NumpadDecimal",
}};

struct coded_key {
    std::string_view code;
    bios_keys::key_words words;
};

// Sorted by code, for a binary search.
constexpr auto by_code = [] {
    std::array<coded_key, codes.size()> sorted{};
    // The pairing is by index alone: too many codes do not compile, but a swapped or dropped one
    // does, and gives keys the wrong words.
    for (size_t i = 0; i < codes.size(); ++i) sorted[i] = {codes[i], bios_keys::keys[i]};
    std::sort(sorted.begin(), sorted.end(), [](const coded_key& a, const coded_key& b) { return a.code < b.code; });
    return sorted;
}();

}  // namespace

modifiers modifiers_of(int bits) {
    // Bits combine freely: 9 is shift_bit + num_lock_bit, so only those two flags come out true.
    return {(bits & shift_bit) != 0, (bits & ctrl_bit) != 0, (bits & alt_bit) != 0, (bits & num_lock_bit) != 0,
            (bits & caps_lock_bit) != 0};
}

uint16_t key_word(std::string_view code, modifiers mods) {
    const auto at = std::lower_bound(by_code.begin(), by_code.end(), code,
                                     [](const coded_key& e, std::string_view c) { return e.code < c; });
    // The search stops at the first code not below the one sought, so an unknown code can still
    // land on an entry: "CapsLock" stops at "Comma", and the comparison makes that 0.
    if (at == by_code.end() || at->code != code) return 0;
    return bios_keys::key_word(at->words, mods);
}

}  // namespace pc::host::web_keys
