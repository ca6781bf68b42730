// The VESA BIOS of the emulated adapter: information blocks, mode set, the bank window, state
// save and restore, and what the screen then shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

namespace {

// Words are stored low byte first, so the bytes 02h, 01h read as 0x0102. The caller must keep at +
// 1 inside the span, as nothing here checks it.
uint16_t le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// The low word comes first. For a real-mode far pointer that leaves the offset in the low half and
// the segment in the high half, the form read_far() takes below.
uint32_t le32(std::span<const uint8_t> b, size_t at) { return le16(b, at) | uint32_t{le16(b, at + 2)} << 16; }

class Vesa : public ::testing::Test {
protected:
    // The tests all work on the one machine behind pc::machine(), so without the reset a mode,
    // palette or window left by one test would carry into the next.
    void SetUp() override {
        pc::clock::use_virtual();
        pc::reset_machine();
    }
};

TEST_F(Vesa, ControllerInformationPointsToTheModeListAndTheMakersName) {
    std::array<uint8_t, pc::vbe_info_bytes> block;
    // Filled with a non-zero byte, so that a zero at the end of the block can only have been
    // written by the call.
    block.fill(0xEE);
    ASSERT_EQ(pc::vbe_controller_info(block), pc::vbe_ok);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "VESA");
    EXPECT_EQ(le16(block, 4), 0x0102);
    EXPECT_EQ(le16(block, 18), 32);  // 64 KB units: 2 MiB
    EXPECT_EQ(block[255], 0);        // the rest of the block is cleared

    std::array<uint8_t, 64> list{};
    pc::read_far(le32(block, 14), list);
    std::vector<uint16_t> modes;
    // Stops at the 0xFFFF that ends the list, or at the end of the array if there is none, so a
    // list without its end mark fails the comparison instead of being read past the buffer.
    for (size_t at = 0; at + 1 < list.size() && le16(list, at) != 0xFFFF; at += 2) modes.push_back(le16(list, at));
    EXPECT_EQ(modes, (std::vector<uint16_t>{0x100, 0x101, 0x103, 0x105, 0x107}));

    std::array<uint8_t, 32> name{};
    pc::read_far(le32(block, 6), name);
    const std::string maker(reinterpret_cast<const char*>(name.data()));
    EXPECT_FALSE(maker.empty());
    EXPECT_LT(maker.size(), name.size());

    // Anywhere else a far pointer reads nothing.
    std::array<uint8_t, 4> elsewhere{1, 2, 3, 4};
    // Segment B000h, offset 0. The array starts out non-zero, so the zeros expected next show that
    // read_far() clears its destination and does not merely leave it alone.
    pc::read_far(0xB0000000, elsewhere);
    EXPECT_EQ(elsewhere, (std::array<uint8_t, 4>{}));
}

TEST_F(Vesa, ModeInformationOfEachModeAndNoneForOthers) {
    struct mode_case {
        uint16_t number, width, height;
        // The whole images that fit, less one: 2,097,152 / (640 * 400) is 8.19, so 8 fit and 7 is
        // reported; 1280 * 1024 fits once, giving 0.
        uint8_t pages;  // images beyond the first that 2 MiB holds
    };
    const mode_case cases[] = {
        {0x100, 640, 400, 7}, {0x101, 640, 480, 5}, {0x103, 800, 600, 3}, {0x105, 1024, 768, 1}, {0x107, 1280, 1024, 0},
    };
    for (const mode_case& c : cases) {
        std::array<uint8_t, pc::vbe_mode_info_bytes> info{};
        ASSERT_EQ(pc::vbe_mode_info(c.number, info), pc::vbe_ok) << std::hex << c.number;
        EXPECT_EQ(le16(info, 0) & 0x19, 0x19) << "supported, colour, graphics";
        EXPECT_EQ(info[2] & 0x05, 0x05) << "window A present and writable";
        EXPECT_EQ(info[3], 0) << "no window B";
        EXPECT_EQ(le16(info, 4), 64);  // granularity in KB
        EXPECT_EQ(le16(info, 6), 64);  // window size
        EXPECT_EQ(le16(info, 8), 0xA000);
        // A pixel is one byte and lines have no padding, so the line length equals the width.
        EXPECT_EQ(le16(info, 16), c.width);  // bytes a line
        EXPECT_EQ(le16(info, 18), c.width);
        EXPECT_EQ(le16(info, 20), c.height);
        EXPECT_EQ(info[24], 1);  // planes
        EXPECT_EQ(info[25], 8);  // bits a pixel
        EXPECT_EQ(info[27], 4);  // packed pixels
        EXPECT_EQ(info[29], c.pages);
    }
    // Numbers around the supported ones, and standard modes too: 13h has no information block here
    // although vbe_set_mode() accepts it.
    for (const int other : {0x000, 0x013, 0x102, 0x104, 0x106, 0x108, 0x11B, 0x1FF}) {
        std::array<uint8_t, pc::vbe_mode_info_bytes> info{};
        EXPECT_EQ(pc::vbe_mode_info(static_cast<uint16_t>(other), info), pc::vbe_failed) << std::hex << other;
    }
}

