#include "platform/text/visible_text.h"

#include <cstddef>
#include <cstdint>

namespace pc {

namespace {

bool is_control(uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// The length of the well-formed UTF-8 sequence at the start of `s` and its code point, or 0
// (overlong forms, surrogates and code points past U+10FFFF are not well formed).
size_t utf8_sequence(std::string_view s, uint32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(0);
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || length > s.size()) return 0;
    code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    constexpr uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
    return length;
}

}  // namespace

std::string visible_text(std::string_view bytes, bool keep_newlines) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        uint32_t code = 0;
        size_t n = utf8_sequence(bytes.substr(i), code);
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (is_control(code) && !(keep_newlines && code == '\n'))
            out += '?';
        else
            out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace pc
