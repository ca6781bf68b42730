// The terminal host's frames: text cells, blink and cursor, the mode-13h picture and its scaling,
// the size notice, and what stays on the screen after the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/terminal/term_frame.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"
#include "terminal_model.h"

namespace {

using namespace pc::host::term;

constexpr colour_depth tc = colour_depth::truecolor;

// A text screen of grey-on-black spaces with the standard colours in the DAC. Each cell is two
// bytes, the character and then its attribute.
pc::machine_state text_machine() {
    pc::machine_state m;
    for (size_t i = 0; i < 16; ++i) m.dac[i] = pc::standard_colours[i];
    for (size_t i = 0; i < m.text.size(); i += 2) {
        m.text[i] = ' ';
        m.text[i + 1] = 0x07;
    }
    // Tests that want a cursor set a shape of their own.
    m.cursor_shape = pc::cursor_hidden;
    return m;
}

// The column must be below 80 and the row below 25. Cell (3, 5), for example, is number 403 and
// has its bytes at 806 and 807.
void put(pc::machine_state& m, int col, int row, uint8_t ch, uint8_t attr) {
    m.text[static_cast<size_t>((row * 80 + col) * 2)] = ch;
    m.text[static_cast<size_t>((row * 80 + col) * 2 + 1)] = attr;
}

// DAC entries 1, 14, 7 and 0 as text_machine sets them, widened to 8 bits. Attribute 1Eh is
// therefore yellow on blue.
constexpr term_colour blue = 0x0000AA, yellow = 0xFFFF55, grey = 0xAAAAAA, black = 0;

TEST(TerminalFrame, TextCellsInTheirColours) {
    pc::machine_state m = text_machine();
    put(m, 0, 0, 'A', 0x1E);
    put(m, 1, 0, 0x01, 0x07);  // smiley glyph
    put(m, 2, 0, 0x00, 0x1E);  // NUL, 20h and FFh are all blank
    put(m, 3, 0, 0xFF, 0x1E);
    put(m, 4, 0, 0xB1, 0x77);  // a shade in its own background colour shows nothing but it
    put(m, 5, 0, 'x', 0xF0);   // blink bit: background only 3 bits (light grey)
    frame f;
    // The builder for text alone puts the 80x25 screen at the top left. Centring it in the 100x30
    // terminal is left to build_frame.
    build_text_frame(m, 100, 30, tc, true, f);
    EXPECT_EQ(f.at(0, 0), (cell{U'A', yellow, blue}));
    EXPECT_EQ(f.at(1, 0), (cell{U'\u263A', grey, black}));
    // Blanks of every kind come out as one cell, a space with the default foreground, so cells
    // that look the same also compare equal.
    EXPECT_EQ(f.at(2, 0), (cell{U' ', default_colour, blue}));
    EXPECT_EQ(f.at(3, 0), (cell{U' ', default_colour, blue}));
    EXPECT_EQ(f.at(4, 0), (cell{U' ', default_colour, grey}));
    EXPECT_EQ(f.at(5, 0), (cell{U'x', black, grey}));
    // Set by the 'x' alone: F0h is the only attribute here with bit 7 set.
    EXPECT_TRUE(f.has_blink);
    // Outside the 80x25 screen the terminal keeps its own colours.
    EXPECT_EQ(f.at(80, 0), cell{});
    EXPECT_EQ(f.at(0, 25), cell{});
}

// A screen of 50 rows in the ROM 8x8 font: its codes as themselves in a terminal of 50 rows; in
// one of 25 (or 24) two rows a cell, each half its cell's colour from afar.
TEST(TerminalFrame, FiftyRowsShowWholeOrTwoToACell) {
    pc::machine_state m = text_machine();
    m.bios_rows = 49;
    m.font.height = 8;
    m.font.user_font = m.font.rom_glyphs = true;
    auto glyph = [&](uint8_t code) { return m.font.ram.data() + code * pc::glyph_slot_bytes; };
    std::fill_n(glyph(0xDB), 8, 0xFF);  // a full block
    std::fill_n(glyph('A'), 8, 0x0F);   // half its dots
    put(m, 0, 0, 0xDB, 0x04);           // red on black over
    put(m, 0, 1, ' ', 0x10);            // blue
    put(m, 1, 0, 'A', 0x1F);            // half white, half blue over
    put(m, 1, 1, 'A', 0x9F);            // the same, blinking
    put(m, 2, 48, 'z', 0x2E);           // row 49
    put(m, 3, 49, 'y', 0x4E);           // row 50
    frame f;
    build_frame(m, 80, 50, tc, true, f);
    EXPECT_EQ(f.at(1, 0).ch, U'A') << "the ROM font's codes are themselves";
    EXPECT_EQ(f.at(3, 49), (cell{U'y', yellow, 0xAA0000}));

    constexpr term_colour red = 0xAA0000, half_white = 0x8080D5;  // white and blue in halves, rounded
    for (int rows : {25, 24}) {
        SCOPED_TRACE(rows);
        build_frame(m, 80, rows, tc, true, f);
        ASSERT_EQ(f.height, rows);
        EXPECT_EQ(f.at(0, 0), (cell{U'\u2580', red, blue}));
        EXPECT_EQ(f.at(1, 0), (cell{U' ', default_colour, half_white})) << "two halves of one colour: a blank";
        EXPECT_EQ(f.at(2, 0), (cell{U' ', default_colour, black}));
        EXPECT_FALSE(f.cursor_visible);
        EXPECT_TRUE(f.has_blink);
    }
    build_frame(m, 80, 25, tc, false, f);
    EXPECT_EQ(f.at(1, 0), (cell{U'\u2580', half_white, blue})) << "the blinking half in its off phase";
    EXPECT_EQ(f.at(2, 24).fg, 0x00AA00) << "rows 49 and 50 share the last cell";
    EXPECT_EQ(f.at(3, 24).bg, red);
}

TEST(TerminalFrame, AProgramsGlyphsShowAsTheNearestRomCharacterInExactColours) {
    const pc::vga_font* rom = pc::load_vga_font();
    if (!rom) GTEST_SKIP() << "the VGA font is not installed";
    pc::machine_state m = text_machine();
    m.font.user_font = true;
    m.font.map_select = 0x04;  // map 1 for attribute bit 3
    const auto glyph = [&](int map, uint8_t code) {
        return m.font.ram.data() + map * pc::map_bytes + code * pc::glyph_slot_bytes;
    };
    for (uint8_t code = 0; code < 255; ++code) std::copy_n(rom->data() + code * 16, 16, glyph(0, code));
    std::fill_n(glyph(0, 'A'), 16, 0xFF);                    // 'A' drawn as a full block
    std::copy_n(rom->data() + 'B' * 16, 16, glyph(1, 'A'));  // map 1's 'A' is a 'B'
    m.dac[14] = {10, 20, 30};                                // the piece's own colour, exact in truecolour
    put(m, 0, 0, 'A', 0x16);
    put(m, 1, 0, 'A', 0x1E);
    put(m, 2, 0, 'C', 0x1E);
    frame f;
    build_text_frame(m, 80, 25, tc, true, f);
    EXPECT_EQ(f.at(0, 0), (cell{U'\u2588', 0xAA5500, blue}));
    EXPECT_EQ(f.at(1, 0), (cell{U'B', 0xAA5500, blue})) << "map 1, one of eight foregrounds";
    EXPECT_EQ(f.at(2, 0).ch, U' ') << "map 1 is blank where nothing was loaded";
    m.font.map_select = 0;
    build_text_frame(m, 80, 25, tc, true, f);
    EXPECT_EQ(f.at(2, 0), (cell{U'C', 0x285179, blue}));
}

TEST(TerminalFrame, GlyphsLoadedForACodePageShowAsItsCharacters) {
    pc::machine_state m = text_machine();
    m.font.user_font = true;  // whatever the glyphs: the code page says what they are
    m.code_page = 866;
    put(m, 0, 0, 0x80, 0x17);
    put(m, 1, 0, 'A', 0x17);
    put(m, 2, 0, 0xC4, 0x17);
    frame f;
    build_text_frame(m, 80, 25, tc, true, f);
    EXPECT_EQ(f.at(0, 0).ch, U'А');
    EXPECT_EQ(f.at(1, 0).ch, U'A');
    EXPECT_EQ(f.at(2, 0).ch, U'─');
    // The ROM's own glyphs are code page 437's, whatever DOS was told.
    m.font.user_font = false;
    build_text_frame(m, 80, 25, tc, true, f);
    EXPECT_EQ(f.at(0, 0).ch, U'Ç');
}

TEST(TerminalFrame, BlinkHidesTheForegroundHalfTheTime) {
    pc::machine_state m = text_machine();
    // Attribute 8Eh is the blink bit, background 0 and foreground 14.
    put(m, 10, 5, 'B', 0x8E);
    frame on, off;
    build_text_frame(m, 80, 25, tc, true, on);
    build_text_frame(m, 80, 25, tc, false, off);
    EXPECT_EQ(on.at(10, 5), (cell{U'B', yellow, black}));
    EXPECT_EQ(off.at(10, 5), (cell{U' ', default_colour, black}));
    pc::machine_state still = text_machine();
    put(still, 10, 5, ' ', 0x8E);  // a blinking blank changes nothing
    // `on` still holds the frame with the blinking B, so the build must also clear what an earlier
    // one left in it.
    build_text_frame(still, 80, 25, tc, true, on);
    EXPECT_FALSE(on.has_blink);
}

TEST(TerminalFrame, CursorWhereTheBiosHasItWhenItsShapeShows) {
    pc::machine_state m = text_machine();
    m.cursor_col = 12;
    m.cursor_row = 24;
    frame f;
    for (uint16_t shape : {uint16_t{0x0607}, uint16_t{0x000F}}) {
        m.cursor_shape = shape;
        build_text_frame(m, 80, 25, tc, true, f);
        EXPECT_TRUE(f.cursor_visible) << shape;
        EXPECT_EQ(f.cursor_col, 12);
        EXPECT_EQ(f.cursor_row, 24);
    }
    // A shape hides the cursor when bit 5 of the start byte is set, as in 2607h, or when it starts
    // below its end, as in 0706h.
    for (uint16_t shape : {pc::cursor_hidden, uint16_t{0x2607}, uint16_t{0x0706}}) {
        m.cursor_shape = shape;
        build_text_frame(m, 80, 25, tc, true, f);
        EXPECT_FALSE(f.cursor_visible) << shape;
    }
}

TEST(TerminalFrame, DacChangesRecolourText) {
    pc::machine_state m = text_machine();
    put(m, 0, 0, 'A', 0x01);
    // Text colours are looked up in the DAC at each build, not in a fixed table. Level 20 widens
    // to 81, which is 51h.
    m.dac[1] = {63, 20, 20};
    frame f;
    build_text_frame(m, 80, 25, tc, true, f);
    EXPECT_EQ(f.at(0, 0).fg, 0xFF5151u);
    build_text_frame(m, 80, 25, colour_depth::ansi16, true, f);
    EXPECT_EQ(f.at(0, 0).fg, 9u);  // bright red is the nearest of the 16
}

TEST(TerminalFrame, PicturePlacement) {
    struct place_case {
        int width, height;
        // Left, top and columns count cells, but half_rows counts half cells, because one cell
        // shows two pixels above each other.
        picture_area want;
    };
    const place_case cases[] = {
        {320, 100, {0, 0, 320, 200}},  {400, 120, {40, 10, 320, 200}},  // 1:1, centred
        {80, 25, {0, 0, 80, 50}},                                       // a quarter each way
        {100, 30, {2, 0, 96, 60}},                                      // the height limits
        {160, 100, {0, 25, 160, 100}},                                  // the width limits
        {81, 24, {2, 0, 76, 48}},
    };
    for (const place_case& c : cases) {
        // The picture keeps 320:200 in columns to half rows and does not grow past 1:1. At 81x24
        // the height gives 48 half rows, 48 * 1.6 = 76.8 is cut to 76 columns, and (81 - 76) / 2
        // leaves 2 on the left.
        picture_area a = place_picture(c.width, c.height);
        EXPECT_EQ(a.left, c.want.left) << c.width << "x" << c.height;
        EXPECT_EQ(a.top, c.want.top) << c.width << "x" << c.height;
        EXPECT_EQ(a.columns, c.want.columns) << c.width << "x" << c.height;
        EXPECT_EQ(a.half_rows, c.want.half_rows) << c.width << "x" << c.height;
    }
}

// A mode-13h screen with the default palette, except that entries 200 and 201 become pure red and
// blue, so expected colours are easy to name.
pc::machine_state picture_machine() {
    pc::machine_state m;
    m.video_mode = pc::mode_13h;
    m.dac = pc::default_palette();
    m.dac[200] = {63, 0, 0};
    m.dac[201] = {0, 0, 63};
    return m;
}

TEST(TerminalFrame, PictureOneToOneUsesHalfBlocks) {
    pc::machine_state m = picture_machine();
    m.vga[0] = 200;  // (0,0) red over (0,1) blue
    m.vga[320] = 201;
    m.vga[2 * 320 + 1] = 15;  // (1,2) white over (1,3) white: a blank cell in white
    m.vga[3 * 320 + 1] = 15;
    frame f;
    // 330x110 has room for 320x200 half cells, so each pixel gets its own half with a margin of 5
    // cells all round.
    build_13h_frame(m, 330, 110, tc, f);
    picture_area a = place_picture(330, 110);
    // The upper half block paints the top pixel in the foreground colour and the bottom one in the
    // background colour.
    EXPECT_EQ(f.at(a.left, a.top), (cell{U'\u2580', 0xFF0000, 0x0000FF}));
    EXPECT_EQ(f.at(a.left + 1, a.top + 1), (cell{U' ', default_colour, 0xFFFFFF}));
    EXPECT_EQ(f.at(a.left + 2, a.top), (cell{U' ', default_colour, 0}));
    // Unlike the surroundings of a text screen, which keep the terminal's colours, the margins of
    // a picture are painted.
    EXPECT_EQ(f.at(0, 0), (cell{U' ', default_colour, 0})) << "margins are black";
    EXPECT_EQ(f.at(329, 109), (cell{U' ', default_colour, 0}));
}

TEST(TerminalFrame, PictureScaledDownIsAreaAveraged) {
    pc::machine_state m = picture_machine();
    // Columns alternate white and black; rows 0-3 red. At 80x25 a cell covers 4x8 pixels.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) m.vga[static_cast<size_t>(y * 320 + x)] = y < 4 ? 200 : (x % 2 ? 15 : 0);
    frame f;
    build_13h_frame(m, 80, 25, tc, f);
    // Each half cell averages 4x4 pixels. The top half is all red. The lower one has two white and
    // two black columns, so 127.5 rounds up to 128, 80h.
    EXPECT_EQ(f.at(0, 0), (cell{U'\u2580', 0xFF0000, 0x808080}));
    EXPECT_EQ(f.at(79, 24), (cell{U' ', default_colour, 0x808080}));
    build_13h_frame(m, 80, 25, colour_depth::palette256, f);
    // The average is taken in full colour and only then matched to the palette: 128 is exactly
    // grey 244, 8 + 10 * 12.
    EXPECT_EQ(f.at(0, 0), (cell{U'\u2580', 196, 244}));
}

TEST(TerminalFrame, VesaPicturesAreScaledFromTheirOwnSize) {
    pc::machine_state m = picture_machine();
    m.video_mode = 0x101;
    m.svga.assign(pc::vesa_memory_bytes, 0);
    // The left half red, the right half blue; the bottom row white.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) m.svga[static_cast<size_t>(y * 640 + x)] = y == 479 ? 15 : x < 320 ? 200 : 201;
    picture_area a = place_picture(160, 60, 640, 480);
    EXPECT_EQ(a.columns, 160);
    EXPECT_EQ(a.half_rows, 120);
    frame f;
    build_frame(m, 160, 60, tc, true, f);
    EXPECT_EQ(f.at(0, 0), (cell{U' ', default_colour, 0xFF0000}));
    EXPECT_EQ(f.at(79, 0), (cell{U' ', default_colour, 0xFF0000}));
    EXPECT_EQ(f.at(80, 0), (cell{U' ', default_colour, 0x0000FF}));
    // Four picture rows a half cell: the white row is a quarter of the last one.
    EXPECT_EQ(f.at(159, 59), (cell{U'\u2580', 0x0000FF, 0x4040FF}));
    // 1:1 where the terminal has the room.
    a = place_picture(700, 250, 640, 480);
    EXPECT_EQ(a.columns, 640);
    EXPECT_EQ(a.half_rows, 480);
    build_frame(m, 700, 250, tc, true, f);
    EXPECT_EQ(f.at(a.left + 639, a.top + 239), (cell{U'\u2580', 0x0000FF, 0xFFFFFF}));
    EXPECT_EQ(closing_screen(m, tc), "");
}

TEST(TerminalFrame, SmallTerminalShowsANoticeInTextModeOnly) {
    pc::machine_state m = text_machine();
    frame f;
    build_frame(m, 60, 20, tc, true, f);
    EXPECT_EQ(f.at(0, 0).fg, default_colour);
    build_frame(m, 79, 25, tc, true, f);
    EXPECT_EQ(f.at(0, 0).ch, U'T');
    build_frame(m, 79, 24, tc, true, f);
    EXPECT_EQ(f.at(0, 0).ch, U'T');
    build_frame(m, 80, 23, tc, true, f);
    EXPECT_EQ(f.at(0, 0).ch, U'T');
    build_frame(m, 80, 24, tc, true, f);
    EXPECT_EQ(f.at(0, 0), (cell{U' ', default_colour, 0}));
    build_frame(m, 80, 25, tc, true, f);
    EXPECT_EQ(f.at(0, 0), (cell{U' ', default_colour, 0}));
    pc::machine_state p = picture_machine();
    build_frame(p, 60, 20, tc, true, f);
    EXPECT_EQ(f.at(0, 0).bg, 0u);
}

// A terminal one row short shows 24 rows together: a blank end row goes first, else the row
// farthest from the cursor (the top one on a tie, keeping a status bar at the bottom).
TEST(TerminalFrame, A24RowTerminalShowsTheRowsThatHoldSomething) {
    struct row_case {
        std::vector<int> filled;  // rows with text; -1: all of them
        int cursor_row;
        bool cursor_shown;
        int first;
        const char* why;
    };
    const row_case cases[] = {
        {{0, 5, 23}, 5, true, 0, "the last row blank"},
        {{5, 23, 24}, 5, true, 1, "the first row blank"},
        {{0, 24}, 24, false, 1, "a status bar with the cursor at the bottom"},
        {{-1}, 24, false, 1, "all full, the cursor on the last row"},
        {{-1}, 3, true, 0, "all full, the cursor near the top"},
        {{-1}, 12, true, 1, "all full, the cursor in the middle"},
        {{0, 10}, 24, true, 1, "the blank last row holds the cursor"},
        {{10}, 24, true, 1, "a blank first row goes before the cursor's blank row"},
    };
    for (const row_case& c : cases) {
        pc::machine_state m = text_machine();
        for (int row = 0; row < 25; ++row)
            if (c.filled == std::vector<int>{-1} || std::find(c.filled.begin(), c.filled.end(), row) != c.filled.end())
                put(m, 7, row, static_cast<uint8_t>('A' + row), 0x1E);
        m.cursor_row = static_cast<uint8_t>(c.cursor_row);
        m.cursor_col = 9;
        m.cursor_shape = c.cursor_shown ? pc::cursor_normal : pc::cursor_hidden;
        EXPECT_EQ(first_row_shown(m, 24), c.first) << c.why;
        frame f;
        build_frame(m, 100, 24, tc, true, f, text_placement::centre);
        ASSERT_EQ(f.height, 24) << c.why;
        for (int row = 0; row < 24; ++row) {
            const size_t at = static_cast<size_t>(((row + c.first) * 80 + 7) * 2);
            EXPECT_EQ(f.at(17, row).ch, m.text[at] == ' ' ? U' ' : static_cast<char32_t>(m.text[at]))
                << c.why << ", row " << row;
        }
        EXPECT_EQ(f.at(9, 0), cell{}) << c.why << ": the margin";
        EXPECT_EQ(f.cursor_visible, c.cursor_shown) << c.why;
        if (c.cursor_shown) {
            EXPECT_EQ(std::pair(f.cursor_col, f.cursor_row), std::pair(19, c.cursor_row - c.first)) << c.why;
        }
    }
}

// The notice wraps at word breaks: the size needed and the size found are whole on screen.
TEST(TerminalFrame, SizeNoticeWrapsToTheTerminalsWidth) {
    const pc::machine_state m = text_machine();
    // The sizes are too small in both directions, in width alone (79x25) or in height alone
    // (80x3), and 12 columns force many breaks.
    for (const auto& [width, height] : {std::pair{60, 20}, {40, 24}, {79, 25}, {12, 10}, {80, 3}}) {
        frame f;
        build_frame(m, width, height, tc, true, f);
        std::vector<std::string> rows;
        for (int r = 0; r < height; ++r) {
            std::string row;
            for (int c = 0; c < width; ++c) row += static_cast<char>(f.at(c, r).ch);
            // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row
            // becomes empty.
            rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
        }
        const std::string found = std::to_string(width) + "x" + std::to_string(height);
        // Looks within single rows, so a word broken across two of them is not found.
        auto whole_on_a_row = [&](const std::string& word) {
            return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(word) != r.npos; });
        };
        EXPECT_TRUE(whole_on_a_row("80x25")) << found;
        EXPECT_TRUE(whole_on_a_row(found + ".")) << found;
        // Joining the rows that hold text with one space each must give back the notice, which
        // shows that breaks replaced spaces and nothing else.
        std::string joined;
        for (const std::string& r : rows)
            if (!r.empty()) joined += (joined.empty() ? "" : " ") + r;
        EXPECT_EQ(joined, size_notice(width, height)) << found << ": broken only at spaces, nothing lost";
    }
}

