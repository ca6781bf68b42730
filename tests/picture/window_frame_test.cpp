// The window host's frames: colours, the cursor, blink timing and the changed-row band.
#include <gtest/gtest.h>

#include <limits>

#include "platform/picture/window_frame.h"

namespace {

using namespace pc::window_frame;

// A font of our own: glyph 'A' lights every pixel, every other glyph is blank.
pc::vga_font test_font() {
    // Value-initialising clears the font, so a glyph nobody fills in shows only its cell's
    // background.
    pc::vga_font f{};
    // A glyph is 16 consecutive bytes, one per line, starting at its code times 16: 'A' is 65, so
    // bytes 1040 to 1055. 0xFF sets all eight pixels of a line.
    for (int line = 0; line < 16; ++line) f['A' * 16 + line] = 0xFF;
    return f;
}

// A screen on which nothing changes with time: no attribute has the blink bit and the cursor is
// hidden. Tests add just the cell or cursor they are about.
pc::machine_state text_screen() {
    pc::machine_state m;
    m.video_mode = pc::mode_text;
    m.dac = pc::default_palette();
    m.cursor_shape = pc::cursor_hidden;
    for (size_t i = 0; i < m.text.size(); i += 2) {
        m.text[i] = ' ';
        m.text[i + 1] = 0x07;
    }
    return m;
}

// Pixels are stored row by row. There is no range check, so x and y must lie inside the frame.
uint32_t at(const frame& f, int x, int y) { return f.pixels[static_cast<size_t>(y) * f.width + x]; }

// Columns and rows count from 0 and a row is 80 cells of two bytes, character first: column 79 of
// row 24 is cell 1999, bytes 3998 and 3999.
void put(pc::machine_state& m, int col, int row, uint8_t ch, uint8_t attr) {
    m.text[(row * 80 + col) * 2] = ch;
    m.text[(row * 80 + col) * 2 + 1] = attr;
}

TEST(WindowFrame, TextColoursComeFromTheDac) {
    const pc::vga_font font = test_font();
    drawer d;
    pc::machine_state m = text_screen();
    put(m, 0, 0, 'A', 0x0C);  // light red glyph
    put(m, 1, 0, ' ', 0x40);  // red background
    frame f;
    // The two flags are the blink phase and the cursor phase, in that order; true means the shown
    // half.
    d.draw(m, font, true, true, f);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 400);
    // Pixels are 0xFFRRGGBB. x = 3, 12 and 20 fall in columns 0, 1 and 2, since a cell is 8 pixels
    // wide here.
    EXPECT_EQ(at(f, 3, 5), 0xFFFF5555u);
    EXPECT_EQ(at(f, 12, 5), 0xFFAA0000u);
    EXPECT_EQ(at(f, 20, 5), 0xFF000000u);
    m.dac[4] = {10, 20, 30};  // the program reprograms register 4
    d.draw(m, font, true, true, f);
    // Six-bit DAC levels are widened to eight bits: 10, 20 and 30 become 40, 81 and 121, which is
    // 0x28, 0x51 and 0x79. No cell changed, so the new palette alone must reach the picture.
    EXPECT_EQ(at(f, 12, 5), 0xFF285179u);
}

TEST(WindowFrame, KeptPicturesFollowEveryChangeOfCellsAndColours) {
    const pc::vga_font font = test_font();
    drawer d;
    pc::machine_state m = text_screen();
    frame f;
    put(m, 0, 0, 'A', 0x8C);
    // This draw and the next use the same drawer in both blink phases, so the edits below meet
    // pictures it has already made.
    d.draw(m, font, true, false, f);
    d.draw(m, font, false, false, f);
    put(m, 0, 0, 'A', 0x8A);  // another colour while both phases are kept
    d.draw(m, font, true, false, f);
    EXPECT_EQ(at(f, 3, 5), 0xFF55FF55u);
    put(m, 0, 0, ' ', 0x8A);
    d.draw(m, font, true, false, f);
    EXPECT_EQ(at(f, 3, 5), 0xFF000000u);
    m.dac[0] = {63, 0, 0};
    // The palette change alone must refresh the off phase too. Its pixel shows the background,
    // register 0, which is now full red.
    d.draw(m, font, false, false, f);
    EXPECT_EQ(at(f, 3, 5), 0xFFFF0000u);
}

