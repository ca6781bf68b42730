// The one way a piece's bytes are read: a cursor over a span, bounds-checked; past the end it gives
// 0 and sets `overrun`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace marl::ansi {

struct piece_reader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
    bool overrun = false;

    bool at_end() const { return pos >= bytes.size(); }
    size_t remaining() const { return pos < bytes.size() ? bytes.size() - pos : 0; }
    uint8_t u8() {
        if (pos >= bytes.size()) {
            overrun = true;
            return 0;
        }
        return bytes[pos++];
    }
    uint16_t u16() {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    uint32_t u32_big_endian() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | u8();
        return v;
    }
    // Up to `n` bytes; fewer (and `overrun`) when the span ends first.
    std::span<const uint8_t> take(size_t n) {
        if (n > remaining()) {
            overrun = true;
            n = remaining();
        }
        const std::span<const uint8_t> part = bytes.subspan(pos, n);
        pos += n;
        return part;
    }
};

}  // namespace marl::ansi
