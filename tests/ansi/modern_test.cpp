// --modern: the sequences of later art the loader then knows, and --lines: a longer buffer. Each
// row's bytes are loaded twice, without the option (outside the subset, as always) and with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load_fixture.h"
#include "marlview/ansi/ansi.h"

namespace ansi_tests {
namespace {

namespace a = marl::ansi;

// The option for one scope, off again after it.
struct modern_on {
    modern_on() { a::modern = true; }
    ~modern_on() { a::modern = false; }
};
// Sets the buffer's length before a load and puts it back even when an ASSERT leaves the test
// early. It restores the default, not the value it found, so these scopes must not be nested.
struct lines_set {
    explicit lines_set(int16_t n) { a::buf_lines = n; }
    ~lines_set() { a::buf_lines = a::default_buf_lines; }
};

// Both values are compared for each cell listed; there is no -1 here to skip one.
struct cell {
    int line, col;
    int ch, attr;
};

// The two scrollable values tell whether the option makes a difference: 0 then 1 is a sequence
// only --modern knows.
struct row {
    const char* name;
    std::string input;
    int scrollable_without;  // the same bytes without --modern
    int scrollable;          // with it, and then:
    int line, col;           // the cursor
    // 1 for iCE colours, 0 for blinking, -1 when no sequence asked.
    int asked_ice;
    std::vector<cell> cells;
};

const std::string a80 = std::string(80, 'a');

// The numbers are scrollable without and with the option, line, column and asked_ice. For the
// colours, 200;10;10 lies nearer to 170;0;0 than to 255;85;85 and so becomes 4, not 12. A
// background goes into the high four bits: 85;85;255 is colour 9, which with the default
// foreground 7 makes 0x97.
const std::vector<row> modern_rows = {
    {"?33h asks for iCE colours", "a\x1b[?33hb", 1, 1, 1, 3, 1, {{1, 2, 'b', 7}}},
    {"?33l asks for blinking", "a\x1b[?33lb", 0, 1, 1, 3, 0, {{1, 2, 'b', 7}}},
    {"the last of them counts", "\x1b[?33h\x1b[?33lb", 0, 1, 1, 2, 0, {}},
    {"no mode sequence asks nothing", "\x1b[1mb", 1, 1, 1, 2, -1, {{1, 1, 'b', 15}}},
    {"?7l keeps the cursor on column 80", "\x1b[?7l" + a80 + "bc", 0, 1, 1, 80, -1, {{1, 80, 'c', 7}, {2, 1, 0, 0}}},
    {"?7l: a line feed still goes down", "\x1b[?7l" + a80 + "b\nX", 0, 1, 2, 2, -1, {{1, 80, 'b', 7}, {2, 1, 'X', 7}}},
    {"?7h wraps again", "\x1b[?7l" + a80 + "a\x1b[?7hbc", 0, 1, 2, 2, -1, {{1, 80, 'b', 7}, {2, 1, 'c', 7}}},
    {"?7h alone changes nothing", a80 + "\x1b[?7hb", 1, 1, 2, 2, -1, {{2, 1, 'b', 7}}},
    {"6n is ignored", "ab\x1b[6nZZ", 0, 1, 1, 5, -1, {{1, 3, 'Z', 7}}},
    {"1;R;G;Bt: the nearest foreground", "\x1b[44m\x1b[1;255;85;85tA", 0, 1, 1, 2, -1, {{1, 1, 'A', 0x1C}}},
    {"1;R;G;Bt between two colours", "\x1b[1;200;10;10tA", 0, 1, 1, 2, -1, {{1, 1, 'A', 0x04}}},
    {"0;R;G;Bt: the nearest background", "\x1b[0;0;0;170tA", 0, 1, 1, 2, -1, {{1, 1, 'A', 0x17}}},
    {"a bright background sets bit 7", "\x1b[0;85;85;255tA", 0, 1, 1, 2, -1, {{1, 1, 'A', 0x97}}},
    {"values past 255 count as 255", "\x1b[1;999;999;999tA", 0, 1, 1, 2, -1, {{1, 1, 'A', 0x0F}}},
    {"foreground and background keep each other",
     "\x1b[1;0;170;0t\x1b[0;170;0;0tA",
     0,
     1,
     1,
     2,
     -1,
     {{1, 1, 'A', 0x42}}},
};

// Sequences that stay outside the subset even with --modern.
const std::vector<row> still_unsupported_rows = {
    {"5n", "a\x1b[5nZ", 0, 0, 1, 2, -1, {{1, 2, 0, 0}}},
    {"a window operation with t", "a\x1b[8;25;80tZ", 0, 0, 1, 2, -1, {{1, 2, 0, 0}}},
    {"t with a first value past 1", "a\x1b[2;1;2;3tZ", 0, 0, 1, 2, -1, {{1, 2, 0, 0}}},
    {"t with too few values", "a\x1b[1;2;3tZ", 0, 0, 1, 2, -1, {{1, 2, 0, 0}}},
    {"t with too many values", "a\x1b[1;2;3;4;5tZ", 0, 0, 1, 2, -1, {{1, 2, 0, 0}}},
    {"another private mode reset", "a\x1b[?25lZ", 0, 0, 1, 2, -1, {{1, 2, 0, 0}}},
    {"a reset without the ?", "a\x1b[33lZ", 0, 0, 1, 2, -1, {{1, 2, 0, 0}}},
};

// The plain load has to come before modern_on is constructed. The option then stays on to the end
// of the function and is off again when the next row starts.
void check(const row& r) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(load_bytes(r.input).scrollable, r.scrollable_without);
    // asked_ice is a global of the loader, so it must be read before the next load replaces it.
    EXPECT_EQ(a::asked_ice, -1);  // without the option no sequence asks
    const modern_on on;
    const loaded l = load_bytes(r.input);
    EXPECT_EQ(l.scrollable, r.scrollable);
    EXPECT_EQ(l.cur_y, r.line);
    EXPECT_EQ(l.column(), r.col);
    EXPECT_EQ(a::asked_ice, r.asked_ice);
    for (const cell& c : r.cells) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " column " + std::to_string(c.col));
        EXPECT_EQ(l.lines().ch(c.line, c.col), c.ch);
        EXPECT_EQ(l.lines().attr(c.line, c.col), c.attr);
    }
}