TEST(WindowFrame, BlinkingCellsShowTheirBackgroundInTheOffPhase) {
    const pc::vga_font font = test_font();
    drawer d;
    pc::machine_state m = text_screen();
    // 0x9E is the blink bit, background 1 and foreground 14.
    put(m, 2, 3, 'A', 0x9E);  // blinking yellow on blue
    frame on, off;
    d.draw(m, font, true, false, on);
    d.draw(m, font, false, false, off);
    EXPECT_EQ(at(on, 2 * 8 + 4, 3 * 16 + 8), 0xFFFFFF55u);
    EXPECT_EQ(at(off, 2 * 8 + 4, 3 * 16 + 8), 0xFF0000AAu);
}

TEST(WindowFrame, CursorIsDrawnInItsCellsForegroundWhenVisible) {
    const pc::vga_font font = test_font();
    drawer d;
    pc::machine_state m = text_screen();
    put(m, 5, 24, ' ', 0x1E);  // yellow on blue, bottom row
    m.cursor_col = 5;
    m.cursor_row = 24;
    frame without, with, off_phase;
    d.draw(m, font, true, true, without);  // hidden shape
    m.cursor_shape = pc::cursor_normal;
    d.draw(m, font, true, true, with);
    d.draw(m, font, true, false, off_phase);
    // With the cursor in its off phase the frame must equal the one with a hidden cursor.
    EXPECT_EQ(off_phase.pixels, without.pixels);
    const std::optional<row_band> band = changed_rows(without, with);
    ASSERT_TRUE(band);
    EXPECT_EQ(*band, (row_band{24 * 16 + 13, 2}));
    for (int x = 0; x < 640; ++x) {
        // Column 5 covers x from 40 to 47. The cell holds a space, so yellow there can only come
        // from the cursor.
        const bool in_cell = x >= 40 && x < 48;
        EXPECT_EQ(at(with, x, 24 * 16 + 13) == 0xFFFFFF55u, in_cell) << x;
    }
    // A cursor position outside the screen draws nothing and reads nothing outside it.
    m.cursor_col = 200;
    m.cursor_row = 200;
    // The frame still holds the cursor drawn earlier, so this draw must also remove it to match.
    d.draw(m, font, true, true, with);
    EXPECT_EQ(with.pixels, without.pixels);
}

TEST(WindowFrame, Mode13hPixelsTakeTheDacColours) {
    const pc::vga_font font = test_font();
    drawer d;
    pc::machine_state m;
    m.video_mode = pc::mode_13h;
    m.dac[200] = {63, 32, 0};
    // The last pixel, byte 63999, shows up a wrong row length or size.
    m.vga[199 * 320 + 319] = 200;
    m.cursor_shape = pc::cursor_normal;  // no cursor in graphics modes
    frame f;
    d.draw(m, font, true, true, f);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(at(f, 319, 199), 0xFFFF8200u);
    EXPECT_EQ(at(f, 0, 0), 0xFF000000u);

    // A VESA mode at its own size, from the first bytes of its memory.
    m.video_mode = 0x105;
    m.svga.assign(pc::vesa_memory_bytes, 0);
    m.svga[1024 * 767 + 1023] = 200;
    d.draw(m, font, true, true, f);
    ASSERT_EQ(f.width, 1024);
    ASSERT_EQ(f.height, 768);
    EXPECT_EQ(at(f, 1023, 767), 0xFFFF8200u);
    // A single byte is set, so exactly one pixel may have its colour.
    EXPECT_EQ(std::count(f.pixels.begin(), f.pixels.end(), 0xFFFF8200u), 1);
    // The maximum value means no redraw is due, even though the cursor shape is still a visible
    // one.
    EXPECT_EQ(next_toggle_ns(m, 0), std::numeric_limits<int64_t>::max());
}

