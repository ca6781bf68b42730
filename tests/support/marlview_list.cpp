/*
 * Reads marlview's file list back from a text screen by fixed rows and columns.
 */
#include "support/marlview_list.h"

namespace testing_support {

constexpr int first_row = 10, rows = 8, name_col = 7, name_length = 12, bar_col = 6;
constexpr uint8_t bar_attr = 0x47;

std::string list_name(const text_screen& s, int r) {
    const std::string name = s.text(first_row + r, name_col, name_length);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the name is empty
    // and list_names leaves it out.
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

int list_bar(const text_screen& s) {
    for (int r = 0; r < rows; ++r)
        if (s.attr(first_row + r, bar_col) == bar_attr) return r;
    return -1;
}

std::vector<std::string> list_names(const text_screen& s) {
    std::vector<std::string> names;
    for (int r = 0; r < rows; ++r)
        if (std::string name = list_name(s, r); !name.empty()) names.push_back(name);
    return names;
}

}  // namespace testing_support
