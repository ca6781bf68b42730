// The terminal's palette made the VGA's: the question, the answers taken (and those refused, since
// what is taken is sent back at the end), the bytes that set and put back, the colours drawn then.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/host/terminal/term_colour.h"
#include "platform/host/terminal/term_palette.h"

namespace {

using namespace pc::host::term;

TEST(TerminalPalette, TheVgaColoursInAnsiOrder) {
    EXPECT_EQ(vga_colour_of_ansi(0), (rgb8{0, 0, 0}));
    EXPECT_EQ(vga_colour_of_ansi(1), (rgb8{0xAA, 0, 0}));
    EXPECT_EQ(vga_colour_of_ansi(3), (rgb8{0xAA, 0x55, 0}));  // brown, not yellow
    EXPECT_EQ(vga_colour_of_ansi(4), (rgb8{0, 0, 0xAA}));
    EXPECT_EQ(vga_colour_of_ansi(8), (rgb8{0x55, 0x55, 0x55}));
    EXPECT_EQ(vga_colour_of_ansi(11), (rgb8{0xFF, 0xFF, 0x55}));
    EXPECT_EQ(vga_colour_of_ansi(12), (rgb8{0x55, 0x55, 0xFF}));
}

TEST(TerminalPalette, AnswersTakenOnlyInTheirOwnForm) {
    const std::pair<const char*, int> cases[] = {
        {"3;rgb:cdcd/cdcd/0000", 3},
        {"0;rgb:0/0/0", 0},
        {"15;rgb:ff/fff/ffff", 15},
        {"12;rgb:5c5c/5C5C/ffff", 12},
        {"16;rgb:0/0/0", -1},
        {"03;rgb:0/0/0", -1},
        {";rgb:0/0/0", -1},
        {"3", -1},
        {"3;", -1},
        {"3;rgb:cdcd/cdcd", -1},
        {"3;rgb:cdcd/cdcd/", -1},
        {"3;rgb:/cdcd/0", -1},
        {"3;rgb:cdcde/0/0", -1},
        {"3;rgb:xx/0/0", -1},
        {"3;#cdcd00", -1},
        {"3;rgb:cd/cd/00;4;rgb:0/0/0", -1},
        {"3;rgb:cd/cd/00\x1b[2J", -1},
        {"3;rgb:cd/cd/00\a", -1},
        {"-3;rgb:0/0/0", -1},
        {"100;rgb:0/0/0", -1},
    };
    for (const auto& [body, entry] : cases) {
        const auto a = read_palette_answer(body);
        EXPECT_EQ(a ? a->entry : -1, entry) << testing::PrintToString(std::string(body));
        if (a) {
            EXPECT_EQ(a->colour, std::string(body).substr(std::string(body).find(';') + 1));
        }
    }
}

TEST(TerminalPalette, SetThroughOscFourAndPutBackAsTold) {
    const std::string q = palette_question();
    EXPECT_EQ(q.substr(0, 12), "\x1b]4;0;?;1;?;");
    EXPECT_TRUE(q.ends_with(";15;?\a"));

    held_palette h;
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(h.complete()) << i;
        take_palette_answer(h, std::to_string(i) + ";rgb:" + std::to_string(i) + "/0/0");
    }
    take_palette_answer(h, "3;nothing");  // refused: entry 3 stays as told
    EXPECT_TRUE(h.complete());
    const palette_change c = osc_palette_change(h);
    EXPECT_EQ(c.set,
              "\x1b]4;0;rgb:00/00/00;1;rgb:aa/00/00;2;rgb:00/aa/00;3;rgb:aa/55/00;4;rgb:00/00/aa;5;rgb:aa/00/aa;"
              "6;rgb:00/aa/aa;7;rgb:aa/aa/aa;8;rgb:55/55/55;9;rgb:ff/55/55;10;rgb:55/ff/55;11;rgb:ff/ff/55;"
              "12;rgb:55/55/ff;13;rgb:ff/55/ff;14;rgb:55/ff/ff;15;rgb:ff/ff/ff\a");
    EXPECT_EQ(c.restore,
              "\x1b]4;0;rgb:0/0/0;1;rgb:1/0/0;2;rgb:2/0/0;3;rgb:3/0/0;4;rgb:4/0/0;5;rgb:5/0/0;6;rgb:6/0/0;"
              "7;rgb:7/0/0;8;rgb:8/0/0;9;rgb:9/0/0;10;rgb:10/0/0;11;rgb:11/0/0;12;rgb:12/0/0;13;rgb:13/0/0;"
              "14;rgb:14/0/0;15;rgb:15/0/0\a");
}

// The console takes ESC ] P and exactly seven hex digits, the entry first; the ST after each is
// passed over there and closes the OSC anywhere else.
TEST(TerminalPalette, TheLinuxConsolesOwnSequences) {
    const palette_change c = linux_console_palette_change();
    std::string want;
    for (int i = 0; i < 16; ++i) {
        const rgb8 v = vga_colour_of_ansi(i);
        char entry[16];
        std::snprintf(entry, sizeof entry, "\x1b]P%x%02x%02x%02x\x1b\\", i, v.r, v.g, v.b);
        want += entry;
    }
    EXPECT_EQ(c.set, want);
    EXPECT_TRUE(std::regex_match(c.set, std::regex("(\x1b\\]P[0-9a-f]{7}\x1b\\\\){16}")));
    EXPECT_NE(c.set.find("\x1b]P3aa5500\x1b\\"), std::string::npos);
    EXPECT_EQ(c.restore, "\x1b]R\x1b\\");
}

// With the first 16 entries the VGA's, its colours are drawn through them and others through the
// cube where that is nearer.
TEST(TerminalPalette, ColoursDrawnThroughTheSetEntries) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colour_for(vga_colour_of_ansi(i), colour_depth::palette256_vga), i) << i;
    EXPECT_EQ(colour_for({95, 135, 175}, colour_depth::palette256_vga), 67u);
    EXPECT_EQ(colour_for({0xA0, 0x50, 0x00}, colour_depth::palette256_vga), 3u);
    std::string out;
    append_pen_change(out, {}, {3, 67}, true, colour_depth::palette256_vga);
    EXPECT_EQ(out, "\x1b[33;48;5;67m");
    out.clear();
    append_pen_change(out, {}, {12, 2}, true, colour_depth::palette256_vga);
    EXPECT_EQ(out, "\x1b[94;42m");
}

}  // namespace
