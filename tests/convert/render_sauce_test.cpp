// --render and SAUCE: the record in the JSON, iCE colours and 9-dot cells in the picture as --ice
// and --letter-spacing choose, bad option values refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"
#include "support/sauce_writer.h"

namespace display_tests {
namespace {

using testing_support::run_program;
using testing_support::sauce_fields;
using testing_support::sauce_tail;

// Runs the real program on small ANSI art and checks what it writes, its exit status and its error
// text. The fixture's helpers store the art in a temporary directory, start the program with
// `--render` set to a path there, then read the result back as JSON or as an RGB picture. Tests
// append `sauce_tail` output to the art to give it a record, or leave it off to see the defaults.
// The helpers reuse fixed file names, so each call replaces the input and output of the one
// before.
struct render_sauce : ::testing::Test {
    testing_support::temp_dir dir;
    std::string source(const std::string& content) {
        const auto path = dir / "ART.ANS";
        testing_support::write_file(path, content);
        return path.string();
    }
    // The arguments match those of `png_of` apart from its options, so the `.json` ending of the
    // output path is what selects JSON. A failed run is recorded without stopping here, and
    // `parse` then throws if the output is not valid JSON.
    nlohmann::json json_of(const std::string& content) {
        const std::string out = (dir / "out.json").string();
        const auto run = run_program({MARLVIEW_EXE, "--render=" + out, source(content)});
        EXPECT_EQ(run.status, 0) << run.err;
        return nlohmann::json::parse(testing_support::read_file(out));
    }
    // `options` is taken by value because it is built up into the whole command line: program
    // first, then the caller's options, the output path and the source file.
    std::optional<pc::rgb_image> png_of(const std::string& content, std::vector<std::string> options) {
        const std::string out = (dir / "out.png").string();
        options.insert(options.begin(), MARLVIEW_EXE);
        options.push_back("--render=" + out);
        options.push_back(source(content));
        const auto run = run_program(options);
        EXPECT_EQ(run.status, 0) << run.err;
        return pc::read_png(out);
    }
};

TEST_F(render_sauce, JsonHoldsTheRecordOrNull) {
    EXPECT_TRUE(json_of("\x1b[1mAB\n")["sauce"].is_null());
    sauce_fields f;
    f.title = "Sky\"line\x1b[2J";  // quotes escaped, control bytes made visible
    f.flags = 0x01 | 0x04 | 0x10;  // iCE, 9-dot, square
    f.comments = {"made for the test", "second"};
    const auto j = json_of("\x1b[1mAB\n" + sauce_tail(f));
    const auto& s = j["sauce"];
    // The quote survives the round trip through JSON, while the ESC byte comes back as a single
    // `?`.
    EXPECT_EQ(s["title"], "Sky\"line?[2J");
    // Author, group, date, size and font are not set above, so these values come from the defaults
    // in `sauce_fields`.
    EXPECT_EQ(s["author"], "Marl");
    EXPECT_EQ(s["group"], "Ours");
    EXPECT_EQ(s["date"], "19960412");
    EXPECT_EQ(s["width"], 80);
    EXPECT_EQ(s["lines"], 25);
    EXPECT_EQ(s["ice"], true);
    EXPECT_EQ(s["letter_spacing"], 9);
    EXPECT_EQ(s["aspect"], "square");
    EXPECT_EQ(s["font"], "IBM VGA");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(s["comments"], (nlohmann::json{"made for the test", "second"}));
    // Cells hold character codes as numbers, so `'A'` compares as 65.
    EXPECT_EQ(j["lines"][0][0], 'A');
    EXPECT_EQ(j["lines"][1][0], 0);  // the record is no content

    sauce_fields plain;
    plain.flags = 0;
    // Copied, not bound by reference into the parsed document, which is a temporary.
    const nlohmann::json p = json_of("A" + sauce_tail(plain))["sauce"];
    EXPECT_EQ(p["ice"], false);
    EXPECT_TRUE(p["letter_spacing"].is_null());
    EXPECT_TRUE(p["aspect"].is_null());
    // 100 bytes cannot hold a complete 128-byte SAUCE record, so the result is null, as with no
    // record at all.
    EXPECT_TRUE(json_of("A" + sauce_tail(plain).substr(0, 100))["sauce"].is_null());  // damaged
}

// Blinking blue background (SGR 5;44) with a space: blue while blinking, bright blue as iCE.
TEST_F(render_sauce, PictureFollowsIceAndLetterSpacing) {
    if (!pc::load_vga_font()) return testing_support::missing("the VGA font (console-data)");
    sauce_fields ice;
    ice.flags = 0x01 | 0x04;
    // The first cell is a space, so its pixels show nothing but the background under test.
    const std::string art = "\x1b[5;44m \x1b[0m\xc4";
    const std::array<uint8_t, 3> blue = {0, 0, 170}, bright_blue = {85, 85, 255};
    struct {
        const char* name;
        std::string content;
        std::vector<std::string> options;
        std::array<uint8_t, 3> background;
        // 80 columns give 80 * 8 = 640 or 80 * 9 = 720 pixels. The iCE flag applies without an
        // option, but the 9-dot flag widens the picture only with `--letter-spacing=auto`.
        int width;
    } rows[] = {
        {"no SAUCE", art, {}, blue, 640},
        {"no SAUCE, --ice=on", art, {"--ice=on"}, bright_blue, 640},
        {"iCE flag", art + sauce_tail(ice), {}, bright_blue, 640},
        {"iCE flag, --ice=off", art + sauce_tail(ice), {"--ice=off"}, blue, 640},
        {"9-dot flag, auto", art + sauce_tail(ice), {"--letter-spacing=auto"}, bright_blue, 720},
        {"--letter-spacing=9", art, {"--letter-spacing=9"}, blue, 720},
        {"9-dot flag, default 8", art + sauce_tail(ice), {"--letter-spacing=8"}, bright_blue, 640},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto image = png_of(r.content, r.options);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, r.width);
        const auto px = [&](int x, int y) {
            // Pixels are stored row by row, three bytes each: (2, 2) in a 640-wide picture starts
            // at (2 * 640 + 2) * 3 = 3846.
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)) * 3;
            return std::array<uint8_t, 3>{image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]};
        };
        EXPECT_EQ(px(2, 2), r.background);
    }
}

