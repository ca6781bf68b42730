// The scene's other formats against ansilove, pixel for pixel. Pieces with their own font are
// compared as pictures: our --render PNG against `ansilove -t TYPE`. Pieces in the VGA font are
// compared through ansilove's own font: our cells (--render to JSON) written as a .BIN of the
// piece's width and drawn by ansilove against its drawing of the source, since ansilove's drawing
// of the IBM font differs from the console font ours are drawn in.
// Deliberate differences (docs/display-path.md): ansilove ignores a binary text piece's SAUCE width
// (drawn here with -c), draws background 8-15 bright without iCE (compared here with --ice=on),
// and drops PCBoard's '@' that starts no code (shown as itself here).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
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

// Our --render PNG of `file` against ansilove's.
void expect_same_picture(const fs::path& file, const std::string& type) {
    const fs::path ours = file.string() + ".ours.png";
    const run_result r = marlview_render(file, ours);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differing(picture(ours), ansilove_picture(file, type)), 0u) << file.filename();
}

// Our cells of `file` as a .BIN drawn by ansilove against its drawing of the source.
void expect_same_cells(const fs::path& file, const std::string& type, std::vector<std::string> ansilove_options = {}) {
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
    EXPECT_EQ(differing(ansilove_picture(ours, "bin", {"-c", width}), ansilove_picture(file, type, ansilove_options)),
              0u)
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
    };
    for (const row& r : {row{"HU-ERMAG.BIN", "bin", {"-c", "202"}}}) {
        const fs::path source = corpus_dir() / r.name;
        if (!fs::exists(source)) {
            missing(std::string("corpus file ") + r.name);
            continue;
        }
        fs::copy_file(source, t / r.name);
        expect_same_cells(t / r.name, r.type, r.options);
    }
}

TEST(AnsilovePieces, FixturesOfEveryFeatureAreTheSamePicture) {
    if (!have_ansilove()) GTEST_SKIP();
    temp_dir t;
    const cell_pairs cells = sample_cells(80 * 30 + 17, 7);
    struct row {
        const char* name;
        std::string bytes;
        const char* type;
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
        {"ART.ADF", adf_file({cells.begin(), cells.begin() + 80 * 30 * 2}), "adf"},
    };
    for (const row& r : rows) {
        write_file(t / r.name, r.bytes);
        expect_same_picture(t / r.name, r.type);
    }
}

}  // namespace
