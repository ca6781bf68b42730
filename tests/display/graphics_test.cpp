// The 320x200 view: the blend palette, the cell-to-pixel rules, the in-place conversion and the
// picture on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "marlview/display/art_look.h"
#include "marlview/display/display.h"
#include "marlview/display/graphics.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"
#include "support/process.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

using marl::display::pixel_pair;
using marl::display::pixels_of_cell;

TEST(Palette, RegistersLoadedByTheView) {
    struct {
        int reg;
        pc::rgb6 colour;
    } rows[] = {
        {16, {0, 0, 0}},     {17, {0, 0, 21}},    {24, {10, 10, 10}},  {118, {42, 20, 0}},
        {159, {21, 21, 21}}, {165, {28, 0, 28}},  {175, {42, 42, 42}}, {143, {52, 52, 52}},
        {177, {14, 14, 42}}, {198, {42, 35, 28}}, {207, {49, 49, 49}}, {192, {28, 28, 28}},
    };
    std::array<pc::rgb6, 256> dac{};
    pc::run_headless("", [&] {
        pc::set_video_mode(pc::mode_13h);
        marl::display::set_320_pallette();
        dac = pc::machine().dac;
        return 0;
    });
    for (const auto& r : rows) EXPECT_EQ(dac[static_cast<size_t>(r.reg)], r.colour) << "register " << r.reg;
    // Registers 0-15 and 208-255 stay as the mode switch left them.
    for (int i : {0, 7, 15, 208, 255})
        EXPECT_EQ(dac[static_cast<size_t>(i)], pc::default_palette()[static_cast<size_t>(i)]) << i;
}

// Character ranges and the pair each gives, for foreground 14 (yellow) on background 1 (blue).
TEST(PixelPairs, EveryCharacterRowOfTheTable) {
    struct span {
        int from, to;
    };
    struct {
        std::vector<span> chars;
        pixel_pair pair;
    } rows[] = {
        {{{0, 0}, {32, 32}}, {1, 1}},
        {{{219, 219}}, {14, 14}},
        {{{220, 220}}, {1, 14}},
        {{{223, 223}}, {14, 1}},
        {{{48, 90}}, {14, 14}},
        {{{97, 122}, {33, 47}}, {1, 14}},
        {{{1, 31}, {91, 96}, {123, 175}, {179, 218}, {224, 255}}, {14, 1}},
        {{{176, 178}, {221, 222}}, {16 + 16 * 1 + 14, 16 + 16 * 1 + 14}},
    };
    int covered = 0;
    for (const auto& r : rows) {
        for (const span& s : r.chars) {
            for (int c = s.from; c <= s.to; ++c) {
                ++covered;
                EXPECT_EQ(pixels_of_cell(static_cast<uint8_t>(c), 0x1E), r.pair) << "character " << c;
            }
        }
    }
    EXPECT_EQ(covered, 256);  // the rows above name every code once
}

TEST(PixelPairs, EveryRowOfTheBlendTable) {
    // Background, then the index for 176/221/222, for 177 and for 178, foreground added.
    struct {
        int bg;
        int light, medium, dark;
    } rows[] = {
        {0, 144, 160, 160}, {1, 32, 32, 32}, {2, 48, 48, 48},    {3, 64, 64, 64},
        {4, 80, 80, 80},    {5, 96, 96, 96}, {6, 112, 112, 112}, {7, 192, 128, 176},
    };
    for (const auto& r : rows) {
        for (int fg : {0, 1, 9, 15}) {
            const uint8_t attr = static_cast<uint8_t>(r.bg << 4 | fg);
            SCOPED_TRACE("background " + std::to_string(r.bg) + " foreground " + std::to_string(fg));
            for (uint8_t ch : {uint8_t{176}, uint8_t{221}, uint8_t{222}})
                EXPECT_EQ(pixels_of_cell(ch, attr), (pixel_pair{uint8_t(r.light + fg), uint8_t(r.light + fg)}));
            EXPECT_EQ(pixels_of_cell(177, attr), (pixel_pair{uint8_t(r.medium + fg), uint8_t(r.medium + fg)}));
            EXPECT_EQ(pixels_of_cell(178, attr), (pixel_pair{uint8_t(r.dark + fg), uint8_t(r.dark + fg)}));
        }
    }
}

