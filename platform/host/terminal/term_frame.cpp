#include "platform/host/terminal/term_frame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string_view>

#include "platform/host/terminal/term_planner.h"
#include "platform/picture/picture.h"
#include "platform/text/code_pages.h"
#include "platform/text/cp437.h"

namespace pc::host::term {

namespace {

rgb8 rgb_of(const rgb6& c) { return {dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)}; }

// CP437 0, 20h and FFh all show as an empty cell on a VGA.
char32_t glyph_of(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF ? U' ' : unicode_of_cp437(code); }

// Box filter from `from` source pixels down to `to` (to <= from): for each output pixel, the
// source pixels it covers and the share each has of it.
struct box_filter {
    std::vector<int> first;     // first source pixel of each output pixel
    std::vector<int> offset;    // where its weights start in `weight`
    std::vector<float> weight;  // shares, adding up to 1 for each output pixel
};

// From 5 pixels to 2 the step is 2.5: output 0 takes sources 0, 1, 2 with shares 0.4, 0.4, 0.2,
// and output 1 takes 2, 3, 4 with 0.2, 0.4, 0.4. A source pixel on a border is thus shared. `to`
// must be at least 1.
box_filter make_box_filter(int from, int to) {
    box_filter f;
    double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        double lo = i * step, hi = (i + 1) * step;
        int j0 = static_cast<int>(std::floor(lo));
        // The small subtraction keeps a rounding error just above a whole number from pulling in
        // one more pixel, and the minimum keeps the last range inside the source.
        int j1 = std::min(from, static_cast<int>(std::ceil(hi - 1e-9)));
        f.first.push_back(j0);
        f.offset.push_back(static_cast<int>(f.weight.size()));
        for (int j = j0; j < j1; ++j) {
            double overlap = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
            f.weight.push_back(static_cast<float>(overlap / step));
        }
    }
    // One closing entry, so that offset[i + 1] also ends the weights of the last output pixel.
    f.offset.push_back(static_cast<int>(f.weight.size()));
    return f;
}

// Channels from 0 to 255 in floating point, so that partial sums are not rounded before the
// averaging is done.
struct rgbf {
    float r = 0, g = 0, b = 0;
};

// The picture area-averaged to `columns` x `rows` pixels, row by row.
std::vector<rgbf> scaled_picture(const machine_state& m, const graphics_screen& g, int columns, int rows) {
    std::array<rgbf, 256> colour{};
    for (size_t i = 0; i < 256; ++i) {
        rgb8 c = rgb_of(m.dac[i]);
        colour[i] = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
    }

    box_filter fx = make_box_filter(g.width, columns), fy = make_box_filter(g.height, rows);
    std::vector<rgbf> across(static_cast<size_t>(g.height) * static_cast<size_t>(columns));
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* line = &g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width)];
        for (int i = 0; i < columns; ++i) {
            rgbf sum;
            for (int k = fx.offset[static_cast<size_t>(i)]; k < fx.offset[static_cast<size_t>(i) + 1]; ++k) {
                const rgbf& c = colour[line[fx.first[static_cast<size_t>(i)] + k - fx.offset[static_cast<size_t>(i)]]];
                float w = fx.weight[static_cast<size_t>(k)];
                sum.r += w * c.r, sum.g += w * c.g, sum.b += w * c.b;
            }
            across[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(i)] = sum;
        }
    }
    std::vector<rgbf> out(static_cast<size_t>(rows * columns));
    for (int j = 0; j < rows; ++j) {
        for (int k = fy.offset[static_cast<size_t>(j)]; k < fy.offset[static_cast<size_t>(j) + 1]; ++k) {
            int y = fy.first[static_cast<size_t>(j)] + k - fy.offset[static_cast<size_t>(j)];
            float w = fy.weight[static_cast<size_t>(k)];
            for (int i = 0; i < columns; ++i) {
                rgbf& o = out[static_cast<size_t>(j * columns + i)];
                const rgbf& c = across[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(i)];
                o.r += w * c.r, o.g += w * c.g, o.b += w * c.b;
            }
        }
    }
    return out;
}

