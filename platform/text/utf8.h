// UTF-8: the one encoder every text the platform hands to the host goes through, and the one
// decoder every text it takes from outside (names, titles, keys typed, font tables) goes through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

constexpr bool is_utf8_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the character a lead byte starts: 1 to 4, or 0 for a byte that starts none (a
// continuation byte, C0h and C1h, which only start overlong forms, and F5h-FFh, past U+10FFFF).
constexpr size_t utf8_length(uint8_t lead) {
    return lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
}

struct utf8_char {
    char32_t code = 0;
    size_t length = 0;  // bytes taken; 0 when the bytes start no well-formed character
};

// The well-formed character at the start of `bytes`. None for a byte no character starts with, a
// missing continuation byte, a sequence cut short, an overlong form, a surrogate or a code point
// past U+10FFFF.
constexpr utf8_char decode_utf8(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};
    const size_t length = utf8_length(bytes[0]);
    if (length == 0 || length > bytes.size()) return {};
    char32_t code = length == 1 ? bytes[0] : bytes[0] & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if (!is_utf8_continuation(bytes[i])) return {};
        code = code << 6 | (bytes[i] & 0x3Fu);
    }
    constexpr std::array<char32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return {};
    return {code, length};
}

inline utf8_char decode_utf8(std::string_view s) {
    return decode_utf8(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// Whether `s` is well-formed UTF-8 from end to end.
inline bool is_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = decode_utf8(s.substr(i)).length;
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// C0 controls, DEL and C1 controls: the characters a terminal may take as part of a command.
constexpr bool is_control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

}  // namespace pc
