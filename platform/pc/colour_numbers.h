// The two ways of numbering the eight basic colours.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as PC colour
// numbers, which put blue in bit 0 and red in bit 2. The table only swaps those two bits, so it
// is its own inverse: indexed by a PC colour number it gives the ANSI one.
constexpr std::array<uint8_t, 8> pc_colour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace pc