// Plain ASCII text in lines of at most `width` characters, broken after spaces; a word longer
// than a line is cut into pieces.
std::vector<std::string> wrap_words(std::string_view text, int width) {
    // At least one character a line, or nothing would be taken and the loop would not end.
    const size_t w = static_cast<size_t>(std::max(width, 1));
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t take = std::min(text.size(), w);
        if (take < text.size()) {
            // Looks one character past the line, so a word that just fits is kept whole: "abc def"
            // at width 3 finds the space at 3 and takes "abc". Without a usable space the word is
            // cut at the width.
            size_t space = text.substr(0, take + 1).rfind(' ');
            if (space != std::string_view::npos && space > 0) take = space;
        }
        lines.emplace_back(text.substr(0, take));
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

// The character each glyph of the machine's font RAM is shown as: the nearest ROM glyph's, worked
// out again only when the glyphs change.
const std::array<uint8_t, 512>& shown_codes(const machine_state& m) {
    struct kept {
        bool valid = false;
        uint8_t height = 0;
        std::array<uint8_t, font_maps * map_bytes> ram{};
        std::array<uint8_t, 512> codes{};
    };
    static kept k;
    const bool same = k.valid && k.height == m.font.height && k.ram == m.font.ram;
    if (!same) {
        const vga_font* rom = load_vga_font();
        k.valid = rom != nullptr;
        if (rom)
            k.codes = nearest_rom_codes(m, *rom);
        else
            for (size_t i = 0; i < k.codes.size(); ++i) k.codes[i] = static_cast<uint8_t>(i);
        k.height = m.font.height;
        k.ram = m.font.ram;
    }
    return k.codes;
}

// Clamped before the cast, since a value outside 0 to 255 would wrap round.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

void reset_frame(frame& f, int width, int height) {
    f.width = width;
    f.height = height;
    f.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), cell{});
    f.cursor_visible = false;
    f.cursor_col = f.cursor_row = 0;
    f.has_blink = false;
}

void text_palette(const machine_state& m, colour_depth depth, term_colour (&out)[16]) {
    for (size_t i = 0; i < 16; ++i) out[i] = colour_for(rgb_of(m.dac[i]), depth);
}

void build_text_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible, frame& out,
                      text_placement where) {
    reset_frame(out, width, height);
    const bool centre = where == text_placement::centre;
    const int left = centre ? std::max(0, (width - text_columns) / 2) : 0;
    const int rows = screen_rows(m);
    const int top = centre ? std::max(0, (height - rows) / 2) : 0;
    term_colour colours[16];
    text_palette(m, depth, colours);
    // A program's own glyphs show as the nearest character of the ROM font, from the map the cell
    // uses; glyphs a program loaded for a code page as that code page's characters.
    const bool by_code_page = m.font.user_font && m.code_page != 437 && !two_maps(m.font.map_select);
    const std::array<uint8_t, 512>* codes =
        m.font.user_font && !m.font.rom_glyphs && !by_code_page ? &shown_codes(m) : nullptr;
    const uint8_t fg_mask = m.font.user_font && two_maps(m.font.map_select) ? 0x07 : 0x0F;
    for (int row = 0; row < rows && top + row < height; ++row) {
        for (int col = 0; col < text_columns; ++col) {
            size_t at = static_cast<size_t>((row * text_columns + col) * 2);
            uint8_t attr = m.text[at + 1];
            uint8_t code = m.text[at];
            if (codes) {
                const int map = attr & 0x08 ? map_a_of(m.font.map_select) : map_b_of(m.font.map_select);
                code = (*codes)[static_cast<size_t>(map * glyphs_per_map + code)];
            }
            // Attribute bit 7 blinks the foreground, the background then having only 8 colours; with
            // blinking disabled (iCE colours) it is the background's bright bit.
            const char32_t ch = by_code_page && code >= 0x80 ? unicode_of_code(m.code_page, code) : glyph_of(code);
            cell shown = make_cell(ch, colours[attr & fg_mask], colours[background_of(attr, m.look)]);
            const bool blinking = blinks(attr, m.look) && shown.ch != U' ';
            out.has_blink = out.has_blink || blinking;
            if (blinking && !blink_visible) shown = make_cell(U' ', shown.fg, shown.bg);
            out.at(left + col, top + row) = shown;
        }
    }
    out.cursor_visible = cursor_lines(m).has_value();
    out.cursor_col = left + m.cursor_col;
    out.cursor_row = top + m.cursor_row;
}

