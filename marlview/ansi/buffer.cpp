// Start values of the virtual screen and the interpreter's state.
#include "marlview/ansi/ansi.h"

namespace marl::ansi {

void reset() {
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
    cut_off = false;
    load_columns = 80;
    grid = {ansi_buf.data(), line_bytes, buf_lines};
}

}  // namespace marl::ansi
