// While a piece in one of the scene's other formats is shown, the machine shows it with its own
// font and colours, loaded as a DOS program loads them: glyphs into the character generator
// through int 10h AX=1110h (the second 256 into block 1, AX=1103h then selecting it by attribute
// bit 3), colours into DAC registers 0-15 through AX=1012h, blinking off (AX=1003h) for formats
// with 16 backgrounds. The browser's font, colours and look come back when it is left.
#pragma once

#include <array>

#include "marlview/ansi/piece.h"
#include "platform/pc/machine.h"

namespace marl::display {

// Loads `piece`'s font and palette into the machine (the text look: blinking off for formats with
// 16 backgrounds).
void load_piece_look(const ansi::art_piece& piece);

class showing_piece {
public:
    explicit showing_piece(const ansi::art_piece& piece);
    ~showing_piece();
    showing_piece(const showing_piece&) = delete;
    showing_piece& operator=(const showing_piece&) = delete;

private:
    std::array<pc::rgb6, 16> colours_{};
};

}  // namespace marl::display
