// Palette PNGs out of the programs against the 8-bit RGB pictures they wrote before, pixel for
// pixel, on every text file and FLI of the corpus and the samples. The reference pictures are
// drawn here from what the programs hold (marlview's rendered cells, tamblo's .raw frames) the way
// the RGB pictures were drawn: 8x16 glyphs of the VGA font, DAC values v scaled to (v << 2) | (v >> 4).
// Each PNG is decoded by our reader and by ImageMagick, a second decoder built on libpng.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/picture/picture.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::temp_dir;

constexpr const char* convert = "/usr/bin/convert";
constexpr int frame_sample_step = 37;  // every 37th frame of an FLI goes through ImageMagick too

uint8_t scaled(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

// The rendered lines of marlview --render=X.json drawn in RGB with the standard colours.
pc::rgb_image reference_text(const nlohmann::json& lines, const pc::vga_font& font) {
    const auto& colours = pc::default_palette();
    pc::rgb_image image{640, static_cast<int>(lines.size()) * 16, {}};
    image.rgb.resize(size_t{640} * static_cast<size_t>(image.height) * 3);
    for (size_t row = 0; row < lines.size(); ++row) {
        for (size_t col = 0; col < 80; ++col) {
            const int code = lines[row][col * 2], attr = lines[row][col * 2 + 1];
            const pc::rgb6 fg = colours[static_cast<size_t>(attr & 0x0F)],
                           bg = colours[static_cast<size_t>((attr >> 4) & 7)];
            for (size_t y = 0; y < 16; ++y) {
                for (size_t x = 0; x < 8; ++x) {
                    const bool on = font[static_cast<size_t>(code) * 16 + y] & (0x80 >> x);
                    const pc::rgb6 c = on ? fg : bg;
                    uint8_t* at = image.rgb.data() + ((row * 16 + y) * 640 + col * 8 + x) * 3;
                    at[0] = scaled(c.r);
                    at[1] = scaled(c.g);
                    at[2] = scaled(c.b);
                }
            }
        }
    }
    return image;
}

// A .raw frame of tamblo --dump-frames (64,000 pixels, then 256 DAC entries) drawn in RGB.
std::optional<pc::rgb_image> reference_frame(const std::string& raw) {
    // The screen of mode 13h or of a VESA mode, told apart by its size.
    constexpr std::pair<int, int> screens[] = {{320, 200}, {640, 400},  {640, 480},
                                               {800, 600}, {1024, 768}, {1280, 1024}};
    for (auto [width, height] : screens) {
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (raw.size() != pixels + 768) continue;
        pc::rgb_image image{width, height, std::vector<uint8_t>(pixels * 3)};
        for (size_t i = 0; i < pixels; ++i)
            for (size_t k = 0; k < 3; ++k)
                image.rgb[i * 3 + k] = scaled(static_cast<uint8_t>(raw[pixels + static_cast<uint8_t>(raw[i]) * 3 + k]));
        return image;
    }
    return std::nullopt;
}

// ImageMagick's reading of a PNG as 8-bit RGB; nullopt when it cannot read it or warns.
std::optional<pc::rgb_image> imagemagick_reading(const fs::path& png, const temp_dir& dir) {
    const fs::path ppm = dir / "theirs.ppm";
    const auto run = run_program({convert, png.string(), "-depth", "8", ppm.string()});
    if (run.status != 0 || !run.err.empty()) return std::nullopt;
    std::istringstream in(read_file(ppm));
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || max != 255 || width <= 0 || height <= 0) return std::nullopt;
    pc::rgb_image image{width, height, std::vector<uint8_t>(size_t{3} * static_cast<size_t>(width) * height)};
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return in ? std::optional(image) : std::nullopt;
}

// Bit depth and colour type of a PNG file.
std::pair<int, int> format_of(const fs::path& png) {
    const std::string b = read_file(png);
    if (b.size() <= 25) return {0, 0};
    return {static_cast<uint8_t>(b[24]), static_cast<uint8_t>(b[25])};
}

// The colours of a PNG's PLTE chunk, in order.
std::vector<uint32_t> palette_of(const fs::path& png) {
    const std::string b = read_file(png);
    std::vector<uint32_t> colours;
    for (size_t at = 8; at + 12 <= b.size();) {
        const size_t length = size_t{static_cast<uint8_t>(b[at])} << 24 |
                              size_t{static_cast<uint8_t>(b[at + 1])} << 16 |
                              size_t{static_cast<uint8_t>(b[at + 2])} << 8 | static_cast<uint8_t>(b[at + 3]);
        if (b.compare(at + 4, 4, "PLTE") == 0)
            for (size_t k = 0; k + 2 < length && at + 8 + k + 2 < b.size(); k += 3)
                colours.push_back(uint32_t{static_cast<uint8_t>(b[at + 8 + k])} << 16 |
                                  uint32_t{static_cast<uint8_t>(b[at + 9 + k])} << 8 |
                                  static_cast<uint8_t>(b[at + 10 + k]));
        at += 12 + length;
    }
    return colours;
}

