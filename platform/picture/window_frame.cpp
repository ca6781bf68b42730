#include "platform/picture/window_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pc::window_frame {
namespace {

uint32_t pixel_of(const rgb6& c) {
    return 0xFF000000u | uint32_t{dac_to_8bit(c.r)} << 16 | uint32_t{dac_to_8bit(c.g)} << 8 |
           uint32_t{dac_to_8bit(c.b)};
}

void copy_image(const rgb_image& image, frame& out) {
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    const uint8_t* src = image.rgb.data();
    for (uint32_t& p : out.pixels) {
        p = 0xFF000000u | uint32_t{src[0]} << 16 | uint32_t{src[1]} << 8 | uint32_t{src[2]};
        src += 3;
    }
}

void draw_cursor(const machine_state& m, frame& out) {
    const std::optional<scan_lines> lines = cursor_lines(m);
    if (!lines) return;
    const size_t cell = (size_t{m.cursor_row} * text_columns + m.cursor_col) * 2;
    const uint32_t colour = pixel_of(m.dac[m.text[cell + 1] & 0x0F]);
    const int x0 = m.cursor_col * m.look.char_width;
    const int cell_height = out.height / text_rows;
    for (int line = lines->first; line <= std::min(lines->last, cell_height - 1); ++line) {
        const int y = m.cursor_row * cell_height + line;
        uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width + x0;
        std::fill(row, row + m.look.char_width, colour);
    }
}

int64_t next_multiple_after(int64_t now_ns, int64_t period_ns) { return (now_ns / period_ns + 1) * period_ns; }

}  // namespace

bool blink_visible(int64_t now_ns) { return (now_ns / blink_half_period_ns) % 2 == 0; }
bool cursor_phase_visible(int64_t now_ns) { return (now_ns / cursor_half_period_ns) % 2 == 0; }

bool has_blinking_cells(const machine_state& m) {
    if (!m.look.blink_enabled) return false;
    for (size_t i = 1; i < m.text.size(); i += 2)
        if (m.text[i] & 0x80) return true;
    return false;
}

void drawer::draw(const machine_state& m, const vga_font& font, bool blink_on, bool cursor_on, frame& out) {
    if (m.video_mode == mode_13h) {
        copy_image(to_rgb(render_13h(m.vga, m.dac)), out);
        return;
    }
    kept_text& kept = phases_[blink_on ? 1 : 0];
    const bool same = kept.valid && kept.font == &font && kept.font_generation == m.font.generation &&
                      kept.look == m.look && kept.cells == m.text &&
                      std::equal(kept.colours.begin(), kept.colours.end(), m.dac.begin());
    if (!same) {
        copy_image(to_rgb(render_machine_text(m, font, blink_on)), kept.picture);
        kept.valid = true;
        kept.font_generation = m.font.generation;
        kept.look = m.look;
        kept.font = &font;
        kept.cells = m.text;
        std::copy_n(m.dac.begin(), kept.colours.size(), kept.colours.begin());
    }
    out = kept.picture;
    if (cursor_on) draw_cursor(m, out);
}

std::optional<row_band> changed_rows(const frame& before, const frame& after) {
    if (before.width != after.width || before.height != after.height || before.pixels.size() != after.pixels.size())
        return row_band{0, after.height};
    const size_t width = static_cast<size_t>(after.width);
    auto row_differs = [&](int y) {
        const size_t at = static_cast<size_t>(y) * width;
        return std::memcmp(before.pixels.data() + at, after.pixels.data() + at, width * sizeof(uint32_t)) != 0;
    };
    int first = 0;
    while (first < after.height && !row_differs(first)) ++first;
    if (first == after.height) return std::nullopt;
    int last = after.height - 1;
    while (last > first && !row_differs(last)) --last;
    return row_band{first, last - first + 1};
}

int64_t next_toggle_ns(const machine_state& m, int64_t now_ns) {
    if (m.video_mode == mode_13h) return std::numeric_limits<int64_t>::max();
    if (cursor_lines(m)) return next_multiple_after(now_ns, cursor_half_period_ns);
    if (has_blinking_cells(m)) return next_multiple_after(now_ns, blink_half_period_ns);
    return std::numeric_limits<int64_t>::max();
}

}  // namespace pc::window_frame
