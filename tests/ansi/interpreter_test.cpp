// The interpreter as rows of input bytes against the cells, cursor, window and flags they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load_fixture.h"

namespace ansi_tests {
namespace {

// Positions count from 1, as on the screen. A ch or attr of 0 is a real expectation, that of a
// cell never written or erased, so -1 is what leaves one of the two unchecked.
struct cell {
    int line, col;
    int ch, attr;  // -1: not checked
};

// One load and the state it must leave. With an empty cells list only the cursor, window and flags
// are checked, which is enough for plain cursor moves.
struct row {
    const char* name;
    std::string input;
    int line, col;  // cursor afterwards
    // Number of buffer lines above the 25-line window, so window row 1 is line screen_top + 1.
    int screen_top;
    // 1 when the load ran to the end of the file, 0 when a sequence outside the subset stopped it.
    int scrollable;
    std::vector<cell> cells;
};

// Appends s n times; an n of 0 gives an empty string.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string lf30 = std::string(30, '\n');  // cursor on line 31, window at 6

// Loads the row's bytes with no keys typed and compares what is left. The checks are EXPECTs, so
// one wrong value hides neither the others nor the rows after it, and the traces name the row and
// cell that failed.
void check(const row& r) {
    SCOPED_TRACE(r.name);
    const loaded l = load_bytes(r.input);
    EXPECT_EQ(l.cur_y, r.line);
    // cur_x steps by two for each column, because a cell is a character byte and an attribute
    // byte: column 1 is 1, column 6 is 11 and column 80 is 159.
    EXPECT_EQ(l.cur_x, 2 * r.col - 1);
    EXPECT_EQ(l.screen_top, r.screen_top);
    EXPECT_EQ(l.scrollable, r.scrollable);
    EXPECT_EQ(l.esc_pressed, 0);
    // Holds for the rows that stop early too: a load cut short by an unsupported sequence must
    // still close its file.
    EXPECT_EQ(l.open_handles, 0);
    for (const cell& c : r.cells) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " column " + std::to_string(c.col));
        // The test is >= 0 rather than > 0, since 0 is what an erased or untouched cell must hold.
        if (c.ch >= 0) {
            EXPECT_EQ(l.lines().ch(c.line, c.col), c.ch);
        }
        if (c.attr >= 0) {
            EXPECT_EQ(l.lines().attr(c.line, c.col), c.attr);
        }
    }
}

