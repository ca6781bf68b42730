// The text look in every display: iCE colours (blinking disabled) and 9-dot cells in rendered
// pictures, the terminal's frame, the window's frame and geometry, snapshots and the title.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/host/terminal/term_frame.h"
#include "platform/host/terminal/term_title.h"
#include "platform/host/window/window_geometry.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"
#include "support/requirement.h"

namespace {

using rgb = std::array<uint8_t, 3>;

rgb pixel(const pc::rgb_image& image, int x, int y) {
    // Rows follow each other without padding, three bytes to a pixel: at a width of 640, pixel (3,
    // 8) starts at (8 * 640 + 3) * 3 = 15369. x and y must lie inside the image, as nothing here
    // checks them.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

std::vector<uint8_t> one_row(std::initializer_list<std::pair<uint8_t, uint8_t>> cells) {
    // 80 cells of two bytes, so at most 80 pairs may be given. Cells not given stay code 0 in
    // attribute 0, black on black.
    std::vector<uint8_t> row(160, 0);
    size_t at = 0;
    for (auto [code, attr] : cells) {
        row[at++] = code;
        row[at++] = attr;
    }
    return row;
}

// A font of our own: full block DBh lit, every other glyph blank.
pc::vga_font block_font() {
    pc::vga_font f{};
    // A glyph is 16 bytes, one for each line, so DBh fills bytes 3504 to 3519.
    for (size_t line = 0; line < 16; ++line) f[0xDB * 16 + line] = 0xFF;
    return f;
}

// Colours 14, 6, 9 and 1. Without its top bit a background of 14 becomes 6 and one of 9 becomes 1,
// so yellow turns to brown and bright blue to blue.
const rgb yellow = {255, 255, 85}, brown = {170, 85, 0}, bright_blue = {85, 85, 255}, blue = {0, 0, 170};

// Attribute 9Eh: yellow on background 9, which blinks on blue, or is bright blue with iCE colours.
TEST(TextLookPicture, BrightBackgroundWithIceAndBlinkWithout) {
    const pc::vga_font font = block_font();
    // A space shows only its background and the full block only its foreground, so each pixel read
    // later tests one of the two. E6h has background 14, which is brown while blinking is enabled
    // and yellow without it.
    const auto cells = one_row({{' ', 0x9E}, {0xDB, 0x9E}, {' ', 0xE6}});
    struct {
        const char* name;
        bool blink_enabled, blink_on;
        rgb space, block, space_e6;
    } rows[] = {
        {"blink, visible phase", true, true, blue, yellow, brown},
        {"blink, hidden phase", true, false, blue, blue, brown},
        {"iCE, either phase", false, false, bright_blue, yellow, yellow},
        {"iCE, visible phase", false, true, bright_blue, yellow, yellow},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The look passed last holds the blink setting and the cell width, apart from the phase,
        // which must make no difference once blinking is disabled.
        const auto image =
            pc::to_rgb(pc::render_text(cells, 1, font, pc::default_palette(), r.blink_on, {r.blink_enabled, 8}));
        // At 8 dots a cell, x of 3, 11 and 19 is the fourth dot of the first, second and third
        // cell, well away from the edges.
        EXPECT_EQ(pixel(image, 3, 8), r.space);
        EXPECT_EQ(pixel(image, 11, 8), r.block);
        EXPECT_EQ(pixel(image, 19, 8), r.space_e6);
    }
}

// 9-dot cells with the VGA's own font: column 9 repeats column 8 for the box-drawing C4h, so its
// line runs on into the next cell; the 'A' of 41h gets a blank ninth column.
TEST(TextLookPicture, NinthColumnOfC4hAnd41h) {
    const pc::vga_font* font = pc::load_vga_font();
    // The pointer is null when the font cannot be loaded, and everything below reads through it.
    if (!font) return testing_support::missing("the VGA font (console-data)");
    const auto cells = one_row({{0xC4, 0x0F}, {0x41, 0x0F}, {0xC4, 0x0F}});
    const auto nine = pc::to_rgb(pc::render_text(cells, 1, *font, pc::default_palette(), true, {true, 9}));
    const auto eight = pc::to_rgb(pc::render_text(cells, 1, *font, pc::default_palette(), true, {true, 8}));
    ASSERT_EQ(nine.width, 720);
    ASSERT_EQ(nine.height, 16);
    ASSERT_EQ(eight.width, 640);
    const rgb white = {255, 255, 255}, black = {0, 0, 0};
    int line_rows = 0;
    for (int y = 0; y < 16; ++y) {
        // Bit 0 of a glyph's byte is its rightmost dot, the eighth column, which is the one the
        // ninth may repeat.
        const uint8_t c4 = (*font)[0xC4 * 16 + static_cast<size_t>(y)];
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixel(nine, x, y), pixel(eight, x, y)) << x << "," << y;          // C4h as in 8 dots
            // The second cell starts at x = 9 in one picture and at x = 8 in the other, hence the
            // two offsets.
            EXPECT_EQ(pixel(nine, 9 + x, y), pixel(eight, 8 + x, y)) << x << "," << y;  // 41h, one dot on
        }
        // Counted from 0, x = 8 is the ninth column of the first cell and x = 17 that of the
        // second.
        EXPECT_EQ(pixel(nine, 8, y), (c4 & 1) ? white : black) << y;
        EXPECT_EQ(pixel(nine, 17, y), black) << y;
        line_rows += (c4 & 1) != 0;
    }
    // If no line of C4h were lit in that column, the ninth would be black either way and the
    // comparison would prove nothing.
    EXPECT_GT(line_rows, 0) << "C4h of this font reaches its eighth column";
    // An 'A' whose eighth column is lit still gets a blank ninth: only C0h-DFh repeat it.
    pc::vga_font wide_a = *font;
    for (size_t y = 0; y < 16; ++y) wide_a[0x41 * 16 + y] |= 0x01;
    const auto wide = pc::to_rgb(pc::render_text(cells, 1, wide_a, pc::default_palette(), true, {true, 9}));
    for (int y = 0; y < 16; ++y) {
        // 9 + 7 is 16, the eighth column of the 'A', lit in every line by the changed font.
        EXPECT_EQ(pixel(wide, 16, y), white) << y;
        EXPECT_EQ(pixel(wide, 17, y), black) << y;
    }
}

