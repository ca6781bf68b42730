/*
 * Turns 1-based row and column reads into offsets in interleaved character and attribute bytes;
 * the row, line and search readers all end in one bounds-checked read.
 */
#include "support/screen.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace testing_support {

uint8_t text_screen::byte(int row, int col, int which) const {
    if (row < 1 || row > rows() || col < 1 || col > columns) {
        ADD_FAILURE() << "cell (" << row << ", " << col << ") is outside a screen of " << rows() << " rows";
        return 0;
    }
    // Row 2, column 3, attribute: (80 + 2) * 2 + 1 = byte 165.
    return cells_[static_cast<size_t>(((row - 1) * columns + col - 1) * 2 + which)];
}

std::string text_screen::text(int row, int col, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(ch(row, col + i));
    return s;
}

std::string text_screen::row(int row) const {
    std::string s = text(row, 1, columns);
    for (char& c : s)
        if (c == '\0') c = ' ';
    return s;
}

std::string text_screen::line(int row) const {
    std::string s = this->row(row);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the line is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

bool text_screen::contains(std::string_view text) const {
    // Rows are searched one at a time, so text running over a row's end is not found.
    for (int r = 1; r <= rows(); ++r)
        if (row(r).find(text) != std::string::npos) return true;
    return false;
}

std::string utf8_of_cp437(std::string_view text) {
    std::string out;
    for (char c : text) pc::append_utf8_of_cp437(out, static_cast<uint8_t>(c));
    return out;
}

}  // namespace testing_support
