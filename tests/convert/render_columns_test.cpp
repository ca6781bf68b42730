// --render of text art wrapped at --columns: the whole width in every form, loose and in a batch;
// the 80-column forms as they always were; values the option does not take refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/sauce_writer.h"

namespace display_tests {
namespace {

using testing_support::read_file;
using testing_support::run_program;

// 160 columns a row, 3 rows, no line feeds: each row ends by wrapping. Column c holds 'A' + c % 26
// and row 3 ends with "END".
std::string wide_art() {
    std::string s;
    // In the third row the index c - 157 picks "END": column 157 takes 'E', 158 'N' and 159 'D'.
    // Only there does a row differ from the others.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 160; ++c) s += r == 2 && c >= 157 ? "END"[c - 157] : static_cast<char>('A' + c % 26);
    testing_support::sauce_fields f;
    // The art has no line feed to tell where a row ends, so 160 is stated as a width only in this
    // record. The rows with --columns=auto expect it.
    f.width = 160;
    f.lines = 3;
    return s + testing_support::sauce_tail(f);
}

struct render_columns : ::testing::Test {
    testing_support::temp_dir dir;
    std::string art() {
        const auto path = dir / "WIDE.ANS";
        testing_support::write_file(path, wide_art());
        return path.string();
    }
    // Takes the options by value because the program goes before them and the output and source
    // after them. A failed run is reported but does not stop the caller, which still gets the
    // path.
    std::string render(const std::string& name, std::vector<std::string> options) {
        const std::string out = (dir / name).string();
        options.insert(options.begin(), MARLVIEW_EXE);
        options.push_back("--render=" + out);
        options.push_back(art());
        const auto run = run_program(options);
        EXPECT_EQ(run.status, 0) << run.err;
        return out;
    }
};

TEST_F(render_columns, EveryFormHoldsTheWholeWidth) {
    for (const char* option : {"--columns=160", "--columns=auto"}) {
        const auto picture = pc::read_png(render("w.png", {option}));
        ASSERT_TRUE(picture) << option;
        EXPECT_EQ(picture->width, 160 * 8) << option;
        EXPECT_EQ(picture->height % 16, 0);
        EXPECT_GE(picture->height, 3 * 16);

        const auto j = nlohmann::json::parse(read_file(render("w.json", {option})));
        EXPECT_EQ(j["columns"], 160) << option;
        ASSERT_GE(j["lines"].size(), 3u);
        // A cell takes two numbers with its character first, so 160 columns give 320 entries and
        // column c stands at 2 * c. Column 100 holds 'A' + 22, a 'W'.
        EXPECT_EQ(j["lines"][0].size(), 320u);
        EXPECT_EQ(j["lines"][0][2 * 100], 'A' + 100 % 26);
        EXPECT_EQ(j["lines"][2][2 * 159], 'D');

        std::istringstream text(read_file(render("w.txt", {option})));
        std::string line;
        std::getline(text, line);
        EXPECT_EQ(line.size(), 160u) << option;
        EXPECT_EQ(line.substr(78, 4), "ABCD");  // columns 79-82: past 80 on the same line
        std::getline(text, line);
        // The second row is read and dropped, so that `line` holds the third, the one with "END".
        std::getline(text, line);
        EXPECT_EQ(line.substr(157), "END");
    }
}

// The record still says 160 here, yet the width must be 80 * 8 = 640 pixels: without the option
// the record's width is not followed.
TEST_F(render_columns, WithoutTheOptionThePieceWrapsAtEightyAsAlways) {
    const auto picture = pc::read_png(render("w.png", {}));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 640);
    const auto j = nlohmann::json::parse(read_file(render("w.json", {})));
    EXPECT_FALSE(j.contains("columns"));
    EXPECT_EQ(j["lines"][0].size(), 160u);
    EXPECT_EQ(j["lines"][1][0], 'A' + 80 % 26);  // column 81 wrapped to the next line
}

// The slash at the end of the folder makes the run a batch, which names the output after its
// source. The files are compared byte for byte, not by their size in pixels alone.
TEST_F(render_columns, TheBatchDrawsTheSameWholePicture) {
    const std::string loose = read_file(render("loose.png", {"--columns=auto"}));
    const std::string folder = (dir / "out").string() + "/";
    const auto run = run_program({MARLVIEW_EXE, "--columns=auto", "--render=" + folder, art()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "out" / "WIDE.ANS.png"), loose);
}

TEST_F(render_columns, ValuesOutsideTheRangeAreRefused) {
    for (const char* option : {"--columns=0", "--columns=1001", "--columns=wide", "--columns=-80"}) {
        const auto run = run_program({MARLVIEW_EXE, option, "--render=" + (dir / "o.json").string(), art()});
        // Status 2 marks a refused command line. The message has to name the option, and no output
        // may be left behind.
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_NE(run.err.find("columns"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "o.json")) << option;
    }
}

}  // namespace
}  // namespace display_tests