TEST(TextLookPicture, ScreenPictureFollowsTheMachine) {
    if (!pc::load_vga_font()) return testing_support::missing("the VGA font (console-data)");
    pc::machine_state m;
    m.dac = pc::default_palette();
    m.text[0] = ' ';
    m.text[1] = 0x9E;
    // render_screen is given nothing but the machine, so the width of 80 * 9 = 720 and the bright
    // background below can only come from this setting.
    m.look = {false, 9};
    const auto picture = pc::render_screen(m);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 720);
    EXPECT_EQ(pixel(pc::to_rgb(*picture), 4, 4), bright_blue);
}

TEST(TextLookTerminal, IceCellsHaveTheirBrightBackgroundAndNeverBlink) {
    using namespace pc::host::term;
    pc::machine_state m;
    m.dac = pc::default_palette();
    m.cursor_shape = pc::cursor_hidden;
    // 07h has its top bit clear, so the first cell alone can make has_blink true.
    for (size_t i = 0; i < m.text.size(); i += 2) m.text[i] = ' ', m.text[i + 1] = 0x07;
    m.text[0] = 'x';
    m.text[1] = 0x9E;
    const term_colour bright = colour_for({85, 85, 255}, colour_depth::truecolor);
    const term_colour dark = colour_for({0, 0, 170}, colour_depth::truecolor);
    frame f;
    build_text_frame(m, 80, 25, colour_depth::truecolor, false, f);
    EXPECT_TRUE(f.has_blink);
    EXPECT_EQ(f.at(0, 0).bg, dark);
    EXPECT_EQ(f.at(0, 0).ch, U' ');  // hidden phase
    m.look.blink_enabled = false;
    // The phase stays hidden and the same frame is filled again, so only the setting has changed,
    // and has_blink must be put back to false.
    build_text_frame(m, 80, 25, colour_depth::truecolor, false, f);
    EXPECT_FALSE(f.has_blink);
    EXPECT_EQ(f.at(0, 0).bg, bright);
    EXPECT_EQ(f.at(0, 0).ch, U'x');
}

