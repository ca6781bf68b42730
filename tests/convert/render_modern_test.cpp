// --modern and --lines through the program: real art streamed only for the sequences of later art
// scrolls by default and streams with --modern=off, long pieces render past line 800 and a piece
// longer than the buffer says where it is cut, the file's iCE request shows in the picture, and bad
// values are refused.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"

namespace display_tests {
namespace {

using testing_support::run_program;
namespace fs = std::filesystem;

struct render_modern : ::testing::Test {
    testing_support::temp_dir dir;
    std::string source(const std::string& content) {
        const auto path = dir / "ART.ANS";
        testing_support::write_file(path, content);
        return path.string();
    }
    // The --render JSON of `file` with `options`.
    nlohmann::json json_of(const std::string& file, std::vector<std::string> options) {
        const std::string out = (dir / "out.json").string();
        options.insert(options.begin(), MARLVIEW_EXE);
        options.push_back("--render=" + out);
        options.push_back(file);
        const auto run = run_program(options);
        EXPECT_EQ(run.status, 0) << run.err;
        return nlohmann::json::parse(testing_support::read_file(out));
    }
};

// The sequences the notes of a corpus file list beyond the period subset ("ESC[?33l ESC[6n").
std::vector<std::string> sequences_beyond(const std::string& notes) {
    const std::string marker = "CSI beyond A/B/C/D/H/f/J/K/h/m/s/u: ";
    const size_t at = notes.find(marker);
    if (at == std::string::npos) return {};
    const size_t from = at + marker.size();
    std::istringstream list(notes.substr(from, notes.find(';', from) - from));
    std::vector<std::string> out;
    for (std::string s; list >> s;) out.push_back(s);
    return out;
}

// Whether the listed sequences stop the load only for what --modern knows: each one is a mode
// set (ignored as always) or one of the four, and one at least is.
bool streamed_only_for_modern(const std::vector<std::string>& beyond) {
    const std::array<std::string, 4> known = {"ESC[?33l", "ESC[?7l", "ESC[6n", "ESC[t"};
    bool any = false;
    for (const std::string& s : beyond) {
        if (std::find(known.begin(), known.end(), s) != known.end())
            any = true;
        else if (s.back() != 'h')
            return false;
    }
    return any;
}

TEST_F(render_modern, CorpusFilesStreamedOnlyForLaterSequencesScroll) {
    const fs::path corpus = testing_support::corpus_dir();
    if (corpus.empty()) return testing_support::missing("the shared corpus");
    std::istringstream manifest(testing_support::read_file(corpus / "MANIFEST.tsv"));
    std::vector<std::string> named;
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> fields;
        std::istringstream cols(line);
        for (std::string f; std::getline(cols, f, '\t');) fields.push_back(f);
        if (fields.size() < 8 || fields[1] != "ANS") continue;
        if (streamed_only_for_modern(sequences_beyond(fields[7]))) named.push_back(fields[0]);
    }
    ASSERT_FALSE(named.empty()) << "the notes name no such file";
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        const std::string file = (corpus / name).string();
        const auto period = json_of(file, {"--modern=off"});
        const auto modern = json_of(file, {"--modern"});
        EXPECT_EQ(period["scrollable"], 0);
        EXPECT_EQ(modern["scrollable"], 1);
        EXPECT_GE(modern["screen_top"], period["screen_top"]);
        EXPECT_EQ(json_of(file, {}), modern);
    }
}

// The text of buffer line `line` (1-based), its characters only.
std::string line_text(const nlohmann::json& j, int line) {
    std::string s;
    const auto& cells = j["lines"][static_cast<size_t>(line - 1)];
    for (size_t i = 0; i < cells.size(); i += 2) s += static_cast<char>(cells[i].get<int>());
    return s;
}

// Lines past 800 that hold a character other than a blank.
int drawn_past_800(const nlohmann::json& j) {
    int drawn = 0;
    for (int line = 801; line <= static_cast<int>(j["lines"].size()); ++line)
        drawn += line_text(j, line).find_first_not_of(std::string(1, '\0') + " ") != std::string::npos;
    return drawn;
}

TEST_F(render_modern, LinesRendersLongPiecesPast800) {
    const fs::path corpus = testing_support::corpus_dir();
    if (corpus.empty()) return testing_support::missing("the shared corpus");
    // 5013 lines, its last 4200 nearly all blank but for the signature at the end.
    const std::string long_piece = (corpus / "WE-SUBLI.ANS").string();
    const auto cut = json_of(long_piece, {"--lines=800"});
    const auto whole = json_of(long_piece, {});
    EXPECT_EQ(cut["screen_top"], 775);
    EXPECT_GT(whole["screen_top"].get<int>(), 4900);
    ASSERT_EQ(whole["lines"].size(), whole["screen_top"].get<size_t>() + 25);
    // The first 799 lines are the same either way.
    for (int line = 1; line < 800; ++line) ASSERT_EQ(line_text(cut, line), line_text(whole, line)) << line;
    EXPECT_GT(drawn_past_800(whole), 0);
    // 2404 lines of drawing, streamed for its ESC[?33l: both options show all of it.
    const std::string drawing = (corpus / "UNG-LEVI.ANS").string();
    const auto both = json_of(drawing, {"--modern", "--lines=3000"});
    const auto modern_only = json_of(drawing, {"--modern", "--lines=800"});
    EXPECT_EQ(both["scrollable"], 1);
    EXPECT_GT(both["screen_top"].get<int>(), 2300);
    EXPECT_GT(drawn_past_800(both), 1500);
    EXPECT_EQ(modern_only["screen_top"], 775);
    for (int line = 1; line < 800; ++line) ASSERT_EQ(line_text(modern_only, line), line_text(both, line)) << line;
}

