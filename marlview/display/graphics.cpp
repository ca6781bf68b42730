// rgb_table's palette, the cell-to-pixels conversion and the 320x200 copy.
#include "marlview/display/graphics.h"

#include <cassert>
#include <cstring>

#include "marlview/ansi/ansi.h"
#include "marlview/display/display.h"

namespace marl::display {
namespace {

enum class pair_rule : uint8_t { bg_bg, fg_fg, bg_fg, fg_bg, blend };

// Indexed by CP437 code: solid cells, half blocks, letters shaped high or low, and the shades
// and side half blocks that get a blended colour.
constexpr std::array<pair_rule, 256> make_rules() {
    std::array<pair_rule, 256> r{};
    for (int c = 0; c < 256; ++c) {
        pair_rule rule = pair_rule::fg_bg;
        if (c == 0 || c == 32)
            rule = pair_rule::bg_bg;
        else if (c == 219 || (c >= 48 && c <= 90))
            rule = pair_rule::fg_fg;
        else if (c == 220 || (c >= 97 && c <= 122) || (c >= 33 && c <= 47))
            rule = pair_rule::bg_fg;
        else if (c == 223)
            rule = pair_rule::fg_bg;
        else if ((c >= 176 && c <= 178) || c == 221 || c == 222)
            rule = pair_rule::blend;
        r[static_cast<size_t>(c)] = rule;
    }
    return r;
}
constexpr std::array<pair_rule, 256> rules = make_rules();

// Light shade and side half blocks show a third of the colour on black or grey, the medium shade
// half on grey, the dark shade two thirds; other backgrounds mix half and half.
uint8_t blend_index(uint8_t ch, uint8_t fg, uint8_t bg) {
    if (bg >= 1 && bg <= 6) return static_cast<uint8_t>(16 + 16 * bg + fg);
    const bool light = ch == 176 || ch == 221 || ch == 222;
    if (bg == 0) return static_cast<uint8_t>((light ? 144 : 160) + fg);
    if (light) return static_cast<uint8_t>(192 + fg);
    return static_cast<uint8_t>((ch == 177 ? 128 : 176) + fg);
}

}  // namespace

pixel_pair pixels_of_cell(uint8_t ch, uint8_t attribute, bool ice) {
    const uint8_t fg = attribute & 0x0F;
    // While blinking, bit 7 plays no part; with iCE colours it makes the background bright.
    const uint8_t bg = ice ? static_cast<uint8_t>(attribute >> 4) : static_cast<uint8_t>((attribute & 0x70) >> 4);
    switch (rules[ch]) {
    case pair_rule::bg_bg: return {bg, bg};
    case pair_rule::fg_fg: return {fg, fg};
    case pair_rule::bg_fg: return {bg, fg};
    case pair_rule::fg_bg: return {fg, bg};
    case pair_rule::blend: {
        // The palette mixes with the eight plain backgrounds only: a bright one mixes as its plain one.
        const uint8_t i = blend_index(ch, fg, static_cast<uint8_t>(bg & 0x07));
        return {i, i};
    }
    }
    return {};
}

void set_320_pallette() { pc::set_dac_block(rgb_first_register, rgb_entries, rgb_table); }

void convert_2_320(bool ice) {
    set_320_pallette();
    // A line never written holds only zero bytes (character 0 on black), which become black
    // pixels: it stays as it is, so a short file does not pay for all the buffer's lines.
    static constexpr std::array<uint8_t, ansi::line_bytes> blank{};
    std::array<uint8_t, ansi::line_bytes> work{};
    for (int line = 0; line < ansi::buf_lines; ++line) {
        uint8_t* out = ansi::ansi_buf.data() + line * ansi::line_bytes;
        if (std::memcmp(out, blank.data(), blank.size()) == 0) continue;
        std::memcpy(work.data(), out, work.size());
        for (int x = 0; x < 80; ++x) {
            const pixel_pair p = pixels_of_cell(work[2 * x], work[2 * x + 1], ice);
            out[x] = p.top;
            out[80 + x] = p.bottom;
        }
    }
}

void print_320_ansi() {
    constexpr int rows = 2 * graphics_view_lines, width = 80, left = 120;
    assert(ansi_buf_ptr >= ansi::ansi_buf.data() &&
           ansi_buf_ptr + rows * width <= ansi::ansi_buf.data() + ansi::ansi_buf.size());
    uint8_t* vga = pc::vga_memory();
    for (int r = 0; r < rows; ++r) std::memcpy(vga + r * pc::vga_width + left, ansi_buf_ptr + r * width, width);
    pc::mark_screen_written();
}

}  // namespace marl::display
