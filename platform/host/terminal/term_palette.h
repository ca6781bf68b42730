// The terminal's 16 colours set to the VGA's while the program runs, and put back after: where a
// terminal takes no 24-bit colour question (urxvt answers no status string) but tells its palette
// (OSC 4), and on the Linux console through its own ESC ] P, whose colours are its system's
// (setvtrgb, vt.default_red...) and not always the VGA's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/terminal/term_colour.h"

namespace pc::host::term {

// The VGA colour that the terminal's entry `ansi` (0-15, ANSI order: 1 = red, 4 = blue) stands for.
rgb8 vga_colour_of_ansi(int ansi);

// OSC 4 asking for entries 0-15, each answered on its own. Ended by BEL: urxvt ends its answers to
// a question ended by ST with a lone ESC.
std::string palette_question();

// An answer's body, "3;rgb:cdcd/cdcd/0000": its entry and colour, or nothing for anything but
// an entry 0-15 with rgb: and one to four hex digits a channel (what is sent back to the terminal
// at the end is only ever that).
struct palette_answer {
    int entry = 0;
    std::string colour;
};
std::optional<palette_answer> read_palette_answer(std::string_view body);

// What the terminal's entries held, as it answered; complete once all 16 are known.
struct held_palette {
    std::array<std::string, 16> colour;
    bool complete() const;
};
void take_palette_answer(held_palette& held, std::string_view body);

// The bytes that set the 16 entries to the VGA colours, and those that put back what was there.
struct palette_change {
    std::string set, restore;
};
// Through OSC 4; put back as the terminal answered (OSC 104, a reset to the terminal's own
// defaults, is not taken by urxvt and would lose colours the user set while it ran).
palette_change osc_palette_change(const held_palette& held);
// The Linux console's: ESC ] P n rrggbb for each entry, ESC ] R (the system's colours) after. Each
// is closed by ST, which the console passes over, so that anything else sees a whole OSC.
palette_change linux_console_palette_change();

}  // namespace pc::host::term
