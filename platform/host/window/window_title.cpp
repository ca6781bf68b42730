#include "platform/host/window/window_title.h"

#include <cstdint>

#include "platform/text/cp437.h"

namespace pc::host::window_title {
namespace {

bool is_control(uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// The length of the UTF-8 sequence at `s[i]` holding a printable character, or 0 when there is
// none there (a bad, overlong or cut sequence, a surrogate, a control character).
size_t printable_utf8_at(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b = byte(i);
    size_t length = 0;
    uint32_t c = 0, least = 0;
    if (b < 0x80) return is_control(b) ? 0 : 1;
    if ((b & 0xE0) == 0xC0)
        length = 2, c = b & 0x1F, least = 0x80;
    else if ((b & 0xF0) == 0xE0)
        length = 3, c = b & 0x0F, least = 0x800;
    else if ((b & 0xF8) == 0xF0)
        length = 4, c = b & 0x07, least = 0x10000;
    else
        return 0;
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || is_control(c)) return 0;
    return length;
}

bool printable_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = printable_utf8_at(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string text(const std::string& program, const std::string& detail) {
    std::string title = program;
    if (detail.empty()) return title;
    title += " - ";
    if (printable_utf8(detail)) {
        size_t end = 0;  // cut at a character's end
        while (end < detail.size()) {
            const size_t n = printable_utf8_at(detail, end);
            if (end + n > max_detail_bytes) break;
            end += n;
        }
        return title + detail.substr(0, end);
    }
    for (char c : detail.substr(0, max_detail_bytes)) append_utf8_of_cp437(title, static_cast<uint8_t>(c));
    return title;
}

}  // namespace pc::host::window_title
