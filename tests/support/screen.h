// The one way tests read a text screen: 80-column cells of a character byte and an attribute
// byte, as text memory, ansi_buf and the snapshots hold them. Rows and columns count from 1, the
// row first, everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace testing_support {

// A view of cells held elsewhere (the machine's text memory reads as it is when asked). A read
// outside the cells fails the test and gives 0.
class text_screen {
public:
    static constexpr int columns = 80;

    text_screen() = default;
    explicit text_screen(std::span<const uint8_t> cells) : cells_(cells) {}

    int rows() const { return static_cast<int>(cells_.size() / (2 * columns)); }
    uint8_t ch(int row, int col) const { return byte(row, col, 0); }
    uint8_t attr(int row, int col) const { return byte(row, col, 1); }
    // `length` characters from (row, col) on, as the bytes stored.
    std::string text(int row, int col, int length) const;
    // The 80 characters of a row as the screen shows them: code 0 as a space.
    std::string row(int row) const;
    // That row without its trailing spaces.
    std::string line(int row) const;
    // Whether some row shows `text`.
    bool contains(std::string_view text) const;

private:
    uint8_t byte(int row, int col, int which) const;
    std::span<const uint8_t> cells_;
};

// The CP437 bytes `text` as UTF-8, as a terminal shows them.
std::string utf8_of_cp437(std::string_view text);

}  // namespace testing_support
