// The screen as a picture for a terminal that shows pixels: mode 13h through the DAC, and (with
// --graphics-text) text mode with the VGA font, its blink and the BIOS cursor.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host/picture.h"
#include "platform/machine.h"

namespace pc::host::term {

// The scan lines (0-15 of the 8x16 cell) a cursor shape lights, or nothing when it is hidden.
// Shapes made for an 8-line cell are stretched as a VGA BIOS does: lines 4-7 move down by 7, so
// the normal 0607h cursor is the underline at lines 13 and 14.
struct cursor_scan_lines {
    int first = 0, last = 0;
    friend bool operator==(const cursor_scan_lines&, const cursor_scan_lines&) = default;
};
std::optional<cursor_scan_lines> cursor_scan(uint16_t shape);

// Mode 13h: 320x200 with the DAC's colours.
rgb_image picture_13h(const machine_state& m);
// Text mode: 640x400 (720x400 in 9-dot cells) in the machine's text look, blinking characters
// shown when `blink_on`, the cursor (in its cell's foreground colour) when it is visible and
// `cursor_on`.
rgb_image picture_text(const machine_state& m, const vga_font& font, bool blink_on, bool cursor_on);

}  // namespace pc::host::term
