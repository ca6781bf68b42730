// The decoder of crunched screen images, on small hand-made streams.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "marlview/browser/screens.h"

namespace {

using marl::browser::uncrunch;

// A cell still holding this pair counts as untouched, so a new case must not paint 0xB0 with
// attribute 0x5A: the count of written cells would miss it.
constexpr uint8_t fill_ch = 0xB0, fill_attr = 0x5A;  // what the screen held before
// Must stay even, because the fill and the check both walk the memory in character and attribute
// pairs; 64 bytes are 32 cells.
constexpr size_t guard = 64;                         // bytes past the screen that must stay as they are

struct cell_expect {
    // Both count from 1, so the top left cell is row 1, column 1.
    int row, col;
    uint8_t ch, attr;
};

struct uncrunch_case {
    const char* what;
    std::vector<uint8_t> data;
    // The decoder gets the whole data whatever this says, so a smaller value tests the length
    // limit and a larger one tests the end of the data.
    int length;  // -1: the whole data
    std::vector<cell_expect> cells;
    // `cells` names only samples; this total catches stray writes anywhere else on the screen.
    int cells_written;  // cells that differ from the fill afterwards
};

// Attribute 07h, `lines` new-line codes, then `rest`.
std::vector<uint8_t> after_new_lines(int lines, std::initializer_list<uint8_t> rest) {
    // Round brackets give lines + 1 bytes of value 24, where braces would make a list of two
    // values. The extra first byte becomes the attribute code, so 24 lines give 25 bytes and leave
    // the decoder on row 25. `lines` must not be negative.
    std::vector<uint8_t> out(static_cast<size_t>(lines) + 1, 24);
    out[0] = 7;
    for (const uint8_t b : rest) out.push_back(b);
    return out;
}

// GoogleTest finds this through the argument's namespace, so it has to stay beside the type; a
// failing case is then shown by its description.
void PrintTo(const uncrunch_case& c, std::ostream* os) { *os << c.what; }

class Uncrunch : public ::testing::TestWithParam<uncrunch_case> {};

TEST_P(Uncrunch, PaintsTheCellsTheCodesSay) {
    const uncrunch_case& c = GetParam();
    std::vector<uint8_t> memory(4000 + guard);
    for (size_t i = 0; i < memory.size(); i += 2) {
        memory[i] = fill_ch;
        memory[i + 1] = fill_attr;
    }
    // The length is 16 bits wide, so data for a case has to stay below 65536 bytes.
    const uint16_t length = static_cast<uint16_t>(c.length < 0 ? c.data.size() : static_cast<size_t>(c.length));
    // The span ends at 25 rows of 80 two-byte cells, leaving the guard bytes outside what the
    // decoder is given.
    uncrunch(c.data, std::span<uint8_t>(memory.data(), 4000), length);
    for (const cell_expect& e : c.cells) {
        // Row 4, column 16 gives (3 * 80 + 15) * 2 = 510, the 256th cell.
        const size_t at = static_cast<size_t>(((e.row - 1) * 80 + e.col - 1) * 2);
        EXPECT_EQ(memory[at], e.ch) << "row " << e.row << " col " << e.col;
        EXPECT_EQ(memory[at + 1], e.attr) << "row " << e.row << " col " << e.col;
    }
    int written = 0;
    // The whole || expression is added as 0 or 1, so a cell with both bytes changed counts once.
    for (size_t i = 0; i < 4000; i += 2) written += memory[i] != fill_ch || memory[i + 1] != fill_attr;
    EXPECT_EQ(written, c.cells_written);
    for (size_t i = 4000; i < memory.size(); i += 2) {
        ASSERT_EQ(memory[i], fill_ch) << "written past the screen at " << i;
        ASSERT_EQ(memory[i + 1], fill_attr) << "written past the screen at " << i;
    }
}

// Attributes build up code by code: 27, 14, 17 give 0x80 + 0x0E + 0x10 = 0x9E, and 23 then changes
// only the background, giving 0xFE. Run counts are one less than the cells: 89 paints 90, filling
// row 1 and ten cells of row 2, where Y then replaces the first X, so the total stays 90.
INSTANTIATE_TEST_SUITE_P(
    Codes, Uncrunch,
    ::testing::Values(
        uncrunch_case{"a length of 0 draws nothing", {15, 'A'}, 0, {}, 0},
        uncrunch_case{"literals before any colour code are black on black",
                      {'A', 'B'},
                      -1,
                      {{1, 1, 'A', 0x00}, {1, 2, 'B', 0x00}},
                      2},
        uncrunch_case{"foreground codes set the low nibble, bright included",
                      {12, 'A', 4, 'B'},
                      -1,
                      {{1, 1, 'A', 0x0C}, {1, 2, 'B', 0x04}},
                      2},
        uncrunch_case{"a background code keeps foreground and blink",
                      {27, 14, 17, 'A', 23, 'B'},
                      -1,
                      {{1, 1, 'A', 0x9E}, {1, 2, 'B', 0xFE}},
                      2},
        uncrunch_case{"two blink toggles cancel", {7, 27, 'A', 27, 'B'}, -1, {{1, 1, 'A', 0x87}, {1, 2, 'B', 0x07}}, 2},
        uncrunch_case{"codes 28 to 31 do nothing", {7, 28, 29, 'A', 30, 31}, -1, {{1, 1, 'A', 0x07}}, 1},
        uncrunch_case{
            "a space run of count 0 writes one space", {7, 25, 0, 'X'}, -1, {{1, 1, ' ', 0x07}, {1, 2, 'X', 0x07}}, 2},
        uncrunch_case{"a character run of count 255 writes 256 cells",
                      {9, 26, 255, 'Q'},
                      -1,
                      {{1, 1, 'Q', 0x09}, {4, 16, 'Q', 0x09}, {4, 17, fill_ch, fill_attr}},
                      256},
        uncrunch_case{"a character run of 24 writes that character, no new line",
                      {7, 26, 2, 24, 'A'},
                      -1,
                      {{1, 1, 24, 0x07}, {1, 3, 24, 0x07}, {1, 4, 'A', 0x07}},
                      4},
        uncrunch_case{"a new line starts from the row start, not the write position",
                      {7, 'A', 'B', 24, 'C'},
                      -1,
                      {{1, 1, 'A', 0x07}, {1, 3, fill_ch, fill_attr}, {2, 1, 'C', 0x07}},
                      3},
        uncrunch_case{"two new lines leave a row untouched",
                      {7, 24, 24, 'C'},
                      -1,
                      {{1, 1, fill_ch, fill_attr}, {2, 1, fill_ch, fill_attr}, {3, 1, 'C', 0x07}},
                      1},
        uncrunch_case{
            "a row of more than 80 cells runs on; the next new line follows its row start",
            {7, 26, 89, 'X', 24, 'Y'},
            -1,
            {{1, 80, 'X', 0x07}, {2, 1, 'Y', 0x07}, {2, 2, 'X', 0x07}, {2, 10, 'X', 0x07}, {2, 11, fill_ch, fill_attr}},
            90},
        uncrunch_case{"a space run cut off by the end of the data ends the decoding",
                      {7, 'A', 25},
                      -1,
                      {{1, 1, 'A', 0x07}, {1, 2, fill_ch, fill_attr}},
                      1},
        uncrunch_case{"a character run without its character ends the decoding",
                      {7, 'A', 26, 5},
                      -1,
                      {{1, 1, 'A', 0x07}, {1, 2, fill_ch, fill_attr}},
                      1},
        uncrunch_case{"the length counts source bytes; a run cut off by it ends the decoding",
                      {7, 'A', 26, 5, 'Z', 'B'},
                      4,
                      {{1, 2, fill_ch, fill_attr}},
                      1},
        uncrunch_case{"a length beyond the data reads no further than the data", {7, 'A'}, 500, {{1, 1, 'A', 0x07}}, 1},
        uncrunch_case{"cells past the last row are not written",
                      after_new_lines(24, {'N', 24, 26, 9, 'Q', 'Z', 25, 200}),
                      -1,
                      {{25, 1, 'N', 0x07}, {25, 2, fill_ch, fill_attr}},
                      1}));

TEST(Uncrunch, RunCrossingTheLastCellIsCutThere) {
    // 24 new lines, 75 spaces, then a run of 10 on the last row: 5 cells fit.
    const std::vector<uint8_t> data = after_new_lines(24, {25, 74, 26, 9, 'R'});
    // One cell longer than the screen, to hold a marker that an overrun would change.
    std::array<uint8_t, 4002> memory{};
    memory[4000] = memory[4001] = 0xEE;
    uncrunch(data, std::span<uint8_t>(memory.data(), 4000), static_cast<uint16_t>(data.size()));
    EXPECT_EQ(memory[3998], 'R');
    EXPECT_EQ(memory[3999], 0x07);
    // The first cell of the run; with the check of the last cell it shows that the run is
    // shortened, not dropped.
    EXPECT_EQ(memory[2 * (24 * 80 + 75)], 'R');  // row 25 column 76
    EXPECT_EQ(memory[4000], 0xEE);
    EXPECT_EQ(memory[4001], 0xEE);
}

}  // namespace
