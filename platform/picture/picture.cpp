// Drawing the screen as a VGA shows it: text cells through the font, mode 13h through the DAC, as
// palette indices; and pictures between indices and RGB.
#include "platform/picture/picture.h"

#include <algorithm>
#include <cstring>

#include "platform/picture/cell_drawing.h"

namespace pc {
namespace {

// Reads the first `count` registers with no bounds check, so `count` may be at most 256; the
// callers here pass 16 for text and 256 for graphics.
std::vector<rgb8> shown_colours(const std::array<rgb6, 256>& dac, size_t count) {
    std::vector<rgb8> colours(count);
    for (size_t i = 0; i < count; ++i) colours[i] = shown_colour(dac[i]);
    return colours;
}

}  // namespace

// The mask makes register values that differ only in bits 6 and 7 look the same: 0xC1 and 0x01
// both show as 1 of 63.
rgb8 shown_colour(rgb6 c) { return {dac_to_8bit(c.r & 0x3F), dac_to_8bit(c.g & 0x3F), dac_to_8bit(c.b & 0x3F)}; }

// Both map pointers name the one table, so attribute bit 3 picks no other glyph, and the false
// leaves all sixteen foregrounds in use.
glyph_set glyphs_of(const vga_font& font) { return {font.data(), font.data(), char_height, char_height, false}; }

// The result only points into `m`'s font RAM or into `rom`, so whichever it names must outlive it.
glyph_set screen_glyphs(const machine_state& m, const vga_font& rom) {
    const char_generator& g = m.font;
    // A height of 0 becomes 1 and one beyond a slot becomes the slot's size, so that drawing never
    // reads past a glyph's own bytes.
    const int height = std::clamp(int{g.height}, 1, glyph_slot_bytes);
    // ROM glyphs are packed 16 bytes apart, so a taller character height is cut to 16, or the
    // lines below would come from the next glyph; a height of 8 shows just the top 8 lines.
    if (!g.user_font) return {rom.data(), rom.data(), char_height, std::min(height, char_height), false};
    return {g.ram.data() + map_b_of(g.map_select) * map_bytes, g.ram.data() + map_a_of(g.map_select) * map_bytes,
            glyph_slot_bytes, height, two_maps(g.map_select)};
}

using glyph_drawing::cell_drawing;
using glyph_drawing::drawing_of;

indexed_image render_cells(std::span<const uint8_t> cells, int columns, int rows, const glyph_set& glyphs,
                           std::span<const rgb8, 16> colours, bool blink_on, const text_look& look) {
    // drawing_of sets this to the rows really drawn; the picture's height follows it rather than
    // `rows`.
    size_t shown_rows = 0;
    const cell_drawing d = drawing_of(cells, columns, rows, glyphs, blink_on, look, shown_rows);
    indexed_image image;
    image.width = static_cast<int>(d.columns) * d.width;
    image.height = static_cast<int>(shown_rows) * d.height;
    image.index.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    image.palette.assign(colours.begin(), colours.end());
    const size_t stride = static_cast<size_t>(image.width);
    // Each text row starts a whole cell height of pixel rows after the one before: with 720 pixels
    // across and 16 lines a cell, row 2 starts at index 2 * 16 * 720 = 23040.
    for (size_t row = 0; row < shown_rows; ++row)
        d.draw_row(image.index.data() + row * static_cast<size_t>(d.height) * stride, stride, row);
    return image;
}

banded_picture text_picture(std::span<const uint8_t> cells, int columns, int rows, const glyph_set& glyphs,
                            std::span<const rgb8, 16> colours, bool blink_on, const text_look& look) {
    size_t shown_rows = 0;
    const cell_drawing d = drawing_of(cells, columns, rows, glyphs, blink_on, look, shown_rows);
    // Scale 1 gives the pixels render_cells makes, but none are drawn until a band is asked for.
    return glyph_drawing::text_bands(d, shown_rows, colours, 1);
}

banded_picture glyph_drawing::text_bands(const cell_drawing& d, size_t shown_rows, std::span<const rgb8, 16> colours,
                                         int scale) {
    banded_picture picture;
    picture.width = static_cast<int>(d.columns) * d.width * scale;
    picture.height = static_cast<int>(shown_rows) * d.height * scale;
    // One band is one text row, which lets `draw` use the band number directly as the row number.
    picture.band_rows = d.height * scale;
    picture.palette.assign(colours.begin(), colours.end());
    // The drawing is captured by value because the caller's own is gone by the time a band is
    // drawn; the cells and glyphs behind it are still borrowed.
    picture.draw = [d, scale](int band, std::span<uint8_t> out) {
        const size_t s = static_cast<size_t>(scale), stride = d.pixel_width() * s;
        // A buffer too small for a full band is left untouched. At scale 2, 640 dots across and 16
        // lines need 1280 * 32 = 40960 bytes.
        if (out.size() < stride * static_cast<size_t>(d.height) * s) return;
        if (scale == 1)
            d.draw_row(out.data(), stride, static_cast<size_t>(band));
        else
            d.draw_row_scaled(out.data(), stride, static_cast<size_t>(band), s);
    };
    // A cell shows its foreground where its glyph has a dot and its background where it has none,
    // the ninth column the background unless it repeats the eighth.
    picture.mark_used = [d, shown_rows](std::array<bool, 256>& used) {
        // Of each glyph of each map (map A, attribute bit 3, second): bit 0, a dot set in one of
        // its lines; bit 1, one clear.
        std::array<uint8_t, 512> dots{};
        // Entries 0-255 are map B's glyphs and 256-511 map A's; the cast drops the ninth bit, so
        // both halves run through codes 0-255.
        for (size_t g = 0; g < 512; ++g) {
            const uint8_t code = static_cast<uint8_t>(g);
            const uint8_t* glyph = d.glyph_of(code, g >= 256 ? 0x08 : 0);
            // OR over the lines finds a set dot, AND a clear one. A blank glyph ends with both 0
            // and gets 2, background only; a solid one ends with both 0xFF and gets 1, or 3 where
            // a clear ninth column adds background.
            uint8_t any = 0, all = 0xFF;
            for (int line = 0; line < d.height; ++line) {
                any |= glyph[line];
                all &= glyph[line];
            }
            const bool ninth_clear = d.width == 9 && !repeats_ninth_column(code);
            dots[g] = static_cast<uint8_t>((any != 0 ? 1 : 0) | (all != 0xFF || ninth_clear ? 2 : 0));
        }
        // What each attribute's cells show, then their colours: a cell costs one look.
        std::array<uint8_t, 256> seen{};
        for (size_t at = 0; at < shown_rows * d.line_bytes(); at += 2) {
            const uint8_t code = d.cells[at], attr = d.cells[at + 1];
            // Attribute 0x1F has bit 3 set, so its code 0x41 looks up entry 256 + 65 = 321. ORing
            // gathers what all the cells of one attribute show.
            seen[attr] |= dots[(attr & 0x08 ? 256u : 0u) + code];
        }
        // Colours are worked out once an attribute, not once a cell; an attribute no cell has
        // keeps 0 and marks nothing.
        for (size_t attr = 0; attr < 256; ++attr) {
            const auto [fg, bg] = d.colours_of(static_cast<uint8_t>(attr));
            if (seen[attr] & 1) used[fg] = true;
            if (seen[attr] & 2) used[bg] = true;
        }
    };
    return picture;
}

banded_picture text_picture(std::span<const uint8_t> cells, int rows, const vga_font& font,
                            const std::array<rgb6, 256>& palette, bool blink_on, const text_look& look) {
    // This vector may die on return, since text_bands copies the colours into the picture's
    // palette.
    const std::vector<rgb8> colours = shown_colours(palette, 16);
    return text_picture(cells, text_columns, rows, glyphs_of(font), std::span<const rgb8, 16>(colours.data(), 16),
                        blink_on, look);
}

indexed_image render_text(std::span<const uint8_t> cells, int rows, const vga_font& font,
                          const std::array<rgb6, 256>& palette, bool blink_on, const text_look& look, int columns) {
    const std::vector<rgb8> colours = shown_colours(palette, 16);
    return render_cells(cells, columns, rows, glyphs_of(font), std::span<const rgb8, 16>(colours.data(), 16), blink_on,
                        look);
}

indexed_image render_machine_text(const machine_state& m, const vga_font& rom, bool blink_on) {
    const std::vector<rgb8> colours = shown_colours(m.dac, 16);
    return render_cells(m.text, text_columns, screen_rows(m), screen_glyphs(m, rom),
                        std::span<const rgb8, 16>(colours.data(), 16), blink_on, m.look);
}

indexed_image render_13h(std::span<const uint8_t> pixels, const std::array<rgb6, 256>& dac) {
    indexed_image image;
    image.width = vga_width;
    image.height = vga_height;
    image.index.assign(vga_bytes, 0);
    // Pixels beyond the screen's size are dropped, and where there are too few the zeros assigned
    // above remain.
    std::copy_n(pixels.begin(), std::min(pixels.size(), size_t{vga_bytes}), image.index.begin());
    image.palette = shown_colours(dac, 256);
    return image;
}

indexed_image render_graphics(const graphics_screen& screen, const std::array<rgb6, 256>& dac) {
    indexed_image image;
    image.width = screen.width;
    image.height = screen.height;
    image.index.assign(screen.pixels.begin(), screen.pixels.end());
    // Cuts surplus pixels or pads missing ones with index 0, so the index always matches width
    // times height.
    image.index.resize(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), 0);
    image.palette = shown_colours(dac, 256);
    return image;
}