TEST(TerminalFrame, TextScreenIsCentredInALargerTerminalOrAtTheTopLeft) {
    pc::machine_state m = text_machine();
    put(m, 0, 0, 'A', 0x1E);
    put(m, 79, 24, 'Z', 0x1E);
    m.cursor_col = 5;
    m.cursor_row = 7;
    m.cursor_shape = 0x0607;
    struct place_case {
        int width, height;
        text_placement where;
        int left, top;
    };
    // An odd remainder is halved downwards: 101 columns leave 21, so the screen starts at column
    // 10. Placed at the top left, it stays at 0,0 however large the terminal is.
    for (const place_case& c :
         {place_case{100, 30, text_placement::centre, 10, 2}, place_case{101, 31, text_placement::centre, 10, 3},
          place_case{80, 25, text_placement::centre, 0, 0}, place_case{200, 60, text_placement::top_left, 0, 0}}) {
        frame f;
        build_frame(m, c.width, c.height, tc, true, f, c.where);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(f.at(c.left, c.top), (cell{U'A', yellow, blue})) << what;
        EXPECT_EQ(f.at(c.left + 79, c.top + 24), (cell{U'Z', yellow, blue})) << what;
        // Around the screen (where there is room) the terminal keeps its own colours.
        if (c.width > 80) {
            // Looks just left of the screen, or just right of it when the screen starts at column
            // 0.
            EXPECT_EQ(f.at(c.left > 0 ? c.left - 1 : c.left + 80, c.top), cell{}) << what;
        }
        if (c.height > 25) {
            EXPECT_EQ(f.at(c.left, c.top > 0 ? c.top - 1 : c.top + 25), cell{}) << what;
        }
        // The cursor has to move with the screen, or it would blink in the margin.
        EXPECT_EQ(f.cursor_col, c.left + 5) << what;
        EXPECT_EQ(f.cursor_row, c.top + 7) << what;
    }
}

