// The escape sequences the interpreter acts on (ESC [ parameters final-byte).
#pragma once

#include <cstdint>

namespace marl::ansi {

// The cursor remembered by ESC[s, private to one load: a cur_x value and a row of the window.
struct saved_cursor {
    int16_t column = 1;
    int16_t row = 1;
    int32_t saves = 0;  // how many ESC[s were met
};

// Acts on one sequence: `params` is the NUL-terminated text after the '[' (possibly without its
// final byte, when the sequence was too long to keep whole), `final_byte` the letter that ended
// it. Returns false when the sequence is outside the supported subset: the period one, and with
// `modern` also ESC[?7l, ESC[?33h/l, ESC[6n and the colours of ESC[0;R;G;Bt and ESC[1;R;G;Bt.
bool apply_sequence(const char* params, uint8_t final_byte, saved_cursor& saved);

}  // namespace marl::ansi
