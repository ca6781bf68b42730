// One short handler per final byte of the supported ESC [ sequences.
#include "marlview/ansi/sequences.h"

#include <algorithm>

#include "marlview/ansi/ansi.h"
#include "platform/libc.h"

namespace marl::ansi {
namespace {

// A parameter read as sscanf "%d" reads it; 0 when there is no number. Already held to int's
// range by scan_int, so the sums below are done in 64 bits and never overflow.
inline int64_t param(const char* text) {
    int value = 0;
    return pc::scan_int(text, &value) == 1 ? value : 0;
}

int64_t count(const char* text) {
    const int64_t n = param(text);
    return n <= 0 ? 1 : n;
}

// The text after the first ';', or nullptr when there is none. Parameters are a few bytes
// long, so a plain loop beats a library call here.
const char* after_semicolon(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p == ';') return p + 1;
    return nullptr;
}

int16_t held(int64_t v, int64_t lo, int64_t hi) { return static_cast<int16_t>(std::clamp(v, lo, hi)); }

int16_t window_bottom() { return static_cast<int16_t>(screen_top + screen_length); }

void cursor_up(const char* p) { cur_y = held(cur_y - count(p), 1, buf_lines); }

void cursor_down(const char* p) { cur_y = held(cur_y + count(p), 1, std::min<int16_t>(buf_lines, window_bottom())); }

void cursor_right(const char* p) { cur_x = held(cur_x + 2 * count(p), 1, last_cur_x); }

void cursor_left(const char* p) { cur_x = held(cur_x - 2 * count(p), 1, last_cur_x); }

// Rows count from the top of the window and are not limited to its height.
void cursor_position(const char* p) {
    cur_y = held(screen_top + count(p), 1, buf_lines);
    const char* column = after_semicolon(p);
    cur_x = column ? held(2 * count(column) - 1, 1, last_cur_x) : int16_t{1};
}

// Only the window's lines are erased, characters and attributes alike.
void erase_display() {
    const int first = screen_top;
    const int last = std::min<int>(buf_lines, screen_top + screen_length);
    if (last <= first) return;
    std::fill(ansi_buf.begin() + first * line_bytes, ansi_buf.begin() + last * line_bytes, uint8_t{0});
}

// Characters from the cursor cell to column 80 go; their attributes stay.
void erase_line() {
    uint8_t* line = ansi_buf.data() + (cur_y - 1) * line_bytes;
    for (int i = cur_x - 1; i < line_bytes; i += 2) line[i] = 0;
}

// One SGR parameter, moving `text` past it and its ';' (nullptr after the last). Plain digits,
// nearly every parameter there is, are read here; anything else goes through scan_int.
int16_t sgr_field(const char*& text) {
    int value = 0;
    if (pc::isdigit(*text)) {
        value = static_cast<int>(pc::read_digits(text, 100000));  // past 16 bits: no colour
    } else if (pc::scan_int(text, &value) != 1) {
        value = 0;
    }
    while (*text && *text != ';') ++text;
    text = *text ? text + 1 : nullptr;
    return static_cast<int16_t>(std::clamp(value, int{INT16_MIN}, int{INT16_MAX}));
}

// Every parameter in order; an empty one passes 0 (so ESC[m is a reset).
void graphic_rendition(const char* p) {
    for (const char* text = p; text;) ansi_color(sgr_field(text));
}

void save_cursor(saved_cursor& saved) {
    saved.column = cur_x;
    saved.row = static_cast<int16_t>(cur_y - screen_top);
    if (saved.saves < INT32_MAX) ++saved.saves;
}

void restore_cursor(const saved_cursor& saved) {
    cur_x = held(saved.column, 1, last_cur_x);
    cur_y = held(int64_t{screen_top} + saved.row, 1, buf_lines);
}

}  // namespace

bool apply_sequence(const char* params, uint8_t final_byte, saved_cursor& saved) {
    switch (final_byte) {
    case 'A': cursor_up(params); return true;
    case 'B': cursor_down(params); return true;
    case 'C': cursor_right(params); return true;
    case 'D': cursor_left(params); return true;
    case 'H':
    case 'f': cursor_position(params); return true;
    case 'J': erase_display(); return true;
    case 'K': erase_line(); return true;
    case 'h': return true;  // modes (ESC[?7h) change nothing here
    case 'm': graphic_rendition(params); return true;
    case 's': save_cursor(saved); return true;
    case 'u': restore_cursor(saved); return true;
    default: return false;
    }
}

}  // namespace marl::ansi