// The closing screen run through a model terminal 80 wide, on an empty normal screen.
terminal_model::screen after_closing(const pc::machine_state& m) {
    terminal_model::screen s(80, 30, tc);
    // With every cell at its default, whatever differs later was drawn by the closing screen.
    for (cell& c : s.cells) c = cell{};
    s.run(closing_screen(m, tc));
    return s;
}

TEST(TerminalFrame, ClosingScreenKeepsTheRowsAndTheCursor) {
    pc::machine_state m = text_machine();
    const std::string bye = "Goodbye";
    for (size_t i = 0; i < bye.size(); ++i) put(m, static_cast<int>(i), 0, static_cast<uint8_t>(bye[i]), 0x07);
    put(m, 3, 5, 'Z', 0x4F);
    m.cursor_col = 0;
    m.cursor_row = 1;
    std::string text = closing_screen(m, tc);
    // Clearing the screen would wipe the shell output that is already there.
    EXPECT_EQ(text.find("\x1b[2J"), std::string::npos);
    terminal_model::screen s = after_closing(m);
    EXPECT_EQ(s.shown(0, 0), (cell{U'G', grey, black}));
    EXPECT_EQ(s.shown(6, 0), (cell{U'e', grey, black}));
    EXPECT_EQ(s.shown(7, 0), cell{}) << "trailing blanks are not printed";
    EXPECT_EQ(s.shown(3, 5), (cell{U'Z', 0xFFFFFF, 0xAA0000}));
    EXPECT_EQ(s.shown(0, 6), cell{}) << "trailing blank rows are not printed";
    // The cursor was above the last drawn row: the shell's prompt goes on the line below it.
    EXPECT_EQ(s.col, 0);
    // Row 5 is the last one drawn, so the cursor's own row 1 gives way to row 6.
    EXPECT_EQ(s.row, 6);
    // The pen must end at the defaults, or the shell's prompt would take on the last cell's
    // colours.
    EXPECT_EQ(s.fg, default_colour);
    EXPECT_EQ(s.bg, default_colour);
}

TEST(TerminalFrame, ClosingScreenReachesDownToTheCursor) {
    pc::machine_state m = text_machine();
    put(m, 0, 0, 'x', 0x07);
    m.cursor_col = 4;
    m.cursor_row = 9;
    terminal_model::screen s = after_closing(m);
    // Only row 0 has text, but the output goes on down to row 9 because the program left its
    // cursor there.
    EXPECT_EQ(s.row, 9);
    EXPECT_EQ(s.col, 4);
    pc::machine_state empty = text_machine();
    EXPECT_EQ(after_closing(empty).row, 0);
    pc::machine_state pic = picture_machine();
    // Pictures leave nothing behind on the normal screen.
    EXPECT_EQ(closing_screen(pic, tc), "");
}

}  // namespace