TEST(PixelPairs, Examples) {
    struct {
        uint8_t ch, attr;
        pixel_pair pair;
    } rows[] = {
        {'A', 0x1E, {14, 14}},   {'a', 0x1E, {1, 14}},  {'_', 0x1E, {14, 1}},    {177, 0x0F, {175, 175}},
        {177, 0x7F, {143, 143}}, {177, 0x1F, {47, 47}}, {178, 0x71, {177, 177}}, {0, 0, {0, 0}},
        {'A', 0x9E, {14, 14}},   {'a', 0xF4, {7, 4}},  // the blink bit plays no part
    };
    for (const auto& r : rows) EXPECT_EQ(pixels_of_cell(r.ch, r.attr), r.pair) << int(r.ch) << " " << int(r.attr);
}

// With iCE colours (blinking disabled) bit 7 selects the bright background; shades mix with its
// plain one, the only backgrounds the palette has mixes for.
TEST(PixelPairs, IceColoursMakeBit7ABrightBackground) {
    struct {
        uint8_t ch, attr;
        pixel_pair blinking, ice;
    } rows[] = {
        {' ', 0xC0, {4, 4}, {12, 12}},       {0, 0x97, {1, 1}, {9, 9}},   {'a', 0xF4, {7, 4}, {15, 4}},
        {'_', 0xE1, {1, 6}, {1, 14}},        {220, 0x87, {0, 7}, {8, 7}}, {223, 0x87, {7, 0}, {7, 8}},
        {'A', 0x9E, {14, 14}, {14, 14}},     {219, 0xF2, {2, 2}, {2, 2}}, {177, 0x9F, {47, 47}, {47, 47}},
        {176, 0x8F, {159, 159}, {159, 159}}, {' ', 0x40, {4, 4}, {4, 4}}, {'a', 0x74, {7, 4}, {7, 4}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.ch) + " " + std::to_string(r.attr));
        EXPECT_EQ(pixels_of_cell(r.ch, r.attr), r.blinking);
        EXPECT_EQ(pixels_of_cell(r.ch, r.attr, false), r.blinking);
        EXPECT_EQ(pixels_of_cell(r.ch, r.attr, true), r.ice);
    }
}

TEST(PixelPairs, NoCellGivesAnIndexFrom16To31OrAbove207) {
    for (int ch = 0; ch < 256; ++ch) {
        for (int attr = 0; attr < 256; ++attr) {
            const pixel_pair p = pixels_of_cell(static_cast<uint8_t>(ch), static_cast<uint8_t>(attr));
            for (uint8_t i : {p.top, p.bottom}) {
                ASSERT_FALSE(i >= 16 && i <= 31) << ch << " " << attr;
                ASSERT_LE(i, 207) << ch << " " << attr;
            }
        }
    }
}

TEST(Conversion, EveryLineInPlaceTopRowThenBottomRow) {
    marl::ansi::reset();
    auto put = [](int line, int col, uint8_t ch, uint8_t attr) {
        const size_t at = static_cast<size_t>((line - 1) * 160 + 2 * (col - 1));
        marl::ansi::ansi_buf[at] = ch;
        marl::ansi::ansi_buf[at + 1] = attr;
    };
    put(1, 1, 'a', 0x1E);
    put(1, 80, 223, 0x4A);
    put(800, 40, 220, 0x21);
    pc::run_headless("", [] {
        pc::set_video_mode(pc::mode_13h);
        marl::display::convert_2_320();
        return 0;
    });
    const auto& b = marl::ansi::ansi_buf;
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[80], 14);
    EXPECT_EQ(b[79], 10);
    EXPECT_EQ(b[159], 4);
    EXPECT_EQ(b[799 * 160 + 39], 2);
    EXPECT_EQ(b[799 * 160 + 80 + 39], 1);
    // Cells never written become black pixels, beyond the file's end too.
    int nonzero = 0;
    for (uint8_t v : b) nonzero += v != 0;
    EXPECT_EQ(nonzero, 6);
}

