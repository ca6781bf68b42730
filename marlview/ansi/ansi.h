// The virtual screen and the ANSI interpreter that reads a whole file into it.
//
// ansi_buf holds buf_lines lines (all 10,000 unless --lines=N says otherwise) of 80 cells in the PC
// text-mode layout (character, attribute), so any 25 consecutive lines are an exact image of an
// 80x25 screen. While loading, a 25-line window follows the cursor down the buffer; positions given
// by the file are relative to that window.
//
// A load that wraps at another width than 80 (--columns) writes into a grid of that width instead,
// loaded_piece's cells (piece.h), whose first 80 columns are then copied into ansi_buf.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "marlview/ansi/colour.h"
#include "platform/dos/dos.h"
#include "platform/pc/options.h"
#include "platform/text/control_bytes.h"

namespace marl::ansi {

constexpr int16_t default_buf_lines = 800;  // the period buffer (--lines=800)
constexpr int16_t max_buf_lines = 10'000;   // the most --lines may ask for, and --lines=auto's
constexpr int16_t line_bytes = 160;
constexpr int16_t last_cur_x = 159;                       // attribute byte of column 80
constexpr int buf_capacity = max_buf_lines * line_bytes;  // 1,600,000

// The buffer's storage is sized for the largest choice; only its first buf_lines lines are used,
// cleared and shown, and the views scroll only as far as the piece reached.
inline std::array<uint8_t, buf_capacity> ansi_buf{};
inline int16_t buf_lines = default_buf_lines;  // set once from --lines, before any load
// Whether a load that goes on past the buffer's last line says so there (--lines=auto): with a
// number of lines asked for, later text overwrites the last line as the period viewer's did.
inline bool note_cut = false;
// The last load went on past the buffer's last line (a line feed or wrap was refused there).
inline bool cut_off = false;
inline int16_t max_screen_top() { return static_cast<int16_t>(buf_lines - 25); }
inline int buf_bytes() { return buf_lines * line_bytes; }

// --columns: the width a load wraps at. 80 is the period width; auto (0) takes the width SAUCE
// gives character data, 0 there meaning 80 and a wider one held at max_columns.
constexpr int16_t max_columns = 1000;
constexpr int16_t columns_from_sauce = 0;
inline int16_t columns_setting = 80;  // set once from --columns
// The width the next load wraps at (1-max_columns), chosen by its caller (columns_for).
inline int16_t load_columns = 80;

// The grid the load under way writes into: ansi_buf, or the wide piece's cells for another width.
// Its lines are buf_lines, fewer where that many lines of a wide grid would pass max_grid_cells.
struct load_grid {
    uint8_t* cells = nullptr;
    int row_bytes = line_bytes;
    int lines = default_buf_lines;
};
constexpr size_t max_grid_cells = size_t{4} << 20;  // as max_piece_cells: 8 MiB of cells at most
inline load_grid grid{ansi_buf.data(), line_bytes, default_buf_lines};
inline int16_t last_x() { return static_cast<int16_t>(grid.row_bytes - 1); }  // cur_x of the last column

// The sequences of later art (--modern): off, the loader knows only the period subset. The
// program turns them on unless --modern=off; the loader alone (tests) starts without them.
inline bool modern = false;
// Whether a character stored at column 80 moves the cursor to the next line (ESC[?7h, the start
// value) or leaves it on column 80 (ESC[?7l, only with --modern).
inline bool line_wrap = true;
// The colour mode the file asked for last with ESC[?33h (1: iCE, bright backgrounds) or ESC[?33l
// (0: blinking); -1 when it asked for neither. Only with --modern.
inline int8_t asked_ice = -1;
// cur_x is the offset within the line of the cursor cell's attribute byte: 2 * column - 1.
inline int16_t cur_x = 1;
inline int16_t cur_y = 1;       // 1-buf_lines
inline int16_t screen_top = 0;  // lines above the window
inline int16_t screen_length = 25;
inline int16_t scrollable = 1;   // 0: the load stopped at an unsupported sequence
inline int16_t esc_pressed = 0;  // 1: the user aborted the load with Escape
// For tests: the loader without its fast paths, every plain byte stored by add_char and every
// sequence collected and applied by apply_sequence, to compare the fast paths against.
inline bool general_path_only = false;

// Interprets the file `path` (a DOS path) into ansi_buf. A file that cannot be opened ends the
// program with status 1. With `clear_only` (the streamed view, which reads the file itself) the
// file is only opened and the buffer cleared.
void open_ansi(const char* path, bool clear_only);
// Interprets an already opened stream from a fresh start, as open_ansi does after opening, and
// closes it. `interactive` polls the keyboard for Escape and prints the animation hint; without it
// the load runs to the end of the file silently.
void load_stream(pc::stream* file, bool interactive);
// Interprets `text` as load_stream does a stream that gives exactly these bytes (a text stream
// has dropped every CR and stopped before any 1Ah), without key polls: for benchmarks and tests.
void load_text(std::span<const uint8_t> text);
// One byte outside an escape sequence.
void add_char(uint8_t c);
// Stores `c` with cattr at the cursor and advances the cursor.
void add_char_to_buf(uint8_t c);
// The cursor one line down (not past the buffer's last line), the window following it.
void line_advance();

// Start values of everything above but `buf_lines`, `note_cut`, `columns_setting` and `modern`,
// which a run sets once (tests).
void reset();

// What the last line says when a load was cut there (note_cut), for a grid of `lines` lines.
std::string cut_note(int lines);

// --lines=N sets buf_lines, --lines=auto (0) the most with the note; --modern sets modern.
inline constexpr std::array<pc::option_word, 1> lines_words{{{"auto", 0}}};
inline constexpr std::array<std::string_view, 4> offered_lines{"800", "2000", "5000", "10000"};
inline constexpr pc::option_row lines_option{
    .name = "lines",
    .kind = pc::option_kind::number,
    .help =
        "a buffer of N lines for scrolling and --render (default: auto, up to 10000 as the piece needs,"
        " saying where it cuts; 800: the period buffer)",
    .words = lines_words,
    .low = default_buf_lines,
    .high = max_buf_lines,
    .offered = offered_lines};
inline constexpr std::array<pc::option_word, 2> modern_words{{{"on", 1}, {"off", 0}}};
inline constexpr std::array<pc::option_word, 1> columns_words{{{"auto", columns_from_sauce}}};
inline constexpr std::array<std::string_view, 4> offered_columns{"80", "132", "160", "auto"};
inline constexpr pc::option_row columns_option{
    .name = "columns",
    .kind = pc::option_kind::number,
    .help =
        "wrap text art at N columns and keep what lies past 80: the viewers pan it with Left and Right,"
        " --render draws it whole (default: 80; auto: the width its SAUCE gives, up to 1000)",
    .words = columns_words,
    .low = 1,
    .high = max_columns,
    .offered = offered_columns};
inline constexpr pc::option_row modern_option{
    .name = "modern",
    .kind = pc::option_kind::word,
    .help =
        "read ESC[?33h/l (iCE), ESC[?7l (no wrap), ESC[6n and ESC[...t colours (default: on;"
        " off: the period set alone, later art streamed)",
    .words = modern_words,
    .bare = "on"};

// Plain bytes are most of every file: these are inline so the loader's loop keeps them close.

// The cursor and the window's top as locals: a store into ansi_buf may alias the globals, so a
// loop that kept them there would reload them after every character.
// The grid's cells and row length travel with them for the same reason.
struct cursor_place {
    int x, y, top;
    uint8_t* cells;
    int row_bytes, lines;
};
inline cursor_place cursor_now() { return {cur_x, cur_y, screen_top, grid.cells, grid.row_bytes, grid.lines}; }
inline void set_cursor(const cursor_place& at) {
    cur_x = static_cast<int16_t>(at.x);
    cur_y = static_cast<int16_t>(at.y);
    screen_top = static_cast<int16_t>(at.top);
}

// `at` one line down, the window of `length` lines following it. On the last line the cursor stays
// put, so later text overwrites the last line.
inline void advance_line(cursor_place& at, int length) {
    if (at.y >= at.lines) {
        cut_off = true;
        return;
    }
    ++at.y;
    if (at.y - at.top > length) at.top = at.y - length;
}

inline void line_advance() {
    cursor_place at = cursor_now();
    advance_line(at, screen_length);
    set_cursor(at);
}

// The one store of a character: `c` with `attr` at `at`, which moves on a cell, past the grid's
// last column (80) to the next line with a window of `length` lines following it. The last line
// keeps the cursor.
inline void store_char(cursor_place& at, uint8_t c, uint8_t attr, int length) {
    uint8_t* cell = at.cells + (at.y - 1) * at.row_bytes + (at.x - 1);
    cell[0] = c;
    cell[1] = attr;
    at.x += 2;
    if (at.x > at.row_bytes) {
        // Without wrapping (ESC[?7l) the cursor stays on the last column and later text overwrites it.
        if (!line_wrap) {
            at.x = at.row_bytes - 1;
            return;
        }
        at.x = 1;
        advance_line(at, length);
    }
}

// Characters as store_char stores them one by one: the cells before the last of a line in one
// go, each line's last through store_char, which wraps.
inline void store_chars(cursor_place& at, std::span<const uint8_t> text, uint8_t attr, int length) {
    while (!text.empty()) {
        const size_t before_last = static_cast<size_t>(at.row_bytes - 1 - at.x) / 2;
        const size_t n = std::min(before_last, text.size());
        uint8_t* cell = at.cells + (at.y - 1) * at.row_bytes + (at.x - 1);
        for (size_t i = 0; i < n; ++i) {
            cell[2 * i] = text[i];
            cell[2 * i + 1] = attr;
        }
        at.x += static_cast<int>(2 * n);
        text = text.subspan(n);
        if (text.empty()) break;
        store_char(at, text.front(), attr, length);
        text = text.subspan(1);
    }
}

inline void add_char_to_buf(uint8_t c) {
    cursor_place at = cursor_now();
    store_char(at, c, cattr, screen_length);
    set_cursor(at);
}

inline void add_char(uint8_t c) {
    if (c == pc::ascii::bs) {
        if (cur_x > 2) cur_x = static_cast<int16_t>(cur_x - 2);
    } else if (c == pc::ascii::lf) {
        cur_x = 1;
        line_advance();
    } else {
        // Every other control byte (7, 9, 12, ...) is a glyph like any character.
        add_char_to_buf(c);
    }
}

}  // namespace marl::ansi
