// Window host keys: SDL scancodes (the physical key, whatever the desktop's layout) to the BIOS key
// words a US PC keyboard gives, and the few keys the host keeps for itself.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

#include "platform/host/bios_keys.h"

namespace pc::host::window_keys {

// Which shift keys are down and which locks are on when the key is pressed.
using modifiers = bios_keys::modifiers;

// The BIOS key word (scan code high, character low) for a key press, or 0 when that key gives
// none on a PC (a lock key, Print Screen, an Alt combination the BIOS ignores, ...).
uint16_t key_word(SDL_Scancode code, modifiers mods);

// Keys the window host acts on itself instead of handing them to the program.
enum class host_action : uint8_t {
    none,
    toggle_full_screen,  // Alt+Enter
    interrupt,           // Ctrl+C, Ctrl+Break: ends the program as closing the window does
};
host_action action_for(SDL_Scancode code, modifiers mods);

}  // namespace pc::host::window_keys
