// What the two loader targets share: the input given from memory as a text stream gives a file's
// bytes, one load, and the checks on what a load leaves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_machine.h"
#include "marlview/ansi/ansi.h"

namespace fuzz {

// What a load leaves besides the buffer.
struct load_result {
    int16_t cur_x, cur_y, screen_top, scrollable;
    uint8_t cattr;
    bool operator==(const load_result&) const = default;
};

// The bytes as a text stream gives them: every CR dropped, nothing from the first 1Ah on.
inline std::span<const uint8_t> text_form(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> text;
    if (const void* eof = std::memchr(data, 0x1A, size))
        size = static_cast<size_t>(static_cast<const uint8_t*>(eof) - data);
    text.resize(size);
    uint8_t* out = text.data();
    for (const uint8_t* p = data; p < data + size;) {
        const auto* cr = static_cast<const uint8_t*>(std::memchr(p, '\r', static_cast<size_t>(data + size - p)));
        const uint8_t* piece_end = cr ? cr : data + size;
        out = std::copy(p, piece_end, out);
        p = cr ? cr + 1 : piece_end;
    }
    return {text.data(), static_cast<size_t>(out - text.data())};
}

// Loads `text` into a fresh buffer; the cursor, the window and the flags must stay in their ranges.
inline load_result load_checked(std::span<const uint8_t> text) {
    namespace a = marl::ansi;
    a::screen_top = 0;
    a::screen_length = 25;
    a::load_text(text);
    check(a::cur_x >= 1 && a::cur_x <= a::last_x() && (a::cur_x & 1) == 1);  // last_x: the grid's width
    check(a::cur_y >= 1 && a::cur_y <= a::grid.lines && a::grid.lines <= a::buf_lines);
    check(a::screen_top >= 0 && a::screen_top <= a::max_screen_top());
    check(a::screen_length == 25);
    check(a::scrollable == 0 || a::scrollable == 1);
    check(a::esc_pressed == 0);
    return {a::cur_x, a::cur_y, a::screen_top, a::scrollable, a::cattr};
}

}  // namespace fuzz