// The frame a window or the page shows is, pixel for pixel, the picture a snapshot writes: the
// page's tests compare the two.
TEST(WindowFrame, FramesAreTheSnapshotsPicture) {
    const pc::vga_font font = test_font();
    pc::machine_state wide = text_screen(), graphics;
    // Each of the 256 attributes gets one cell, and every third cell is a lit glyph, so both
    // halves of the attribute are compared.
    for (int i = 0; i < 256; ++i) put(wide, i % 80, i / 80, i % 3 == 0 ? 'A' : ' ', static_cast<uint8_t>(i));
    wide.look = {false, 9};  // 9-dot cells, bright backgrounds
    graphics.video_mode = pc::mode_13h;
    for (int i = 0; i < 256; ++i) graphics.dac[i] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i / 4), 63};
    // The byte wraps at 256, and as 7 is odd each run of 256 pixels uses every palette entry once.
    for (size_t i = 0; i < graphics.vga.size(); ++i) graphics.vga[i] = static_cast<uint8_t>(i * 7);
    for (const pc::machine_state& m : {wide, graphics}) {
        SCOPED_TRACE(m.video_mode == pc::mode_13h ? "mode 13h" : "9-dot text");
        const pc::rgb_image picture = pc::to_rgb(
            m.video_mode == pc::mode_13h ? pc::render_13h(m.vga, m.dac)
                                         : pc::render_text(m.text, pc::text_rows, font, m.dac, true, m.look));
        drawer d;
        frame f;
        d.draw(m, font, true, false, f);
        ASSERT_EQ(f.width, picture.width);
        ASSERT_EQ(f.height, picture.height);
        // The snapshot has three bytes a pixel; checking the size first keeps the indexes below in
        // range.
        ASSERT_EQ(f.pixels.size() * 3, picture.rgb.size());
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            const uint32_t want = 0xFF000000u | uint32_t{picture.rgb[i * 3]} << 16 |
                                  uint32_t{picture.rgb[i * 3 + 1]} << 8 | picture.rgb[i * 3 + 2];
            ASSERT_EQ(f.pixels[i], want) << "pixel " << i;
        }
    }
}

TEST(WindowFrame, ChangedRows) {
    frame a{4, 10, std::vector<uint32_t>(40, 1)};
    frame b = a;
    EXPECT_FALSE(changed_rows(a, b));
    b.pixels[3 * 4 + 2] = 7;
    EXPECT_EQ(changed_rows(a, b), (row_band{3, 1}));
    b.pixels[7 * 4] = 7;
    // The band runs from the first changed row to the last, so rows 4 to 6 are included although
    // they are equal.
    EXPECT_EQ(changed_rows(a, b), (row_band{3, 5}));
    b.pixels[9 * 4 + 3] = 7;
    b.pixels[0] = 7;
    EXPECT_EQ(changed_rows(a, b), (row_band{0, 10}));
    // Nothing shown yet, or another mode's size: everything.
    EXPECT_EQ(changed_rows(frame{}, b), (row_band{0, 10}));
    // 8 by 5 and 4 by 10 both hold 40 equal pixels, so only comparing the dimensions tells them
    // apart.
    EXPECT_EQ(changed_rows(frame{8, 5, std::vector<uint32_t>(40, 1)}, a), (row_band{0, 10}));
}

TEST(WindowFrame, RedrawsOnlyForBlinkOrCursor) {
    constexpr int64_t never = std::numeric_limits<int64_t>::max();
    pc::machine_state m = text_screen();
    // A time just past a cursor toggle, so the next one is the sixth.
    const int64_t now = 5 * cursor_half_period_ns + 17;
    EXPECT_EQ(next_toggle_ns(m, now), never);
    // The last cell of the screen, so a search for blinking cells that stops early would miss it.
    put(m, 79, 24, 'x', 0x87);
    EXPECT_EQ(next_toggle_ns(m, now), 3 * blink_half_period_ns);
    // A time exactly on a toggle gives the following one, not itself.
    EXPECT_EQ(next_toggle_ns(m, 2 * blink_half_period_ns), 3 * blink_half_period_ns);
    m.cursor_shape = pc::cursor_normal;
    EXPECT_EQ(next_toggle_ns(m, now), 6 * cursor_half_period_ns);
    m.video_mode = pc::mode_13h;
    // The blinking cell and the cursor are still set, but they do not count in a graphics mode.
    EXPECT_EQ(next_toggle_ns(m, now), never);

    EXPECT_TRUE(blink_visible(0));
    EXPECT_TRUE(blink_visible(blink_half_period_ns - 1));
    EXPECT_FALSE(blink_visible(blink_half_period_ns));
    EXPECT_TRUE(blink_visible(2 * blink_half_period_ns));
    EXPECT_FALSE(cursor_phase_visible(cursor_half_period_ns));
    // The VGA rates: characters about 2.2 Hz, the cursor twice as fast.
    EXPECT_NEAR(1e9 / (2.0 * blink_half_period_ns), 70.086 / 32, 0.01);
}

}  // namespace