// Both graphics cases return before the font is loaded, so they work without it and leave `error`
// alone; only text mode can fail.
std::optional<indexed_image> render_screen(const machine_state& m, std::string* error) {
    if (m.video_mode == mode_13h) return render_13h(m.vga, m.dac);
    if (const std::optional<graphics_screen> g = graphics_of(m)) return render_graphics(*g, m.dac);
    const vga_font* font = load_vga_font(error);
    if (!font) return std::nullopt;
    return render_machine_text(m, *font, true);
}

rgb_image to_rgb(const indexed_image& image) {
    rgb_image out{image.width, image.height, {}};
    // A negative side counts as 0; cast straight to size_t it would become an enormous count.
    const size_t pixels =
        static_cast<size_t>(std::max(image.width, 0)) * static_cast<size_t>(std::max(image.height, 0));
    // Starting from black covers both the pixels the index lacks and those skipped below for lying
    // beyond the palette.
    out.rgb.assign(pixels * 3, 0);
    for (size_t i = 0; i < std::min(pixels, image.index.size()); ++i) {
        const uint8_t v = image.index[i];
        if (v >= image.palette.size()) continue;
        const rgb8 c = image.palette[v];
        out.rgb[i * 3] = c.r;
        out.rgb[i * 3 + 1] = c.g;
        out.rgb[i * 3 + 2] = c.b;
    }
    return out;
}

