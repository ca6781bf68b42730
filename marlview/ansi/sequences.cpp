// One short handler per final byte of the supported ESC [ sequences.
#include "marlview/ansi/sequences.h"

#include <algorithm>
#include <string_view>

#include "marlview/ansi/ansi.h"
#include "platform/pc/machine.h"
#include "platform/text/libc.h"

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

void cursor_up(const char* p) { cur_y = held(cur_y - count(p), 1, grid.lines); }

void cursor_down(const char* p) { cur_y = held(cur_y + count(p), 1, std::min<int>(grid.lines, window_bottom())); }

void cursor_right(const char* p) { cur_x = held(cur_x + 2 * count(p), 1, last_x()); }

void cursor_left(const char* p) { cur_x = held(cur_x - 2 * count(p), 1, last_x()); }

// Rows count from the top of the window and are not limited to its height.
void cursor_position(const char* p) {
    cur_y = held(screen_top + count(p), 1, grid.lines);
    const char* column = after_semicolon(p);
    cur_x = column ? held(2 * count(column) - 1, 1, last_x()) : int16_t{1};
}

// Only the window's lines are erased, characters and attributes alike.
void erase_display() {
    const int first = screen_top;
    const int last = std::min<int>(grid.lines, screen_top + screen_length);
    if (last <= first) return;
    std::fill(grid.cells + first * grid.row_bytes, grid.cells + last * grid.row_bytes, uint8_t{0});
}

// Characters from the cursor cell to the last column go; their attributes stay.
void erase_line() {
    uint8_t* line = grid.cells + (cur_y - 1) * grid.row_bytes;
    for (int i = cur_x - 1; i < grid.row_bytes; i += 2) line[i] = 0;
}

// One SGR parameter, moving `text` past it and its ';' (nullptr after the last). Plain digits,
// nearly every parameter there is, are read here; anything else goes through scan_int.
int16_t sgr_field(const char*& text) {
    int value = 0;
    if (pc::isdigit(*text)) {
        value = static_cast<int>(pc::read_digits(text, sgr::value_cap));
    } else if (pc::scan_int(text, &value) != 1) {
        value = 0;
    }
    while (*text && *text != ';') ++text;
    text = *text ? text + 1 : nullptr;
    return sgr::code_of(value);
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
    cur_x = held(saved.column, 1, last_x());
    cur_y = held(int64_t{screen_top} + saved.row, 1, grid.lines);
}

// --- the sequences of later art, known only with --modern ----------------------------------

// The PC colour (0-15) nearest to an 8-bit r, g, b, as the DAC shows the standard palette; the
// lower number on a tie.
uint8_t nearest_colour(int64_t r, int64_t g, int64_t b) {
    uint8_t best = 0;
    int64_t best_distance = INT64_MAX;
    for (uint8_t i = 0; i < pc::standard_colours.size(); ++i) {
        const pc::rgb6 c = pc::standard_colours[i];
        const int64_t dr = r - pc::dac_to_8bit(c.r), dg = g - pc::dac_to_8bit(c.g), db = b - pc::dac_to_8bit(c.b);
        const int64_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

// ESC[0;R;G;Bt sets the background, ESC[1;R;G;Bt the foreground, to the nearest of the 16
// colours (a bright background sets bit 7, shown as such where iCE colours are in force). False
// for any other use of 't' (window operations and the like), which stays outside the subset.
bool true_colour(const char* p) {
    std::array<int64_t, 4> v{};
    const char* field = p;
    for (size_t i = 0; i < v.size(); ++i) {
        if (!field || !pc::isdigit(static_cast<unsigned char>(*field))) return false;
        v[i] = std::clamp<int64_t>(param(field), 0, 255);
        field = after_semicolon(field);
    }
    if (field || v[0] > 1) return false;
    const uint8_t colour = nearest_colour(v[1], v[2], v[3]);
    cattr =
        v[0] == 1 ? static_cast<uint8_t>((cattr & 0xF0) | colour) : static_cast<uint8_t>((cattr & 0x0F) | colour << 4);
    return true;
}

// ESC[?7h / ESC[?33h (set) and ESC[?7l / ESC[?33l (reset): wrapping at column 80 and the iCE
// colours. Other modes are ignored when set, as always, and outside the subset when reset.
bool private_mode(std::string_view p, bool set) {
    if (p.substr(0, p.size() - 1) == "?7") {
        line_wrap = set;
        return true;
    }
    if (p.substr(0, p.size() - 1) == "?33") {
        asked_ice = set ? 1 : 0;
        return true;
    }
    return set;
}

bool modern_sequence(const char* p, uint8_t final_byte) {
    switch (final_byte) {
    case 'h': return private_mode(p, true);
    case 'l': return private_mode(p, false);
    case 'n': return std::string_view(p) == "6n";  // a BBS asking where the cursor is: no one answers
    case 't': return true_colour(p);
    default: return false;
    }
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
    case 'h': return !modern || modern_sequence(params, final_byte);  // without it modes change nothing
    case 'm': graphic_rendition(params); return true;
    case 's': save_cursor(saved); return true;
    case 'u': restore_cursor(saved); return true;
    default: return modern && modern_sequence(params, final_byte);
    }
}

}  // namespace marl::ansi
