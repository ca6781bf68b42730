/*
 * Turns VGA colours into what a terminal of a given depth can show and writes the SGR sequences
 * that select them. A depth is chosen first; colour_for then gives an RGB value as a 24-bit number
 * or as a palette index found by weighted distance. The same depth has to go to append_pen_change
 * with that colour, as the number alone does not tell its form: 9 is bright red at 16 colours and
 * a nearly black blue in truecolor. Nothing is kept between calls, so the caller carries the pen
 * along.
 */
#include "platform/host/terminal/term_colour.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/pc/colour_numbers.h"
#include "platform/pc/machine.h"

namespace pc::host::term {

namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The six levels of each axis of the 256-colour palette's colour cube (indices 16-231).
constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};

// Weighted squared distance: the eye tells green steps apart best and blue worst.
int distance(rgb8 a, int r, int g, int b) {
    // At most 9 * 255 * 255 = 585225, so int holds the sum.
    int dr = a.r - r, dg = a.g - g, db = a.b - b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

int nearest_level(int v) {
    int best = 0;
    // A tie keeps the darker level: 115 is 20 away from both 95 and 135 and gives index 1.
    for (int i = 1; i < 6; ++i)
        if (std::abs(v - cube_levels[static_cast<size_t>(i)]) < std::abs(v - cube_levels[static_cast<size_t>(best)]))
            best = i;
    return best;
}

void append_number(std::string& out, uint32_t n) { out += std::to_string(n); }

void append_colour(std::string& out, term_colour c, bool background, colour_depth depth) {
    // Tested before the depth, as this marker lies above the 24-bit colours and truecolor would
    // mask it to black.
    if (c == default_colour) {
        out += background ? "49" : "39";
        return;
    }
    switch (depth) {
    case colour_depth::ansi16:
    case colour_depth::palette256_vga:
        // colour_for gives indices from 16 up here only for palette256_vga; below that the short
        // codes serve, so bright red 9 is 91 as foreground and 101 as background.
        if (c >= 16) {
            out += background ? "48;5;" : "38;5;";
            append_number(out, c);
        } else if (c < 8)
            append_number(out, (background ? 40 : 30) + c);
        else
            append_number(out, (background ? 100 : 90) + (c - 8));
        return;
    case colour_depth::palette256:
        out += background ? "48;5;" : "38;5;";
        append_number(out, c);
        return;
    case colour_depth::truecolor:
        out += background ? "48;2;" : "38;2;";
        append_number(out, c >> 16 & 0xFF);
        out += ';';
        append_number(out, c >> 8 & 0xFF);
        out += ';';
        append_number(out, c & 0xFF);
        return;
    }
}

void append_part(std::string& params, term_colour c, bool background, colour_depth depth) {
    if (!params.empty()) params += ';';
    append_colour(params, c, background, depth);
}

}  // namespace

colour_depth choose_depth(std::optional<colour_depth> forced, std::string_view term, std::string_view colorterm) {
    if (forced) return *forced;
    if (equals_ignoring_case(colorterm, "truecolor") || equals_ignoring_case(colorterm, "24bit"))
        return colour_depth::truecolor;
    if (term.ends_with("-direct") || term == "xterm-kitty") return colour_depth::truecolor;
    // Reached only when COLORTERM promised nothing more: xterm-256color with COLORTERM=truecolor
    // has already returned truecolor.
    if (contains(term, "256color")) return colour_depth::palette256;
    return colour_depth::ansi16;
}

rgb8 palette_256_rgb(int i) {
    if (i >= 232) {
        uint8_t v = static_cast<uint8_t>(8 + 10 * (i - 232));
        return {v, v, v};
    }
    // Needs `i` of at least 16, or a cube index goes negative. 102 gives k = 86, levels 2, 2, 2
    // and so (135, 135, 135).
    int k = i - 16;
    return {static_cast<uint8_t>(cube_levels[static_cast<size_t>(k / 36)]),
            static_cast<uint8_t>(cube_levels[static_cast<size_t>(k / 6 % 6)]),
            static_cast<uint8_t>(cube_levels[static_cast<size_t>(k % 6)])};
}

