// Short moves and fills of pixel bytes, the packets' way of writing, shared by the FLI and FLC
// decoders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamblo {

// Packets move at most 128 bytes. For such short stretches a few fixed-size moves, the last one
// overlapping the one before, beat the start-up cost of a block move; nothing is read or written
// outside [source, source + n) and [target, target + n).
inline void move_short(uint8_t* target, const uint8_t* source, size_t n) {
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(target + i, source + i, 16);
        std::memcpy(target + n - 16, source + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(target, source, 8);
        std::memcpy(target + n - 8, source + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(target, source, 4);
        std::memcpy(target + n - 4, source + n - 4, 4);
    } else if (n > 0) {
        target[0] = source[0];
        target[n / 2] = source[n / 2];
        target[n - 1] = source[n - 1];
    }
}

inline void fill_short(uint8_t* target, uint8_t value, size_t n) {
    const uint64_t pattern = 0x0101010101010101ULL * value;
    if (n >= 16) {
        const std::array<uint64_t, 2> wide = {pattern, pattern};
        for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(target + i, wide.data(), 16);
        std::memcpy(target + n - 16, wide.data(), 16);
    } else if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(target + i, &pattern, 8);
        std::memcpy(target + n - 8, &pattern, 8);
    } else if (n >= 4) {
        std::memcpy(target, &pattern, 4);
        std::memcpy(target + n - 4, &pattern, 4);
    } else if (n > 0) {
        target[0] = value;
        target[n / 2] = value;
        target[n - 1] = value;
    }
}

// `n` bytes of the pair `first`, `second` over and over (FLC's word runs; an odd `n` ends on
// `first`), in 8-byte pieces.
inline void fill_pairs(uint8_t* target, uint8_t first, uint8_t second, size_t n) {
    const std::array<uint8_t, 8> pattern = {first, second, first, second, first, second, first, second};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(target + i, pattern.data(), 8);
    for (; i < n; ++i) target[i] = i % 2 == 0 ? first : second;
}

}  // namespace tamblo
