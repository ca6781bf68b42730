/*
 * Turns the machine's state into a frame of opaque 32-bit pixels and works out which rows changed
 * and when time alone changes the picture. Graphics modes are converted afresh on each draw; text
 * is rendered into one of two kept pictures, one for each blink phase, and the cursor is painted
 * on the copy handed out. blink_visible and cursor_phase_visible turn a time into the flags that
 * draw takes.
 */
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

// Each index through its palette entry straight to a pixel, as to_rgb would colour it (an index
// beyond the palette is black), without the RGB picture between: it is drawn every frame.
void copy_image(const indexed_image& image, frame& out) {
    std::array<uint32_t, 256> colours;
    colours.fill(0xFF000000u);
    for (size_t i = 0; i < std::min(image.palette.size(), colours.size()); ++i) {
        const rgb8 c = image.palette[i];
        colours[i] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | uint32_t{c.b};
    }
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    // `out` may be reused, and resize keeps its old pixels: whatever the indices do not cover is
    // painted black below, and surplus indices are ignored.
    const size_t n = std::min(out.pixels.size(), image.index.size());
    std::transform(image.index.begin(), image.index.begin() + static_cast<std::ptrdiff_t>(n), out.pixels.begin(),
                   [&](uint8_t v) { return colours[v]; });
    std::fill(out.pixels.begin() + static_cast<std::ptrdiff_t>(n), out.pixels.end(), 0xFF000000u);
}

// A graphics mode's pixels through a table of the 256 DAC colours: one lookup a pixel, the
// largest VESA mode included.
void copy_graphics(const graphics_screen& g, const std::array<rgb6, 256>& dac, frame& out) {
    std::array<uint32_t, 256> colour{};
    for (size_t i = 0; i < colour.size(); ++i) colour[i] = pixel_of(dac[i]);
    out.width = g.width;
    out.height = g.height;
    out.pixels.resize(g.pixels.size());
    std::transform(g.pixels.begin(), g.pixels.end(), out.pixels.begin(), [&](uint8_t p) { return colour[p]; });
}

void draw_cursor(const machine_state& m, frame& out) {
    const std::optional<scan_lines> lines = cursor_lines(m);
    if (!lines) return;
    // Two bytes a cell, character then attribute: row 2, column 5 gives (2 * 80 + 5) * 2 = 330,
    // with the attribute at 331. Its low four bits pick the colour, so 0x1E draws the cursor in
    // DAC register 14.
    const size_t cell = (size_t{m.cursor_row} * text_columns + m.cursor_col) * 2;
    const uint32_t colour = pixel_of(m.dac[m.text[cell + 1] & 0x0F]);
    const int x0 = m.cursor_col * m.look.char_width;
    // Taken from the picture drawn: 400 lines give 16 a cell with 25 rows, 8 with 50. The loop
    // stops at the cell's last line, so a taller cursor cannot spill into the row below.
    const int cell_height = out.height / screen_rows(m);
    for (int line = lines->first; line <= std::min(lines->last, cell_height - 1); ++line) {
        const int y = m.cursor_row * cell_height + line;
        uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width + x0;
        std::fill(row, row + m.look.char_width, colour);
    }
}

// Strictly after `now_ns`, even on a boundary: with a period of 100, 250 gives 300 and 300 gives
// 400.
int64_t next_multiple_after(int64_t now_ns, int64_t period_ns) { return (now_ns / period_ns + 1) * period_ns; }

}  // namespace

bool blink_visible(int64_t now_ns) { return (now_ns / blink_half_period_ns) % 2 == 0; }
bool cursor_phase_visible(int64_t now_ns) { return (now_ns / cursor_half_period_ns) % 2 == 0; }

bool has_blinking_cells(const machine_state& m) {
    // With blinking off, bit 7 of an attribute does not make a cell blink, so the cells need no
    // scan.
    if (!m.look.blink_enabled) return false;
    const size_t shown = static_cast<size_t>(screen_rows(m)) * text_columns * 2;
    for (size_t i = 1; i < shown; i += 2)
        if (m.text[i] & 0x80) return true;
    return false;
}

void drawer::draw(const machine_state& m, const vga_font& font, bool blink_on, bool cursor_on, frame& out) {
    if (const std::optional<graphics_screen> g = graphics_of(m)) {
        copy_graphics(*g, m.dac, out);
        return;
    }
    kept_text& kept = phases_[blink_on ? 1 : 0];
    // Whatever the text picture depends on must be compared here and stored below, or a stale
    // picture is shown. The font is compared by address only; the generation number tells of
    // glyphs changed in the machine.
    const bool same = kept.valid && kept.font == &font && kept.font_generation == m.font.generation &&
                      kept.look == m.look && kept.bios_rows == m.bios_rows && kept.cells == m.text &&
                      std::equal(kept.colours.begin(), kept.colours.end(), m.dac.begin());
    if (!same) {
        copy_image(render_machine_text(m, font, blink_on), kept.picture);
        kept.valid = true;
        kept.font_generation = m.font.generation;
        kept.look = m.look;
        kept.font = &font;
        kept.cells = m.text;
        kept.bios_rows = m.bios_rows;
        std::copy_n(m.dac.begin(), kept.colours.size(), kept.colours.begin());
    }
    // A copy, so that the cursor never gets into the kept picture and can vanish again without a
    // new rendering.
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
    // Row `first` is known to differ, so this search ends there at the latest. If rows 32 to 47
    // changed, the band is {32, 16}.
    int last = after.height - 1;
    while (last > first && !row_differs(last)) --last;
    return row_band{first, last - first + 1};
}

int64_t next_toggle_ns(const machine_state& m, int64_t now_ns) {
    if (is_graphics_mode(m)) return std::numeric_limits<int64_t>::max();
    // A cursor on screen sets the time by its own period alone; cells are scanned for blinking
    // only without one.
    if (cursor_lines(m)) return next_multiple_after(now_ns, cursor_half_period_ns);
    if (has_blinking_cells(m)) return next_multiple_after(now_ns, blink_half_period_ns);
    return std::numeric_limits<int64_t>::max();
}

}  // namespace pc::window_frame
