/*
 * Checks the emulated display adapter and timer: video modes, text cells, palette, cursor, fonts
 * and the counter. The tests drive one shared machine through BIOS-like calls and port reads and
 * writes, then look at its state directly or read it back as a program would. Fixture tests start
 * from a reset machine on the virtual clock, while a few tests of pure functions need neither.
 * Generation counters stand for "something visible changed", so refused requests must leave them
 * alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

namespace {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::clock::use_virtual();
        pc::reset_machine();
    }
};

// Dirties the text, a palette register and the cursor first, so that values left over from before
// the switch would show. The pixel set in mode 13h checks the same for graphics memory on the way
// back to text.
TEST_F(MachineTest, ModeSwitchClearsScreenAndLoadsDefaultPalette) {
    auto& m = pc::machine();
    m.text[0] = 'X';
    m.dac[3] = {1, 2, 3};
    m.cursor_col = 5;
    pc::set_cursor_shape(pc::cursor_hidden);
    pc::set_video_mode(pc::mode_13h);
    EXPECT_EQ(pc::get_video_mode(), pc::mode_13h);
    for (uint8_t px : m.vga) ASSERT_EQ(px, 0);
    m.vga[100] = 9;
    pc::set_video_mode(pc::mode_text);
    EXPECT_EQ(m.vga[100], 0);
    // Text memory holds pairs, the character at the even offset and its attribute at the odd one,
    // hence the step of 2.
    for (size_t i = 0; i < m.text.size(); i += 2) {
        ASSERT_EQ(m.text[i], ' ');
        ASSERT_EQ(m.text[i + 1], 0x07);
    }
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(m.dac[i], pc::standard_colours[i]) << i;
    EXPECT_EQ(m.cursor_col, 0);
    EXPECT_EQ(m.cursor_shape, pc::cursor_normal);  // a mode switch brings the cursor back
}

// The range is clipped at both ends rather than refused. A start of -5 with count 8 covers cells
// -5 to 2, so three cells from 0 are filled; 1990 with count 50 stops at cell 2000 after ten. A
// zero or negative count fills nothing.
TEST_F(MachineTest, TextFillsExactlyItsCellsAndStopsAtTheScreensEnd) {
    struct fill_case {
        int first, count, want_first, want_count;
    };
    constexpr int cells = pc::text_columns * pc::text_rows;
    const fill_case cases[] = {
        {0, 1, 0, 1},  {0, cells, 0, cells}, {79, 2, 79, 2}, {7, 0, 0, 0}, {1990, 50, 1990, 10},
        {-5, 8, 0, 3}, {cells, 4, 0, 0},     {3, -2, 0, 0},  {0, 3, 0, 3}, {100, 513, 100, 513},
    };
    for (const fill_case& c : cases) {
        // Without a reset the cells filled by the previous case would count as wrongly filled in
        // this one.
        pc::reset_machine();
        pc::fill_text_cells(c.first, c.count, 'x', 0x1E);
        const auto& t = pc::machine().text;
        for (int i = 0; i < cells; ++i) {
            const bool filled = i >= c.want_first && i < c.want_first + c.want_count;
            ASSERT_EQ(t[2 * i], filled ? 'x' : ' ') << c.first << "+" << c.count << " cell " << i;
            ASSERT_EQ(t[2 * i + 1], filled ? 0x1E : 0x07) << c.first << "+" << c.count << " cell " << i;
        }
    }
}

// An accepted mode clears the screen, so the surviving 'X' shows that a refused one returns before
// touching anything.
TEST_F(MachineTest, UnsupportedModeChangesNothing) {
    pc::machine().text[0] = 'X';
    pc::set_video_mode(0x12);
    EXPECT_EQ(pc::get_video_mode(), pc::mode_text);
    EXPECT_EQ(pc::machine().text[0], 'X');
}

TEST_F(MachineTest, DefaultPaletteHasGreyRampHueRingsAndBlack) {
    const auto& p = pc::default_palette();
    EXPECT_EQ(p[16], (pc::rgb6{0, 0, 0}));
    EXPECT_EQ(p[31], (pc::rgb6{63, 63, 63}));
    for (int i = 17; i < 32; ++i) EXPECT_GT(p[static_cast<size_t>(i)].r, p[static_cast<size_t>(i - 1)].r);
    // The first ring goes blue, magenta, red, yellow, green, cyan.
    EXPECT_EQ(p[32], (pc::rgb6{0, 0, 63}));
    // A ring has 24 entries, so the six pure hues lie four apart, from 32 to 52. Three rings make
    // 72 entries, which is why the darker blues are looked up at 104 and 176.
    EXPECT_EQ(p[36], (pc::rgb6{63, 0, 63}));
    EXPECT_EQ(p[40], (pc::rgb6{63, 0, 0}));
    EXPECT_EQ(p[44], (pc::rgb6{63, 63, 0}));
    EXPECT_EQ(p[48], (pc::rgb6{0, 63, 0}));
    EXPECT_EQ(p[52], (pc::rgb6{0, 63, 63}));
    EXPECT_EQ(p[104], (pc::rgb6{0, 0, 28}));
    EXPECT_EQ(p[176], (pc::rgb6{0, 0, 16}));
    for (int i = 248; i < 256; ++i) EXPECT_EQ(p[static_cast<size_t>(i)], (pc::rgb6{0, 0, 0}));
}

TEST_F(MachineTest, DacPortsTakeIndexThenRedGreenBlueAndWrap) {
    // Byte by byte, or as one string output (REP OUTSB) that stops inside a register and is
    // carried on by a single byte.
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 0xFF, 8, 9};
    for (const bool as_string : {false, true}) {
        SCOPED_TRACE(as_string ? "string" : "bytes");
        pc::reset_machine();
        const uint32_t generation = pc::machine().generation;
        // Nine data bytes starting at register 254 make three whole registers: 254, 255 and, after
        // the wrap, 0.
        pc::outportb(0x3C8, 254);
        if (as_string) {
            // Eight bytes end after the green of register 0. The last byte must land in its blue,
            // so the position within a register has to carry over from the string output to the
            // single one.
            pc::outportsb(0x3C9, std::span(data).first(8));
            pc::outportb(0x3C9, data[8]);
        } else {
            for (uint8_t v : data) pc::outportb(0x3C9, v);
        }
        auto& dac = pc::machine().dac;
        EXPECT_EQ(dac[254], (pc::rgb6{1, 2, 3}));
        EXPECT_EQ(dac[255], (pc::rgb6{4, 5, 6}));
        EXPECT_EQ(dac[0], (pc::rgb6{63, 8, 9}));  // 6-bit values; the index wraps at 256
        EXPECT_EQ(dac[1], pc::default_palette()[1]);
        EXPECT_EQ(pc::machine().generation - generation, data.size());  // every byte is a change
    }
}

// Unlike the data port, a block load does not wrap: the third triple would belong to register 256
// and is dropped, leaving register 0 as it was.
TEST_F(MachineTest, DacBlockLoadStaysInsideTheDac) {
    std::array<uint8_t, 9> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    pc::set_dac_block(254, 3, rgb);
    EXPECT_EQ(pc::machine().dac[254], (pc::rgb6{10, 20, 30}));
    EXPECT_EQ(pc::machine().dac[255], (pc::rgb6{40, 50, 60}));
    EXPECT_EQ(pc::machine().dac[0], pc::standard_colours[0]);
    // Six bytes hold two registers, so a count of 5 loads only 0 and 1.
    pc::set_dac_block(0, 5, std::span<const uint8_t>(rgb.data(), 6));  // table shorter than count
    EXPECT_EQ(pc::machine().dac[1], (pc::rgb6{40, 50, 60}));
    EXPECT_EQ(pc::machine().dac[2], pc::standard_colours[2]);
}

// Works out the count independently of the emulation: the counter falls from 65536 once per input
// clock and starts over. At 1 ms some 1193 clocks have passed, giving 64343. A count of 65536 does
// not fit 16 bits and reads as 0.
uint16_t expected_count(int64_t ns_since_midnight) {
    // Whole seconds and the remainder are scaled apart because a day's nanoseconds times the clock
    // rate would overflow 64 bits; the result is the same as from one exact division.
    int64_t clocks = (ns_since_midnight / pc::ns_per_s) * pc::pit_hz +
                     (ns_since_midnight % pc::ns_per_s) * pc::pit_hz / pc::ns_per_s;
    return static_cast<uint16_t>((65536 - clocks % 65536) & 0xFFFF);
}

// Command 0 freezes channel 0's count, which then comes out low byte first. Both bytes must be
// read, or the next reader would start with the high half of this one.
uint16_t latch_and_read() {
    pc::outportb(0x43, 0x00);
    uint8_t lo = pc::inportb(0x40);
    uint8_t hi = pc::inportb(0x40);
    return static_cast<uint16_t>(hi << 8 | lo);
}

TEST_F(MachineTest, PitLatchGivesTheCountFallingWithinEachTick) {
    // Midnight at clock time 0 lets expected_count() take the clock's own reading as the time of
    // day.
    pc::clock::set_start_time_of_day_ns(0);
    // 34h selects channel 0, low byte then high byte, mode 2, in which the count falls by one per
    // clock. The two zero bytes are the divisor, and 0 means 65536.
    pc::outportb(0x43, 0x34);
    pc::outportb(0x40, 0);
    pc::outportb(0x40, 0);
    // The times cover the start of a tick of about 54.9 ms, its middle, its last moments, and a
    // point many ticks later.
    for (int64_t t :
         {int64_t{0}, int64_t{1'000'000}, int64_t{27'000'000}, int64_t{54'900'000}, int64_t{3'000'000'000}}) {
        // advance_ns() takes a step, not a target, so the present time is subtracted.
        pc::clock::advance_ns(t - pc::clock::now_ns());
        int64_t at = pc::clock::now_ns();
        EXPECT_EQ(latch_and_read(), expected_count(at)) << "at " << at;
    }
    // A latched count holds while time goes on, until both bytes are read.
    pc::outportb(0x43, 0x00);
    int64_t at = pc::clock::now_ns();
    pc::clock::advance_ns(10'000'000);
    uint8_t lo = pc::inportb(0x40);
    uint8_t hi = pc::inportb(0x40);
    EXPECT_EQ(static_cast<uint16_t>(hi << 8 | lo), expected_count(at));
}

// Polls status port 3DAh for bit 3, the vertical retrace. The clock is virtual, so the polls
// themselves have to move time on; the limit of 1000 turns a clock that stands still into a
// failure instead of an endless loop.
TEST_F(MachineTest, RetraceIsSeenOnceEveryFrameByAPollLoop) {
    int64_t start = pc::clock::now_ns();
    int seen = 0;
    for (int frame = 0; frame < 50; ++frame) {
        int polls = 0;
        while ((pc::inportb(0x3DA) & 0x08) == 0) ASSERT_LT(++polls, 1000);
        ++seen;
    }
    int64_t elapsed = pc::clock::now_ns() - start;
    EXPECT_EQ(seen, 50);
    // From the first sighting to the fiftieth are 49 frames. Were one retrace seen by two polls in
    // a row, the loop would finish early and miss the 2 ms tolerance.
    EXPECT_NEAR(static_cast<double>(elapsed), 49.0 * 1e9 / pc::refresh_hz, 2e6);
}

TEST_F(MachineTest, CursorShapeVisibility) {
    pc::set_cursor_shape(pc::cursor_hidden);
    EXPECT_FALSE(pc::cursor_visible());
    pc::set_cursor_shape(pc::cursor_normal);
    EXPECT_TRUE(pc::cursor_visible());
    pc::set_cursor_shape(0x2000);  // bit 5 of the start line hides it too
    EXPECT_FALSE(pc::cursor_visible());
}

}  // namespace

// int 10h AX=1003h and the sequencer's clocking mode: the text look, back to blink and 8 dots on
// every mode switch as a VGA BIOS reloads both.
TEST(CursorLines, ShapesAsAVgaBiosShowsThem) {
    struct shape_case {
        uint16_t shape;
        std::optional<pc::scan_lines> want;
    };
    const shape_case cases[] = {
        {pc::cursor_normal, pc::scan_lines{13, 14}},  // 0607h: the VGA underline
        {0x0007, pc::scan_lines{0, 14}},              // a CGA full block
        {0x0000, pc::scan_lines{0, 0}},
        {0x0E0F, pc::scan_lines{14, 15}},  // lines of a 16-line cell are kept
        {0x0C1F, pc::scan_lines{12, 15}},  // ... and held inside it
        {0x0D0E, pc::scan_lines{13, 14}},
        {0x000F, pc::scan_lines{0, 15}},
        {0x0706, std::nullopt},
        {pc::cursor_hidden, std::nullopt},  // 1400h: start below the end
        {0x2607, std::nullopt},             // bit 5 of the start line: off
        {0x0A05, std::nullopt},
        {0x1011, std::nullopt},  // entirely below the cell
    };
    for (const shape_case& c : cases) EXPECT_EQ(pc::cursor_lines(c.shape), c.want) << std::hex << c.shape;
}

TEST(CursorLines, OnlyACursorOnTheTextScreenShows) {
    // A state of its own keeps the shared machine out of this test.
    pc::machine_state m;
    m.cursor_shape = pc::cursor_normal;
    EXPECT_EQ(pc::cursor_lines(m), (pc::scan_lines{13, 14}));
    struct place_case {
        const char* what;
        uint8_t col, row, mode;
    };
    const place_case cases[] = {
        {"past the last column", 80, 0, pc::mode_text},
        {"below the last row", 0, 25, pc::mode_text},
        {"in mode 13h", 0, 0, pc::mode_13h},
    };
    for (const place_case& c : cases) {
        // All three fields are set for each case, so only the one named in it is out of place.
        m.cursor_col = c.col, m.cursor_row = c.row, m.video_mode = c.mode;
        EXPECT_EQ(pc::cursor_lines(m), std::nullopt) << c.what;
    }
}

TEST_F(MachineTest, BlinkEnableAndCharacterWidth) {
    const pc::text_look power_on{};
    EXPECT_EQ(pc::machine().look, power_on);
    EXPECT_TRUE(power_on.blink_enabled);
    EXPECT_EQ(power_on.char_width, 8);
    const uint32_t before = pc::machine().generation;
    pc::toggle_blink(0);
    EXPECT_FALSE(pc::machine().look.blink_enabled);
    EXPECT_NE(pc::machine().generation, before);  // the host redraws
    pc::toggle_blink(7);                          // not a subfunction value: nothing changes
    EXPECT_FALSE(pc::machine().look.blink_enabled);
    // A width of 10 is ignored, as only 8 and 9 dots exist.
    pc::set_char_width(10);
    EXPECT_EQ(pc::machine().look.char_width, 8);
    // 3C4h selects the sequencer register and 3C5h reads or writes it. The selection stays, which
    // is why the read-back below needs no new index.
    pc::outportb(0x3C4, 1);
    pc::outportb(0x3C5, 0x00);  // clocking mode bit 0 clear: 9-dot cells
    EXPECT_EQ(pc::machine().look.char_width, 9);
    EXPECT_EQ(pc::inportb(0x3C5), 0x00);
    pc::outportb(0x3C4, 2);
    // Bit 0 set would bring back 8 dots in the clocking mode register, so a write that ignored the
    // index would show here.
    pc::outportb(0x3C5, 0x01);  // another sequencer register: not the clocking mode
    EXPECT_EQ(pc::machine().look.char_width, 9);
    pc::set_video_mode(pc::mode_text);
    EXPECT_EQ(pc::machine().look, power_on);
    // Blink is on after the mode switch, so it is turned off first; otherwise subfunction 1 could
    // do nothing and still pass.
    pc::toggle_blink(0);
    pc::toggle_blink(1);
    EXPECT_TRUE(pc::machine().look.blink_enabled);
}

TEST(TextLook, BackgroundAndBlinkOfEveryAttribute) {
    for (int a = 0; a < 256; ++a) {
        const auto attr = static_cast<uint8_t>(a);
        // With blink enabled bit 7 blinks and bits 4 to 6 are the background; without it all four
        // bits are. Attribute 9Eh is thus a blinking background 1 or a steady background 9.
        EXPECT_EQ(pc::background_of(attr, {true, 8}), (a >> 4) & 7) << a;
        EXPECT_EQ(pc::blinks(attr, {true, 8}), (a & 0x80) != 0) << a;
        EXPECT_EQ(pc::background_of(attr, {false, 8}), a >> 4) << a;
        EXPECT_FALSE(pc::blinks(attr, {false, 8})) << a;
        // This function takes a character code, not an attribute; the loop value is reused for it.
        // C0h to DFh are the line-drawing characters whose eighth column runs on into the ninth
        // dot.
        EXPECT_EQ(pc::repeats_ninth_column(attr), a >= 0xC0 && a <= 0xDF) << a;
    }
}

namespace {

// 256 glyphs of `height` lines, glyph g's every line the byte g ^ `salt`.
std::vector<uint8_t> striped_glyphs(int height, uint8_t salt, int count = 256) {
    std::vector<uint8_t> bytes;
    // Glyphs are packed with no gap, glyph g starting at g * height, whereas font memory keeps
    // them in slots of fixed size.
    for (int g = 0; g < count; ++g)
        for (int l = 0; l < height; ++l) bytes.push_back(static_cast<uint8_t>(g ^ salt));
    return bytes;
}

// Points into the live font memory, so a value to compare with later must be copied out before the
// next load. Slots lie at a fixed distance whatever the font's height.
const uint8_t* glyph_slot(int map, int code) {
    return pc::machine().font.ram.data() + map * pc::map_bytes + code * pc::glyph_slot_bytes;
}

TEST_F(MachineTest, UserFontLoadsFillTheirSlotsAndOnlyTheRecalculatingOneSetsTheHeight) {
    const std::vector<uint8_t> glyphs = striped_glyphs(10, 0x5A, 3);
    const uint8_t block0_before = glyph_slot(0, 0x41)[0];
    // The fields are the table, the height, the count, the first code and the block. The final
    // false loads the glyphs without adopting their height, so the screen stays at 16 lines.
    pc::load_user_font({glyphs, 10, 3, 0x41, 1}, false);
    const auto& g = pc::machine().font;
    EXPECT_TRUE(g.user_font);
    EXPECT_EQ(g.height, 16);
    for (int i = 0; i < 3; ++i) {
        // The pattern follows the place in the table, not the code: code 42h holds glyph 1, whose
        // lines are 1 ^ 5Ah.
        for (int l = 0; l < 10; ++l) ASSERT_EQ(glyph_slot(1, 0x41 + i)[l], i ^ 0x5A) << i;
        for (int l = 10; l < 32; ++l) ASSERT_EQ(glyph_slot(1, 0x41 + i)[l], 0) << "lines past the height are blank";
    }
    EXPECT_EQ(glyph_slot(0, 0x41)[0], block0_before) << "block 0 untouched";
    pc::load_user_font({glyphs, 10, 3, 0x41, 0}, true);
    EXPECT_EQ(g.height, 10);
}

// Two kinds of bad input are kept apart: a count that is too large is cut down to what fits, while
// an impossible height, first code or block refuses the whole load.
TEST_F(MachineTest, UserFontLoadsKeepToTheTableTheMapAndTheirHeights) {
    const std::vector<uint8_t> glyphs = striped_glyphs(8, 0xFF);
    struct row {
        const char* what;
        pc::font_load load;
        int loaded;  // glyphs written from code 250
    };
    // From code 250 there is room for six glyphs, 250 to 255, out of the 100 asked for. A table of
    // 16 bytes holds only two glyphs of eight lines.
    const row rows[] = {
        {"count past code 255", {glyphs, 8, 100, 250, 0}, 6},
        {"count past the table", {std::span(glyphs).first(8 * 2), 8, 100, 250, 0}, 2},
        {"negative count", {glyphs, 8, -4, 250, 0}, 0},
    };
    for (const row& r : rows) {
        pc::reset_machine();
        pc::load_user_font(r.load, true);
        for (int c = 250; c < 256; ++c)
            if (c - 250 < r.loaded)
                EXPECT_EQ(glyph_slot(0, c)[0], static_cast<uint8_t>((c - 250) ^ 0xFF)) << r.what << " " << c;
            else
                EXPECT_NE(glyph_slot(0, c)[0], static_cast<uint8_t>((c - 250) ^ 0xFF)) << r.what << " " << c;
    }
    // The refused loads have height 0, height 33, first code 256, block 2 and first code -1, one
    // fault apiece.
    const uint32_t before = pc::machine().font.generation;
    for (const pc::font_load& bad :
         {pc::font_load{glyphs, 0, 1, 0, 0}, pc::font_load{glyphs, 33, 1, 0, 0}, pc::font_load{glyphs, 8, 1, 256, 0},
          pc::font_load{glyphs, 8, 1, 0, 2}, pc::font_load{glyphs, 8, 1, -1, 0}})
        pc::load_user_font(bad, true);
    EXPECT_EQ(pc::machine().font.generation, before) << "refused loads change nothing";
    // The 8 was set by the recalculating loads above; neither the 0 nor the 33 has replaced it.
    EXPECT_EQ(pc::machine().font.height, 8);
}

TEST_F(MachineTest, RomFontsAreCopiedOnceHandedOverAndTheModeSwitchBringsTheMachinesOwnBack) {
    // Must come before the hand-over below, since it shows what happens while no glyphs are held.
    pc::load_rom_font(8);  // nothing handed over: only the height
    EXPECT_EQ(pc::machine().font.height, 8);
    EXPECT_FALSE(pc::machine().font.user_font);
    const std::vector<uint8_t> rom8 = striped_glyphs(8, 0x33), rom16 = striped_glyphs(16, 0x11);
    pc::hold_rom_font(8, rom8);
    pc::hold_rom_font(16, rom16);
    pc::hold_rom_font(12, rom16);                       // no such ROM font
    // A full 14-line font takes 256 * 14 = 3584 bytes; with 100 it is not accepted at all, rather
    // than held in part.
    pc::hold_rom_font(14, std::span(rom8).first(100));  // short
    EXPECT_TRUE(pc::has_rom_font(8));
    EXPECT_FALSE(pc::has_rom_font(12));
    EXPECT_FALSE(pc::has_rom_font(14));
    EXPECT_EQ(glyph_slot(1, 0x20)[15], 0x20 ^ 0x11) << "the ROM 8x16 is in both maps from the start";
    pc::load_rom_font(8, 1);
    EXPECT_EQ(glyph_slot(1, 0x20)[7], 0x20 ^ 0x33);
    // The 8x16 glyph had lines here. A shorter font has to blank the rest of the slot, or its
    // tails would show in a taller cell.
    EXPECT_EQ(glyph_slot(1, 0x20)[8], 0);
    EXPECT_TRUE(pc::machine().font.user_font);
    // user_font asks whether the display departs from the machine's own 8x16, not where glyphs
    // came from. The ROM 8x8 set it; this load clears it although block 1 still holds 8x8 glyphs.
    pc::load_rom_font(16, 0);
    EXPECT_FALSE(pc::machine().font.user_font) << "the ROM 8x16 in the one map in use";
    EXPECT_EQ(pc::machine().font.height, 16);
    // Replaces the glyphs in block 0 and selects a second map, so the mode switch has both to
    // undo.
    const std::vector<uint8_t> mine = striped_glyphs(16, 0x77);
    pc::load_user_font({mine, 16, 256, 0, 0}, true);
    pc::set_char_map_select(0x04);
    pc::set_video_mode(pc::mode_text);
    const auto& g = pc::machine().font;
    EXPECT_FALSE(g.user_font);
    EXPECT_EQ(g.map_select, 0);
    EXPECT_EQ(glyph_slot(0, 0x41)[3], 0x41 ^ 0x11);
}

// What the BIOS data area says of the screen, as a program reads it at 0040:0084 and 0040:0085.
struct bios_screen {
    // The data area stores the last row's number rather than the row count, so 25 rows read as 24.
    int rows_less_one, char_height;
    friend bool operator==(const bios_screen&, const bios_screen&) = default;
};
bios_screen bios_says() {
    std::array<uint8_t, 3> at_84{};
    // The far address has the segment in its upper 16 bits and the offset in the lower. Three
    // bytes cover the row byte at 84h and the height at 85h, a word with its low byte first.
    pc::read_far(0x00400084, at_84);
    return {at_84[0], at_84[1] | at_84[2] << 8};
}

// The ROM font loads set the rows 400 scan lines hold (AX=1112h: 50); a user font's load and the
// character map select keep them, a mode switch brings 25 back.
TEST_F(MachineTest, RomFontLoadsSetTheRowsTheBiosDataAreaSays) {
    pc::hold_rom_font(8, striped_glyphs(8, 0x33));
    struct row {
        const char* step;
        void (*act)();
        int rows, height;
    };
    // The steps run on one machine without a reset, so their order matters: "keeps the rows" can
    // only be seen after a step that changed them. The row counts are 400 / 8 = 50, 400 / 14 = 28
    // rounded down, and 400 / 16 = 25. The 16-line user font leaves 50 rows with a height of 16,
    // which no ROM load gives.
    const row steps[] = {
        {"power-on", [] {}, 25, 16},
        {"AX=1112h", [] { pc::load_rom_font(8, 0); }, 50, 8},
        {"AX=1103h", [] { pc::set_char_map_select(0); }, 50, 8},
        {"AX=1111h", [] { pc::load_rom_font(14, 0); }, 28, 14},
        {"AX=1112h in block 1", [] { pc::load_rom_font(8, 1); }, 50, 8},
        {"AX=1114h", [] { pc::load_rom_font(16, 0); }, 25, 16},
        {"AX=1112h again", [] { pc::load_rom_font(8, 0); }, 50, 8},
        {"AX=1110h of 16 lines",
         [] {
             // The glyph table is a temporary that lives until the end of this statement, so it
             // can be read only during the call.
             pc::load_user_font({striped_glyphs(16, 0x01), 16, 256, 0, 0}, true);
         },
         50, 16},
        {"mode 3", [] { pc::set_video_mode(pc::mode_text); }, 25, 16},
    };
    for (const row& r : steps) {
        r.act();
        EXPECT_EQ(pc::screen_rows(), r.rows) << r.step;
        EXPECT_EQ(bios_says(), (bios_screen{r.rows - 1, r.height})) << r.step;
    }
    std::array<uint8_t, 2> columns{};
    pc::read_far(0x0040004A, columns);
    EXPECT_EQ(columns[0], 80);
}

// At 50 rows fills, the cursor and the cursor's shape reach row 50; back at 25 they stop at row 25
// and the cursor comes up to it.
TEST_F(MachineTest, FiftyRowsReachTheirLastRowAndTwentyFiveStopAtTheirs) {
    pc::hold_rom_font(8, striped_glyphs(8, 0x33));
    pc::load_rom_font(8, 0);
    constexpr int cells_50 = pc::text_columns * 50;
    // Starts at cell 3998 of 4000, so two of the ten cells fit.
    pc::fill_text_cells(cells_50 - 2, 10, 'z', 0x1E);
    EXPECT_EQ(pc::machine().text[(cells_50 - 1) * 2], 'z');
    pc::set_cursor_position(3, 60);
    EXPECT_EQ(pc::machine().cursor_row, 49);
    EXPECT_TRUE(pc::cursor_lines(pc::machine()).has_value());
    pc::load_rom_font(16, 0);
    EXPECT_EQ(pc::machine().cursor_row, 24) << "the cursor stays on the screen";
    // Cell 3998 lies beyond the 2000 now on screen. The old 'z' staying there also shows that a
    // font load does not clear text memory.
    pc::fill_text_cells(cells_50 - 2, 2, 'q', 0x1E);
    EXPECT_EQ(pc::machine().text[(cells_50 - 1) * 2], 'z') << "past the 25 rows shown nothing is filled";
    pc::set_cursor_position(3, 60);
    EXPECT_EQ(pc::machine().cursor_row, 24);
    pc::set_video_mode(pc::mode_text);
    EXPECT_EQ(pc::machine().text[(cells_50 - 1) * 2], ' ') << "a mode switch clears all of text memory";
}

TEST(CharacterMaps, SelectRegisterNamesTheMapOfEachAttributeBit3) {
    struct row {
        uint8_t select;
        int map_a, map_b;
    };
    // Map A's number is bits 5,3,2, map B's bits 4,1,0; maps past the two held read as 0.
    const row rows[] = {{0x00, 0, 0}, {0x04, 1, 0}, {0x01, 0, 1}, {0x05, 1, 1}, {0x08, 0, 0},
                        {0x20, 0, 0}, {0x10, 0, 0}, {0x02, 0, 0}, {0x3F, 0, 0}, {0x24, 0, 0}};
    for (const row& r : rows) {
        EXPECT_EQ(pc::map_a_of(r.select), r.map_a) << int{r.select};
        EXPECT_EQ(pc::map_b_of(r.select), r.map_b) << int{r.select};
        EXPECT_EQ(pc::two_maps(r.select), r.map_a != r.map_b) << int{r.select};
    }
}

TEST_F(MachineTest, CharacterMapSelectThroughTheBiosAndTheSequencer) {
    pc::set_char_map_select(0x04);
    EXPECT_TRUE(pc::machine().font.user_font) << "a second map in use is the program's";
    pc::outportb(0x3C4, 3);
    EXPECT_EQ(pc::inportb(0x3C5), 0x04);
    // Register 3 is still selected, so this goes to the same setting the BIOS call changed.
    pc::outportb(0x3C5, 0x01);
    EXPECT_EQ(pc::machine().font.map_select, 0x01);
    // Selecting another register must not disturb the map select, which is checked once more at
    // the end.
    pc::outportb(0x3C4, 1);
    EXPECT_EQ(pc::inportb(0x3C5), 0x01) << "register 1 is still the clocking mode";
    EXPECT_EQ(pc::machine().font.map_select, 0x01);
}

}  // namespace
