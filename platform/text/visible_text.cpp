/*
 * Rebuilds the text one decoded UTF-8 character at a time, so a control encoded in two bytes
 * becomes a single '?'.
 */
#include "platform/text/visible_text.h"

#include <cstddef>

#include "platform/text/utf8.h"

namespace pc {

std::string visible_text(std::string_view bytes, bool keep_newlines) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const utf8_char c = decode_utf8(bytes.substr(i));
        // Only one byte is given up, so a good character after it survives: E2h 41h becomes "?A".
        if (c.length == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (is_control(c.code) && !(keep_newlines && c.code == '\n'))
            out += '?';
        else
            out.append(bytes.substr(i, c.length));
        i += c.length;
    }
    return out;
}

}  // namespace pc
