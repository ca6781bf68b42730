// Internal to the PNG reader and writer: what both sides of the format share.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

namespace pc::png {

constexpr std::array<uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The Paeth predictor: of the pixels left, above and above-left, the one nearest to left + above - above-left.
inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, to_a = std::abs(p - a), to_b = std::abs(p - b), to_c = std::abs(p - c);
    return static_cast<uint8_t>(to_a <= to_b && to_a <= to_c ? a : to_b <= to_c ? b : c);
}

}  // namespace pc::png