TEST_F(Vesa, SetModeClearsItsMemoryLoadsThePaletteAndTheScreenShowsIt) {
    for (const pc::vesa_mode& v : pc::vesa_modes) {
        // Disturbs one entry ahead of each mode set, so that the palette comparison below shows
        // the set itself loading the defaults.
        pc::machine().dac[5] = {1, 2, 3};
        const uint32_t before = pc::machine().generation;
        ASSERT_EQ(pc::vbe_set_mode(v.number), pc::vbe_ok) << std::hex << v.number;
        const pc::machine_state& m = pc::machine();
        EXPECT_NE(m.generation, before);
        uint16_t current = 0;
        ASSERT_EQ(pc::vbe_current_mode(current), pc::vbe_ok);
        EXPECT_EQ(current, v.number);
        // The older call reports only the low byte, 01h for mode 0x101; the full number comes from
        // vbe_current_mode().
        EXPECT_EQ(pc::get_video_mode(), v.number & 0xFF);
        EXPECT_EQ(m.dac, pc::default_palette());
        const auto shown = pc::graphics_of(m);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->width, v.width);
        EXPECT_EQ(shown->height, v.height);
        ASSERT_EQ(shown->pixels.size(), size_t{v.width} * v.height);
        // From the second pass on, the 77 written by the pass before must be gone too, where it
        // falls within the new screen.
        EXPECT_EQ(std::count(shown->pixels.begin(), shown->pixels.end(), 0), static_cast<long>(shown->pixels.size()));
        // The last pixel of the screen, through the window that holds it.
        const uint32_t last = uint32_t{v.width} * v.height - 1;
        // For 640x480 the last pixel is byte 307,199: window 4, which starts at 262,144, and
        // offset 45,055 in it. This is a variable because vbe_window() takes the position by
        // reference and writes to it when asked where the window is.
        uint16_t window = static_cast<uint16_t>(last / pc::vesa_window_bytes);
        ASSERT_EQ(pc::vbe_window(0, 0, window), pc::vbe_ok);
        pc::vesa_window_memory()[last % pc::vesa_window_bytes] = 77;
        EXPECT_EQ(pc::graphics_of(pc::machine())->pixels.back(), 77);
    }
}

TEST_F(Vesa, MemoryKeptOnlyWhenBit15AsksAndNoLinearBuffer) {
    ASSERT_EQ(pc::vbe_set_mode(0x101), pc::vbe_ok);
    pc::vesa_window_memory()[10] = 9;
    // Bit 15 set on mode 0x103: the byte written in mode 0x101 outlives the change of resolution.
    // The same mode without the bit, next, clears it.
    ASSERT_EQ(pc::vbe_set_mode(0x8103), pc::vbe_ok);
    EXPECT_EQ(pc::machine().svga[10], 9);
    ASSERT_EQ(pc::vbe_set_mode(0x0103), pc::vbe_ok);
    EXPECT_EQ(pc::machine().svga[10], 0);
    // In turn: bit 14, which asks for the linear buffer; two numbers that are not offered; the
    // stray bit 13; and a standard mode that is not accepted. A refused set must leave mode 0x103
    // in force.
    for (const int refused : {0x4101, 0x0102, 0x0201, 0x2101, 0x0012}) {
        EXPECT_EQ(pc::vbe_set_mode(static_cast<uint16_t>(refused)), pc::vbe_failed) << std::hex << refused;
        EXPECT_EQ(pc::machine().video_mode, 0x103) << std::hex << refused;
    }
}

