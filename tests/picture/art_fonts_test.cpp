// The code pages' fonts put together from PSF fonts by their Unicode tables; the 8x8 font.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <vector>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "platform/text/code_pages.h"
#include "platform/text/utf8.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;

// A version 2 PSF of `height`-line glyphs, glyph i filled with the byte i + 1 and standing for
// `characters[i]`.
std::vector<uint8_t> psf2(int height, const std::vector<char32_t>& characters) {
    std::vector<uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
    const auto le32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (uint32_t v : {0u, 32u, 1u, static_cast<uint32_t>(characters.size()), static_cast<uint32_t>(height),
                       static_cast<uint32_t>(height), 8u})
        le32(v);
    for (size_t g = 0; g < characters.size(); ++g)
        out.insert(out.end(), static_cast<size_t>(height), static_cast<uint8_t>(g + 1));
    for (char32_t c : characters) {
        std::string utf8;
        pc::append_utf8(utf8, c);
        out.insert(out.end(), utf8.begin(), utf8.end());
        out.push_back(0xFF);
    }
    return out;
}

TEST(art_fonts, GlyphsComeByCharacterFromTheFirstFontThatHasThem) {
    testing_support::temp_dir dir;
    // The first font has the Cyrillic А and code page 437's characters of 80h-83h; the second
    // the rest of what is asked. Б (81h in 866) is in neither: code page 437's ü at 81h draws it.
    const auto first = psf2(8, {U'А', U'ü', U'Ç'});
    testing_support::write_file(dir / "a.psf", std::string(first.begin(), first.end()));
    const auto second = psf2(8, {U'В', U'►'});
    testing_support::write_file(dir / "b.psf", std::string(second.begin(), second.end()));
    const std::vector<fs::path> files = {dir / "a.psf", dir / "b.psf", dir / "absent.psf"};
    std::string error;
    const auto font = pc::build_art_font(866, 8, files, error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->height, 8);
    ASSERT_EQ(font->glyphs.size(), 256u * 8);
    const auto glyph_byte = [&](int code) { return font->glyphs[static_cast<size_t>(code) * 8]; };
    EXPECT_EQ(glyph_byte(0x80), 1);      // А from the first font
    EXPECT_EQ(glyph_byte(0x81), 2);      // Б missing: ü, code page 437's 81h
    EXPECT_EQ(glyph_byte(0x82), 1 + 0);  // В: the second font's glyph 0 holds 1 too
    EXPECT_EQ(glyph_byte(0x10), 2);      // ► from the second font
    EXPECT_EQ(glyph_byte(0x11), 0);      // ◄ in neither, nor ▶ or ◀: left blank
    EXPECT_NE(std::find(font->missing.begin(), font->missing.end(), U'Б'), font->missing.end());
    EXPECT_EQ(std::find(font->missing.begin(), font->missing.end(), U'А'), font->missing.end());
    EXPECT_EQ(font->files, (std::vector<std::string>{"a.psf", "b.psf"}));
}

