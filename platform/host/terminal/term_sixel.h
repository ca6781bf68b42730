// Pictures as sixel: a DCS string drawing six rows of pixels a line, one colour register at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace pc::host::term {

// The colours of a picture and each pixel's colour among them (at most `registers` colours: past
// that, each further colour is drawn in the nearest of the most used ones).
struct indexed_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> colours;  // 0xRRGGBB
    std::vector<uint16_t> index;    // one a pixel, rows top to bottom
};
indexed_picture index_colours(const rgb_image& picture, int registers);

// A sixel register holds each channel in percent, so only 101 of the 256 8-bit values can be
// shown exactly. xterm scales a percent to 16 bits, of which a 24-bit visual keeps the top half:
// a screenshot of all 101 percents in xterm 379 under Xvfb shows exactly these values.
constexpr uint8_t shown_from_percent(int p) { return static_cast<uint8_t>(p * 65535 / 100 >> 8); }
// The percent xterm shows closest to each 8-bit value (the lower on a tie). Percents fall 2 or 3
// apart in 8 bits, so every value is at most 1 off; of the 64 DAC levels (v << 2 | v >> 4), 26
// are exact, 0 and 63 among them, but not the 21 and 42 of the 16 colours (85 and 170 show as 84
// and 171).
constexpr std::array<uint8_t, 256> sixel_percent = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int p = 1; p <= 100; ++p) {
            const int d = shown_from_percent(p) - v, b = shown_from_percent(best) - v;
            if (d * d < b * b) best = p;
        }
        t[static_cast<size_t>(v)] = static_cast<uint8_t>(best);
    }
    return t;
}();
constexpr int percent_of(uint8_t v) { return sixel_percent[v]; }

// The whole sixel string (DCS ... ST) of `picture` with each pixel `scale` x `scale`: square
// pixels, its exact size in the raster attributes, registers 0.. holding the picture's colours.
std::string encode_sixel(const indexed_picture& picture, int scale);

}  // namespace pc::host::term
