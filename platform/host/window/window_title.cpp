#include "platform/host/window/window_title.h"

#include <cstdint>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace pc::host::window_title {
namespace {

// The length of the UTF-8 character at `s[i]` when it is a printable one, or 0 when there is none
// there (a bad, overlong or cut sequence, a surrogate, a control character).
size_t printable_utf8_at(const std::string& s, size_t i) {
    const utf8_char c = decode_utf8(std::string_view(s).substr(i));
    return is_control(c.code) ? 0 : c.length;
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
            // A character that would cross the limit is dropped whole: after 199 bytes a two-byte
            // one would end at 201, so the cut stays at 199.
            if (end + n > max_detail_bytes) break;
            end += n;
        }
        return title + detail.substr(0, end);
    }
    // The limit counts CP437 bytes here, so the UTF-8 added may be longer.
    for (char c : detail.substr(0, max_detail_bytes)) append_utf8_of_cp437(title, static_cast<uint8_t>(c));
    return title;
}

}  // namespace pc::host::window_title