TEST(art_fonts, AFirstFontThatCannotBeReadOrIsOfAnotherHeightIsAnError) {
    testing_support::temp_dir dir;
    const auto sixteen = psf2(16, {U'A'});
    testing_support::write_file(dir / "tall.psf", std::string(sixteen.begin(), sixteen.end()));
    testing_support::write_file(dir / "junk.psf", "not a font");
    std::string error;
    for (const char* name : {"absent.psf", "junk.psf", "tall.psf"}) {
        const std::vector<fs::path> files = {dir / name};
        EXPECT_FALSE(pc::build_art_font(437, 8, files, error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    EXPECT_FALSE(pc::load_art_font(999, 16, &error));
    EXPECT_FALSE(pc::load_art_font(437, 14, &error));
}

TEST(art_fonts, DebiansFontsCoverEveryCodePage) {
    if (!fs::exists(fs::path(pc::console_fonts_folder) / "Uni2-VGA16.psf.gz"))
        return testing_support::missing("console-setup-linux's fonts");
    const pc::vga_font* vga = pc::load_vga_font();
    ASSERT_TRUE(vga);
    for (int cp : pc::code_pages()) {
        for (int height : {16, 8}) {
            std::string error;
            const pc::art_font* font = pc::load_art_font(cp, height, &error);
            ASSERT_TRUE(font) << cp << ": " << error;
            EXPECT_EQ(font->code_page, cp);
            // Every character is had, some under a form drawn alike (869's accents at 8 lines).
            EXPECT_TRUE(font->missing.empty()) << cp << "x" << height << " misses " << font->missing.size();
        }
    }
    // Code page 437 at 16 lines is the VGA font, glyph for glyph.
    const pc::art_font* vga_again = pc::load_art_font(437, 16);
    ASSERT_TRUE(vga_again);
    EXPECT_TRUE(std::equal(vga->begin(), vga->end(), vga_again->glyphs.begin()));
}

TEST(art_fonts, TheAmigaFontIsDrawnIn8x16CellsByLatin1) {
    std::string error;
    const pc::art_font* font = pc::load_amiga_font(&error);
    if (!font) return testing_support::missing("fonts-amiga (and FreeType in the build): " + error);
    EXPECT_EQ(font->code_page, 819);
    EXPECT_EQ(font->height, 16);
    EXPECT_TRUE(font->missing.empty()) << font->missing.size() << " characters missing";
    const auto glyph = [&](uint8_t code) { return std::span<const uint8_t>(font->glyphs).subspan(code * 16u, 16); };
    const auto lit = [&](uint8_t code) {
        int n = 0;
        for (uint8_t row : glyph(code)) n += std::popcount(static_cast<unsigned>(row));
        return n;
    };
    EXPECT_EQ(lit(' '), 0);
    for (uint8_t code : {uint8_t{'A'}, uint8_t{'g'}, uint8_t{'_'}, uint8_t{0xE9}, uint8_t{0xA9}})
        EXPECT_GT(lit(code), 4) << int{code};
    // The Amiga's 8x8 glyphs doubled: each pixel row drawn twice.
    for (uint8_t code : {uint8_t{'A'}, uint8_t{'M'}, uint8_t{'4'}})
        for (size_t row = 0; row < 16; row += 2)
            EXPECT_EQ(glyph(code)[row], glyph(code)[row + 1]) << int{code} << " " << row;
    EXPECT_FALSE(pc::rasterise_amiga_font("/nonexistent.ttf", error));
    EXPECT_NE(error.find("nonexistent"), std::string::npos);
}

}  // namespace

namespace {

// The page cannot read Debian's folder: the build puts in the files listed in the picture room's
// CMakeLists.txt. Every file the fonts are made from must be there, or the page draws another
// font than the programs do for that code page.
TEST(ArtFonts, ThePageIsBuiltWithEveryFontFileTried) {
    const std::string cmake = testing_support::read_file(fs::path(MARL_SOURCE_DIR) / "platform/picture/CMakeLists.txt");
    const size_t from = cmake.find("set(console_fonts ");
    ASSERT_NE(from, std::string::npos);
    std::set<std::string> listed;
    std::istringstream words(cmake.substr(from + 18, cmake.find(')', from) - from - 18));
    for (std::string word; words >> word;) listed.insert(word);
    std::vector<int> pages(pc::code_pages().begin(), pc::code_pages().end());
    pages.push_back(437);
    for (const int page : pages) {
        for (const int height : {8, 16}) {
            for (std::string name : pc::font_names(page, height)) {
                if (name == "default8x16.psf.gz") continue;  // the VGA font, built in on its own
                name.erase(name.size() - std::string(".psf.gz").size());
                EXPECT_TRUE(listed.contains(name)) << page << " at " << height << ": " << name;
            }
        }
    }
}

}  // namespace
