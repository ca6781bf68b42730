// The one way FLI bytes are read: a cursor over a span, little-endian, bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tamblo {

// Reads past the end give 0 and set `overrun`.
struct byte_reader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
    bool overrun = false;

    size_t remaining() const { return bytes.size() - pos; }
    uint8_t u8() {
        if (pos >= bytes.size()) {
            overrun = true;
            return 0;
        }
        return bytes[pos++];
    }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (uint32_t{u16()} << 16);
    }
    // The next `n` bytes, or nullptr (and `overrun`, nothing taken) when fewer remain.
    const uint8_t* next(size_t n) {
        if (n > remaining()) {
            overrun = true;
            return nullptr;
        }
        const uint8_t* at = bytes.data() + pos;
        pos += n;
        return at;
    }
    // Up to `n` bytes; fewer (and `overrun`) when the span ends first.
    std::span<const uint8_t> take(size_t n) {
        if (n > remaining()) {
            overrun = true;
            n = remaining();
        }
        std::span<const uint8_t> part = bytes.subspan(pos, n);
        pos += n;
        return part;
    }
};

}  // namespace tamblo
