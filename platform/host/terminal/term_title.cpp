/*
 * Builds the window title sequence from cleaned text within a byte limit, and judges from the
 * environment whether the terminal gives its old title back.
 */
#include "platform/host/terminal/term_title.h"

#include "platform/text/visible_text.h"

namespace pc::host::term {

std::string title_sequence(std::string_view program, std::string_view detail) {
    std::string title = visible_text(program);
    if (!detail.empty()) title += " - " + visible_text(detail);
    if (title.size() > max_title_bytes) {
        // With a three-byte character at bytes 199 to 201, byte 200 is a continuation, so the cut
        // moves back to 199.
        size_t end = max_title_bytes;
        // visible_text leaves only well-formed UTF-8: step back over continuation bytes.
        while (end > 0 && (static_cast<uint8_t>(title[end]) & 0xC0) == 0x80) --end;
        title.resize(end);
    }
    return "\x1b]2;" + title + "\x1b\\";
}

bool keeps_title(const title_terminal& t) {
    // Tested first, since TERM may start with "xterm" here too.
    if (!t.konsole_version.empty()) return false;
    if (!t.tmux.empty() || t.term.starts_with("tmux")) return true;
    if (!t.vte_version.empty() || !t.kitty_window_id.empty()) return true;
    return t.term.starts_with("xterm");
}

}  // namespace pc::host::term
