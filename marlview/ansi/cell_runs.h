// Cells made from a run of bytes and one byte beside each (characters in one attribute, or
// attributes of one character), eight at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace marl::ansi {

// The cells of `bytes` at `out`, each with `same`: `bytes` the characters (`bytes_first`, the
// even bytes) or the attributes. Each half of a word of bytes is spread into every second byte of
// a word, `same` in the others.
inline void put_cells(uint8_t* out, std::span<const uint8_t> bytes, uint8_t same, bool bytes_first) {
    static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
    const int shift = bytes_first ? 0 : 8;
    const uint64_t sames = (bytes_first ? 0x0100010001000100u : 0x0001000100010001u) * same;
    const auto spread = [sames, shift](uint64_t four) {
        four = (four | four << 16) & 0x0000FFFF0000FFFFu;
        return ((four | four << 8) & 0x00FF00FF00FF00FFu) << shift | sames;
    };
    const size_t n = bytes.size(), from = bytes_first ? 0 : 1, beside = 1 - from;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, bytes.data() + i, 8);
        const uint64_t low = spread(eight & 0xFFFFFFFFu), high = spread(eight >> 32);
        std::memcpy(out + i * 2, &low, 8);
        std::memcpy(out + i * 2 + 8, &high, 8);
    }
    for (; i < n; ++i) {
        out[i * 2 + from] = bytes[i];
        out[i * 2 + beside] = same;
    }
}

}  // namespace marl::ansi