TEST_F(render_sauce, PictureShapeFollowsTheAspectFlagAndTheScale) {
    if (!pc::load_vga_font()) return testing_support::missing("the VGA font (console-data)");
    sauce_fields legacy, square;
    legacy.flags = 0x08;
    square.flags = 0x10;
    const std::string art = "\x1b[44mA\x1b[0m\n";
    struct {
        const char* name;
        std::string content;
        std::vector<std::string> options;
        // Unstretched, 25 rows of 16 pixels make 400. The legacy aspect stretches the height to
        // 4:3, so 640 gives 480 and 720 gives 540; the scale then multiplies both sides, as in
        // 1280 by 960.
        int width, height;
        bool mixed;  // stretched rows mix colours: no longer 16 of them at most
    } rows[] = {
        {"no SAUCE", art, {}, 640, 400, false},
        {"legacy aspect, auto", art + sauce_tail(legacy), {}, 640, 480, true},
        {"legacy aspect, 9-dot", art + sauce_tail(legacy), {"--letter-spacing=9"}, 720, 540, true},
        {"legacy aspect, --render-aspect=square",
         art + sauce_tail(legacy),
         {"--render-aspect=square"},
         640,
         400,
         false},
        {"square aspect, auto", art + sauce_tail(square), {}, 640, 400, false},
        {"no SAUCE, --render-aspect=dos", art, {"--render-aspect=dos"}, 640, 480, true},
        {"--render-scale=3", art, {"--render-scale=3"}, 1920, 1200, false},
        {"dos, --render-scale=2", art, {"--render-aspect=dos", "--render-scale=2"}, 1280, 960, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto image = png_of(r.content, r.options);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, r.width);
        EXPECT_EQ(image->height, r.height);
        const auto indexed = pc::to_indexed(*image);
        ASSERT_TRUE(indexed);
        // The art needs only a few flat colours, so more than four palette entries means that
        // stretching blended neighbouring rows.
        EXPECT_EQ(indexed->palette.size() > 4, r.mixed) << indexed->palette.size() << " colours";
    }
}

TEST_F(render_sauce, BadValuesAreRefused) {
    // Covers unknown words as well as numbers outside the accepted range, such as 0 and 9 for the
    // scale.
    for (const char* option : {"--ice=yes", "--letter-spacing=10", "--baud=-1", "--baud=fast", "--baud=99999999",
                               "--render-scale=0", "--render-scale=9", "--render-aspect=tall"}) {
        const auto run = run_program({MARLVIEW_EXE, option, "--render=" + (dir / "o.json").string(), source("A")});
        EXPECT_EQ(run.status, 2) << option;
        // The message must name the option, meaning the text before `=`: `--ice=yes` is searched
        // for as `--ice`.
        EXPECT_NE(run.err.find(std::string(option).substr(0, std::string(option).find('='))), std::string::npos)
            << run.err;
        // Refusal has to come before any output is written. The path is shared by all rounds, so a
        // file left by one value would fail the later ones too.
        EXPECT_FALSE(std::filesystem::exists(dir / "o.json")) << option;
    }
}

}  // namespace
}  // namespace display_tests
