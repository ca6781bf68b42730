// --render: the loader's buffer written as JSON, text or PNG, in-process and through the program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "marlview/convert/render.h"
#include "platform/pc/headless.h"
#include "platform/picture/picture.h"
#include "support/process.h"

namespace display_tests {
namespace {

// Renders small ANSI pieces and checks the output as parsed JSON, raw text bytes, decoded pixels
// or program messages. The first tests call the renderer in-process through render(). Later ones
// start the program, because exit status, stderr and option handling exist only there. Batch runs
// into a folder are then checked mostly by comparing their outputs byte for byte with single-file
// runs of the same input. gtest builds a fresh fixture for each test, so the temporary folder is
// shared only within one test.
struct render_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    // The name is fixed, so a second call in the same test overwrites the first piece. Use a
    // returned path before asking for another piece with different content.
    std::string source(const std::string& content) {
        const auto path = dir / "ART.ANS";
        testing_support::write_file(path, content);
        return path.string();
    }
    int render(const std::string& out, const std::string& in) {
        // The key script is empty, so nothing is typed during the render. The lambda's result
        // comes back as the status, 0 on success.
        return pc::run_headless("", [&] { return marl::display::render_file(out, in); });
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
        // The output runs from the first line to the bottom of the window, not just the 25 visible
        // rows: a top of 7 gives 32 lines, and 775 gives 800.
        ASSERT_EQ(j["lines"].size(), static_cast<size_t>(r.top + 25));
        // A line is 80 cells of two bytes, character then attribute, so column c starts at index 2
        // * c.
        for (const auto& line : j["lines"]) ASSERT_EQ(line.size(), 160u);
        const auto& first = j["lines"][r.top == 775 ? 799 : 0];
        EXPECT_EQ(first[0], 'A');
        EXPECT_EQ(first[1], 0x0C);
        // Index 4 is the character of the third cell. Nothing was written there, so it stays 0
        // rather than a space; for the unsupported piece this also shows that the CD after the
        // sequence was not drawn.
        EXPECT_EQ(first[4], 0);
    }
}

TEST_F(render_fixture, TextShowsCodePage437AsUnicode) {
    const std::string out = (dir / "out.txt").string();
    ASSERT_EQ(render(out, source("A\xdb\x01\n\xb0")), 0);
    const std::string text = testing_support::read_file(out);
    // The padding counts columns, three glyphs and 77 spaces making 80, while size() counts UTF-8
    // bytes: this line is 85 bytes long with its line feed. The substr below therefore has to use
    // the string sizes and not 81 per line.
    const std::string first = "A\u2588\u263A" + std::string(77, ' ') + "\n";
    const std::string second = "\u2591" + std::string(79, ' ') + "\n";
    EXPECT_EQ(text.substr(0, first.size() + second.size()), first + second);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // Blank rows are written too, so a two-line piece still gives a whole screen of 25 lines.
    EXPECT_EQ(lines, 25u);
}

TEST_F(render_fixture, PngIsTheTextScreenInTheVgaFont) {
    const std::string out = (dir / "out.png").string();
    // The 40 line feeds put the window's top at 40 - 24 = 16, so the picture has to include the 16
    // lines above it as well as the 25 in it.
    ASSERT_EQ(render(out, source("\x1b[1;37;44m\xdb \x1b[0m" + std::string(40, '\n'))), 0);
    const auto img = pc::read_png(out);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 640);
    EXPECT_EQ(img->height, (16 + 25) * 16);
    // Pixels are three bytes each, row after row without padding. Cells are 8 by 16 pixels, so x =
    // 3, 11 and 20 fall in columns 0, 1 and 2, and y = 8 is halfway down the first row. Column 2
    // was never written and must come out black.
    auto px = [&](int x, int y) {
        const size_t at = static_cast<size_t>((y * img->width + x) * 3);
        return std::array<uint8_t, 3>{img->rgb[at], img->rgb[at + 1], img->rgb[at + 2]};
    };
    EXPECT_EQ(px(3, 8), (std::array<uint8_t, 3>{255, 255, 255}));  // full block, bright white
    EXPECT_EQ(px(11, 8), (std::array<uint8_t, 3>{0, 0, 170}));     // space on blue
    EXPECT_EQ(px(20, 8), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(render_fixture, FailuresGiveStatus1AndAMessage) {
    // The rows cover a missing input, an unknown output ending, an output folder that does not
    // exist, and a folder given as input to a single-file output.
    struct {
        const char* out;
        std::string in;
        const char* message;
    } rows[] = {
        {"x.json", "/no/such/ART.ANS", "ERROR: Unable to open file \"/no/such/ART.ANS\"!"},
        {"x.bmp", source("A"), "--render needs an output ending in .json, .txt or .png"},
        {"no/such/dir/x.json", source("A"), "cannot write"},
        {"x.png", dir.path().string(), "is a folder: --render=DIR/ (ending in '/') renders the files in it"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.out);
        const auto run =
            testing_support::run_program({MARLVIEW_EXE, std::string("--render=") + (dir / r.out).string(), r.in});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        // A failed run must not leave an output behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(dir / r.out));
    }
}

TEST_F(render_fixture, ProgramWritesWhatTheLoaderRead) {
    const std::string out = (dir / "p.json").string();
    const auto run = testing_support::run_program({MARLVIEW_EXE, "--render=" + out, source("\x1b[5;10HZ")});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto j = nlohmann::json::parse(testing_support::read_file(out));
    EXPECT_EQ(j["lines"][4][18], 'Z');
}

}  // namespace
}  // namespace display_tests