struct graphics_view : ::testing::Test {
    testing_support::temp_dir dir;
    void SetUp() override {
        marl::display::reset_display();
        marl::display::view_mode = 2;
    }
    void TearDown() override { marl::display::view_mode = 0; }
    view_run view(const std::string& content, std::string_view keys) {
        const auto path = dir / "PIC.ANS";
        testing_support::write_file(path, content);
        return run_view(keys, path.string(), [](const char* p) { marl::display::display_ansi(p); });
    }
};

// A file whose line n shows n in binary as ten full blocks, bit 0 first: white for a one, blue
// for a zero. The picture's first row then tells which line is at its top.
std::string numbered_bars(int lines) {
    std::string s;
    for (int n = 1; n <= lines; ++n) {
        for (int bit = 0; bit < 10; ++bit) s += (n >> bit & 1) ? "\x1b[1;37m\xdb" : "\x1b[0;34m\xdb";
        s += "\n";
    }
    return s;
}

int picture_top(const snapshot& s) {
    int n = 0;
    for (int bit = 0; bit < 10; ++bit) {
        const uint8_t px = s.vga[static_cast<size_t>(120 + bit)];
        if (px != 15 && px != 1) return 0;
        n |= (px == 15) << bit;
    }
    return n;
}

TEST_F(graphics_view, PictureInTheMiddleOfMode13hThenBackToHiddenCursorText) {
    const view_run run = view("\x1b[33;44mAa\x1b[0m\xb1\n\x1b[47;30m\xb2", "<wait 1000> <Enter>");
    EXPECT_EQ(run.status, 0);
    const snapshot* pic = nullptr;
    for (const snapshot& s : run.shots)
        if (s.mode == pc::mode_13h && !s.vga.empty() && s.vga[120] != 0) pic = &s;
    ASSERT_NE(pic, nullptr);
    auto px = [&](int x, int y) { return pic->vga[static_cast<size_t>(y * 320 + x)]; };
    EXPECT_EQ(px(120, 0), 6);  // 'A' brown on blue: top and bottom in the foreground
    EXPECT_EQ(px(120, 1), 6);
    EXPECT_EQ(px(121, 0), 1);  // 'a': background above, foreground below
    EXPECT_EQ(px(121, 1), 6);
    EXPECT_EQ(px(122, 0), 167);  // medium shade, light grey on black: two thirds of grey
    EXPECT_EQ(px(120, 2), 176);  // dark shade, black on light grey
    EXPECT_EQ(px(119, 0), 0);    // nothing left of column 120 or right of 199
    EXPECT_EQ(px(200, 0), 0);
    EXPECT_EQ(pic->dac[167], (pc::rgb6{28, 28, 28}));
    const snapshot& end = run.shots.back();
    EXPECT_EQ(end.mode, pc::mode_text);
    EXPECT_EQ(end.cursor_shape, pc::cursor_hidden);
}