TEST(Modern, SequencesOfLaterArt) {
    for (const row& r : modern_rows) check(r);
}

// Z must not be stored with the option either: both loads stop at the sequence, with the cursor
// still in column 2.
TEST(Modern, OtherSequencesStillEndTheLoad) {
    for (const row& r : still_unsupported_rows) check(r);
}

TEST(Modern, EachLoadWrapsAndAsksAfresh) {
    const modern_on on;
    load_bytes("\x1b[?7l\x1b[?33h");
    const loaded l = load_bytes(a80 + "b");
    EXPECT_EQ(l.cur_y, 2);
    EXPECT_EQ(l.lines().ch(2, 1), 'b');
    EXPECT_EQ(a::asked_ice, -1);
}

// Adding 10000 keeps the labels six characters long for the counts used here, so one written over
// another leaves nothing of it. The closing line feed puts the cursor one line below the last
// text.
std::string numbered_lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "L" + std::to_string(10000 + i) + "\n";
    return text;
}

std::string line_text(const loaded& l, int line) {
    std::string s;
    for (int c = 1; c <= 6; ++c) s += static_cast<char>(l.lines().ch(line, c));
    return s;
}

TEST(Lines, ALongerBufferKeepsLinesPast800) {
    struct {
        int16_t lines;
        int text_lines;
        int last_line, screen_top;
        int probe_line;
        const char* probe;  // what that line holds
    } rows[] = {
        {800, 1500, 800, 775, 800, "L11500"},         {2000, 1500, 1501, 1476, 1500, "L11500"},
        {2000, 2500, 2000, 1975, 2000, "L12500"},     {10000, 9999, 10000, 9975, 9999, "L19999"},
        {10000, 10500, 10000, 9975, 10000, "L20500"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.lines) + " lines, " + std::to_string(r.text_lines) + " of text");
        const lines_set limit(r.lines);
        const loaded l = load_bytes(numbered_lines(r.text_lines));
        // An ASSERT, because the line reads below rely on the buffer having this size.
        ASSERT_EQ(l.buf.size(), static_cast<size_t>(r.lines) * a::line_bytes);
        EXPECT_EQ(l.cur_y, r.last_line);
        EXPECT_EQ(l.screen_top, r.screen_top);
        EXPECT_EQ(l.scrollable, 1);
        EXPECT_EQ(line_text(l, 1), "L10001");
        EXPECT_EQ(line_text(l, 799), "L10799");
        EXPECT_EQ(line_text(l, r.probe_line), r.probe);
    }
}

TEST(Lines, CursorMovesStopAtTheLongerBuffersEnd) {
    const lines_set limit(1000);
    // 990 lines down, then 20 more rows down the window: held on line 1000.
    const loaded l = load_bytes(std::string(990, '\n') + "\x1b[30B\x1b[99;1HX");
    EXPECT_EQ(l.cur_y, 1000);
    EXPECT_EQ(l.lines().ch(1000, 1), 'X');
}

// Both ends of the range, 800 and 10000, are taken and their outer neighbours refused. The
// zero-padded 900 is refused although its number lies within the range.
TEST(Lines, ValuesTakenAndRefused) {
    struct {
        const char* value;
        int lines;  // -1: refused
    } rows[] = {
        {"800", 800}, {"801", 801}, {"10000", 10000}, {"2000", 2000}, {"799", -1},   {"10001", -1},      {"0", -1},
        {"", -1},     {"-900", -1}, {"1e3", -1},      {"900x", -1},   {"99999", -1}, {"0000000900", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        pc::option_value v;
        // Fresh for each row, so a message from an earlier refusal cannot be mistaken for this
        // one's.
        std::string error;
        const bool taken = pc::read_option_value(a::lines_option, r.value, v, error);
        EXPECT_EQ(taken ? v.number : -1, r.lines);
        // A message must be there exactly when the value is refused.
        EXPECT_EQ(error.empty(), taken) << error;
    }
}

}  // namespace
}  // namespace ansi_tests