// Escape sequences, row by row of their final bytes.
const std::vector<row> sequence_rows = {
    {"A moves up by its count", "\n\n\n\x1b[2A", 2, 1, 0, 1, {}},
    {"A count 0 counts as 1", "\n\n\x1b[0A", 2, 1, 0, 1, {}},
    {"A huge count stops at line 1", "\n\n\x1b[99999999999999A", 1, 1, 0, 1, {}},
    {"A leaves the window where it is", lf30 + "\x1b[10A", 21, 1, 6, 1, {}},
    {"B moves down", "\x1b[5B", 6, 1, 0, 1, {}},
    {"B stops at the window's bottom line", "\x1b[40B", 25, 1, 0, 1, {}},
    {"B on the bottom line does not move", lf30 + "\x1b[5B", 31, 1, 6, 1, {}},
    {"B huge count", "\x1b[2147483647B", 25, 1, 0, 1, {}},
    {"C moves right", "ab\x1b[3C", 1, 6, 0, 1, {}},
    {"C without a count moves one", "\x1b[C", 1, 2, 0, 1, {}},
    {"C negative count counts as 1", "\x1b[-5C", 1, 2, 0, 1, {}},
    {"C stops at column 80 without wrapping", "ab\x1b[999C", 1, 80, 0, 1, {}},
    {"a character after C999 fills column 80, then wraps",
     "\x1b[999CXY",
     2,
     2,
     0,
     1,
     {{1, 80, 'X', 7}, {2, 1, 'Y', 7}}},
    {"D moves left", "abcd\x1b[2D", 1, 3, 0, 1, {}},
    {"D stops at column 1", "ab\x1b[9D", 1, 1, 0, 1, {}},
    {"H row and column", "\x1b[5;10H", 5, 10, 0, 1, {}},
    {"H alone goes home", "abc\n\x1b[H", 1, 1, 0, 1, {}},
    {"H 0;0 is home", "\n\x1b[0;0H", 1, 1, 0, 1, {}},
    {"H row only puts the cursor in column 1", "abc\x1b[3H", 3, 1, 0, 1, {}},
    {"H empty row counts as 1", "\n\x1b[;7H", 1, 7, 0, 1, {}},
    {"H row beyond the window, column held at 80", "\x1b[40;200H", 40, 80, 0, 1, {}},
    {"H row held at line 800", "\x1b[900H", 800, 1, 0, 1, {}},
    {"H rows count from the window's top", lf30 + "\x1b[1;1H", 7, 1, 6, 1, {}},
    {"f is H", lf30 + "\x1b[2;3f", 8, 3, 6, 1, {}},
    {"J erases the window's lines, cursor stays",
     "\x1b[44mab\ncd\x1b[2J",
     2,
     3,
     0,
     1,
     {{1, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}}},
    {"J after scrolling keeps the lines above the window",
     repeat("x\n", 30) + "\x1b[J",
     31,
     1,
     6,
     1,
     {{6, 1, 'x', 7}, {7, 1, 0, 0}, {30, 1, 0, 0}}},
    {"J then 1;1H goes to the window's first line",
     repeat("x\n", 30) + "\x1b[2J\x1b[1;1HZ",
     7,
     2,
     6,
     1,
     {{7, 1, 'Z', 7}, {1, 1, 'x', 7}}},
    {"K erases characters from the cursor, keeps attributes",
     "\x1b[44mabcdef\x1b[3D\x1b[K",
     1,
     4,
     0,
     1,
     {{1, 3, 'c', 0x17}, {1, 4, 0, 0x17}, {1, 6, 0, 0x17}, {1, 7, 0, 0}}},
    {"K on column 1 leaves the line before it alone",
     "ab\nxyz\x1b[3D\x1b[K",
     2,
     1,
     0,
     1,
     {{1, 2, 'b', 7}, {2, 1, 0, 7}, {2, 3, 0, 7}}},
    {"h is ignored", "\x1b[?7hX", 1, 2, 0, 1, {{1, 1, 'X', 7}}},
    {"m passes each parameter in order", "\x1b[0;1;33mX", 1, 2, 0, 1, {{1, 1, 'X', 0x0E}}},
    {"m empty first parameter is 0", "\x1b[;5mX", 1, 2, 0, 1, {{1, 1, 'X', 0x87}}},
    {"m empty last parameter is 0", "\x1b[1;mX", 1, 2, 0, 1, {{1, 1, 'X', 0x07}}},
    {"m alone resets", "\x1b[1;44m\x1b[mX", 1, 2, 0, 1, {{1, 1, 'X', 0x07}}},
    {"m bright red", "\x1b[1;31mX", 1, 2, 0, 1, {{1, 1, 'X', 0x0C}}},
    {"m huge parameter changes nothing", "\x1b[1m\x1b[4294967327mX", 1, 2, 0, 1, {{1, 1, 'X', 0x0F}}},
    {"u restores the row within the window", "\n\n\n\n\x1b[s" + lf30 + "\x1b[u", 15, 1, 10, 1, {}},
    {"u restores the column", "abc\x1b[s\n\n\x1b[u", 1, 4, 0, 1, {}},
    {"u without s goes to the window's first line", lf30 + "ab\x1b[u", 7, 1, 6, 1, {}},
    {"u of a row past the buffer's end is held at line 800",
     "\x1b[100H\x1b[s\x1b[H" + std::string(800, '\n') + "\x1b[u",
     800,
     1,
     775,
     1,
     {}},
    {"ESC ( B vanishes", "\x1b(Bok", 1, 3, 0, 1, {{1, 1, 'o', 7}, {1, 2, 'k', 7}}},
    {"ESC ( 0 swallows up to the next letter", "\x1b(0Hello", 1, 5, 0, 1, {{1, 1, 'e', 7}}},
    {"a lone ESC at the end is dropped", "ab\x1b", 1, 3, 0, 1, {{1, 2, 'b', 7}}},
    {"an overlong sequence keeps its first 29 bytes",
     "\n\n\n\x1b[" + std::string(40, '0') + "1AX",
     3,
     2,
     0,
     1,
     {{3, 1, 'X', 7}}},
    {"an overlong SGR acts on the parameters that fit",
     "\x1b[" + repeat("1;", 13) + "44;31mX",
     1,
     2,
     0,
     1,
     {{1, 1, 'X', 0x1F}}},
};