std::optional<indexed_image> to_indexed(const rgb_image& image) {
    const size_t pixels =
        static_cast<size_t>(std::max(image.width, 0)) * static_cast<size_t>(std::max(image.height, 0));
    // Checked first because the loop reads three bytes for each pixel unchecked; surplus bytes are
    // ignored.
    if (image.rgb.size() < pixels * 3) return std::nullopt;
    indexed_image out{image.width, image.height, std::vector<uint8_t>(pixels), {}};
    glyph_drawing::colour_table table;
    uint32_t last = 0xFFFFFFFF;  // no colour: the first pixel is always looked up
    uint8_t last_index = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = image.rgb.data() + i * 3;
        // Packed as 0xRRGGBB, a colour is at most 0xFFFFFF and so can't equal the starting value
        // of `last`.
        const uint32_t c = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        // Pictures of the screen run in long spans of one colour: most pixels repeat the last.
        if (c != last && !table.find(c, last_index)) return std::nullopt;
        // `last` and `last_index` stay a pair: for red, red, blue the table is asked twice and the
        // second red reuses the index already held.
        last = c;
        out.index[i] = last_index;
    }
    // Taken only after the loop, when the table has met every colour of the picture.
    out.palette = std::move(table.palette);
    return out;
}

}  // namespace pc
