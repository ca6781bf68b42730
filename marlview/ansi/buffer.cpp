// Plain bytes: storing characters at the cursor and advancing lines.
#include "marlview/ansi/ansi.h"

#include "marlview/ansi/sequences.h"

namespace marl::ansi {

void line_advance() {
    // On line 800 the cursor stays put, so later text overwrites the last line.
    if (cur_y >= buf_lines) return;
    ++cur_y;
    if (cur_y - screen_top > screen_length) screen_top = static_cast<int16_t>(cur_y - screen_length);
}

void add_char_to_buf(uint8_t c) {
    uint8_t* cell = ansi_buf.data() + (cur_y - 1) * line_bytes + (cur_x - 1);
    cell[0] = c;
    cell[1] = cattr;
    cur_x = static_cast<int16_t>(cur_x + 2);
    if (cur_x > line_bytes) {
        cur_x = 1;
        line_advance();
    }
}

void add_char(uint8_t c) {
    switch (c) {
    case 8:
        if (cur_x > 2) cur_x = static_cast<int16_t>(cur_x - 2);
        break;
    case 10:
        cur_x = 1;
        line_advance();
        break;
    default:
        // Every other control byte (7, 9, 12, ...) is a glyph like any character.
        add_char_to_buf(c);
        break;
    }
}

void reset() {
    ansi_buf.fill(0);
    cur_x = 1;
    cur_y = 1;
    cattr = 7;
    screen_top = 0;
    screen_length = 25;
    scrollable = 1;
    esc_pressed = 0;
}

}  // namespace marl::ansi
