// Pictures as sixel: a DCS string drawing six rows of pixels a line, one colour register at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/picture.h"

namespace pc::host::term {

// The colours of a picture and each pixel's colour among them (at most `registers` colours: past
// that, each further colour is drawn in the nearest of the most used ones).
struct indexed_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> colours;  // 0xRRGGBB
    std::vector<uint16_t> index;    // one a pixel, rows top to bottom
};
indexed_picture index_colours(const rgb_image& picture, int registers);

// A sixel register holds each channel in percent, so most 8-bit values are a little off: the
// percent sent for `v` (the nearest), and the 8-bit value xterm then shows (it scales percent to
// 16 bits, of which an 8-bit visual keeps the top half).
constexpr int percent_of(uint8_t v) { return (v * 100 + 127) / 255; }
constexpr uint8_t shown_from_percent(int p) { return static_cast<uint8_t>(p * 65535 / 100 >> 8); }

// The whole sixel string (DCS ... ST) of `picture` with each pixel `scale` x `scale`: square
// pixels, its exact size in the raster attributes, registers 0.. holding the picture's colours.
std::string encode_sixel(const indexed_picture& picture, int scale);

}  // namespace pc::host::term
