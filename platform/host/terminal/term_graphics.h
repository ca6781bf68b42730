// Pixels in the terminal: which picture protocol the terminal speaks (kitty's graphics protocol
// or sixel), the questions asked to find out and their answers, and where the picture goes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/host_options.h"
#include "platform/host/terminal/term_keys.h"

namespace pc::host::term {

enum class graphics_mode : uint8_t { cells, kitty, sixel };

// A terminal multiplexer (tmux, screen) sits between us and the terminal: it neither passes
// pictures on nor answers for the terminal, so no question is asked there.
bool inside_multiplexer(std::string_view term, std::string_view tmux, std::string_view sty);

// What the answers told so far.
struct graphics_probe {
    bool kitty_ok = false;
    bool attributes_seen = false;         // the device attributes reply: every earlier question is answered
    bool sixel = false;                   // attribute 4 in it
    int cell_width = 0, cell_height = 0;  // pixels, 0 while not known
    int colour_registers = 0;             // sixel colour registers, 0 while not known
    int max_width = 0, max_height = 0;    // largest sixel picture, 0 while not known
};
// Fold one reply in (replies nobody asked for change nothing harmful: each field is bounded).
void take_reply(graphics_probe& p, const terminal_reply& r);

// The first questions: kitty's graphics query (a 1x1 picture, id 31, never stored), the cell
// size, then the primary device attributes, which every terminal answers, and last.
std::string first_questions();
// Asked of a sixel terminal after the first answer: its colour registers and largest picture.
std::string sixel_questions();

// The mode to use: a forced protocol wins; auto takes kitty, then sixel, else cells.
graphics_mode choose_graphics(graphics_choice choice, const graphics_probe& p);

// The terminal in pixels: its cells and the size of one.
struct pixel_screen {
    int columns = 0, rows = 0;
    int cell_width = 0, cell_height = 0;
};

// Where a picture of `width` x `height` goes: at a whole `scale`, its top left in cell
// (`column`, `row`) and then `x_offset`, `y_offset` pixels into that cell (kitty can offset; a
// sixel picture starts at a cell's corner). scale 0: it does not fit.
struct pixel_placement {
    int scale = 0;
    int column = 0, row = 0;
    int x_offset = 0, y_offset = 0;
    friend bool operator==(const pixel_placement&, const pixel_placement&) = default;
};
// The largest whole scale at which the picture fits (within `max_width` x `max_height` when they
// are not 0), centred; with `wanted_scale` (--graphics-scale) that scale, or the largest that fits
// when it does not. A sixel picture keeps off the last row: a picture that reaches it scrolls the
// screen.
pixel_placement place_pixels(const pixel_screen& s, int width, int height, graphics_mode mode, int max_width = 0,
                             int max_height = 0, int wanted_scale = 0);

}  // namespace pc::host::term
