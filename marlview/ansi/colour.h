// SGR parameters to PC text attributes, bit by bit on cattr. Inline: the loader calls it for
// every parameter of every colour change, a good part of what an art file holds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/colour_numbers.h"

namespace marl::ansi {

inline uint8_t cattr = 7;  // the attribute given to every character stored

namespace sgr {

// Each code keeps some bits of the attribute and sets others: new = (old & keep) | set.
struct bit_change {
    uint8_t keep = 0xFF, set = 0;
};

// Indexed by SGR code 0-47; codes missing here (3, 6, 9-29, 38, 39) and all others change nothing.
constexpr std::array<bit_change, 48> make_changes() {
    std::array<bit_change, 48> t{};
    t[0] = {0x00, 0x07};  // light grey on black, nothing else
    t[1] = {0xFF, 0x08};  // bright
    t[2] = {0xF7, 0x00};  // not bright
    t[4] = {0xF8, 0x09};  // underline has no place on a colour screen: bright blue
    t[5] = {0xFF, 0x80};  // blink
    t[7] = {0x88, 0x70};  // reverse is a fixed black on light grey, not a swap
    t[8] = {0x88, 0x00};  // concealed: black on black
    for (int c = 0; c < 8; ++c) {
        t[static_cast<std::size_t>(30 + c)] = {0xF8, pc::pc_colour[static_cast<std::size_t>(c)]};
        t[static_cast<std::size_t>(40 + c)] = {0x8F,
                                               static_cast<uint8_t>(pc::pc_colour[static_cast<std::size_t>(c)] << 4)};
    }
    t[40] = {0x0F, 0x00};  // only black clears the blink bit too
    return t;
}
constexpr std::array<bit_change, 48> changes = make_changes();

// Digits of a parameter read past this change nothing: past 16 bits is no colour.
constexpr int64_t value_cap = 100000;
// A parameter's value as the code it gives, held to 16 bits.
constexpr int16_t code_of(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace sgr

// `attr` after the SGR code `code`.
constexpr uint8_t sgr_applied(uint8_t attr, int16_t code) {
    if (code < 0 || code >= static_cast<int16_t>(sgr::changes.size())) return attr;
    const sgr::bit_change& c = sgr::changes[static_cast<std::size_t>(code)];
    return static_cast<uint8_t>((attr & c.keep) | c.set);
}

inline void ansi_color(int16_t code) { cattr = sgr_applied(cattr, code); }

}  // namespace marl::ansi
