// The scene's other formats against ansilove, pixel for pixel. Pieces with their own font are
// compared as pictures: our --render PNG against `ansilove -t TYPE`. Pieces in the VGA font are
// compared through ansilove's own font: our cells (--render to JSON) written as a .BIN of the
// piece's width and drawn by ansilove against its drawing of the source, since ansilove's drawing
// of the IBM font differs from the console font ours are drawn in.
// Deliberate differences (docs/display-path.md), each tested here as ours: ansilove ignores a binary
// text piece's SAUCE width (drawn here with -c); draws background 8-15 of a BIN or PCBoard cell
// bright without iCE; drops PCBoard's '@' that starts no code (shown as itself here); reads an iCE
// Draw cell of character 1 as a run whatever its attribute (only the word 0001h is one); and counts
// an iCE Draw piece's rows as if it were 80 columns wide (its cells / 80, rounded down), so that
// it cuts a narrower piece, a last row partly filled, and adds blank rows to a wider one.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/picture/picture.h"
#include "support/piece_writer.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* ansilove = "/usr/bin/ansilove";

bool have_ansilove() {
    if (fs::exists(ansilove)) return true;
    missing("ansilove");
    return false;
}

pc::rgb_image picture(const fs::path& png) {
    std::string error;
    const auto image = pc::read_png(png, &error);
    EXPECT_TRUE(image.has_value()) << png << ": " << error;
    return image.value_or(pc::rgb_image{});
}

// The pixels where the two pictures differ (all of them when the sizes differ).
size_t differing(const pc::rgb_image& a, const pc::rgb_image& b) {
    if (a.width != b.width || a.height != b.height) return a.rgb.size() / 3 + b.rgb.size() / 3 + 1;
    size_t n = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return n;
}

// The cells (column, row; 8x16 each) where two pictures of the same size differ.
using cell_set = std::set<std::pair<int, int>>;
cell_set differing_cells(const pc::rgb_image& a, const pc::rgb_image& b) {
    cell_set out;
    if (a.width != b.width || a.height != b.height) return {{-1, -1}};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 3;
            if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2])
                out.insert({x / 8, y / 16});
        }
    return out;
}