// The palette holds each colour the picture shows once, and nothing else; the depth fits its size.
void expect_palette_of(const fs::path& png, const pc::rgb_image& want, const std::string& what) {
    std::set<uint32_t> shown;
    for (size_t i = 0; i + 2 < want.rgb.size(); i += 3)
        shown.insert(uint32_t{want.rgb[i]} << 16 | uint32_t{want.rgb[i + 1]} << 8 | want.rgb[i + 2]);
    const std::vector<uint32_t> palette = palette_of(png);
    EXPECT_EQ(palette.size(), shown.size()) << what << ": a colour twice or one not shown";
    EXPECT_EQ(std::set<uint32_t>(palette.begin(), palette.end()), shown) << what;
    const int depth = shown.size() <= 2 ? 1 : shown.size() <= 4 ? 2 : shown.size() <= 16 ? 4 : 8;
    EXPECT_EQ(format_of(png), std::pair(depth, 3)) << what << ": depth and colour type";
}

void expect_same(const std::optional<pc::rgb_image>& got, const pc::rgb_image& want, const std::string& what) {
    ASSERT_TRUE(got.has_value()) << what << ": not read";
    EXPECT_EQ(got->width, want.width) << what;
    EXPECT_EQ(got->height, want.height) << what;
    EXPECT_TRUE(got->rgb == want.rgb) << what << ": the pixels differ";
}

class PaletteOutput : public ::testing::Test {
protected:
    void SetUp() override {
        corpus_ = testing_support::corpus_dir();
        if (corpus_.empty()) GTEST_SKIP() << "no corpus in " MARL_CORPUS_DIR " (MARL_CORPUS_DIR names another)";
        if (!fs::exists(convert)) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << "ImageMagick is not installed (tools/install-deps.sh)";
            GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps.sh)";
        }
    }
    std::set<fs::path> files_with(const std::set<std::string>& extensions) const {
        std::set<fs::path> files;
        for (const fs::path& dir : {corpus_, testing_support::source_dir() / "samples"})
            for (const auto& e : fs::directory_iterator(dir)) {
                std::string ext = e.path().extension().string();
                for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (e.is_regular_file() && extensions.count(ext)) files.insert(e.path());
            }
        return files;
    }
    fs::path corpus_;
    temp_dir dir_;
};

TEST_F(PaletteOutput, RenderedTextIsTheOldRgbPictureInAPaletteOfAtMost4Bits) {
    const pc::vga_font* font = pc::load_vga_font();
    ASSERT_NE(font, nullptr) << "the VGA font is not installed (console-data)";
    const std::set<fs::path> files = files_with({".ANS", ".ASC", ".NFO", ".TXT"});
    ASSERT_FALSE(files.empty());
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        const fs::path png = dir_ / "ours.png", json = dir_ / "ours.json";
        // The period buffer of 800 lines (ImageMagick's default policy refuses a picture more than
        // 16,000 pixels high, which the longest pieces whole would be), in the VGA font whatever
        // font a piece's SAUCE names: the old pictures knew no other.
        ASSERT_EQ(
            run_program({MARLVIEW_EXE, "--lines=800", "--font=80x25", "--render=" + json.string(), f.string()}).status,
            0)
            << name;
        ASSERT_EQ(run_program({MARLVIEW_EXE, "--lines=800", "--font=80x25", "--ice=off", "--render=" + png.string(),
                               f.string()})
                      .status,
                  0)
            << name;
        const pc::rgb_image want = reference_text(nlohmann::json::parse(read_file(json))["lines"], *font);
        EXPECT_LE(format_of(png).first, 4) << name << ": more than 4 bits a pixel";
        expect_palette_of(png, want, name);
        std::string error;
        expect_same(pc::read_png(png, &error), want, name + " (ours) " + error);
        expect_same(imagemagick_reading(png, dir_), want, name + " (ImageMagick)");
    }
}

TEST_F(PaletteOutput, DumpedFramesAreTheOldRgbPictureInAPalette) {
    const std::set<fs::path> files = files_with({".FLI"});
    int frames = 0;
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        if (name.starts_with("PZ")) continue;  // damaged on purpose
        const fs::path out = dir_ / "frames";
        fs::remove_all(out);
        // A file the player refuses part way (NUM3.FLI) still has the frames shown before.
        testing_support::headless(TAMBLO_EXE).args({"--dump-frames=" + out.string(), f.string(), "0"}).run();
        for (int n = 1; fs::exists(out / (std::to_string(10000 + n).substr(1) + ".png")); ++n, ++frames) {
            const std::string stem = std::to_string(10000 + n).substr(1), what = name + " frame " + stem;
            const auto want = reference_frame(read_file(out / (stem + ".raw")));
            ASSERT_TRUE(want.has_value()) << what;
            expect_palette_of(out / (stem + ".png"), *want, what);
            expect_same(pc::read_png(out / (stem + ".png")), *want, what + " (ours)");
            if (n % frame_sample_step == 1) expect_same(imagemagick_reading(out / (stem + ".png"), dir_), *want, what);
        }
    }
    EXPECT_GE(frames, 384 + 360);  // A.FLI and OCTAHEDR.FLI at least
}

}  // namespace
