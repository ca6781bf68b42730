// The built-in screen images: the crunched image format, its decoder and the two images.
//
// A crunched image is a byte stream painting an 80-column text screen from its top-left cell:
//   0-15   the attribute's foreground (low nibble) becomes the value
//   16-23  the attribute's background (bits 4-6) becomes value - 16
//   24     new line: writing goes on 160 bytes after the current row start
//   25 n   n + 1 spaces
//   26 n c n + 1 copies of byte c
//   27     the blink bit is inverted
//   28-31  nothing
//   32-255 the byte is written as the next cell's character
// Each cell written takes the current attribute, which starts at 0.
#pragma once

#include <cstdint>
#include <span>

#include "platform/pc/machine.h"

namespace marl::browser {

// Colour text video memory, B800:0000, that both images are drawn into.
inline const std::span<uint8_t, pc::text_bytes> screenaddr{pc::text_memory(), pc::text_bytes};

// The images, made by tools/crunch_screen.py from marlview/browser/screens/*.screen.
extern const std::span<const uint8_t> MAIN_MNU;
extern const std::span<const uint8_t> BYEBYE_MNU;

// Decodes the first `length` bytes of `source` (never more than it holds) into `destination`.
// Cells beyond the end of `destination` are not written, and a run whose count or character
// byte lies beyond the data ends the decoding.
void uncrunch(std::span<const uint8_t> source, std::span<uint8_t> destination, uint16_t length);
// Clears the screen in the console's attribute and draws the main screen.
void load_main();
// Clears the screen and draws the goodbye and key-help screen.
void load_byebye();

}  // namespace marl::browser