// Sequences outside the subset end the load; what came before stays.
const std::vector<row> unsupported_rows = {
    {"6n", "ab\x1b[6nZZ", 1, 3, 0, 0, {{1, 2, 'b', 7}, {1, 3, 0, 0}}},
    {"?7l", "a\x1b[?7lZ", 1, 2, 0, 0, {{1, 2, 0, 0}}},
    {"scroll region r", "a\x1b[1;20rZ", 1, 2, 0, 0, {{1, 2, 0, 0}}},
    {"a letter other than the known finals", "a\x1b[12;3xZ", 1, 2, 0, 0, {{1, 2, 0, 0}}},
    {"a sequence cut off by the end of the file", "ab\x1b[12;", 1, 3, 0, 0, {}},
    {"ESC [ as the last bytes", "ab\x1b[", 1, 3, 0, 0, {}},
};

// Bytes outside escape sequences.
const std::vector<row> plain_rows = {
    {"backspace in column 1 does nothing", "\bX", 1, 2, 0, 1, {{1, 1, 'X', 7}}},
    {"backspace moves left without erasing", "ab\b", 1, 2, 0, 1, {{1, 2, 'b', 7}}},
    {"backspace then overwrite", "ab\bc", 1, 3, 0, 1, {{1, 1, 'a', 7}, {1, 2, 'c', 7}}},
    {"line feed goes to column 1 of the next line", "ab\ncd", 2, 3, 0, 1, {{2, 1, 'c', 7}}},
    {"control bytes are glyphs",
     std::string("\x07\x09\x0c\x00\xff", 5),
     1,
     6,
     0,
     1,
     {{1, 1, 7, 7}, {1, 2, 9, 7}, {1, 3, 12, 7}, {1, 4, 0, 7}, {1, 5, 0xff, 7}}},
    {"80 characters wrap to the next line", std::string(80, 'a'), 2, 1, 0, 1, {{1, 80, 'a', 7}}},
    {"80 characters and a line feed leave an empty line",
     std::string(80, 'a') + "\nb",
     3,
     2,
     0,
     1,
     {{2, 1, 0, 0}, {3, 1, 'b', 7}}},
    {"the 81st character starts line 2", std::string(81, 'a'), 2, 2, 0, 1, {{2, 1, 'a', 7}}},
    {"CR LF is one line feed", "ab\r\ncd", 2, 3, 0, 1, {{2, 1, 'c', 7}}},
    {"a lone CR never arrives", "ab\rc", 1, 4, 0, 1, {{1, 3, 'c', 7}}},
    {"Ctrl-Z ends the file", "ab\x1a\x1b[6ncd", 1, 3, 0, 1, {{1, 3, 0, 0}}},
    {"characters take the current attribute", "\x1b[1;44mA", 1, 2, 0, 1, {{1, 1, 'A', 0x1F}}},
};

// The window and the 800-line limit.
const std::vector<row> window_rows = {
    {"empty file", "", 1, 1, 0, 1, {{1, 1, 0, 0}}},
    {"25 line feeds move the window by one", std::string(25, '\n'), 26, 1, 1, 1, {}},
    {"24 line feeds keep the window", std::string(24, '\n'), 25, 1, 0, 1, {}},
    {"a line feed on line 800 stays there", std::string(900, '\n') + "X", 800, 2, 775, 1, {{800, 1, 'X', 7}}},
    {"column 80 of line 800 stays on line 800",
     std::string(799, '\n') + std::string(80, 'a') + "b",
     800,
     2,
     775,
     1,
     {{800, 1, 'b', 7}, {800, 2, 'a', 7}}},
};

TEST(Interpreter, Sequences) {
    for (const row& r : sequence_rows) check(r);
}

