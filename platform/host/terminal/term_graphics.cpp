/*
 * Turns a terminal's answers about picture support into a choice of protocol and a position for
 * the picture. Replies are folded one at a time into a graphics_probe, which choose_graphics then
 * reads. The arithmetic in place_pixels keeps no state and takes the cell size and picture limits
 * as plain arguments, where 0 means not known.
 */
#include "platform/host/terminal/term_graphics.h"

#include <algorithm>

namespace pc::host::term {

namespace {

// Replies are outside input: sizes beyond these are taken as nonsense and ignored.
constexpr uint32_t max_cell_pixels = 512;
constexpr uint32_t max_registers = 65536;
constexpr uint32_t max_picture_pixels = 100'000;

// Zero is refused because the probe uses it for "not known"; the limits also keep the later casts
// to int in range.
bool plausible(uint32_t v, uint32_t limit) { return v > 0 && v <= limit; }

}  // namespace

bool inside_multiplexer(std::string_view term, std::string_view tmux, std::string_view sty) {
    return !tmux.empty() || !sty.empty() || term.starts_with("screen") || term.starts_with("tmux");
}

// The two protocol flags only ever go from false to true, so a later negative reply does not undo
// an earlier positive one.
void take_reply(graphics_probe& p, const terminal_reply& r) {
    switch (r.kind) {
    case reply_kind::kitty_graphics: p.kitty_ok = p.kitty_ok || r.ok; break;
    case reply_kind::device_attributes:
        p.attributes_seen = true;
        p.sixel = p.sixel || r.ok;
        break;
    case reply_kind::cell_pixels:
        // Height comes first in this reply. Both values must pass, so the probe never holds half a
        // cell size.
        if (plausible(r.value[0], max_cell_pixels) && plausible(r.value[1], max_cell_pixels)) {
            p.cell_height = static_cast<int>(r.value[0]);
            p.cell_width = static_cast<int>(r.value[1]);
        }
        break;
    case reply_kind::text_area_pixels:
    case reply_kind::status_string:
    case reply_kind::palette_colour: break;  // the colours' (term_direct_colour.h, term_palette.h)
    case reply_kind::graphics_attribute:
        if (!r.ok) break;
        if (r.value[0] == 1 && plausible(r.value[1], max_registers)) p.colour_registers = static_cast<int>(r.value[1]);
        // value[0] names the attribute answered: 1 for the registers, 2 for the picture size.
        if (r.value[0] == 2 && plausible(r.value[1], max_picture_pixels) && plausible(r.value[2], max_picture_pixels)) {
            p.max_width = static_cast<int>(r.value[1]);
            p.max_height = static_cast<int>(r.value[2]);
        }
        break;
    }
}

std::string first_questions() {
    return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
           "\x1b[16t"
           "\x1b[c";
}

std::string sixel_questions() {
    // Ask for 256 registers first (a VT340 has 16; xterm raises them on request), then read back
    // what there are; the device attributes again mark the end of the answers.
    return "\x1b[?1;3;256S\x1b[?1;1S\x1b[?2;1S\x1b[c";
}

graphics_mode choose_graphics(graphics_choice choice, const graphics_probe& p) {
    switch (choice) {
    case graphics_choice::kitty: return graphics_mode::kitty;
    case graphics_choice::sixel: return graphics_mode::sixel;
    case graphics_choice::off: return graphics_mode::cells;
    case graphics_choice::automatic: break;
    }
    if (p.kitty_ok) return graphics_mode::kitty;
    if (p.sixel) return graphics_mode::sixel;
    return graphics_mode::cells;
}

pixel_placement place_pixels(const pixel_screen& s, int width, int height, graphics_mode mode, int max_width,
                             int max_height, int wanted_scale) {
    pixel_placement at;
    if (width <= 0 || height <= 0 || s.cell_width <= 0 || s.cell_height <= 0) return at;
    const int usable_rows = mode == graphics_mode::sixel ? s.rows - 1 : s.rows;
    int room_w = s.columns * s.cell_width, room_h = usable_rows * s.cell_height;
    if (max_width > 0) room_w = std::min(room_w, max_width);
    if (max_height > 0) room_h = std::min(room_h, max_height);
    // Whole division rounds down: 320x200 on 80x24 cells of 8x16 as sixel has 640x368 of room, so
    // min(2, 1) gives scale 1. The max turns negative room, from a sixel screen with no rows, into
    // 0.
    at.scale = std::max(0, std::min(room_w / width, room_h / height));
    if (wanted_scale > 0) at.scale = std::min(at.scale, wanted_scale);
    if (at.scale == 0) return at;
    // Centred on the screen, not within max_width. In the example above left is 160, column 20,
    // and top is 84, row 5; the 4 pixels left over are dropped for sixel.
    const int left = (s.columns * s.cell_width - width * at.scale) / 2;
    const int top = std::max(0, (usable_rows * s.cell_height - height * at.scale) / 2);
    at.column = left / s.cell_width;
    at.row = top / s.cell_height;
    if (mode == graphics_mode::kitty) {
        at.x_offset = left % s.cell_width;
        at.y_offset = top % s.cell_height;
    }
    return at;
}

}  // namespace pc::host::term