TEST_F(render_modern, LinesFromTheOptionAndOnlyThere) {
    std::string text;
    for (int i = 1; i <= 1200; ++i) text += "L" + std::to_string(i) + "\n";
    const std::string file = source(text);
    struct {
        const char* option;
        int top;
        int last_line;  // where "L1200" stands: the buffer's last line, or line 1200 when it fits
    } rows[] = {{nullptr, 1176, 1200},       {"--lines=auto", 1176, 1200}, {"--lines=800", 775, 800},
                {"--lines=1000", 975, 1000}, {"--lines=1201", 1176, 1200}, {"--lines=5000", 1176, 1200}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.option ? r.option : "no option");
        const auto j = json_of(file, r.option ? std::vector<std::string>{r.option} : std::vector<std::string>{});
        EXPECT_EQ(j["screen_top"], r.top);
        EXPECT_EQ(line_text(j, r.last_line).substr(0, 6), std::string("L1200") + '\0');
        EXPECT_EQ(line_text(j, 799).substr(0, 5), "L799" + std::string(1, '\0'));
    }
}

// A piece longer than the buffer: by default its last line says it is cut there, and the JSON names
// the line; with a number of lines asked for, later text overwrites the last line as it always did.
TEST_F(render_modern, APieceLongerThanTheBufferSaysWhereItIsCut) {
    std::string text;
    for (int i = 1; i <= 10'050; ++i) text += "L" + std::to_string(i) + "\n";
    const std::string file = source(text);
    const auto whole = json_of(file, {});
    EXPECT_EQ(whole["cut_at_line"], 10'000);
    EXPECT_EQ(line_text(whole, 9'999).substr(0, 6), "L9999" + std::string(1, '\0'));
    EXPECT_NE(line_text(whole, 10'000).find("goes on past the 10000 lines"), std::string::npos);
    const auto period = json_of(file, {"--lines=800"});
    EXPECT_EQ(period["cut_at_line"], 800);
    EXPECT_EQ(line_text(period, 800).substr(0, 7), "L10050" + std::string(1, '\0'));
    // The note is in the text and the picture too: they are made from the same lines.
    const std::string out = (dir / "out.txt").string();
    ASSERT_EQ(run_program({MARLVIEW_EXE, "--render=" + out, file}).status, 0);
    const std::string txt = testing_support::read_file(out);
    EXPECT_NE(txt.find("goes on past the 10000 lines the buffer holds"), std::string::npos);
    // One line short of the buffer is not cut.
    text.resize(text.find("L10000\n"));
    EXPECT_EQ(json_of(source(text), {})["cut_at_line"], nullptr);
}

TEST_F(render_modern, TheFilesIceRequestShowsInThePicture) {
    struct {
        std::vector<std::string> options;
        const char* content;
        std::array<uint8_t, 3> background;
    } rows[] = {
        {{"--modern=off"}, "\x1b[?33h\x1b[5;44m  ", {0, 0, 170}},
        {{}, "\x1b[?33h\x1b[5;44m  ", {85, 85, 255}},
        {{"--modern"}, "\x1b[?33h\x1b[5;44m  ", {85, 85, 255}},
        {{"--modern"}, "\x1b[?33l\x1b[5;44m  ", {0, 0, 170}},
        {{"--modern", "--ice=off"}, "\x1b[?33h\x1b[5;44m  ", {0, 0, 170}},
        {{"--modern", "--ice=on"}, "\x1b[?33l\x1b[5;44m  ", {85, 85, 255}},
        // Bright magenta asked: while blinking, bit 7 blinks and the plain one shows.
        {{"--modern"}, "\x1b[0;255;85;255t  ", {170, 0, 170}},
        {{"--modern", "--ice=on"}, "\x1b[0;255;85;255t  ", {255, 85, 255}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.content + 1) + (r.options.empty() ? "" : " " + r.options[0]));
        const std::string out = (dir / "out.png").string();
        std::vector<std::string> args = {MARLVIEW_EXE};
        args.insert(args.end(), r.options.begin(), r.options.end());
        args.push_back("--render=" + out);
        args.push_back(source(r.content));
        const auto run = run_program(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto image = pc::read_png(out);
        ASSERT_TRUE(image);
        const size_t at = (2 * static_cast<size_t>(image->width) + 2) * 3;
        EXPECT_EQ((std::array<uint8_t, 3>{image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]}), r.background);
    }
}

TEST_F(render_modern, BadValuesAreRefused) {
    for (const char* option : {"--lines=799", "--lines=10001", "--lines=0", "--lines=-1000", "--lines=many",
                               "--lines=", "--lines", "--lines=autos", "--modern=yes", "--modern="}) {
        const auto run = run_program({MARLVIEW_EXE, option, "--render=" + (dir / "o.json").string(), source("A")});
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_NE(run.err.find(std::string(option).substr(0, std::string(option).find('='))), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(dir / "o.json")) << option;
    }
}

}  // namespace
}  // namespace display_tests