int nearest_256(rgb8 c) {
    // The cube is a grid, so its nearest point is the nearest level on each axis.
    int cube = 16 + 36 * nearest_level(c.r) + 6 * nearest_level(c.g) + nearest_level(c.b);
    rgb8 p = palette_256_rgb(cube);
    int best = cube, best_d = distance(c, p.r, p.g, p.b);
    // The weighted distance to grey v is least at the weighted mean; the nearest ramp step lies on
    // one side of it or the other.
    int mean = (2 * c.r + 4 * c.g + 3 * c.b) / 9;
    // For grey 128 the cube offers 102 at distance 441; step is (128 - 8) / 10 = 12, whose grey is
    // 128 exactly, so the result is 244. White would give step 24, hence the clamp.
    int step = std::clamp((mean - 8) / 10, 0, 23);
    for (int i = std::max(step - 1, 0); i <= std::min(step + 1, 23); ++i) {
        int v = 8 + 10 * i;
        int d = distance(c, v, v, v);
        if (d < best_d) {
            best = 232 + i;
            best_d = d;
        }
    }
    return best;
}

int nearest_16(rgb8 c) {
    int best = 0, best_d = std::numeric_limits<int>::max();
    for (size_t i = 0; i < standard_colours.size(); ++i) {
        const rgb6& s = standard_colours[i];
        int d = distance(c, dac_to_8bit(s.r), dac_to_8bit(s.g), dac_to_8bit(s.b));
        if (d < best_d) {
            best = static_cast<int>(i);
            best_d = d;
        }
    }
    return pc_colour[static_cast<size_t>(best & 7)] | (best & 8);  // PC number to ANSI number
}

term_colour colour_for(rgb8 c, colour_depth depth) {
    switch (depth) {
    case colour_depth::truecolor: return static_cast<term_colour>(c.r << 16 | c.g << 8 | c.b);
    case colour_depth::palette256: return static_cast<term_colour>(nearest_256(c));
    case colour_depth::ansi16: return static_cast<term_colour>(nearest_16(c));
    case colour_depth::palette256_vga: {
        // The VGA's own colours are exact in the first 16; others may be nearer in the cube.
        const int vga = nearest_16(c), cube = nearest_256(c);
        // Back from the ANSI index to the PC number: the table exchanges the red and blue bits, so
        // applying it twice restores the index.
        const rgb6& s = standard_colours[static_cast<size_t>(pc_colour[static_cast<size_t>(vga & 7)] | (vga & 8))];
        const rgb8 p = palette_256_rgb(cube);
        const bool vga_nearer =
            distance(c, dac_to_8bit(s.r), dac_to_8bit(s.g), dac_to_8bit(s.b)) <= distance(c, p.r, p.g, p.b);
        return static_cast<term_colour>(vga_nearer ? vga : cube);
    }
    }
    return default_colour;
}

pen append_pen_change(std::string& out, const pen& from, const pen& to, bool need_fg, colour_depth depth) {
    bool fg_change = need_fg && to.fg != from.fg;
    bool bg_change = to.bg != from.bg;
    if (!fg_change && !bg_change) return from;
    // Either the changes alone, or a reset to the default colours and then what is not default.
    std::string changes, from_reset = "0";
    if (fg_change) append_part(changes, to.fg, false, depth);
    if (bg_change) append_part(changes, to.bg, true, depth);
    // Tests for the default and not fg_change: the reset wipes an unchanged foreground too, so it
    // has to be sent again.
    if (need_fg && to.fg != default_colour) append_part(from_reset, to.fg, false, depth);
    if (to.bg != default_colour) append_part(from_reset, to.bg, true, depth);
    if (from_reset == "0") from_reset.clear();  // "\e[m" alone
    out += "\x1b[";
    // Equal lengths keep the plain changes. From red on blue to the defaults, "39;49" loses to the
    // empty reset.
    if (from_reset.size() < changes.size()) {
        out += from_reset;
        out += 'm';
        // The reset also dropped a foreground that was not needed, so the pen returned says
        // default there; carrying `to` on instead could skip a change still due.
        return {need_fg ? to.fg : default_colour, to.bg};
    }
    out += changes;
    out += 'm';
    return {fg_change ? to.fg : from.fg, to.bg};
}

}  // namespace pc::host::term
