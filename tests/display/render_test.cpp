// --render: the loader's buffer written as JSON, text or PNG, in-process and through the program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "marlview/display/render.h"
#include "platform/host/host.h"
#include "platform/host/picture.h"
#include "support/process.h"

namespace display_tests {
namespace {

struct render_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    // Every call writes the same ART.ANS, so a later source replaces an earlier one.
    std::string source(const std::string& content) {
        const auto path = dir / "ART.ANS";
        testing_support::write_file(path, content);
        return path.string();
    }
    int render(const std::string& out, const std::string& in) {
        // Runs with no keys, since rendering waits for none; the status of render_file comes back
        // as the result.
        return pc::host::run_headless("", [&] { return marl::display::render_file(out, in); });
    }
};

TEST_F(render_fixture, JsonHoldsTheWindowPositionFlagAndLines) {
    struct {
        const char* name;
        std::string content;
        int top;
        int scrollable;
    } rows[] = {
        {"short", "\x1b[1;31mAB\n", 0, 1},
        {"scrolled", "\x1b[1;31mAB\n" + std::string(30, '\n'), 7, 1},
        {"unsupported", "\x1b[1;31mAB\x1b[6nCD", 0, 0},
        {"full buffer", std::string(1000, '\n') + "\x1b[1;31mAB", 775, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string out = (dir / "out.json").string();
        ASSERT_EQ(render(out, source(r.content)), 0);
        const auto j = nlohmann::json::parse(testing_support::read_file(out));
        EXPECT_EQ(j["screen_top"], r.top);
        EXPECT_EQ(j["scrollable"], r.scrollable);
        // Lines run from the first of the file to the bottom of the window, not just the 25 in
        // view; each is 80 pairs of character and attribute.
        ASSERT_EQ(j["lines"].size(), static_cast<size_t>(r.top + 25));
        for (const auto& line : j["lines"]) ASSERT_EQ(line.size(), 160u);
        // A thousand line feeds run past the buffer's end, so there the text lands on the last
        // line, index 799.
        const auto& first = j["lines"][r.top == 775 ? 799 : 0];
        EXPECT_EQ(first[0], 'A');
        // Red is 4 and bold adds 8, giving 0x0C. Byte 4 is the third cell's character: still 0,
        // which in "unsupported" also shows that nothing after the ESC[6n was loaded.
        EXPECT_EQ(first[1], 0x0C);
        EXPECT_EQ(first[4], 0);
    }
}

TEST_F(render_fixture, TextShowsCodePage437AsUnicode) {
    const std::string out = (dir / "out.txt").string();
    ASSERT_EQ(render(out, source("A\xdb\x01\n\xb0")), 0);
    const std::string text = testing_support::read_file(out);
    // Three characters and 77 blanks make 80 columns; code 1 comes out as its glyph, not as a
    // control character. The sizes used below count UTF-8 bytes, not columns.
    const std::string first = "A\u2588\u263A" + std::string(77, ' ') + "\n";
    const std::string second = "\u2591" + std::string(79, ' ') + "\n";
    EXPECT_EQ(text.substr(0, first.size() + second.size()), first + second);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // The whole window is written, though the file fills only two lines.
    EXPECT_EQ(lines, 25u);
}

TEST_F(render_fixture, PngIsTheTextScreenInTheVgaFont) {
    const std::string out = (dir / "out.png").string();
    ASSERT_EQ(render(out, source("\x1b[1;37;44m\xdb \x1b[0m" + std::string(40, '\n'))), 0);
    const auto img = pc::read_png(out);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 640);
    EXPECT_EQ(img->height, (16 + 25) * 16);
    auto px = [&](int x, int y) {
        const size_t at = static_cast<size_t>((y * img->width + x) * 3);
        return std::array<uint8_t, 3>{img->rgb[at], img->rgb[at + 1], img->rgb[at + 2]};
    };
    // Cells are 8 pixels wide, so x 3, 11 and 20 fall in the first, second and third cell, and y 8
    // is halfway down the first line.
    EXPECT_EQ(px(3, 8), (std::array<uint8_t, 3>{255, 255, 255}));  // full block, bright white
    EXPECT_EQ(px(11, 8), (std::array<uint8_t, 3>{0, 0, 170}));     // space on blue
    EXPECT_EQ(px(20, 8), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(render_fixture, FailuresGiveStatus1AndAMessage) {
    struct {
        const char* out;
        std::string in;
        const char* message;
    } rows[] = {
        {"x.json", "/no/such/ART.ANS", "ERROR: Unable to open file \"/no/such/ART.ANS\"!"},
        {"x.bmp", source("A"), "--render needs an output ending in .json, .txt or .png"},
        {"no/such/dir/x.json", source("A"), "cannot write"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.out);
        // Run as a separate program because the message is read from its error output.
        const auto run =
            testing_support::run_program({MARLVIEW_EXE, std::string("--render=") + (dir / r.out).string(), r.in});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / r.out));
    }
}

TEST_F(render_fixture, ProgramWritesWhatTheLoaderRead) {
    const std::string out = (dir / "p.json").string();
    const auto run = testing_support::run_program({MARLVIEW_EXE, "--render=" + out, source("\x1b[5;10HZ")});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto j = nlohmann::json::parse(testing_support::read_file(out));
    // Row 5, column 10 is line index 4 and byte (10 - 1) * 2 = 18.
    EXPECT_EQ(j["lines"][4][18], 'Z');
}

}  // namespace
}  // namespace display_tests
