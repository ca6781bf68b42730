// The bundled gallery: what the run command opens, each piece showing the property it is there for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

using testing_support::headless;
using testing_support::headless_result;
using testing_support::run_program;
using testing_support::source_dir;

// Opens the gallery, narrows the list to `file` with the mask, and views it (the last entry).
// The run ends inside the view, when the keys are used up.
headless_result view_sample(const std::string& file) {
    return headless(MARLVIEW_EXE)
        .keys("<Right> <Right> \"" + file + "\" <Enter> <End> <Enter>")
        .snapshot("s.json")
        .in(source_dir() / "samples")
        .run();
}

// The gallery's first screen, or with a PLACE what it opens at, as text.
headless_result gallery(std::vector<std::string> place = {}) {
    return headless(MARLVIEW_EXE).keys("").snapshot("s.txt").in(source_dir() / "samples").args(place).run();
}

TEST(Samples, GalleryOpensWithItsPiecesListed) {
    const headless_result r = gallery();
    ASSERT_EQ(r.status, 124) << r.err;
    for (const char* listed : {"COMET.ANS", "GALLERY.NFO", "MORE", "NEON.ANS", "RAINBOW.ANS", "SKYLINE.ANS"})
        EXPECT_TRUE(r.screen().contains(listed)) << listed;
}

TEST(Samples, ThePackOpensAsAFolderOfPieces) {
    const headless_result r = gallery({"THEPACK.ZIP/SKYLINE.ANS"});
    ASSERT_EQ(r.status, 124) << r.err;
    EXPECT_TRUE(r.screen().contains("drawn for the marlview gallery"));
    const headless_result in_more = gallery({"THEPACK.ZIP/MORE"});
    ASSERT_EQ(in_more.status, 124) << in_more.err;
    for (const char* listed : {"NOTES.TXT", "TILES.ANS"}) EXPECT_TRUE(in_more.screen().contains(listed)) << listed;
}

TEST(Samples, EachPieceShowsWhatItIsThereFor) {
    const headless_result welcome = view_sample("WELCOME.ANS");
    ASSERT_EQ(welcome.status, 124);
    EXPECT_TRUE(welcome.screen().contains("to the marlview gallery"));

    // Longer than a screen: the scroll-in ends on its last lines.
    const headless_result skyline = view_sample("SKYLINE.ANS");
    EXPECT_TRUE(skyline.screen().contains("drawn for the marlview gallery"));
    EXPECT_FALSE(skyline.screen().contains("*"));  // the stars at its top have scrolled away

    int blinking = 0;
    const headless_result neon = view_sample("NEON.ANS");
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) blinking += (neon.screen().attr(row, col) & 0x80) != 0;
    EXPECT_GT(blinking, 20);

    // A sequence outside the interpreter's set: streamed even in "80x25", ending at the prompt.
    const headless_result rainbow = view_sample("RAINBOW.ANS");
    EXPECT_TRUE(rainbow.screen().contains("[Press enter to continue]"));
    EXPECT_TRUE(rainbow.screen().contains("r a i n b o w"));
}

// TOWER.ANS asks SAUCE for the 8x8 font: 50 rows while it is viewed, 640x400 as 25 rows of the
// 8x16 font are; back in the browser every byte is as after viewing it at 25 rows.
TEST(Samples, TheFiftyRowPieceFillsTheScreenAndTheBrowserComesBackAsItWas) {
    const headless_result tower = view_sample("TOWER.ANS");
    ASSERT_EQ(tower.status, 124) << tower.err;
    EXPECT_EQ(tower.shot.rows, 50);
    EXPECT_EQ(tower.shot.char_height, 8);
    EXPECT_TRUE(tower.screen().contains("tower, 80x50: drawn for the marlview gallery"));
    const auto picture = headless(MARLVIEW_EXE)
                             .keys("<Right> <Right> \"TOWER.ANS\" <Enter> <End> <Enter>")
                             .snapshot("s.png")
                             .in(source_dir() / "samples")
                             .run();
    const auto image = pc::decode_png(
        {reinterpret_cast<const uint8_t*>(picture.snapshot_bytes.data()), picture.snapshot_bytes.size()});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 400);

    for (const char* form : {"b.png", "b.json"}) {
        std::vector<std::string> bytes;
        for (const char* font : {"--font=auto", "--font=80x25"}) {
            const auto back = headless(MARLVIEW_EXE)
                                  .keys("<Right> <Right> \"TOWER.ANS\" <Enter> <End> <Enter> <wait 3000> <Enter>")
                                  .snapshot(form)
                                  .args({font})
                                  .in(source_dir() / "samples")
                                  .run();
            ASSERT_EQ(back.status, 124) << back.err;
            bytes.push_back(back.snapshot_bytes);
        }
        EXPECT_FALSE(bytes[0].empty());
        EXPECT_TRUE(bytes[0] == bytes[1]) << form << ": the browser after 50 rows differs from the one after 25";
    }
}

TEST(Samples, FilesAreWhatTheirGeneratorGives) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "python3 is not installed; cannot run tools/make_samples.py";
    const auto r = run_program({python.string(), (source_dir() / "tools/make_samples.py").string(), "--check"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Samples, FontPiecesNameTheirFonts) {
    struct row {
        const char* file;
        const char* used;
        int height;  // of the picture
    };
    for (const row& r : {row{"TOWER.ANS", "IBM VGA50", 51 * 8}, row{"SNOW.ANS", "IBM VGA 866", 25 * 16},
                         row{"TOPAZ.ASC", pc::load_amiga_font() ? "Amiga Topaz 2" : "IBM VGA", 25 * 16}}) {
        testing_support::temp_dir dir;
        const std::string piece = (source_dir() / "samples" / r.file).string();
        const auto json = testing_support::run_program({MARLVIEW_EXE, "--render=" + (dir / "o.json").string(), piece});
        ASSERT_EQ(json.status, 0) << json.err;
        const auto j = nlohmann::json::parse(testing_support::read_file(dir / "o.json"));
        EXPECT_EQ(j["font"]["used"], r.used) << r.file;
        const auto png = testing_support::run_program({MARLVIEW_EXE, "--render=" + (dir / "o.png").string(), piece});
        ASSERT_EQ(png.status, 0) << png.err;
        const auto image = pc::read_png(dir / "o.png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->height, r.height) << r.file;
    }
}

}  // namespace