TEST_F(Vesa, StandardModesLeaveTheVesaModeAndItsWindow) {
    ASSERT_EQ(pc::vbe_set_mode(0x105), pc::vbe_ok);
    uint16_t dx = 3;
    ASSERT_EQ(pc::vbe_window(0, 0, dx), pc::vbe_ok);
    // By int 10h function 00h, and by AX=4F02h with a standard mode number.
    for (bool through_vesa : {false, true}) {
        // Set again in each pass, as the pass before ended in text mode.
        ASSERT_EQ(pc::vbe_set_mode(0x105), pc::vbe_ok);
        if (through_vesa)
            ASSERT_EQ(pc::vbe_set_mode(0x0003), pc::vbe_ok);
        else
            pc::set_video_mode(pc::mode_text);
        const pc::machine_state& m = pc::machine();
        EXPECT_EQ(m.video_mode, pc::mode_text);
        EXPECT_FALSE(pc::graphics_of(m).has_value());
        // Leaving the VESA mode gives up its video memory, so a pointer taken earlier from
        // vesa_window_memory() must not be used after a mode change.
        EXPECT_TRUE(m.svga.empty());
        EXPECT_EQ(pc::vesa_window_memory(), nullptr);
        // Even asking for the position, which changes nothing, fails outside a VESA mode.
        EXPECT_EQ(pc::vbe_window(1, 0, dx), pc::vbe_failed);
    }
    ASSERT_EQ(pc::vbe_set_mode(0x0013), pc::vbe_ok);
    EXPECT_EQ(pc::graphics_of(pc::machine())->width, 320);
}

TEST_F(Vesa, TheWindowMovesInWholeStepsWithinVideoMemory) {
    ASSERT_EQ(pc::vbe_set_mode(0x100), pc::vbe_ok);
    struct window_case {
        uint8_t bh, bl;
        uint16_t dx;
        uint16_t ax;
        uint16_t position;  // where the window is afterwards
    };
    // The order matters, as each position follows from the cases before it. BH 0 moves the window
    // and 1 asks where it is; BL 0 is window A, the only one. 2 MiB holds 32 windows, so 31 is the
    // last, and the three refused calls leave it there.
    const window_case cases[] = {
        {0, 0, 1, pc::vbe_ok, 1},       {1, 0, 0, pc::vbe_ok, 1},      {0, 0, 31, pc::vbe_ok, 31},
        {0, 0, 32, pc::vbe_failed, 31}, {0, 1, 2, pc::vbe_failed, 31}, {2, 0, 2, pc::vbe_failed, 31},
        {0, 0, 0, pc::vbe_ok, 0},
    };
    for (const window_case& c : cases) {
        uint16_t dx = c.dx;
        EXPECT_EQ(pc::vbe_window(c.bh, c.bl, dx), c.ax) << int{c.bh} << " " << int{c.bl} << " " << c.dx;
        // Starts at a value that is no window position, so the query has to write its answer.
        uint16_t now = 0xFFFF;
        ASSERT_EQ(pc::vbe_window(1, 0, now), pc::vbe_ok);
        EXPECT_EQ(now, c.position) << int{c.bh} << " " << int{c.bl} << " " << c.dx;
        // The window is a view straight into video memory, not a copy, so a write through it needs
        // no flush to reach the screen.
        EXPECT_EQ(pc::vesa_window_memory(), pc::machine().svga.data() + size_t{c.position} * pc::vesa_window_bytes);
    }
    // Window 3 of 640x400 starts 196,608 bytes in: row 307, column 128.
    uint16_t three = 3;
    ASSERT_EQ(pc::vbe_window(0, 0, three), pc::vbe_ok);
    pc::vesa_window_memory()[0] = 42;
    EXPECT_EQ(pc::graphics_of(pc::machine())->pixels[307 * 640 + 128], 42);
}

