// The escape sequences the interpreter acts on (ESC [ parameters final-byte).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/colour.h"
#include "platform/text/libc.h"

namespace marl::ansi {

// The cursor remembered by ESC[s, private to one load: a cur_x value and a row of the window.
struct saved_cursor {
    int16_t column = 1;
    int16_t row = 1;
    int32_t saves = 0;  // how many ESC[s were met
};

// What the loader keeps of a sequence: its first 29 bytes from the '[' on, the final byte among them
// when it fits.
constexpr int kept_sequence_bytes = 29;

// Acts on one sequence: `params` is the NUL-terminated text after the '[' (possibly without its
// final byte, when the sequence was too long to keep whole), `final_byte` the letter that ended
// it. Returns false when the sequence is outside the supported subset: the period one, and with
// `modern` also ESC[?7l, ESC[?33h/l, ESC[6n and the colours of ESC[0;R;G;Bt and ESC[1;R;G;Bt.
bool apply_sequence(const char* params, uint8_t final_byte, saved_cursor& saved);

// The colour changes made of digits and ';' alone (ESC[0m, ESC[1;33m, ESC[0;1;37;40m), nearly every
// sequence in art, read straight from `after_esc`, the bytes after the ESC: when they hold one
// whole within the kept bytes, it is applied to `attr` as apply_sequence applies it to cattr, and
// the result is how many bytes it took. 0, with `attr` untouched, for anything else, which goes
// the general way. Inline: the loader's run loop takes these without leaving it.
//
// It is graphic_rendition on such parameters: each digit run read as sgr_field reads it, an
// empty parameter as 0, the letter read as part of the last.
inline size_t quick_colour_change(std::span<const uint8_t> after_esc, uint8_t& attr) {
    const std::span<const uint8_t> kept = after_esc.first(std::min<size_t>(after_esc.size(), kept_sequence_bytes));
    if (kept.empty() || kept[0] != '[') return 0;
    uint8_t changed = attr;
    int64_t value = 0;
    for (size_t i = 1; i < kept.size(); ++i) {
        const uint8_t c = kept[i];
        if (pc::isdigit(c)) {
            value = std::min<int64_t>(value * 10 + (c - '0'), sgr::value_cap);
        } else if (c == ';' || c == 'm') {
            changed = sgr_applied(changed, sgr::code_of(value));
            value = 0;
            if (c == 'm') {
                attr = changed;
                return i + 1;
            }
        } else {
            return 0;
        }
    }
    return 0;
}

// A cursor move to the right of digits alone (ESC[C, ESC[3C), the other sequence art is full of,
// read straight from `after_esc` as quick_colour_change reads a colour change, moving `cur_x_at`
// (a cur_x value) as cursor_right moves cur_x: by the count, no count or 0 counting as 1, never past
// the last column, whose cur_x is `last`. Returns how many bytes it took, or 0, with nothing moved,
// for anything else.
inline size_t quick_cursor_right(std::span<const uint8_t> after_esc, int& cur_x_at, int last) {
    const std::span<const uint8_t> kept = after_esc.first(std::min<size_t>(after_esc.size(), kept_sequence_bytes));
    if (kept.empty() || kept[0] != '[') return 0;
    auto p = kept.begin() + 1;
    // Any count from the width on ends on the last column, so one held at the widest grid moves as
    // the count itself would.
    const int64_t n = pc::read_digits(p, max_columns, kept.end());
    if (p == kept.end() || *p != 'C') return 0;
    cur_x_at = static_cast<int>(std::clamp<int64_t>(cur_x_at + 2 * std::max<int64_t>(n, 1), 1, last));
    return static_cast<size_t>(p - kept.begin()) + 1;
}

}  // namespace marl::ansi
