// The screen as a picture for a terminal that shows pixels: graphics modes through the DAC, and (with
// --graphics-text) text mode with the VGA font, its blink and the BIOS cursor.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/machine.h"
#include "platform/picture/picture.h"

namespace pc::host::term {

// Mode 13h (320x200) or a VESA mode at its size, with the DAC's colours.
rgb_image picture_13h(const machine_state& m);
// Text mode: 640x400 (720x400 in 9-dot cells) in the machine's text look, blinking characters
// shown when `blink_on`, the cursor (in its cell's foreground colour) when it is visible and
// `cursor_on`.
rgb_image picture_text(const machine_state& m, const vga_font& font, bool blink_on, bool cursor_on);

}  // namespace pc::host::term
