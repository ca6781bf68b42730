// The terminal host's colours: which depth a terminal gets, the nearest colours, the shortest
// SGR changes.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/host/terminal/term_colour.h"
#include "platform/host/terminal/term_direct_colour.h"
#include "platform/pc/machine.h"

namespace {

using namespace pc::host::term;

// Checks how the terminal host picks and writes colours, with tables of inputs and the results
// wanted. The depth comes first, settled by option and environment, then refined by a question to
// the terminal and by tmux. Next come the nearest palette entries, for which vga() supplies source
// colours and weighted() a distance to compare a full scan with. Last are the escape sequences
// that take the pen from one state to another, checked together with the pen returned afterwards.
// The tests share no state.
TEST(TerminalColour, DepthFromOptionAndEnvironment) {
    struct depth_case {
        // Empty means the option was not given, and only then do the two strings decide. The last
        // three cases set it and get it back, even where the strings offer more.
        std::optional<colour_depth> forced;  // --colors
        const char *term, *colorterm;
        colour_depth want;
    };
    const depth_case cases[] = {
        {std::nullopt, "xterm-256color", "truecolor", colour_depth::truecolor},
        {std::nullopt, "xterm", "24bit", colour_depth::truecolor},
        {std::nullopt, "xterm", "TrueColor", colour_depth::truecolor},
        {std::nullopt, "xterm-direct", "", colour_depth::truecolor},
        {std::nullopt, "xterm-kitty", "", colour_depth::truecolor},
        {std::nullopt, "tmux-256color", "", colour_depth::palette256},
        {std::nullopt, "screen-256color", "", colour_depth::palette256},
        {std::nullopt, "xterm", "", colour_depth::ansi16},
        {std::nullopt, "linux", "", colour_depth::ansi16},
        {std::nullopt, "", "", colour_depth::ansi16},
        {colour_depth::ansi16, "xterm-256color", "truecolor", colour_depth::ansi16},
        {colour_depth::palette256, "linux", "", colour_depth::palette256},
        {colour_depth::truecolor, "xterm", "", colour_depth::truecolor},
    };
    for (const depth_case& c : cases)
        EXPECT_EQ(choose_depth(c.forced, c.term, c.colorterm), c.want)
            << (c.forced ? static_cast<int>(*c.forced) : -1) << "/" << c.term << "/" << c.colorterm;
}

// The pen read back: xterm's forms (semicolons, colons with an empty or given colour space),
// with the rest of the pen around it; a palette colour or another one is no 24-bit pen.
TEST(TerminalColour, DirectColourIsTheTwentyFourBitPenReadBack) {
    // Only a foreground of exactly 1, 2, 3 counts: "38;2;1;2;4m" has another blue and
    // "48;2;1;2;3m" sets the background. The colon form may carry a colour space; extra fields in
    // the semicolon form are refused, even empty ones.
    const std::pair<const char*, bool> cases[] = {
        {"0;38;2;1;2;3m", true},
        {"38;2;1;2;3m", true},
        {"0;38:2::1:2:3m", true},
        {"38:2:0:1:2:3m", true},
        {"1;38;2;1;2;3;48;5;4m", true},
        {"0;38;5;16m", false},
        {"0m", false},
        {"", false},
        {"38;2;1;2m", false},
        {"38;2;1;2;4m", false},
        {"48;2;1;2;3m", false},
        {"38;2;x;1;2;3m", false},
        {"38;2;9999;1;2;3m", false},
        {"38;2;;;1;2;3m", false},
    };
    for (const auto& [setting, want] : cases) EXPECT_EQ(shows_direct_colour(setting), want) << setting;
    // The question sets the pen, asks for it and gives the default back; nothing else.
    EXPECT_EQ(direct_colour_question(), "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m");
    // Asked only where nothing settled the depth already.
    EXPECT_TRUE(asks_direct_colour(std::nullopt, colour_depth::ansi16, "xterm"));
    EXPECT_TRUE(asks_direct_colour(std::nullopt, colour_depth::palette256, "rxvt-unicode-256color"));
    // A forced depth stops the question even when it equals the one found.
    EXPECT_FALSE(asks_direct_colour(colour_depth::ansi16, colour_depth::ansi16, "xterm"));
    EXPECT_FALSE(asks_direct_colour(std::nullopt, colour_depth::truecolor, "xterm"));
    // Same depth as the xterm case above, so here the name alone keeps the question from being
    // asked.
    EXPECT_FALSE(asks_direct_colour(std::nullopt, colour_depth::ansi16, "linux"));
    // Inside tmux, 24-bit unless --colors said otherwise.
    EXPECT_EQ(depth_inside_tmux(std::nullopt, colour_depth::palette256, "/tmp/tmux-1000/default,42,0"),
              colour_depth::truecolor);
    EXPECT_EQ(depth_inside_tmux(colour_depth::palette256, colour_depth::palette256, "/tmp/tmux-1000/default,42,0"),
              colour_depth::palette256);
    // An empty string means no tmux session, and the depth passes through unchanged.
    EXPECT_EQ(depth_inside_tmux(std::nullopt, colour_depth::ansi16, ""), colour_depth::ansi16);
}

// DAC channels have 6 bits and are widened before matching: 63 becomes 255 and 20 becomes 81.
rgb8 vga(size_t i) {
    const pc::rgb6& c = pc::standard_colours[i];
    return {pc::dac_to_8bit(c.r), pc::dac_to_8bit(c.g), pc::dac_to_8bit(c.b)};
}

// The PC has blue in bit 0 and red in bit 2, ANSI the reverse, so the low three bits are mirrored:
// cyan, 3 (011), becomes 6 (110). Bit 3, the brightness, stays.
TEST(TerminalColour, SixteenVgaColoursAreTheSixteenAnsiColours) {
    // ANSI index of PC colours 0-15: black blue green cyan red magenta brown grey, then bright.
    constexpr int want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(nearest_16(vga(i)), want[i]) << "PC colour " << i;
}

// Blue (0, 0, 170) is nearest to level 175, the fourth, so its entry is 16 + 3 = 19. Dark grey, 85
// in each channel, goes to the ramp instead: 240 is 8 + 10 * 8 = 88, nearer than the cube's 95.
TEST(TerminalColour, SixteenVgaColoursInThe256Palette) {
    // Cube levels 0 95 135 175 215 255; greys 8 + 10 n from index 232.
    constexpr int want[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(nearest_256(vga(i)), want[i]) << "PC colour " << i;
}

// Squared distance with green weighing most and red least. The differences are ints, so they may
// be negative, and the largest sum, 9 * 255 * 255, fits.
int weighted(rgb8 a, rgb8 b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// Distances are compared and not indices, so entries equally near may be chosen either way.
TEST(TerminalColour, Nearest256IsTheNearestOfAllEntries) {
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 13) {
                rgb8 c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                int best_d = INT_MAX;
                // Starts at 16 because terminals commonly let the user's theme recolour the first
                // sixteen entries.
                for (int i = 16; i < 256; ++i) best_d = std::min(best_d, weighted(c, palette_256_rgb(i)));
                EXPECT_EQ(weighted(c, palette_256_rgb(nearest_256(c))), best_d) << r << "," << g << "," << b;
            }
}

// 67 is 16 + 36 * 1 + 6 * 2 + 3, levels 95, 135 and 175; 255 ends the grey ramp at 8 + 10 * 23 =
// 238.
TEST(TerminalColour, PaletteEntriesAreWhatTerminalsShow) {
    EXPECT_EQ(palette_256_rgb(16), (rgb8{0, 0, 0}));
    EXPECT_EQ(palette_256_rgb(196), (rgb8{255, 0, 0}));
    EXPECT_EQ(palette_256_rgb(67), (rgb8{95, 135, 175}));
    EXPECT_EQ(palette_256_rgb(232), (rgb8{8, 8, 8}));
    EXPECT_EQ(palette_256_rgb(255), (rgb8{238, 238, 238}));
}

TEST(TerminalColour, ShortestPenChanges) {
    constexpr term_colour red = 0xAA0000, blue = 0x0000AA;
    struct pen_case {
        const char* what;
        pen from, to;
        // False for a blank, whose foreground cannot be seen: the change is left out, and the
        // returned pen keeps the old foreground.
        bool need_fg;
        colour_depth depth;
        std::string want;
        pen after;
    };
    // Colours are 0xRRGGBB in truecolour and palette indices otherwise: 9 and 12 become 91 and
    // 104. An empty pen is an unknown state, not the defaults, so both halves must be set.
    const pen_case cases[] = {
        {"from nothing known",
         {},
         {red, blue},
         true,
         colour_depth::truecolor,
         "\x1b[38;2;170;0;0;48;2;0;0;170m",
         {red, blue}},
        {"same pen", {red, blue}, {red, blue}, true, colour_depth::truecolor, "", {red, blue}},
        {"background only", {red, blue}, {red, red}, true, colour_depth::truecolor, "\x1b[48;2;170;0;0m", {red, red}},
        {"blank keeps the foreground",
         {red, blue},
         {blue, red},
         false,
         colour_depth::truecolor,
         "\x1b[48;2;170;0;0m",
         {red, red}},
        {"back to the defaults",
         {red, blue},
         {default_colour, default_colour},
         true,
         colour_depth::truecolor,
         "\x1b[m",
         {default_colour, default_colour}},
        {"reset is shorter than 39",
         {},
         {default_colour, 4},
         true,
         colour_depth::ansi16,
         "\x1b[0;44m",
         {default_colour, 4}},
        {"bright colours", {1, 2}, {9, 12}, true, colour_depth::ansi16, "\x1b[91;104m", {9, 12}},
        {"palette", {16, 16}, {124, 16}, true, colour_depth::palette256, "\x1b[38;5;124m", {124, 16}},
        {"default background alone",
         {3, 5},
         {3, default_colour},
         true,
         colour_depth::ansi16,
         "\x1b[49m",
         {3, default_colour}},
    };
    for (const pen_case& c : cases) {
        std::string out;
        pen after = append_pen_change(out, c.from, c.to, c.need_fg, c.depth);
        EXPECT_EQ(out, c.want) << c.what;
        EXPECT_EQ(after, c.after) << c.what;
    }
}

}  // namespace
