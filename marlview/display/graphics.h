// The 320x200 view: every text cell becomes a top and a bottom pixel in mode 13h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/machine.h"

namespace marl::display {

// Palette registers 16-207: 12 blocks of 16 colours, block k entry f for foreground colour f.
// Blocks 0-7 mix f half and half with background k; 8 and 9 are one and two thirds of f on
// black; 10 and 11 two and one third of f on light grey. Each division drops its remainder.
constexpr int rgb_first_register = 16;
constexpr int rgb_entries = 192;

constexpr std::array<uint8_t, rgb_entries * 3> make_rgb_table() {
    std::array<uint8_t, rgb_entries * 3> t{};
    for (int k = 0; k < 12; ++k) {
        for (int f = 0; f < 16; ++f) {
            const pc::rgb6 fg = pc::standard_colours[f];
            const uint8_t c[3] = {fg.r, fg.g, fg.b};
            const pc::rgb6 bgc = pc::standard_colours[k < 8 ? k : 0];
            const uint8_t b[3] = {bgc.r, bgc.g, bgc.b};
            for (int i = 0; i < 3; ++i) {
                int v = 0;
                if (k < 8)
                    v = c[i] / 2 + b[i] / 2;
                else if (k == 8)
                    v = c[i] / 3;
                else if (k == 9)
                    v = 2 * c[i] / 3;
                else if (k == 10)
                    v = 2 * c[i] / 3 + 14;
                else
                    v = c[i] / 3 + 28;
                t[static_cast<size_t>((16 * k + f) * 3 + i)] = static_cast<uint8_t>(v);
            }
        }
    }
    return t;
}

inline constexpr std::array<uint8_t, rgb_entries* 3> rgb_table = make_rgb_table();

// The palette index pair a cell becomes: top pixel and bottom pixel.
struct pixel_pair {
    uint8_t top = 0, bottom = 0;
    friend bool operator==(const pixel_pair&, const pixel_pair&) = default;
};
// With `ice` (blinking disabled) attribute bit 7 selects the bright background.
pixel_pair pixels_of_cell(uint8_t ch, uint8_t attribute, bool ice = false);

// Loads registers 16-207 from rgb_table (int 10h function 1012h).
void set_320_pallette();
// Loads the palette, then turns the buf_lines lines of ansi_buf into pixel lines in place: 80 top
// pixels then 80 bottom pixels a line; `ice` as for pixels_of_cell.
void convert_2_320(bool ice = false);
// Draws the 100 pixel lines at ansi_buf_ptr as rows 0-199, columns 120-199, of mode 13h memory.
void print_320_ansi();

}  // namespace marl::display
