// SGR parameters to PC text attributes, bit by bit on cattr.
#include <array>

#include "marlview/ansi/ansi.h"

namespace marl::ansi {
namespace {

// Indexed by ANSI colour number (black, red, green, yellow, blue, magenta, cyan, white); the PC
// numbers put blue in bit 0 and red in bit 2.
constexpr std::array<uint8_t, 8> pc_colour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t fg_bits = 0x07, bright_bit = 0x08, bg_bits = 0x70, blink_bit = 0x80;

}  // namespace

void ansi_color(int16_t code) {
    uint8_t attr = cattr;
    if (code == 0) {
        attr = 0x07;
    } else if (code == 1) {
        attr |= bright_bit;
    } else if (code == 2) {
        attr &= ~bright_bit;
    } else if (code == 4) {
        // Underline has no place on a colour screen: it shows as bright blue.
        attr = static_cast<uint8_t>((attr & ~fg_bits) | 0x01 | bright_bit);
    } else if (code == 5) {
        attr |= blink_bit;
    } else if (code == 7) {
        // Reverse is a fixed black on light grey, not a swap of the two colours.
        attr = static_cast<uint8_t>((attr & (bright_bit | blink_bit)) | 0x70);
    } else if (code == 8) {
        attr &= bright_bit | blink_bit;
    } else if (code >= 30 && code <= 37) {
        attr = static_cast<uint8_t>((attr & ~fg_bits) | pc_colour[code - 30]);
    } else if (code == 40) {
        // Only black clears the blink bit too.
        attr &= fg_bits | bright_bit;
    } else if (code >= 41 && code <= 47) {
        attr = static_cast<uint8_t>((attr & ~bg_bits) | (pc_colour[code - 40] << 4));
    }
    cattr = attr;
}

}  // namespace marl::ansi
