// Page keys: the browser's physical key codes (KeyboardEvent.code, whatever the desktop's layout)
// to the BIOS key words a US PC keyboard gives, as the window host maps SDL's scancodes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host/bios_keys.h"

namespace pc::host::web_keys {

// Which shift keys are down and which locks are on when the key is pressed; the page sends them
// as these bits.
using modifiers = bios_keys::modifiers;
constexpr int shift_bit = 1, ctrl_bit = 2, alt_bit = 4, num_lock_bit = 8, caps_lock_bit = 16;
modifiers modifiers_of(int bits);

// The BIOS key word (scan code high, character low) for a key press, or 0 when that key gives none
// on a PC (a lock key, a key a PC lacks, an Alt combination the BIOS ignores, ...).
uint16_t key_word(std::string_view code, modifiers mods);

}  // namespace pc::host::web_keys
