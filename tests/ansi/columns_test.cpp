// --columns: the loader wrapping at another width than 80 into a wide grid whose first 80 columns
// the viewers show, every move and erase held to that width, by the fast paths and the general
// path alike; the grid's bounds; the width a SAUCE record asks for under auto.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"
#include "marlview/ansi/sauce.h"
#include "support/sauce_writer.h"

namespace ansi_tests {
namespace {

namespace a = marl::ansi;

// A character expected at a place, 0 for a cell left empty or erased.
struct cell {
    int line, col;  // from 1
    int ch;
};

// One input and what it must leave behind. An empty list of cells checks nothing on that side.
struct row {
    const char* name;
    int columns;
    std::string input;
    int line, col;            // the cursor after it
    std::vector<cell> wide;   // cells of the grid
    std::vector<cell> shown;  // cells of ansi_buf, the first 80 columns
};

const std::string x132 = std::string(132, 'x');

const std::vector<row> rows = {
    {"wraps at the width", 132, x132 + "b", 2, 2, {{1, 132, 'x'}, {2, 1, 'b'}}, {{1, 80, 'x'}, {2, 1, 'b'}}},
    {"keeps what lies past 80", 132, std::string(100, 'x') + "y", 1, 102, {{1, 101, 'y'}}, {{1, 80, 'x'}, {2, 1, 0}}},
    {"moves right stop at the last column", 132, "\x1b[200CZ", 2, 1, {{1, 132, 'Z'}}, {{1, 80, 0}}},
    {"a long count moves as far", 1000, "\x1b[999CZ", 2, 1, {{1, 1000, 'Z'}}, {}},
    {"a place past 80", 132, "\x1b[1;120HZ\x1b[2;300HW", 3, 1, {{1, 120, 'Z'}, {2, 132, 'W'}}, {}},
    {"left stops at the first column", 132, "\x1b[120C\x1b[200DZ", 1, 2, {{1, 1, 'Z'}}, {}},
    {"erasing a line goes to the last column", 132, x132 + "\x1b[1;2H\x1b[K", 1, 2, {{1, 1, 'x'}, {1, 132, 0}}, {}},
    {"a restored cursor stays in the width", 132, "\x1b[130C\x1b[s\nab\x1b[uZ", 1, 132, {{1, 131, 'Z'}}, {}},
    {"narrower than 80 wraps sooner",
     40,
     std::string(41, 'a'),
     2,
     2,
     {{1, 40, 'a'}, {2, 1, 'a'}},
     {{1, 41, 0}, {2, 1, 'a'}}},
    {"colour changes in a long run",
     132,
     "\x1b[31m" + std::string(90, 'r') + "\x1b[32m" + "gg",
     1,
     93,
     {{1, 92, 'g'}},
     {}},
};

// Sets the width for one load. reset() runs at the end of the scope, so also when an ASSERT leaves
// the test early, and the results must be checked before that.
struct columns_set {
    explicit columns_set(int n) { a::load_columns = static_cast<int16_t>(n); }
    ~columns_set() { a::reset(); }
};

uint8_t wide_ch(const row& r, const cell& c) {
    return a::grid.cells[static_cast<size_t>((c.line - 1) * r.columns + (c.col - 1)) * 2];
}
uint8_t shown_ch(const cell& c) { return a::ansi_buf[static_cast<size_t>((c.line - 1) * 80 + (c.col - 1)) * 2]; }

TEST(Columns, TheLoaderWrapsAtTheWidthBothWays) {
    for (const bool general : {false, true}) {
        for (const row& r : rows) {
            const columns_set width(r.columns);
            a::general_path_only = general;
            a::load_text({reinterpret_cast<const uint8_t*>(r.input.data()), r.input.size()});
            // Cleared before the first check, so that a failed ASSERT cannot leave later tests on
            // the general path.
            a::general_path_only = false;
            const std::string name = std::string(r.name) + (general ? " (general path)" : "");
            // An ASSERT, because wide_ch() counts in lines of this width and would read the wrong
            // cells, or past the grid, at another.
            ASSERT_EQ(a::grid.row_bytes, 2 * r.columns) << name;
            EXPECT_EQ(a::shown_width(), r.columns) << name;
            EXPECT_EQ(a::cur_y, r.line) << name;
            // cur_x goes up by two a column: 1 gives column 1, 3 gives column 2.
            EXPECT_EQ((a::cur_x + 1) / 2, r.col) << name;
            for (const cell& c : r.wide) EXPECT_EQ(wide_ch(r, c), c.ch) << name << " at " << c.line << "," << c.col;
            for (const cell& c : r.shown) EXPECT_EQ(shown_ch(c), c.ch) << name << " at " << c.line << "," << c.col;
        }
    }
}

// At 80 columns there is no second grid to copy from: the loader writes straight into ansi_buf,
// and the piece's own cells stay empty.
TEST(Columns, AtEightyTheBufferIsTheGrid) {
    const columns_set width(80);
    a::load_text({reinterpret_cast<const uint8_t*>(x132.data()), x132.size()});
    EXPECT_EQ(a::grid.cells, a::ansi_buf.data());
    EXPECT_EQ(a::shown_width(), 80);
    EXPECT_TRUE(a::loaded_piece.cells.empty());
    EXPECT_EQ(a::ansi_buf[(80 + 51) * 2], 'x');  // wrapped at 80: column 132 is line 2's 52nd
}

// lines x columns stays within max_grid_cells: at 1,000 columns the grid has 4,194 lines, and a
// piece going on past them is cut there with the note naming them.
TEST(Columns, TheWidestGridHoldsFewerLinesAndSaysWhereItCuts) {
    // The line limit is raised to its maximum so that the limit on cells is what cuts the piece.
    a::buf_lines = a::max_buf_lines;
    a::note_cut = true;
    const columns_set width(a::max_columns);
    const std::string tall(5000, '\n');
    a::load_text({reinterpret_cast<const uint8_t*>(tall.data()), tall.size()});
    EXPECT_EQ(a::grid.lines, 4194);
    EXPECT_EQ(a::loaded_piece.cells.size(), size_t{4194} * 1000 * 2);
    EXPECT_LE(a::loaded_piece.cells.size() / 2, a::max_grid_cells);
    EXPECT_TRUE(a::cut_off);
    const std::string note = a::cut_note(4194);
    EXPECT_NE(note.find("4194 lines"), std::string::npos);
    // The note takes the place of the last line kept, index 4193 counted from 0. Its first 40
    // characters are compared, so a shorter note would fail.
    const uint8_t* last = a::ansi_buf.data() + 4193 * a::line_bytes;
    std::string shown;
    for (size_t i = 0; i < 40; ++i) shown += static_cast<char>(last[2 * i]);
    EXPECT_EQ(shown, note.substr(0, 40));
    a::note_cut = false;
    a::buf_lines = a::default_buf_lines;
}

// The record is written out as bytes and parsed back, so the choices below rest on what
// parse_sauce() makes of a real tail.
std::optional<a::sauce_record> record(uint8_t data_type, uint8_t file_type, uint16_t width) {
    testing_support::sauce_fields f;
    f.data_type = data_type;
    f.file_type = file_type;
    f.width = width;
    const std::string tail = testing_support::sauce_tail(f);
    return a::parse_sauce({reinterpret_cast<const uint8_t*>(tail.data()), tail.size()});
}

// A setting of 0 is auto; any other number is the width itself. Data type 1 is character data,
// whose width field counts under auto; type 5 is binary text, which keeps 80 here.
TEST(Columns, AutoFollowsTheSauceWidthOfCharacterData) {
    struct choice {
        const char* name;
        int16_t setting;
        std::optional<a::sauce_record> sauce;
        int16_t columns;
    };
    const std::vector<choice> choices = {
        {"the default ignores SAUCE", 80, record(1, 1, 160), 80},
        {"a number ignores SAUCE", 40, record(1, 1, 160), 40},
        {"auto without SAUCE", 0, std::nullopt, 80},
        {"auto: SAUCE's width", 0, record(1, 1, 132), 132},
        {"auto: ASCII's width too", 0, record(1, 0, 100), 100},
        {"auto: width 0 means 80", 0, record(1, 1, 0), 80},
        {"auto: 65535 is held at the limit", 0, record(1, 1, 65535), 1000},
        {"auto: a narrower width", 0, record(1, 1, 40), 40},
        {"auto: binary text's width is not text's", 0, record(5, 80, 0), 80},
    };
    for (const choice& c : choices) {
        a::columns_setting = c.setting;
        EXPECT_EQ(a::columns_for(c.sauce), c.columns) << c.name;
    }
    // No columns_set guards this test, so the setting is put back by hand.
    a::columns_setting = 80;
}

}  // namespace
}  // namespace ansi_tests