namespace {
// A row of the text screen that shows nothing: every cell blank on black.
bool blank_row(const machine_state& m, int row) {
    for (int col = 0; col < text_columns; ++col) {
        const size_t at = static_cast<size_t>((row * text_columns + col) * 2);
        const uint8_t code = m.text[at], attr = m.text[at + 1];
        const bool no_glyph =
            code == 0x00 || code == 0x20 || code == 0xFF || (attr & 0x0F) == background_of(attr, m.look);
        if (!no_glyph || background_of(attr, m.look) != 0) return false;
    }
    return true;
}
}  // namespace

int first_row_shown(const machine_state& m, int shown) {
    int first = 0, last = screen_rows(m) - 1;  // the rows still kept
    const int cursor = std::clamp<int>(m.cursor_row, 0, last);
    while (last - first + 1 > std::max(shown, 1)) {
        if (last != cursor && blank_row(m, last))
            --last;
        else if (first != cursor && blank_row(m, first))
            ++first;
        else if (cursor - first >= last - cursor)
            ++first;
        else
            --last;
    }
    return first;
}

void build_cut_text_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible,
                          frame& out, text_placement where) {
    frame whole;
    build_text_frame(m, width, screen_rows(m), depth, blink_visible, whole, where);
    const int first = first_row_shown(m, height);
    reset_frame(out, width, height);
    const int rows = std::min(height, screen_rows(m) - first);
    std::copy_n(whole.cells.begin() + static_cast<std::ptrdiff_t>(first) * width, static_cast<size_t>(rows) * width,
                out.cells.begin());
    out.has_blink = whole.has_blink;
    out.cursor_col = whole.cursor_col;
    out.cursor_row = whole.cursor_row - first;
    // The cursor's row is always kept at 24 rows; at fewer a cursor left out shows nowhere.
    out.cursor_visible = whole.cursor_visible && out.cursor_row >= 0 && out.cursor_row < rows;
    if (!out.cursor_visible) out.cursor_row = std::clamp(out.cursor_row, 0, std::max(height - 1, 0));
}

picture_area place_picture(int width, int height, int picture_width, int picture_height) {
    picture_area a;
    if (width >= picture_width && height * 2 >= picture_height) {
        a.columns = picture_width;
        a.half_rows = picture_height;
    } else {
        double scale = std::min(static_cast<double>(width) / picture_width, 2.0 * height / picture_height);
        a.columns = std::clamp(static_cast<int>(picture_width * scale + 1e-9), 1, picture_width);
        a.half_rows = std::clamp(static_cast<int>(picture_height * scale + 1e-9), 1, picture_height);
    }
    a.left = std::max(0, (width - a.columns) / 2);
    a.top = std::max(0, (height - (a.half_rows + 1) / 2) / 2);
    return a;
}

