// UTF-8, the one encoder every text the platform hands to the host goes through.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// `c` (a Unicode scalar value) as UTF-8, appended to `out`.
inline void append_utf8(std::string& out, char32_t c) {
    auto put = [&out](uint32_t v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | c >> 18), put(0x80 | (c >> 12 & 0x3F)), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
    }
}

}  // namespace pc
