/*
 * Finds out whether a terminal keeps 24-bit colour by setting a pen and looking for it in the
 * setting read back. The pen in the question and the fields searched for in the answer have to
 * stay the same numbers.
 */
#include "platform/host/terminal/term_direct_colour.h"

#include <vector>

namespace pc::host::term {

std::string direct_colour_question() { return "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m"; }

bool shows_direct_colour(std::string_view setting) {
    if (setting.ends_with('m')) setting.remove_suffix(1);
    // Fields split at ';' and ':' alike: the colon form keeps an empty colour space field.
    std::vector<std::string_view> fields;
    for (size_t at = 0;;) {
        const size_t end = setting.find_first_of(";:", at);
        fields.push_back(setting.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    auto rgb_at = [&](size_t i) {
        return i + 3 <= fields.size() && fields[i] == "1" && fields[i + 1] == "2" && fields[i + 2] == "3";
    };
    auto number_or_empty = [](std::string_view f) {
        return f.find_first_not_of("0123456789") == std::string_view::npos && f.size() <= 3;
    };
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        if (fields[i] != "38" || fields[i + 1] != "2") continue;
        // The second test steps over one colour space field, empty or up to three digits:
        // "38:2::1:2:3" splits into 38, 2, empty, 1, 2, 3, so the numbers match one place later.
        if (rgb_at(i + 2) || (i + 2 < fields.size() && number_or_empty(fields[i + 2]) && rgb_at(i + 3))) return true;
    }
    return false;
}

colour_depth depth_inside_tmux(std::optional<colour_depth> forced, colour_depth chosen, std::string_view tmux) {
    // Groups as (forced || tmux.empty()) ? chosen : truecolor, so a forced depth leaves `chosen`
    // standing inside tmux too.
    return forced || tmux.empty() ? chosen : colour_depth::truecolor;
}

bool asks_direct_colour(std::optional<colour_depth> forced, colour_depth chosen, std::string_view term) {
    return !forced && chosen != colour_depth::truecolor && term != "linux";
}

}  // namespace pc::host::term