TEST_F(Vesa, StateSavedAndRestoredGroupByGroup) {
    uint16_t blocks = 0;
    std::vector<uint8_t> none;
    // Function 0 only reports the size needed, in blocks of 64 bytes, so an empty buffer will do.
    ASSERT_EQ(pc::vbe_state(0, 0x0F, none, blocks), pc::vbe_ok);
    std::vector<uint8_t> buffer(size_t{blocks} * 64);
    // The DAC alone takes 768 bytes: 256 entries of three components.
    ASSERT_GE(buffer.size(), 768u);

    ASSERT_EQ(pc::vbe_set_mode(0x101), pc::vbe_ok);
    pc::machine().dac[200] = {10, 20, 30};
    uint16_t two = 2;
    ASSERT_EQ(pc::vbe_window(0, 0, two), pc::vbe_ok);
    pc::set_cursor_position(4, 5);
    uint16_t ignored = 0;
    ASSERT_EQ(pc::vbe_state(1, 0x0F, buffer, ignored), pc::vbe_ok);
    EXPECT_EQ(pc::vbe_state(1, 0x0F, std::span(buffer).first(buffer.size() - 1), ignored), pc::vbe_failed);

    // Must come before the window moves to 0: it lands at the start of window 2, where the last
    // check on svga looks for it.
    pc::vesa_window_memory()[0] = 5;  // video memory is not part of the state
    pc::machine().dac[200] = {0, 0, 0};
    uint16_t zero = 0;
    ASSERT_EQ(pc::vbe_window(0, 0, zero), pc::vbe_ok);
    pc::set_cursor_position(0, 0);

    // The DAC alone, then everything.
    ASSERT_EQ(pc::vbe_state(0, 0x04, none, blocks), pc::vbe_ok);
    std::vector<uint8_t> dac_only(size_t{blocks} * 64);
    pc::machine().dac[200] = {10, 20, 30};
    ASSERT_EQ(pc::vbe_state(1, 0x04, dac_only, ignored), pc::vbe_ok);
    pc::machine().dac[200] = {1, 1, 1};
    ASSERT_EQ(pc::vbe_state(2, 0x04, dac_only, ignored), pc::vbe_ok);
    EXPECT_EQ(pc::machine().dac[200], (pc::rgb6{10, 20, 30}));
    // The full state saved column 4; a restore of the DAC group alone must leave the cursor where
    // it was put since.
    EXPECT_EQ(pc::machine().cursor_col, 0);

    pc::machine().dac[200] = {1, 1, 1};
    ASSERT_EQ(pc::vbe_state(2, 0x0F, buffer, ignored), pc::vbe_ok);
    const pc::machine_state& m = pc::machine();
    EXPECT_EQ(m.dac[200], (pc::rgb6{10, 20, 30}));
    EXPECT_EQ(m.vesa_window, 2);
    EXPECT_EQ(m.cursor_col, 4);
    EXPECT_EQ(m.cursor_row, 5);
    // Written after the save and still there: a restore within the same mode neither clears video
    // memory nor brings back its old contents.
    EXPECT_EQ(m.svga[2 * pc::vesa_window_bytes], 5);

    // From text mode the saved registers bring the VESA mode back, its memory blank.
    pc::set_video_mode(pc::mode_text);
    ASSERT_EQ(pc::vbe_state(2, 0x0F, buffer, ignored), pc::vbe_ok);
    // m refers to the live machine, so it shows the restored state without being fetched again.
    EXPECT_EQ(m.video_mode, 0x101);
    EXPECT_EQ(pc::graphics_of(m)->height, 480);
    EXPECT_EQ(pc::vbe_state(3, 0x0F, buffer, ignored), pc::vbe_failed);
}

}  // namespace
