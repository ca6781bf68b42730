// The block art both loader benchmarks load: colour changes, shade and block characters, some
// cursor moves, CRLF lines; the ANSI loader's rate on it is the one the other loaders are held to.
#pragma once

#include <random>
#include <string>

namespace bench_support {

// Typical block art: colour changes, shade and block characters, some cursor moves, CRLF lines.
inline std::string generated_art(size_t size) {
    std::string text;
    std::mt19937 rng(11);
    while (text.size() < size) {
        text += "\x1b[" + std::to_string(rng() % 2) + ";3" + std::to_string(rng() % 8) + ";4" +
                std::to_string(rng() % 8) + "m";
        const int run = 8 + static_cast<int>(rng() % 24);
        for (int i = 0; i < run; ++i) text += static_cast<char>(0xB0 + rng() % 4 + (rng() % 3 == 0 ? 0x2B : 0));
        if (rng() % 4 == 0) text += "\x1b[" + std::to_string(1 + rng() % 6) + "C";
        if (rng() % 3 == 0) text += "\r\n";
    }
    text.resize(size);
    return text;
}

}  // namespace bench_support
