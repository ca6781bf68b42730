// The change and scroll planner: what to send a terminal that shows one frame so that it shows
// the next, as few bytes as it can.
#pragma once

#include <string>

#include "platform/host/terminal/term_colour.h"
#include "platform/host/terminal/term_frame.h"
#include "platform/text/utf8.h"

namespace pc::host::term {

// What the terminal shows, as far as we know.
struct terminal_view {
    frame shown;
    bool known = false;      // false: the next update clears the screen first
    pen current;             // the terminal's SGR colours
    int col = -1, row = -1;  // the terminal's cursor, -1 when not known
    bool cursor_on = false;  // the host cursor is showing
};

struct plan_settings {
    colour_depth depth = colour_depth::truecolor;
    // Scroll with delete and insert line (the Linux console has no CSI S and T).
    bool scroll_by_lines = false;
};

// Rows `top`..`bottom` (0-based, inclusive) move by `lines`: up when positive, down when negative.
struct scroll_move {
    int top = 0, bottom = 0, lines = 0;
    friend bool operator==(const scroll_move&, const scroll_move&) = default;
};

// The scroll of part of the screen that saves most over drawing the changes in place, or a
// move of 0 lines when none saves anything. The frames have the same size.
scroll_move find_scroll(const frame& shown, const frame& next);

// Append what takes the terminal from `view` to `next`; `view` then describes `next`.
void plan_update(terminal_view& view, const frame& next, const plan_settings& settings, std::string& out);

}  // namespace pc::host::term
