/*
 * Turns the machine's screen into an RGB image: a graphics mode, or text with the cursor painted
 * over the finished characters. Without a graphics screen, picture_13h gives an empty image.
 */
#include "platform/host/terminal/term_pixels.h"

#include <algorithm>

namespace pc::host::term {

rgb_image picture_13h(const machine_state& m) {
    const std::optional<graphics_screen> g = graphics_of(m);
    return g ? to_rgb(render_graphics(*g, m.dac)) : rgb_image{};
}

rgb_image picture_text(const machine_state& m, const vga_font& font, bool blink_on, bool cursor_on) {
    rgb_image out = to_rgb(render_machine_text(m, font, blink_on));
    const std::optional<scan_lines> lines = cursor_lines(m);
    if (!cursor_on || !lines) return out;
    // A cell is two bytes, and the low four bits of the second pick the foreground colour.
    const size_t cell = (size_t{m.cursor_row} * text_columns + m.cursor_col) * 2;
    const rgb6 c = m.dac[m.text[cell + 1] & 0x0F];
    const uint8_t rgb[3] = {dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)};
    const int glyph_height = out.height / screen_rows(m);
    for (int line = lines->first; line <= std::min(lines->last, glyph_height - 1); ++line) {
        const int y = m.cursor_row * glyph_height + line;
        for (int x = m.cursor_col * m.look.char_width; x < (m.cursor_col + 1) * m.look.char_width; ++x)
            std::copy_n(rgb, 3, &out.rgb[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + x) * 3]);
    }
    return out;
}

}  // namespace pc::host::term