// Each row expects scrollable 0 and the cursor where the sequence found it. Where a Z follows the
// sequence, its cell must stay 0 in both bytes, which shows that nothing after the stop was
// stored.
TEST(Interpreter, UnsupportedSequencesEndTheLoad) {
    for (const row& r : unsupported_rows) check(r);
}

// The row of control bytes passes its length, 5, to the string constructor; without it the NUL
// among them would end the text early and the 0xff would never be loaded.
TEST(Interpreter, PlainBytes) {
    for (const row& r : plain_rows) check(r);
}

TEST(Interpreter, WindowAndBufferLimits) {
    for (const row& r : window_rows) check(r);
}

// Attributes must be 0 as well, not the default 7: only stored characters bring an attribute with
// them. ASSERT stops at the first wrong byte instead of reporting one failure for each byte of the
// buffer.
TEST(Interpreter, EmptyFileLeavesTheBufferZero) {
    const loaded l = load_bytes("");
    for (uint8_t b : l.buf) ASSERT_EQ(b, 0);
}

TEST(Interpreter, MoreThan800LinesOverwriteTheLastLine) {
    std::string text;
    for (int i = 1; i <= 810; ++i) text += "L" + std::to_string(1000 + i) + "\n";
    const loaded l = load_bytes(text);
    EXPECT_EQ(l.screen_top, 775);
    EXPECT_EQ(l.cur_y, 800);
    // Reads the first five columns, exactly one label.
    auto line_text = [&](int line) {
        std::string s;
        for (int c = 1; c <= 5; ++c) s += static_cast<char>(l.lines().ch(line, c));
        return s;
    };
    EXPECT_EQ(line_text(1), "L1001");
    EXPECT_EQ(line_text(799), "L1799");
    EXPECT_EQ(line_text(800), "L1810");
}

TEST(Interpreter, LongRunsLeaveWhatTheirCharactersDoOneByOne) {
    // Long runs are stored a line at a time; the same characters, each behind an ignored ESC[h,
    // are stored one by one. Both must leave the same cells, cursor and window.
    struct {
        const char* what;
        int lines_before, column, run;
    } rows[] = {
        {"within a line", 0, 1, 40},     {"to the line's end exactly", 0, 1, 80}, {"across a wrap", 3, 37, 150},
        {"from column 80", 0, 80, 20},   {"across many lines", 10, 5, 1000},      {"on line 800", 799, 70, 300},
        {"past line 800", 790, 1, 2000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Line feeds and dots bring the cursor to the starting cell, and the colour change gives
        // the run attribute 0x0E, apart from the dots' 7, so a wrong attribute shows up as well as
        // a wrong character.
        const std::string start = std::string(static_cast<size_t>(r.lines_before), '\n') +
                                  std::string(static_cast<size_t>(r.column - 1), '.') + "\x1b[1;33m";
        std::string run, one_by_one;
        for (int i = 0; i < r.run; ++i) {
            // The pattern repeats after 78 characters, not 80, so text stored a line too early or
            // too late does not match by chance.
            const char c = static_cast<char>(i % 3 == 0 ? 0xDB : 'a' + i % 26);
            run += c;
            // The sequence has no effect of its own but ends the run before it, which leaves runs
            // of a single character.
            one_by_one += std::string("\x1b[h") + c;
        }
        const loaded whole = load_bytes(start + run);
        const loaded single = load_bytes(start + one_by_one);
        // Compares the whole buffer, so a stray write outside the run's own cells fails too.
        EXPECT_EQ(whole.buf, single.buf);
        EXPECT_EQ(whole.cur_x, single.cur_x);
        EXPECT_EQ(whole.cur_y, single.cur_y);
        EXPECT_EQ(whole.screen_top, single.screen_top);
        EXPECT_EQ(whole.lines().ch(r.lines_before + 1, r.column), 0xDB);
    }
}

TEST(Interpreter, EachLoadStartsAfresh) {
    load_bytes("\x1b[1;31m" + std::string(30, '\n') + "junk");
    const loaded l = load_bytes("X");
    EXPECT_EQ(l.lines().attr(1, 1), 7);
    EXPECT_EQ(l.lines().ch(31, 1), 0);
    EXPECT_EQ(l.screen_top, 0);
}

}  // namespace
}  // namespace ansi_tests