TEST(TextLookWindow, FourThreeAspectAt720Wide) {
    using namespace pc::host::window_geometry;
    EXPECT_EQ(scaled(text9_picture, 1, false), (extent{720, 400}));
    // The width is kept and the height follows from it: 720 * 3 / 4 is 540 in place of 400, and
    // twice that gives 1440 by 1080.
    EXPECT_EQ(scaled(text9_picture, 1, true), (extent{720, 540}));
    EXPECT_EQ(scaled(text9_picture, 2, true), (extent{1440, 1080}));
    EXPECT_EQ(scaled(text_picture, 2, true), (extent{1280, 960}));  // as before
    const area a = placement(text9_picture, {1440, 1080}, true);
    // Multiplying crosswise avoids rounding; an area filling the whole window gives 4320 on both
    // sides.
    EXPECT_EQ(a.w * 3, a.h * 4);
}

TEST(TextLookSnapshot, JsonSaysTheLookOnlyWhenItDiffers) {
    pc::machine_state m;
    auto j = nlohmann::json::parse(pc::json_snapshot(m));
    // A state left as constructed writes neither key, so whoever reads a snapshot has to take a
    // missing key as the usual look.
    EXPECT_FALSE(j.contains("blink"));
    EXPECT_FALSE(j.contains("char_width"));
    m.look = {false, 9};
    j = nlohmann::json::parse(pc::json_snapshot(m));
    EXPECT_EQ(j["blink"], false);
    EXPECT_EQ(j["char_width"], 9);
}

TEST(TerminalTitle, SequenceNeverCarriesARawControlByte) {
    using pc::host::term::title_sequence;
    EXPECT_EQ(title_sequence("marlview", ""), "\x1b]2;marlview\x1b\\");
    EXPECT_EQ(title_sequence("marlview", "ART.ANS: Skyline by Marl"),
              "\x1b]2;marlview - ART.ANS: Skyline by Marl\x1b\\");
    // ESC, BEL, the lone 9Ch and the pair C2h 9Bh each become one question mark; the pair is a
    // single character in UTF-8. The literal is broken before the b, which would otherwise count
    // as a digit of \x9b.
    const std::string evil = title_sequence("marlview",
                                            "a\x1b]0;x\x07\x9c\xc2\x9b"
                                            "b");
    EXPECT_EQ(evil, "\x1b]2;marlview - a?]0;x???b\x1b\\");  // C1 raw and in UTF-8 alike
    const std::string long_one = title_sequence("marlview", std::string(300, 'x') + "\u2588");
    EXPECT_LE(long_one.size(), pc::host::term::max_title_bytes + 6);
    // "m - " and 194 letters make 198 bytes, so the first block would take bytes 199 to 201. It is
    // dropped whole, not cut at 200.
    const std::string cut = title_sequence("m", std::string(194, 'x') + "\u2588\u2588");
    EXPECT_EQ(cut, "\x1b]2;m - " + std::string(194, 'x') + "\x1b\\");  // byte 200 is inside a character
}

// The title is set by default only where the terminal gives its own back at the end.
TEST(TerminalTitle, SetByDefaultWhereTheTerminalKeepsItsOwn) {
    using pc::host::term::keeps_title;
    // The term name does not settle it alone: "screen" counts with tmux set and not without, and
    // "xterm-256color" does not count once konsole_version is set.
    struct {
        pc::host::term::title_terminal t;
        bool keeps;
    } rows[] = {
        {{.term = "xterm"}, true},
        {{.term = "xterm-256color", .vte_version = "7600"}, true},
        {{.term = "xterm-kitty", .kitty_window_id = "1"}, true},
        {{.term = "tmux-256color", .tmux = "/tmp/tmux-0/default,1,0"}, true},
        {{.term = "screen", .tmux = "/tmp/tmux-0/default,1,0"}, true},
        {{.term = "linux"}, false},
        {{.term = "screen"}, false},  // GNU screen
        {{.term = "rxvt-unicode-256color"}, false},
        {{.term = "xterm-256color", .konsole_version = "230800"}, false},
        {{.term = "dumb"}, false},
        {{.term = ""}, false},
    };
    for (const auto& r : rows) EXPECT_EQ(keeps_title(r.t), r.keeps) << r.t.term;
}

}  // namespace