// ---- --render=DIR/ FILE...: many files in one run ----

namespace display_tests {
namespace {

using marl::display::batch_names;
using marl::display::render_form;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

TEST(RenderBatchNames, OwnNameWithTheFormAddedAndClashesNumbered) {
    // The form is added after the whole file name, so ART.ANS and ART.ASC stay apart without a
    // number. Folders are dropped, which is why equal names from different folders clash; the
    // first keeps the plain name and numbering starts at 2.
    struct names_case {
        const char* what;
        std::vector<std::string> files;
        render_form form;
        std::vector<std::string> want;
    };
    const names_case cases[] = {
        {"own names",
         {"a/ART.ANS", "b/ART.ASC", "plain"},
         render_form::png,
         {"ART.ANS.png", "ART.ASC.png", "plain.png"}},
        {"forms", {"x/ONE.NFO"}, render_form::json, {"ONE.NFO.json"}},
        {"forms", {"x/ONE.NFO"}, render_form::txt, {"ONE.NFO.txt"}},
        {"one name in three folders",
         {"a/X.ANS", "b/X.ANS", "c/X.ANS"},
         render_form::png,
         {"X.ANS.png", "X.ANS-2.png", "X.ANS-3.png"}},
        {"a file given twice", {"X.ANS", "X.ANS"}, render_form::txt, {"X.ANS.txt", "X.ANS-2.txt"}},
        // A file whose own name is a numbered one already taken gets a number of its own.
        {"numbered name taken",
         {"a/X.ANS", "b/X.ANS", "X.ANS-2"},
         render_form::png,
         {"X.ANS.png", "X.ANS-2.png", "X.ANS-2-2.png"}},
        {"case differs: two names", {"a/x.ans", "b/X.ANS"}, render_form::png, {"x.ans.png", "X.ANS.png"}},
    };
    for (const names_case& c : cases) EXPECT_EQ(batch_names(c.files, c.form), c.want) << c.what;
}

struct batch_fixture : ::testing::Test {
    testing_support::temp_dir dir;
    std::string piece(const std::string& name, const std::string& content) {
        write_file(dir / name, content);
        return (dir / name).string();
    }
    // What a run of its own writes for `file` as `out_name`, for comparing with a batch.
    std::string alone(const std::string& file, const std::string& out_name) {
        // The ending of out_name selects the form for a single-file run, so it has to match the
        // batch's form. The prefix keeps the file apart from the pieces in the same folder.
        const auto out = dir / ("alone-" + out_name);
        const auto r = run_program({MARLVIEW_EXE, "--render=" + out.string(), file});
        // An ASSERT macro cannot be used here, since it returns without a value and this function
        // returns a string.
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(out);
    }
};

TEST_F(batch_fixture, EachFormWritesWhatARunOfItsOwnWrites) {
    // One piece scrolls, one stops at an unsupported sequence and one is empty. The last two still
    // count as rendered, so the summary expects 3 of 3 and stderr stays empty.
    const std::vector<std::string> files = {piece("RED.ANS", "\x1b[1;31mred\r\n" + std::string(40, '\n')),
                                            piece("BLUE.ASC", "\x1b[44mblue\x1b[6n stops here"),
                                            piece("EMPTY.TXT", "")};
    for (const char* form : {"png", "json", "txt"}) {
        SCOPED_TRACE(form);
        const auto out = dir / (std::string("out-") + form);
        // The folder does not exist yet; the closing slash is what marks the output as a folder to
        // be made.
        std::vector<std::string> args = {MARLVIEW_EXE, "--render=" + out.string() + "/",
                                         std::string("--render-format=") + form};
        args.insert(args.end(), files.begin(), files.end());
        const auto r = run_program(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("rendered 3 of 3 files into"), std::string::npos) << r.out;
        for (const std::string name : {"RED.ANS", "BLUE.ASC", "EMPTY.TXT"}) {
            const std::string out_name = name + "." + form;
            ASSERT_TRUE(std::filesystem::exists(out / out_name)) << out_name;
            EXPECT_EQ(read_file(out / out_name), alone((dir / name).string(), out_name)) << out_name;
        }
    }
}

TEST_F(batch_fixture, AFailureIsReportedInOrderAndTheRestAreWritten) {
    std::filesystem::create_directory(dir / "sub");
    piece("sub/IN.ANS", "in a folder");
    const auto out = dir / "out";
    std::filesystem::create_directory(out);  // an existing folder, named without the '/'
    // The folder argument stands for the one file inside it, so the five files are ONE, MISSING,
    // sub/IN, GONE and TWO. Three are written, IN under its own sub folder in the output, and two
    // fail.
    const auto r = run_program({MARLVIEW_EXE, "--render=" + out.string(), "--render-format=json",
                                piece("ONE.ANS", "one"), (dir / "MISSING.ANS").string(), (dir / "sub").string(),
                                (dir / "GONE.ANS").string(), piece("TWO.ANS", "two")});
    EXPECT_EQ(r.status, 1);
    // The positions are kept, not just whether the text was found, so that the order of the two
    // messages can be compared.
    const size_t missing = r.err.find("ERROR: Unable to open file \"" + (dir / "MISSING.ANS").string() + "\"!");
    const size_t gone = r.err.find("ERROR: Unable to open file \"" + (dir / "GONE.ANS").string() + "\"!");
    EXPECT_NE(missing, std::string::npos) << r.err;
    EXPECT_NE(gone, std::string::npos) << r.err;
    EXPECT_LT(missing, gone) << "messages in the order of the files";
    EXPECT_NE(r.out.find("rendered 3 of 5 files into " + out.string() + " (2 failed)"), std::string::npos) << r.out;
    for (const char* written : {"ONE.ANS.json", "TWO.ANS.json", "sub/IN.ANS.json"})
        EXPECT_TRUE(std::filesystem::exists(out / written)) << written;
    EXPECT_FALSE(std::filesystem::exists(out / "MISSING.ANS.json"));
    EXPECT_EQ(nlohmann::json::parse(read_file(out / "TWO.ANS.json"))["lines"][0][0], 't');
}

// More files than wait for the writers at once, of different heights, each ending in its own
// cell: every output is the one of its own file, whatever order the writers took them in.
TEST_F(batch_fixture, ManyFilesEachGetTheirOwnPicture) {
    // No format is given, so the batch uses png, as the output names read back below show.
    std::vector<std::string> args = {MARLVIEW_EXE, "--render=" + (dir / "many/").string()};
    constexpr int count = 150;
    for (int k = 0; k < count; ++k) {
        // The letter repeats after 26 files, but the number of line feeds then differs: P0 and P26
        // both end in A, after 0 and 182 line feeds. A picture swapped between two files would
        // therefore show.
        const std::string mark(1, static_cast<char>('A' + k % 26));
        args.push_back(
            piece("P" + std::to_string(k) + ".ANS", std::string(static_cast<size_t>(k * 7 % 900), '\n') + mark));
    }
    const auto r = run_program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Each comparison starts the program once more, so only every seventh file is checked, 22 of
    // the 150.
    for (int k = 0; k < count; k += 7) {
        SCOPED_TRACE(k);
        const auto img = pc::read_png(dir / "many" / ("P" + std::to_string(k) + ".ANS.png"));
        ASSERT_TRUE(img);
        const int lines = k * 7 % 900;  // each fits the buffer
        const int top = std::max(0, lines - 24);
        EXPECT_EQ(img->height, (top + 25) * 16);
        const std::string name = "P" + std::to_string(k) + ".ANS";
        EXPECT_EQ(read_file(dir / "many" / (name + ".png")), alone((dir / name).string(), name + ".png"));
    }
}

TEST_F(batch_fixture, WrongUsesEndWithStatus2OrAFolderThatCannotBeMade) {
    const std::string art = piece("ART.ANS", "art");
    write_file(dir / "afile", "");
    struct usage_case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 is for options that do not fit together, 1 for a well-formed request that fails
    // while running. In the last row afile is a plain file, so no folder can be made beneath it.
    const usage_case cases[] = {
        {{"--render=" + (dir / "o/").string(), "--render-format=bmp", art}, 2, "takes png, json or txt"},
        {{"--render=" + (dir / "o.png").string(), "--render-format=png", art}, 2, "goes with a folder"},
        {{"--render-format=png", "--display=headless"}, 2, "goes with --render=DIR/"},
        {{"--render=" + (dir / "o/").string()}, 2, "needs the FILE"},
        {{"--render=" + (dir / "afile/sub/").string(), art}, 1, "cannot make the folder"},
    };
    for (const usage_case& c : cases) {
        std::vector<std::string> args = {MARLVIEW_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_program(args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The refused uses that name this folder must be turned down before it is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}

}  // namespace
}  // namespace display_tests
