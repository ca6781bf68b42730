// Internal to the drawing of text cells (picture.cpp, text_shapes.cpp): how a picture's cells are
// drawn a glyph line at a time, eight pixels at once, and colours told apart for a palette.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/picture/picture.h"

namespace pc::glyph_drawing {

// Each byte of glyph bits as eight bytes, 0xFF where a bit is set, the leftmost bit first in
// memory: a glyph row is then drawn eight pixels at once.
constexpr std::array<uint64_t, 256> bit_masks = [] {
    std::array<uint64_t, 256> masks{};
    for (size_t bits = 0; bits < 256; ++bits)
        for (size_t x = 0; x < 8; ++x)
            if (bits & (0x80u >> x))
                masks[bits] |= uint64_t{0xFF} << (8 * (std::endian::native == std::endian::little ? x : 7 - x));
    return masks;
}();

// A byte value in all eight bytes.
constexpr uint64_t eight_of(uint8_t v) { return uint64_t{v} * 0x0101010101010101u; }

// Eight pixels of glyph bits `bits`: `fg` where a bit is set, `bg` where none is.
inline void put_eight(uint8_t* at, uint8_t bits, uint64_t fgs, uint64_t bgs) {
    const uint64_t mask = bit_masks[bits];
    const uint64_t pixels = (fgs & mask) | (bgs & ~mask);
    std::memcpy(at, &pixels, 8);
}

// Each byte of glyph bits with every bit `scale` (2-8) of them, the leftmost highest, in the low
// 8 x scale bits: a glyph row `scale` times as wide, eight pixels at a time through bit_masks.
constexpr std::array<std::array<uint64_t, 256>, max_picture_scale + 1> spread_bits = [] {
    std::array<std::array<uint64_t, 256>, max_picture_scale + 1> t{};
    for (size_t s = 1; s <= max_picture_scale; ++s)
        for (size_t bits = 0; bits < 256; ++bits)
            for (size_t x = 0; x < 8; ++x)
                if (bits & (0x80u >> x))
                    for (size_t k = 0; k < s; ++k) t[s][bits] |= uint64_t{1} << (8 * s - 1 - (x * s + k));
    return t;
}();

// How a text picture's cells are drawn: `columns` cells a row of `glyphs`, `width` dots a cell,
// `height` pixel rows a text row; each attribute's colours worked out once.
struct cell_drawing {
    std::span<const uint8_t> cells;
    size_t columns = 0;
    glyph_set glyphs;
    int width = 8, height = char_height;
    bool blink_on = true;
    text_look look;
    // An attribute's foreground and background: bit 7 blinks, the foreground disappearing into
    // the background in the off phase.
    std::array<std::pair<uint8_t, uint8_t>, 256> colours{};

