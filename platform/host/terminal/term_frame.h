// What the terminal is to show: a grid of host cells (a Unicode character, foreground and
// background) the size of the terminal, built from the emulated screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/terminal/term_colour.h"
#include "platform/pc/machine.h"

namespace pc::host::term {

// Text mode needs the whole 80x25 screen; a smaller terminal gets a one-line notice instead,
// but for one of 24 rows (xterm's and many others' default), which shows 24 of the 25. A screen of
// 50 rows shows whole in a terminal of 50 rows, else halved (build_halved_text_frame).
constexpr int min_columns = text_columns;
constexpr int min_rows = text_rows;
constexpr int min_rows_cut = text_rows - 1;

struct cell {
    char32_t ch = U' ';
    term_colour fg = default_colour, bg = default_colour;  // fg is default_colour on a blank cell
    friend bool operator==(const cell&, const cell&) = default;
};

// A cell as drawn: a blank (a space, or a character in its own background colour) keeps no
// foreground, so two blanks of one background compare equal and cost no colour change. The
// terminal's default foreground and background differ, so they never make a blank.
constexpr cell make_cell(char32_t ch, term_colour fg, term_colour bg) {
    if (ch == U' ' || (fg == bg && fg != default_colour)) return {U' ', default_colour, bg};
    return {ch, fg, bg};
}

struct frame {
    int width = 0, height = 0;
    std::vector<cell> cells;  // row by row
    bool cursor_visible = false;
    int cursor_col = 0, cursor_row = 0;
    bool has_blink = false;  // some cell looks different in the two blink phases

    cell& at(int col, int row) { return cells[static_cast<size_t>(row * width + col)]; }
    const cell& at(int col, int row) const { return cells[static_cast<size_t>(row * width + col)]; }
};

// A frame of `width` x `height` blank cells in the default colours, cursor hidden.
void reset_frame(frame& f, int width, int height);

// The terminal's colours for the 16 text attributes' colours (DAC registers 0-15).
void text_palette(const machine_state& m, colour_depth depth, term_colour (&out)[16]);

// Where the 80x25 text screen goes in a larger terminal (--placement).
enum class text_placement { centre, top_left };

// Text mode in a terminal of at least 80 columns and the screen's rows, centred or at the top left; with
// `blink_visible` false the foreground of blinking cells is hidden. The BIOS cursor shows where it is when its shape is
// visible.
void build_text_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible, frame& out,
                      text_placement where = text_placement::top_left);

// Which of the text screen's rows a terminal of `shown` rows (fewer than 25) starts with: the rows
// kept are together, as the program laid them out. A blank row at the bottom or the top goes first
// (the bottom's first), unless the cursor is on it; else the row farthest from the cursor goes,
// the top one on a tie, as status bars are at the bottom.
int first_row_shown(const machine_state& m, int shown);
// Text mode in a terminal of 80 columns or more and min_rows_cut to 24 rows: the rows
// first_row_shown picks (the cursor's among them), placed across as build_text_frame places them.
void build_cut_text_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible,
                          frame& out, text_placement where = text_placement::top_left);

// A screen of 50 rows in a terminal of 80 columns or more and min_rows_cut to 49 rows: two rows a
// host cell in upper half blocks, each half the colour its cell shows from afar (foreground and
// background mixed by how much of the cell the glyph covers), so that every row of the art is
// seen at once; placed across and down as build_text_frame places text. A terminal of 24 rows
// shows the first 48. No cursor shows.
void build_halved_text_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible,
                             frame& out, text_placement where = text_placement::top_left);

// Where the picture of a graphics mode goes: `columns` x `half_rows` picture pixels (two a cell,
// one above the other) at cell `left`, `top`.
struct picture_area {
    int left = 0, top = 0, columns = 0, half_rows = 0;
};
// 1:1 when the terminal has enough cells (320x100 for mode 13h), else as large as fits keeping the
// shape; centred.
picture_area place_picture(int width, int height, int picture_width = vga_width, int picture_height = vga_height);
// Mode 13h or a VESA mode with upper-half blocks, area-averaged down when the terminal is smaller;
// the rest black.
void build_13h_frame(const machine_state& m, int width, int height, colour_depth depth, frame& out);

// The notice shown while the terminal is below 80x24, wrapped at word breaks to the terminal's
// width so that the size needed and the size found are both seen.
std::string size_notice(int width, int height);
void build_notice_frame(int width, int height, frame& out);

// What stays on the normal screen when the program has ended by itself: the text screen's rows
// down to the last one that is not blank (or the cursor's row), in their colours, then the cursor
// where the program left it when that is below them, else at the start of the line below them
// (the shell's prompt must not land on the last drawn row). Nothing in mode 13h.
std::string closing_screen(const machine_state& m, colour_depth depth);

// Whichever of the above the machine's mode and the terminal's size call for.
void build_frame(const machine_state& m, int width, int height, colour_depth depth, bool blink_visible, frame& out,
                 text_placement where = text_placement::top_left);

}  // namespace pc::host::term
