// Start values of the virtual screen and the interpreter's state.
#include "marlview/ansi/ansi.h"

namespace marl::ansi {

void reset() {
    // Clears the whole capacity, where start_load clears only the buf_lines lines in use.
    ansi_buf.fill(0);
    line_wrap = true;
    asked_ice = -1;
    cur_x = 1;
    cur_y = 1;
    cattr = 7;
    screen_top = 0;
    screen_length = 25;
    scrollable = 1;
    esc_pressed = 0;
}

std::optional<int16_t> lines_of(std::string_view value) {
    // Five characters are enough for 10000 and keep n at 99999 or less, so it cannot overflow;
    // "00800" still reads as 800.
    if (value.empty() || value.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < default_buf_lines || n > max_buf_lines) return std::nullopt;
    return static_cast<int16_t>(n);
}

}  // namespace marl::ansi
