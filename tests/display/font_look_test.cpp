// A piece of a code page in the viewers: the code page's glyphs in the character generator and the
// code page given to DOS while it is shown, the VGA's own after; the SAUCE name to font table.
#include <gtest/gtest.h>

#include <string>

#include "marlview/display/art_look.h"
#include "marlview/display/font_choice.h"
#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "platform/text/code_pages.h"
#include "support/process.h"
#include "support/requirement.h"
#include "support/sauce_writer.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

// Puts the global font setting back however the test ends, so that the last row's choice does not
// reach later tests.
struct font_setting_kept {
    int32_t was = marl::display::font_setting;
    ~font_setting_kept() { marl::display::font_setting = was; }
};

// A copy of what the test compares, because the machine's own state changes again once the piece
// is left. Character 0x80 is the sample since it lies above ASCII, where code pages differ:
// Cyrillic in 866, Greek in 737.
struct seen {
    uint16_t code_page = 0;
    bool user_font = false;
    std::array<uint8_t, 16> glyph_80{};
};

seen now() {
    const pc::machine_state& m = pc::machine();
    seen s{m.code_page, m.font.user_font, {}};
    // The character generator gives each glyph a slot larger than its 16 lines, so the offset
    // counts slots and only the first 16 bytes are taken.
    std::copy_n(m.font.ram.begin() + 0x80 * pc::glyph_slot_bytes, 16, s.glyph_80.begin());
    return s;
}

TEST(FontLook, ACodePagesGlyphsAndCodePageWhileShown) {
    if (!pc::load_vga_font() || !pc::load_art_font(866, 16))
        return testing_support::missing("Debian's console fonts (console-data, console-setup-linux)");
    const font_setting_kept kept;
    testing_support::temp_dir dir;
    testing_support::sauce_fields by_sauce;
    by_sauce.font = "IBM VGA 737";
    testing_support::write_file(dir / "RU.ANS", "\x80\n");
    // Only this file names a font in its SAUCE record, so "auto" has 737 to find here and nothing
    // to find in RU.ANS.
    testing_support::write_file(dir / "GR.ANS", "\x80\n" + testing_support::sauce_tail(by_sauce));
    struct row {
        const char* file;
        const char* font;  // --font
        int code_page;
    };
    // In order: a code page asked for without SAUCE, one taken from SAUCE, the default of 437 when
    // neither names one, and "80x25" overriding the 737 that SAUCE names.
    for (const row& r : {row{"RU.ANS", "cp866", 866}, row{"GR.ANS", "auto", 737}, row{"RU.ANS", "auto", 437},
                         row{"GR.ANS", "80x25", 437}}) {
        SCOPED_TRACE(std::string(r.file) + " " + r.font);
        marl::display::font_setting = *marl::display::font_word(r.font);
        seen during, after;
        run_view("", (dir / r.file).string(), [&](const char* path) {
            {
                // The look lasts as long as this object, so the inner block must end before the
                // second reading is taken.
                const marl::display::showing_file shown(path);
                during = now();
            }
            after = now();
        });
        EXPECT_EQ(during.code_page, r.code_page);
        EXPECT_EQ(during.user_font, r.code_page != 437);
        if (r.code_page != 437) {
            const pc::art_font* font = pc::load_art_font(r.code_page, 16);
            // The art font packs its glyphs 16 bytes apart, so 0x80 starts at byte 2048, unlike in
            // the slots read by now().
            EXPECT_TRUE(std::equal(during.glyph_80.begin(), during.glyph_80.end(), font->glyphs.begin() + 0x80 * 16));
        }
        EXPECT_EQ(after.code_page, 437);
        EXPECT_FALSE(after.user_font);
    }
}

TEST(FontChoice, SauceNamesToFonts) {
    if (!pc::load_amiga_font()) return testing_support::missing("fonts-amiga (and FreeType in the build)");
    struct row {
        std::string name;
        const char* used;  // nullptr: no font is had for it
        // True when the font used is a substitute for the one named, as 865 in 16 lines is for
        // "IBM VGA50 865".
        bool nearest;
    };
    // The padded 866 name is 11 characters and 11 blanks, filling SAUCE's 22-byte field. The next
    // one is given its length, 13, because a plain literal would end at the first NUL.
    const std::vector<row> rows = {
        {"IBM VGA", "IBM VGA", false},
        {"IBM VGA50", "IBM VGA50", false},
        {"IBM VGA 850", "IBM VGA 850", false},
        {"IBM VGA 437", "IBM VGA 437", false},
        {std::string("IBM VGA 866") + std::string(11, ' '), "IBM VGA 866", false},  // blanks cut
        {std::string("IBM VGA 866\0\0", 13), "IBM VGA 866", false},
        {"IBM VGA50 865", "IBM VGA 865", true},
        {"IBM EGA", "IBM VGA", true},
        {"IBM EGA 852", "IBM VGA 852", true},
        {"IBM EGA43", "IBM VGA50", true},
        {"Amiga Topaz 2", "Amiga Topaz 2", false},
        {"Amiga Topaz 1", "Amiga Topaz 2", true},
        {"Amiga mO'sOul", "Amiga Topaz 2", true},
        {"ibm vga", nullptr, false},  // case as written
        {"IBM VGA 999", nullptr, false},
        {"IBM VGA 85", nullptr, false},
        {"IBM VGA 8500", nullptr, false},
        {std::string(22, ' '), nullptr, false},
        {"\xff\x01\x1b", nullptr, false},
    };
    for (const row& r : rows) {
        const auto pick = marl::display::font_of_sauce_name(r.name);
        // Must stop the test on a mismatch: the lines below read the pick and compare it with a
        // name that may be null.
        ASSERT_EQ(pick.has_value(), r.used != nullptr) << r.name;
        if (!pick) continue;
        EXPECT_EQ(pick->used, r.used) << r.name;
        EXPECT_EQ(pick->nearest, r.nearest) << r.name;
    }
}

}  // namespace
}  // namespace display_tests
