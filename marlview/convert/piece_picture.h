// A piece of the scene's other formats drawn whole (every column, every row) as ansilove draws it:
// in its own font and colours where it brings them, else the VGA font and the standard colours;
// TundraDraw's cells in their exact 24-bit colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "marlview/ansi/piece.h"
#include "platform/picture/picture.h"

namespace marl::display {

// The look is as --ice and --letter-spacing choose; formats with 16 backgrounds never blink.
pc::rgb_image piece_picture(const ansi::art_piece& piece, const pc::vga_font& rom, const pc::text_look& look);
// The picture as PNG bytes; empty with `error` set when it cannot be made.
std::vector<uint8_t> piece_png(const ansi::art_piece& piece, const pc::text_look& look, std::string& error);
// The piece's name of its format in JSON ("bin", "xbin", "adf", "idf", "tnd", "pcb").
const char* format_name(ansi::art_format format);

}  // namespace marl::display