// The view in the look the file is shown in: a blinking blue background is plain blue while
// blinking, bright blue with iCE colours (--ice=on, or --modern and the file's ESC[?33h).
TEST_F(graphics_view, IceColoursShowBrightBackgrounds) {
    struct {
        const char* name;
        marl::display::ice_setting ice;
        bool modern;
        std::string content;
        uint8_t left, right;  // the pixels of ' ' and 'a' (top)
    } rows[] = {
        {"blinking", marl::display::ice_setting::automatic, false, "\x1b[5;44;33m a", 1, 1},
        {"--ice=on", marl::display::ice_setting::on, false, "\x1b[5;44;33m a", 9, 9},
        {"ESC[?33l without --modern: streamed", marl::display::ice_setting::automatic, false,
         "\x1b[?33l\x1b[5;44;33m a", 0, 0},
        {"ESC[?33h without --modern changes nothing", marl::display::ice_setting::automatic, false,
         "\x1b[?33h\x1b[5;44;33m a", 1, 1},
        {"--modern and ESC[?33h", marl::display::ice_setting::automatic, true, "\x1b[?33h\x1b[5;44;33m a", 9, 9},
        {"--modern and ESC[?33l", marl::display::ice_setting::automatic, true, "\x1b[?33l\x1b[5;44;33m a", 1, 1},
        {"--ice=off over ESC[?33h", marl::display::ice_setting::off, true, "\x1b[?33h\x1b[5;44;33m a", 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        marl::display::ice = r.ice;
        marl::ansi::modern = r.modern;
        const view_run run = view(r.content, "<wait 1000> <Enter>");
        marl::display::ice = marl::display::ice_setting::automatic;
        marl::ansi::modern = false;
        const snapshot* pic = nullptr;
        for (const snapshot& s : run.shots)
            if (s.mode == pc::mode_13h && !s.vga.empty()) pic = &s;
        if (r.left == 0) {
            EXPECT_EQ(pic, nullptr);  // never shown in 320x200
            continue;
        }
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->vga[120], r.left);
        EXPECT_EQ(pic->vga[121], r.right);
        EXPECT_EQ(pic->vga[320 + 121], 6);  // the foreground below
    }
}

TEST_F(graphics_view, ScrollsHundredLinesAtATimeUpToSeventyFiveLessThanText) {
    // 300 lines leave the text window at 276; the picture stops 75 lines earlier, at 201.
    const view_run run = view(numbered_bars(300), "<wait 10000> <PgDn> <Down> <Enter>");
    std::vector<int> tops;
    for (const snapshot& s : run.shots) {
        if (s.mode != pc::mode_13h || s.vga.empty()) continue;
        const int t = picture_top(s) - 1;
        if (t >= 0 && (tops.empty() || tops.back() != t)) tops.push_back(t);
    }
    ASSERT_FALSE(tops.empty());
    EXPECT_EQ(tops.front(), 0);
    EXPECT_EQ(tops.back(), 201);
    EXPECT_EQ(tops.size(), 202u);
}

TEST_F(graphics_view, FilesShorterThanSeventyFiveLinesBelowTheWindowDoNotScroll) {
    const view_run run = view(numbered_bars(90), "<wait 1000> <Down> <PgDn> <Enter>");
    for (const snapshot& s : run.shots) {
        if (s.mode != pc::mode_13h || s.vga.empty() || s.vga[120] == 0) continue;
        EXPECT_EQ(picture_top(s), 1);
        EXPECT_EQ(s.vga[178 * 320 + 120], 1);  // line 90, lowest bit clear
        EXPECT_EQ(s.vga[180 * 320 + 120], 0);  // line 91 and below are empty
    }
}

TEST(GraphicsCopy, LastPositionShowsLine800AtTheBottom) {
    marl::ansi::reset();
    for (int i = 0; i < 160; ++i)
        marl::ansi::ansi_buf[799 * 160 + static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> vga;
    pc::run_headless("", [&] {
        pc::set_video_mode(pc::mode_13h);
        marl::display::view_mode = 2;
        marl::ansi::screen_top = 700;
        marl::display::print_ansi_buf();
        marl::display::view_mode = 0;
        vga.assign(pc::vga_memory(), pc::vga_memory() + pc::vga_bytes);
        return 0;
    });
    for (int x = 0; x < 80; ++x) {
        EXPECT_EQ(vga[static_cast<size_t>(198 * 320 + 120 + x)], x + 1);
        EXPECT_EQ(vga[static_cast<size_t>(199 * 320 + 120 + x)], x + 81);
    }
}

}  // namespace
}  // namespace display_tests
