// A piece that brings its own font and colours, viewed in each mode: the machine shows it with
// them (the character generator's glyphs, both maps of a 512-glyph piece, the DAC's first 16
// registers, blinking off for 16 backgrounds) and has the browser's back once it is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "marlview/display/display.h"
#include "platform/pc/machine.h"
#include "support/piece_writer.h"
#include "support/process.h"
#include "view_fixture.h"

namespace {

using namespace display_tests;
using namespace testing_support;

bool has_palette(const auto& s, const std::string& palette) {
    for (size_t i = 0; i < 16; ++i)
        if (s.dac[i].r != static_cast<uint8_t>(palette[i * 3]) ||
            s.dac[i].g != static_cast<uint8_t>(palette[i * 3 + 1]) ||
            s.dac[i].b != static_cast<uint8_t>(palette[i * 3 + 2]))
            return false;
    return true;
}

// Glyph `g` of map `map` as the character generator holds it: `height` lines of its 32-byte slot.
std::string glyph(const snapshot& s, int map, int g, int height) {
    const auto at = s.font.ram.begin() + map * pc::map_bytes + g * pc::glyph_slot_bytes;
    return {at, at + height};
}

class PieceLook : public ::testing::TestWithParam<int16_t> {
protected:
    void SetUp() override {
        marl::display::reset_display();
        marl::display::view_mode = GetParam();
    }
    void TearDown() override { marl::display::view_mode = marl::display::view_80x25; }
    temp_dir dir;
};

TEST_P(PieceLook, ThePiecesFontAndColoursWhileViewedAndTheBrowsersAfter) {
    const cell_pairs cells = sample_cells(80 * 30, 21);
    const auto file = dir / "FONT.XB";
    write_file(file, xbin_file({80, 30, 16, true, true, true, true, true, cells}));
    pc::machine_state before, after;  // the machine as the browser leaves it, and as it comes back
    const view_run run = run_view("<wait 200> <Esc>", file.string(), [&](const char* path) {
        before = pc::machine();
        marl::display::display_ansi(path);
        after = pc::machine();
    });
    ASSERT_EQ(run.status, 0);
    const std::string palette = ramp_palette(), font = pattern_font(16, 512);
    const auto during =
        std::find_if(run.shots.begin(), run.shots.end(), [&](const snapshot& s) { return has_palette(s, palette); });
    ASSERT_NE(during, run.shots.end()) << "the piece's colours never reached the DAC";
    if (GetParam() != marl::display::view_320x200) {
        EXPECT_TRUE(during->font.user_font);
        EXPECT_FALSE(during->look.blink_enabled);
        EXPECT_TRUE(pc::two_maps(during->font.map_select));
        for (int g : {0, int{'A'}, 255}) {
            EXPECT_EQ(glyph(*during, pc::map_b_of(during->font.map_select), g, 16), font.substr(g * 16, 16)) << g;
            EXPECT_EQ(glyph(*during, pc::map_a_of(during->font.map_select), g, 16), font.substr((256 + g) * 16, 16))
                << g;
        }
    }
    EXPECT_FALSE(has_palette(before, palette));
    EXPECT_TRUE(std::equal(after.dac.begin(), after.dac.begin() + 16, before.dac.begin())) << "colours not restored";
    EXPECT_FALSE(after.font.user_font) << "font not restored";
    EXPECT_EQ(after.font.map_select, 0);
    EXPECT_EQ(after.look, before.look) << "blinking not restored";
}

INSTANTIATE_TEST_SUITE_P(EveryMode, PieceLook,
                         ::testing::Values(marl::display::view_80x25, marl::display::view_80x25f,
                                           marl::display::view_320x200));

}  // namespace
