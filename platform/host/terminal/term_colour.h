// Colours on a terminal: which depth it takes, the terminal colour nearest to a VGA colour, and
// the shortest SGR sequence from one pen to another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::host::term {

// palette256_vga: the 256-colour palette with its first 16 entries set to the VGA colours
// (term_palette.h), never asked for by --colors.
enum class colour_depth : uint8_t { ansi16, palette256, truecolor, palette256_vga };

struct rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const rgb8&, const rgb8&) = default;
};

// A colour in the form the terminal is sent it: truecolor 0xRRGGBB, palette256 an index 16-255,
// ansi16 an index 0-15 in ANSI order (1 = red, 4 = blue, 8-15 the bright ones), palette256_vga
// either of the last two.
using term_colour = uint32_t;
// The terminal's own default colour (SGR 39 / 49), which cleared and scrolled-in cells have.
constexpr term_colour default_colour = 0x0100'0000;
// Nothing known about the terminal's pen: the next change sends everything.
constexpr term_colour unknown_colour = 0x0200'0000;

// The depth to use: `forced` (--colors) wins; then COLORTERM truecolor or 24bit or a *-direct TERM
// give truecolor, a *256color* TERM the 256-colour palette, anything else 16.
colour_depth choose_depth(std::optional<colour_depth> forced, std::string_view term, std::string_view colorterm);

term_colour colour_for(rgb8 c, colour_depth depth);
// Nearest of the 6x6x6 cube and grey ramp of the 256-colour palette (16-255; 0-15 vary by terminal).
int nearest_256(rgb8 c);
// Nearest of the 16 VGA text colours, as an ANSI index (the terminal's 16 colours stand for them).
int nearest_16(rgb8 c);
// The colour palette index `i` (16-255) of the 256-colour palette shows.
rgb8 palette_256_rgb(int i);

struct pen {
    term_colour fg = unknown_colour, bg = unknown_colour;
    friend bool operator==(const pen&, const pen&) = default;
};

// Append the SGR sequence that takes the terminal's pen from `from` to `to`, as short as it can
// be; nothing when they agree. With `need_fg` false the foreground does not matter (a blank cell)
// and is left as it is. Returns the pen the terminal has afterwards.
pen append_pen_change(std::string& out, const pen& from, const pen& to, bool need_fg, colour_depth depth);

}  // namespace pc::host::term
