// --render and the font: --font and SAUCE's font name, the JSON's "font" (what was asked, what was
// used), pictures 8 lines a row in 80x50, .txt through the code page's Unicode table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"
#include "support/sauce_writer.h"

namespace display_tests {
namespace {

using testing_support::run_program;
using testing_support::sauce_fields;
using testing_support::sauce_tail;

struct render_font : ::testing::Test {
    testing_support::temp_dir dir;
    std::string source(const std::string& content) {
        const auto path = dir / "ART.ANS";
        testing_support::write_file(path, content);
        return path.string();
    }
    // Hands the result back unchecked, unlike a helper that expects success, so that the tests of
    // refused options can use it too. Source and output names are reused within a test, and each
    // call writes the source anew.
    testing_support::run_result render(const std::string& out, const std::string& content,
                                       std::vector<std::string> options = {}) {
        options.insert(options.begin(), MARLVIEW_EXE);
        options.push_back("--render=" + (dir / out).string());
        options.push_back(source(content));
        return run_program(options);
    }
    // The record goes after the art, and an empty name still gives a record, which is a case of
    // its own beside having no record at all.
    static std::string with_font(const std::string& art, const std::string& name) {
        sauce_fields f;
        f.font = name;
        return art + sauce_tail(f);
    }
};

TEST_F(render_font, JsonTellsWhatWasAskedAndWhatWasUsed) {
    // Two Amiga rows and the mosoul row expect this font as the one used, so the whole table is
    // left out where it cannot be loaded.
    if (!pc::load_amiga_font()) return testing_support::missing("fonts-amiga (and FreeType in the build)");
    struct row {
        const char* name;
        std::string content;
        std::vector<std::string> options;
        const char* asked;  // nullptr: no "font" in the JSON
        const char* used;
    };
    const std::string art = "AB\n";
    // Asked and used part where the font named is not had. "IBM VGA50 850" keeps its code page and
    // gives up the 8-line height, "IBM EGA43" goes to the nearest small font, and an unknown name
    // or code page ends at "IBM VGA". In the row of unknown bytes the control bytes become '?' and
    // FFh becomes a no-break space in UTF-8, so no escape reaches the JSON.
    const std::vector<row> rows = {
        {"no SAUCE, no --font", art, {}, nullptr, nullptr},
        {"SAUCE without a font name", with_font(art, ""), {}, nullptr, nullptr},
        {"IBM VGA", with_font(art, "IBM VGA"), {}, "IBM VGA", "IBM VGA"},
        {"IBM VGA50", with_font(art, "IBM VGA50"), {}, "IBM VGA50", "IBM VGA50"},
        {"IBM VGA 866", with_font(art, "IBM VGA 866"), {}, "IBM VGA 866", "IBM VGA 866"},
        {"IBM VGA50 850: no 8x8 code page font", with_font(art, "IBM VGA50 850"), {}, "IBM VGA50 850", "IBM VGA 850"},
        {"IBM EGA43", with_font(art, "IBM EGA43"), {}, "IBM EGA43", "IBM VGA50"},
        {"IBM VGA 999: no such code page", with_font(art, "IBM VGA 999"), {}, "IBM VGA 999", "IBM VGA"},
        {"an Amiga font", with_font(art, "Amiga Topaz 2+"), {}, "Amiga Topaz 2+", "Amiga Topaz 2"},
        {"the Amiga font had", with_font(art, "Amiga Topaz 2"), {}, "Amiga Topaz 2", "Amiga Topaz 2"},
        // A name of blanks names no font: the record's reader drops them, the VGA font draws it.
        {"22 spaces", with_font(art, std::string(22, ' ')), {}, nullptr, nullptr},
        {"unknown bytes", with_font(art, "\x01\xff\x1b[2J"), {}, "?\xc2\xa0?[2J", "IBM VGA"},
        {"--font over SAUCE", with_font(art, "IBM VGA 866"), {"--font=cp850"}, "cp850", "IBM VGA 850"},
        {"--font=auto follows SAUCE", with_font(art, "IBM VGA 866"), {"--font=auto"}, "IBM VGA 866", "IBM VGA 866"},
        {"--font=80x25", art, {"--font=80x25"}, "80x25", "IBM VGA"},
        {"--font=mosoul", art, {"--font=mosoul"}, "mosoul", "Amiga Topaz 2"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto run = render("out.json", r.content, r.options);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto j = nlohmann::json::parse(testing_support::read_file(dir / "out.json"));
        // A null `asked` means the whole "font" key must be absent. The row ends here, since
        // comparing with a null string would not work.
        if (!r.asked) {
            EXPECT_FALSE(j.contains("font"));
            continue;
        }
        ASSERT_TRUE(j.contains("font"));
        EXPECT_EQ(j["font"]["asked"], r.asked);
        EXPECT_EQ(j["font"]["used"], r.used);
    }
}

TEST_F(render_font, TextFollowsTheCodePage) {
    // Three bytes on which the code pages differ: E0h is α in 437, р in 866, Ó in 850 and ω in
    // 737. The row for 80x50 changes the height only, so its text stays that of 437.
    const std::string art = "\x80\x9b\xe0\n";
    struct row {
        std::vector<std::string> options;
        std::string content;
        const char* line;
    };
    for (const row& r : std::vector<row>{{{}, art, "Ç¢α"},
                                         {{"--font=cp866"}, art, "АЫр"},
                                         {{"--font=cp850"}, art, "ÇøÓ"},
                                         {{}, with_font(art, "IBM VGA 737"), "Αδω"},
                                         {{"--font=topaz1"}, art, "\u00C7\u00A2\u00E0"},  // 80h and 9Bh: 437's
                                         {{"--font=80x50"}, art, "Ç¢α"}}) {
        const auto run = render("out.txt", r.content, r.options);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string text = testing_support::read_file(dir / "out.txt");
        // The length is that of the expected UTF-8 in bytes, not characters: "Ç¢α" is 6. What
        // follows on the line is not compared.
        EXPECT_EQ(text.substr(0, std::string(r.line).size()), r.line) << (r.options.empty() ? "" : r.options[0]);
    }
}

TEST_F(render_font, PicturesAreDrawnInTheFontsGlyphs) {
    if (!pc::load_vga_font() || !pc::load_art_font(437, 8) || !pc::load_art_font(866, 16))
        return testing_support::missing("Debian's console fonts (console-data, console-setup-linux)");
    // Light grey is 170 in red, green and blue, and the blue behind it is 0, 0, 170. The first
    // cell holds byte 80h, whose glyph the loops below look up.
    const std::string art = "\x1b[37;44m\x80\xdc\x1b[0m\n";
    struct row {
        std::vector<std::string> options;
        std::string content;
        int height;
        int code_page, glyph_height;
    };
    // Heights are 25 rows of the glyph height: 25 * 16 = 400 and 25 * 8 = 200. The last row
    // doubles 200 to 400, the height of the first, so only its width tells the two apart.
    for (const row& r : std::vector<row>{{{}, art, 400, 437, 16},
                                         {{"--font=80x50"}, art, 200, 437, 8},
                                         {{}, with_font(art, "IBM VGA50"), 200, 437, 8},
                                         {{"--font=cp866"}, art, 400, 866, 16},
                                         {{"--font=80x50", "--render-scale=2"}, art, 400, 437, 8}}) {
        SCOPED_TRACE(r.options.empty() ? "SAUCE" : r.options[0]);
        const auto run = render("out.png", r.content, r.options);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto image = pc::read_png(dir / "out.png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->height, r.height);
        // A picture of 80 columns is 640 pixels wide at scale 1, so a width of 1280 gives 2.
        const int scale = image->width / 640;
        // The first cell's pixels are its glyph's bits: light grey on blue.
        const pc::art_font* font = pc::load_art_font(r.code_page, r.glyph_height);
        for (int y = 0; y < r.glyph_height; ++y)
            for (int x = 0; x < 8; ++x) {
                // A glyph takes glyph_height bytes, one for each line, with the leftmost pixel in
                // the top bit. Line y of glyph 80h in a 16-line font is byte 2048 + y.
                const bool on =
                    font->glyphs[0x80 * static_cast<size_t>(r.glyph_height) + static_cast<size_t>(y)] & (0x80 >> x);
                // Offset of the top left pixel of the scaled block, at three bytes a pixel. With
                // scale 2 and a width of 1280, x = 1 and y = 1 give (2 * 1280 + 2) * 3 = 7686.
                const size_t at = (static_cast<size_t>(y * scale) * static_cast<size_t>(image->width) +
                                   static_cast<size_t>(x * scale)) *
                                  3;
                ASSERT_EQ(image->rgb[at + 2], on ? 170 : 170) << x << "," << y;  // blue in both
                // Red is what tells glyph from background, as blue is 170 in both.
                ASSERT_EQ(image->rgb[at], on ? 170 : 0) << x << "," << y;
            }
    }
}

TEST_F(render_font, FiftyLinePieceOfOneRow) {
    // A single blank on red with no line feed, so the height cannot come from the length of the
    // piece.
    const auto run = render("out.png", "\x1b[41m \x1b[0m", {"--font=80x50"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto image = pc::read_png(dir / "out.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 25 * 8);  // at least a screen's 25 rows, as an 80x25 picture has
    EXPECT_EQ(image->rgb[0], 170);     // the red cell
}

// The option is stricter than the record. "IBM VGA 999" in a record falls back to another font,
// while --font=cp999 ends the run, and a name valid in a record, "IBM VGA", is no word of the
// option.
TEST_F(render_font, UnknownFontWordsAreRefused) {
    for (const char* option : {"--font=cp999", "--font=80x43", "--font=", "--font=IBM VGA"}) {
        const auto run = render("o.json", "A", {option});
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_NE(run.err.find("font"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace display_tests
