// The pause of the player: a number of BIOS ticks, ended early by a key typed during it.
#pragma once

#include <cstdint>

namespace tamblo {

// Drops the keys already waiting, then waits until a key is typed or `ticks` tick boundaries
// have passed. Returns the key's character byte (0 for keys without one), or -1 on time-out.
// 0 or a negative count times out at the first look. A wait that spans midnight, when the
// tick count starts again at 0, keeps counting across it.
int16_t wait_ticks(int16_t ticks);
// The BIOS tick count since midnight.
uint32_t tick_count();
// int 16h function 00h: the next key word, waiting for it.
uint16_t read_key();

}  // namespace tamblo