pc::rgb_image ansilove_picture(const fs::path& file, const std::string& type, std::vector<std::string> more = {}) {
    const fs::path out = file.string() + ".al.png";
    std::vector<std::string> args = {ansilove, "-t", type, "-o", out.string()};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(file.string());
    const run_result r = run_program(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return picture(out);
}

run_result marlview_render(const fs::path& file, const fs::path& out, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {MARLVIEW_EXE};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--render=" + out.string());
    args.push_back(file.string());
    return run_program(args);
}

// Our --render PNG of `file` against ansilove's; with `peers_rows`, ours cut to as many rows as
// ansilove drew (fewer, never more).
void expect_same_picture(const fs::path& file, const std::string& type, bool peers_rows = false) {
    const fs::path ours = file.string() + ".ours.png";
    const run_result r = marlview_render(file, ours);
    ASSERT_EQ(r.status, 0) << r.err;
    pc::rgb_image mine = picture(ours);
    const pc::rgb_image peer = ansilove_picture(file, type);
    if (peers_rows) {
        ASSERT_LT(peer.height, mine.height) << file.filename();
        mine.height = peer.height;
        mine.rgb.resize(static_cast<size_t>(mine.width) * static_cast<size_t>(mine.height) * 3);
    }
    EXPECT_EQ(differing(mine, peer), 0u) << file.filename();
}

nlohmann::json marlview_cells(const fs::path& file) {
    const fs::path json = file.string() + ".json";
    const run_result r = marlview_render(file, json);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(read_file(json));
}

// Our cells of `file` as a .BIN drawn by ansilove against its drawing of the source: they differ
// in exactly the cells `deliberate` names.
void expect_same_cells(const fs::path& file, const std::string& type, std::vector<std::string> ansilove_options = {},
                       const cell_set& deliberate = {}) {
    const fs::path json = file.string() + ".json";
    const run_result r = marlview_render(file, json);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(read_file(json));
    std::string bin;
    for (const auto& line : doc["lines"])
        for (const auto& v : line) bin += static_cast<char>(v.get<int>());
    const fs::path ours = file.string() + ".cells.bin";
    write_file(ours, bin);
    const std::string width = std::to_string(doc["width"].get<int>());
    EXPECT_EQ(
        differing_cells(ansilove_picture(ours, "bin", {"-c", width}), ansilove_picture(file, type, ansilove_options)),
        deliberate)
        << file.filename();
}

TEST(AnsilovePieces, CorpusPiecesWithTheirOwnFontAreTheSamePicture) {
    if (!have_ansilove()) GTEST_SKIP();
    temp_dir t;
    for (const auto& [name, type] : {std::pair{"42_WOLVR.XB", "xb"}, std::pair{"US-NCPL1.ADF", "adf"}}) {
        const fs::path source = corpus_dir() / name;
        if (!fs::exists(source)) {
            missing(std::string("corpus file ") + name);
            continue;
        }
        fs::copy_file(source, t / name);
        expect_same_picture(t / name, type);
    }
}

TEST(AnsilovePieces, CorpusPiecesInTheVgaFontHoldTheSameCells) {
    if (!have_ansilove()) GTEST_SKIP();
    temp_dir t;
    struct row {
        const char* name;
        const char* type;
        std::vector<std::string> options;  // ansilove's: the width its SAUCE gives
        cell_set deliberate;
    };
    // SCREEN4.PCB: "@USER@?" on row 20, which ansilove draws as "USER?", and a '*' in @X9E on
    // row 6 that ansilove's PCBoard drawing puts on a bright background where its binary text
    // drawing (and a VGA) puts it on blue.
    const cell_set screen4 = {{29, 20}, {30, 20}, {31, 20}, {32, 20}, {33, 20}, {34, 20}, {35, 20}, {51, 6}};
    for (const row& r : {row{"HU-ERMAG.BIN", "bin", {"-c", "202"}, {}}, row{"SCREEN4.PCB", "pcb", {}, screen4}}) {
        const fs::path source = corpus_dir() / r.name;
        if (!fs::exists(source)) {
            missing(std::string("corpus file ") + r.name);
            continue;
        }
        fs::copy_file(source, t / r.name);
        expect_same_cells(t / r.name, r.type, r.options, r.deliberate);
    }
}

// TundraDraw cells of many 24-bit colours, rows wrapped (no moves: ansilove draws nothing after
// one). The pieces are in the VGA font, whose drawing differs in ansilove's: the blocks, which
// are the same in both, and the blank.
std::vector<tundra_cell> tundra_cells() {
    constexpr std::array<uint8_t, 6> blocks = {0x20, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
    std::vector<tundra_cell> out;
    for (int i = 0; i < 80 * 12; ++i) {
        const uint32_t fg = static_cast<uint32_t>(i) * 0x9E3779u & 0xFFFFFF,
                       bg = static_cast<uint32_t>(i / 40) * 0x101010u;
        out.push_back({i / 80, i % 80, blocks[static_cast<size_t>(i * 7 / 3) % blocks.size()], fg, bg});
    }
    return out;
}

TEST(AnsilovePieces, FixturesOfEveryFeatureAreTheSamePicture) {
    if (!have_ansilove()) GTEST_SKIP();
    temp_dir t;
    const cell_pairs cells = sample_cells(80 * 30 + 17, 7);
    // ansilove reads any cell of character 1 as an iCE Draw run: those are left out of its fixture.
    cell_pairs no_smileys(cells.begin(), cells.begin() + 80 * 30 * 2);
    for (size_t i = 0; i < no_smileys.size(); i += 2)
        if (no_smileys[i] == 1) no_smileys[i] = 2;
    // ansilove draws a background 8-15 bright in a piece that blinks: none here.
    cell_pairs no_blinking(cells.begin(), cells.begin() + 80 * 30 * 2);
    for (size_t i = 1; i < no_blinking.size(); i += 2) no_blinking[i] &= 0x7F;
    // ansilove draws 16 foregrounds with 512 glyphs, where attribute bit 3 picks the glyphs and
    // leaves 8: colours 8-15 made those of 0-7 here, the glyphs picked are compared.
    std::string glyphs_512 =
        xbin_file({80, 30, 16, true, true, true, true, true, {cells.begin(), cells.begin() + 80 * 30 * 2}});
    glyphs_512.replace(11 + 24, 24, glyphs_512.substr(11, 24));
    struct row {
        const char* name;
        std::string bytes;
        const char* type;
        bool peers_rows = false;  // ansilove's rows of a piece narrower than 80 columns: ours' first
    };
    const std::vector<row> rows = {
        {"PLAIN.XB",
         xbin_file({80, 30, 16, true, true, false, true, false, {cells.begin(), cells.begin() + 80 * 30 * 2}}), "xb"},
        {"RUNS.XB",
         xbin_file({80, 30, 16, true, true, true, true, false, {cells.begin(), cells.begin() + 80 * 30 * 2}}), "xb"},
        {"WIDE.XB",
         xbin_file({100, 24, 16, true, true, true, true, false, {cells.begin(), cells.begin() + 100 * 24 * 2}}), "xb"},
        {"SHORTFNT.XB",
         xbin_file({80, 20, 8, true, true, true, true, false, {cells.begin(), cells.begin() + 80 * 20 * 2}}), "xb"},
        {"GLYPHS.XB", glyphs_512, "xb"},
        {"BLINK.XB", xbin_file({80, 30, 16, true, true, true, false, false, no_blinking}), "xb"},
        {"COLOURS.TND", tundra_file(tundra_cells()), "tnd"},
        {"ART.ADF", adf_file({cells.begin(), cells.begin() + 80 * 30 * 2}), "adf"},
        {"ART.IDF", idf_file(no_smileys), "idf"},
        {"NARROW.IDF", idf_file({no_smileys.begin(), no_smileys.begin() + 40 * 20 * 2}, 40), "idf", true},
    };
    for (const row& r : rows) {
        write_file(t / r.name, r.bytes);
        expect_same_picture(t / r.name, r.type, r.peers_rows);
    }
}

// Where ansilove is plainly wrong, ours as the format and a VGA have it.
TEST(AnsilovePieces, DeliberateDifferencesAreOurs) {
    temp_dir t;
    // A BIN, XBin and PCBoard cell with background 9 and no iCE: blue behind a blinking
    // foreground, as a VGA in blink mode shows it.
    write_file(t / "BRIGHT.BIN", std::string("*\x9E", 2));
    write_file(t / "BRIGHT.XB", xbin_file({1, 1, 16, false, false, false, false, false, {'*', 0x9E}}));
    write_file(t / "BRIGHT.PCB", "@X9E*");
    for (const char* name : {"BRIGHT.BIN", "BRIGHT.XB", "BRIGHT.PCB"}) {
        const fs::path png = t / (std::string(name) + ".png");
        ASSERT_EQ(marlview_render(t / name, png).status, 0) << name;
        const pc::rgb_image image = picture(png);
        ASSERT_GE(image.rgb.size(), 3u) << name;
        EXPECT_EQ(std::vector<uint8_t>(image.rgb.begin(), image.rgb.begin() + 3), (std::vector<uint8_t>{0, 0, 0xAA}))
            << name << ": the top left pixel, background";
    }
    // With 512 glyphs attribute 0Fh is foreground 7 in the second 256: never colour 15.
    write_file(t / "GLYPHS.XB", xbin_file({1, 1, 16, true, true, false, true, true, {'A', 0x0F}}));
    ASSERT_EQ(marlview_render(t / "GLYPHS.XB", t / "GLYPHS.png").status, 0);
    const pc::rgb_image glyphs = picture(t / "GLYPHS.png");
    const std::string ramp = ramp_palette();
    const auto eight_bits = [&](size_t entry) {
        std::vector<uint8_t> rgb;
        for (size_t k = 0; k < 3; ++k) {
            const auto c = static_cast<uint8_t>(ramp[entry * 3 + k]);
            rgb.push_back(static_cast<uint8_t>(c << 2 | c >> 4));
        }
        return rgb;
    };
    size_t seven = 0, fifteen = 0;
    for (size_t i = 0; i + 2 < glyphs.rgb.size(); i += 3) {
        const std::vector<uint8_t> px(glyphs.rgb.begin() + static_cast<long>(i),
                                      glyphs.rgb.begin() + static_cast<long>(i) + 3);
        seven += px == eight_bits(7);
        fifteen += px == eight_bits(15);
    }
    EXPECT_GT(seven, 0u);
    EXPECT_EQ(fifteen, 0u);
    // A PCBoard macro is shown as itself.
    write_file(t / "MACRO.PCB", "@USER@");
    const nlohmann::json macro = marlview_cells(t / "MACRO.PCB");
    std::string shown;
    for (size_t i = 0; i < 12; i += 2) shown += static_cast<char>(macro["lines"][0][i].get<int>());
    EXPECT_EQ(shown, "@USER@");
    // An iCE Draw cell of character 1 in a colour is a cell, and the rows are the cells over the
    // header's width, a last row partly filled drawn.
    cell_pairs cells = sample_cells(80 * 2 + 10, 3);
    cells[0] = 1;
    cells[1] = 0xD8;
    write_file(t / "SMILE.IDF", idf_file(cells));
    const nlohmann::json smile = marlview_cells(t / "SMILE.IDF");
    EXPECT_EQ(smile["lines"][0][0].get<int>(), 1);
    EXPECT_EQ(smile["lines"][0][1].get<int>(), 0xD8);
    EXPECT_EQ(smile["lines"][0][2].get<int>(), cells[2]);
    EXPECT_EQ(smile["height"].get<int>(), 3);
    EXPECT_EQ(smile["lines"][2][18].get<int>(), cells[80 * 4 + 18]);
}

}  // namespace