void build_13h_frame(const machine_state& m, int width, int height, colour_depth depth, frame& out) {
    reset_frame(out, width, height);
    term_colour black = colour_for({0, 0, 0}, depth);
    for (cell& c : out.cells) c = make_cell(U' ', black, black);
    const std::optional<graphics_screen> g = graphics_of(m);
    if (width <= 0 || height <= 0 || !g) return;
    picture_area a = place_picture(width, height, g->width, g->height);
    bool one_to_one = a.columns == g->width && a.half_rows == g->height;
    // 1:1 each pixel is a DAC colour: 256 lookups instead of one a pixel.
    std::array<term_colour, 256> dac_colour{};
    std::vector<rgbf> px;
    if (one_to_one) {
        for (size_t i = 0; i < 256; ++i) dac_colour[i] = colour_for(rgb_of(m.dac[i]), depth);
    } else {
        px = scaled_picture(m, *g, a.columns, a.half_rows);
    }
    auto colour_at = [&](int x, int y) {
        if (y >= a.half_rows) return black;
        if (one_to_one)
            return dac_colour[g->pixels[static_cast<size_t>(y) * static_cast<size_t>(g->width) +
                                        static_cast<size_t>(x)]];
        const rgbf& c = px[static_cast<size_t>(y * a.columns + x)];
        return colour_for({to_byte(c.r), to_byte(c.g), to_byte(c.b)}, depth);
    };
    for (int row = 0; row * 2 < a.half_rows && a.top + row < height; ++row) {
        for (int x = 0; x < a.columns && a.left + x < width; ++x) {
            // U+2580 upper half block: the upper pixel in the foreground, the lower in the background.
            out.at(a.left + x, a.top + row) = make_cell(U'\u2580', colour_at(x, row * 2), colour_at(x, row * 2 + 1));
        }
    }
}

std::string size_notice(int width, int height) {
    return "The screen needs a terminal of at least 80x25; this one is " + std::to_string(width) + "x" +
           std::to_string(height) + ".";
}

void build_notice_frame(int width, int height, frame& out) {
    // Negative sizes become 0 before they reach the cell count, where the conversion to size_t
    // would make them huge.
    reset_frame(out, std::max(width, 0), std::max(height, 0));
    if (width <= 0 || height <= 0) return;
    const std::vector<std::string> lines = wrap_words(size_notice(width, height), width);
    // Lines that do not fit the height are dropped. The notice is ASCII, so one byte is one cell,
    // and wrapping has already kept each line within the width.
    for (int row = 0; row < height && row < static_cast<int>(lines.size()); ++row) {
        const std::string& line = lines[static_cast<size_t>(row)];
        for (size_t i = 0; i < line.size(); ++i)
            out.at(static_cast<int>(i), row) =
                make_cell(static_cast<char32_t>(line[i]), default_colour, default_colour);
    }
}

std::string closing_screen(const machine_state& m, colour_depth depth) {
    if (is_graphics_mode(m)) return {};
    const int rows = screen_rows(m);
    frame f;
    build_text_frame(m, text_columns, rows, depth, true, f);
    term_colour colours[16];
    text_palette(m, depth, colours);
    // Blank here: nothing but the black a DOS screen is cleared to.
    auto blank = [&](const cell& c) { return c == make_cell(U' ', colours[7], colours[0]); };
    auto length = [&](int row) {
        int n = text_columns;
        while (n > 0 && blank(f.at(n - 1, row))) --n;
        return n;
    };
    int last = -1;
    for (int row = 0; row < rows; ++row)
        if (length(row) > 0) last = row;
    int cursor_row = std::min<int>(m.cursor_row, rows - 1);
    int cursor_col = std::min<int>(m.cursor_col, text_columns - 1);
    int end_row = std::max(last, cursor_row);
    std::string out = "\r";
    for (int row = 0; row <= end_row; ++row) {
        pen p;
        for (int col = 0, n = length(row); col < n; ++col) {
            const cell& c = f.at(col, row);
            p = append_pen_change(out, p, {c.fg, c.bg}, c.ch != U' ', depth);
            append_utf8(out, c.ch);
        }
        if (!(p == pen{})) out += "\x1b[m";
        if (row < end_row) out += "\r\n";
    }
    if (cursor_row <= last) return out + "\r\n";  // end_row is the last drawn row
    out += "\r";
    if (cursor_col > 0) out += "\x1b[" + std::to_string(cursor_col) + "C";
    return out;
}