    size_t line_bytes() const { return columns * 2; }
    size_t pixel_width() const { return columns * static_cast<size_t>(width); }
    std::pair<uint8_t, uint8_t> colours_of(uint8_t attr) const { return colours[attr]; }
    const uint8_t* glyph_of(uint8_t code, uint8_t attr) const {
        const uint8_t* map = attr & 0x08 ? glyphs.map_a : glyphs.map_b;
        return map + size_t{code} * static_cast<size_t>(glyphs.stride);
    }
    // The ninth column of line bits `bits` of `code`: whether it shows the foreground.
    bool ninth_set(uint8_t code, uint8_t bits) const { return repeats_ninth_column(code) && (bits & 0x01); }
    // Glyph line `line` of text row `row` into `at`, as many pixels as the row is wide.
    void draw_line(uint8_t* at, size_t row, int line) const {
        const uint8_t* cell = cells.data() + row * line_bytes();
        for (size_t col = 0; col < columns; ++col, cell += 2, at += width) {
            const uint8_t code = cell[0], attr = cell[1];
            const auto [fg, bg] = colours[attr];
            const uint8_t bits = glyph_of(code, attr)[line];
            put_eight(at, bits, eight_of(fg), eight_of(bg));
            if (width == 9) at[8] = ninth_set(code, bits) ? fg : bg;
        }
    }
    // Text row `row` into `at`, whose rows are `stride` pixels; the common heights unrolled, so
    // that 8-line glyphs cost no more a pixel than 16-line ones.
    void draw_row(uint8_t* at, size_t stride, size_t row) const {
        if (height == 16) return draw_row_of<16>(at, stride, row);
        if (height == 8) return draw_row_of<8>(at, stride, row);
        draw_row_of<0>(at, stride, row);
    }
    // `lines` lines a glyph, or `height` when 0.
    template <int lines>
    void draw_row_of(uint8_t* at, size_t stride, size_t row) const {
        const int count = lines ? lines : height;
        const uint8_t* cell = cells.data() + row * line_bytes();
        const std::array<const uint8_t*, 2> maps{glyphs.map_b, glyphs.map_a};
        const size_t glyph_bytes = static_cast<size_t>(glyphs.stride), cell_width = static_cast<size_t>(width);
        const bool nine = width == 9;
        for (size_t col = 0; col < columns; ++col, cell += 2, at += cell_width) {
            const uint8_t code = cell[0], attr = cell[1];
            const auto [fg, bg] = colours[attr];
            const uint64_t fgs = eight_of(fg), bgs = eight_of(bg);
            const uint8_t* glyph = maps[attr >> 3 & 1] + size_t{code} * glyph_bytes;
            uint8_t* to = at;
            for (int line = 0; line < count; ++line, to += stride) {
                put_eight(to, glyph[line], fgs, bgs);
                if (nine) to[8] = ninth_set(code, glyph[line]) ? fg : bg;
            }
        }
    }
    // The same with each pixel a `scale` x `scale` block (2-8): each glyph line drawn as wide,
    // then its row repeated.
    void draw_row_scaled(uint8_t* at, size_t stride, size_t row, size_t scale) const {
        const uint8_t* cell = cells.data() + row * line_bytes();
        const size_t cell_width = static_cast<size_t>(width) * scale, line_stride = stride * scale;
        for (size_t col = 0; col < columns; ++col, cell += 2) {
            const uint8_t code = cell[0], attr = cell[1];
            const auto [fg, bg] = colours[attr];
            const uint64_t fgs = eight_of(fg), bgs = eight_of(bg);
            const uint8_t* glyph = glyph_of(code, attr);
            uint8_t* to = at + col * cell_width;
            for (int line = 0; line < height; ++line, to += line_stride) {
                const uint64_t wide = spread_bits[scale][glyph[line]];
                for (size_t k = 0; k < scale; ++k)
                    put_eight(to + 8 * k, static_cast<uint8_t>(wide >> (8 * (scale - 1 - k))), fgs, bgs);
                if (width == 9) std::memset(to + 8 * scale, ninth_set(code, glyph[line]) ? fg : bg, scale);
            }
        }
        for (int line = 0; line < height; ++line) {
            uint8_t* first = at + static_cast<size_t>(line) * line_stride;
            for (size_t k = 1; k < scale; ++k) std::memcpy(first + k * stride, first, stride);
        }
    }
};

// The picture of `d`'s first `shown_rows` text rows drawn a text row a band, each pixel a `scale` x
// `scale` block (1-8); it reads the cells and glyphs as it is drawn.
banded_picture text_bands(const cell_drawing& d, size_t shown_rows, std::span<const rgb8, 16> colours, int scale);

// The drawing of `rows` rows of `columns` cells and how many of them `cells` holds.
inline cell_drawing drawing_of(std::span<const uint8_t> cells, int columns, int rows, const glyph_set& glyphs,
                               bool blink_on, const text_look& look, size_t& shown_rows) {
    cell_drawing d{cells,
                   static_cast<size_t>(std::max(columns, 0)),
                   glyphs,
                   look.char_width == 9 ? 9 : 8,
                   std::clamp(glyphs.height, 1, glyph_slot_bytes),
                   blink_on,
                   look,
                   {}};
    const uint8_t fg_mask = glyphs.eight_foregrounds ? 0x07 : 0x0F;
    for (size_t a = 0; a < 256; ++a) {
        const uint8_t attr = static_cast<uint8_t>(a), bg = background_of(attr, look);
        d.colours[a] = {blinks(attr, look) && !blink_on ? bg : static_cast<uint8_t>(attr & fg_mask), bg};
    }
    shown_rows =
        d.line_bytes() == 0 ? 0 : std::min(static_cast<size_t>(std::max(rows, 0)), cells.size() / d.line_bytes());
    return d;
}

// Colours of an RGB picture to their palette index: open addressing over 24-bit keys, room for
// 256 colours at half load.
struct colour_table {
    static constexpr size_t slots = 512;
    std::array<uint32_t, slots> key{};  // colour + 1, 0 for an empty slot
    std::array<uint8_t, slots> index{};
    std::vector<rgb8> palette;

    // The index of `c` (0xRRGGBB), added when new; false when it would be colour 257.
    bool find(uint32_t c, uint8_t& out) {
        for (size_t at = (c * 2654435761u) >> 23;; at = (at + 1) % slots) {
            if (key[at] == c + 1) {
                out = index[at];
                return true;
            }
            if (key[at] != 0) continue;
            if (palette.size() == 256) return false;
            key[at] = c + 1;
            out = index[at] = static_cast<uint8_t>(palette.size());
            palette.push_back({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
            return true;
        }
    }
};

}  // namespace pc::glyph_drawing