namespace {

// How much of a cell its glyph's dots cover (0-1): from the machine's font RAM once glyphs are
// loaded there, else from the VGA font; a cell that is not blank counts as half covered when no
// font can be read.
float glyph_cover(const machine_state& m, uint8_t code, uint8_t attr) {
    const char_generator& g = m.font;
    const uint8_t* glyph = nullptr;
    int height = char_height;
    if (g.user_font) {
        const int map = attr & 0x08 ? map_a_of(g.map_select) : map_b_of(g.map_select);
        glyph = g.ram.data() + static_cast<size_t>(map) * map_bytes + size_t{code} * glyph_slot_bytes;
        height = std::clamp(int{g.height}, 1, glyph_slot_bytes);
    } else if (const vga_font* rom = load_vga_font()) {
        glyph = rom->data() + size_t{code} * char_height;
    }
    if (!glyph) return glyph_of(code) == U' ' ? 0.0f : 0.5f;
    int dots = 0;
    for (int line = 0; line < height; ++line) dots += std::popcount(static_cast<unsigned>(glyph[line]));
    return static_cast<float>(dots) / static_cast<float>(8 * height);
}

// A cell's colour seen from afar: its foreground and background mixed by how much the glyph covers.
rgb8 cell_colour(const machine_state& m, uint8_t code, uint8_t attr, bool blink_visible) {
    const uint8_t fg_mask = m.font.user_font && two_maps(m.font.map_select) ? 0x07 : 0x0F;
    const rgb8 bg = rgb_of(m.dac[background_of(attr, m.look)]);
    if (blinks(attr, m.look) && !blink_visible) return bg;
    const rgb8 fg = rgb_of(m.dac[attr & fg_mask]);
    const float cover = glyph_cover(m, code, attr);
    auto mix = [cover](uint8_t f, uint8_t b) { return to_byte(cover * f + (1.0f - cover) * b); };
    return {mix(fg.r, bg.r), mix(fg.g, bg.g), mix(fg.b, bg.b)};
}

}  // namespace

void build_halved_text_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible,
                             frame& out, text_placement where) {
    reset_frame(out, width, height);
    const int pairs = (screen_rows(m) + 1) / 2;
    const bool centre = where == text_placement::centre;
    const int left = centre ? std::max(0, (width - text_columns) / 2) : 0;
    const int top = centre ? std::max(0, (height - pairs) / 2) : 0;
    auto colour_at = [&](int col, int row) {
        if (row >= screen_rows(m)) return colour_for({0, 0, 0}, depth);
        const size_t at = static_cast<size_t>((row * text_columns + col) * 2);
        const uint8_t code = m.text[at], attr = m.text[at + 1];
        out.has_blink = out.has_blink || (blinks(attr, m.look) && glyph_cover(m, code, attr) > 0.0f);
        return colour_for(cell_colour(m, code, attr, blink_visible), depth);
    };
    for (int pair = 0; pair < pairs && top + pair < height; ++pair)
        for (int col = 0; col < text_columns && left + col < width; ++col)
            // U+2580 upper half block: the upper row's cell in the foreground, the lower's in the background.
            out.at(left + col, top + pair) =
                make_cell(U'\u2580', colour_at(col, pair * 2), colour_at(col, pair * 2 + 1));
    // The cursor is a line of a cell, which a half of a host cell cannot show.
    out.cursor_visible = false;
}

void build_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible, frame& out,
                 text_placement where) {
    if (is_graphics_mode(m))
        build_13h_frame(m, width, height, depth, out);
    else if (screen_rows(m) > text_rows && width >= min_columns && height >= min_rows_cut && height < screen_rows(m))
        build_halved_text_frame(m, width, height, depth, blink_visible, out, where);
    else if (screen_rows(m) > text_rows && width >= min_columns && height >= screen_rows(m))
        build_text_frame(m, width, height, depth, blink_visible, out, where);
    else if (width >= min_columns && height >= min_rows_cut && height < min_rows)
        build_cut_text_frame(m, width, height, depth, blink_visible, out, where);
    else if (width < min_columns || height < min_rows)
        build_notice_frame(width, height, out);
    else
        build_text_frame(m, width, height, depth, blink_visible, out, where);
}

}  // namespace pc::host::term
