// Frames out of the player against ffmpeg's FLI decoder: every real 320x200 FLI of the corpus,
// the bundled samples, and fixtures that use the chunk types the corpus lacks (FLI_BLACK,
// FLI_COPY). Each frame 1..N must give the same 64,000 palette indices and the same colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "support/fli_writer.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
namespace fli = testing_support::fli;
using fli::bytes;

constexpr const char* ffmpeg = "/usr/bin/ffmpeg";
constexpr size_t our_frame = 64000 + 768;      // indices, then r, g, b in 6-bit units
constexpr size_t ffmpeg_frame = 64000 + 1024;  // indices, then b, g, r, a in 8-bit units

uint16_t le16(const bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// An FLI this player and ffmpeg both take as 320 x 200: magic AF11 and that size in the header.
bool is_vga_fli(const bytes& b) {
    return b.size() >= 128 && le16(b, 4) == 0xAF11 && le16(b, 8) == 320 && le16(b, 10) == 200;
}

// Frames where the two disagree, described; empty when all of 1..N agree.
std::string compare_with_ffmpeg(const fs::path& file) {
    testing_support::temp_dir dir;
    bytes content = fli::read_bytes(file);
    int frames = static_cast<int16_t>(le16(content, 6));
    fs::copy_file(file, dir / "ANIM.FLI");

    auto ours = testing_support::run_program({TAMBLO_EXE, "--dump-frames=out", "ANIM.FLI", "0"}, dir.path());
    if (ours.status != 0) return "tamblo ended with status " + std::to_string(ours.status);
    auto peer = testing_support::run_program({ffmpeg, "-v", "error", "-threads", "1", "-i", "ANIM.FLI", "-f",
                                              "rawvideo", "-pix_fmt", "pal8", "-fps_mode", "passthrough", "peer.raw"},
                                             dir.path());
    if (peer.status != 0) return "ffmpeg failed: " + peer.err;
    std::string theirs = testing_support::read_file(dir / "peer.raw");
    if (theirs.size() < static_cast<size_t>(frames) * ffmpeg_frame) {
        return "ffmpeg gave " + std::to_string(theirs.size() / ffmpeg_frame) + " frames of " + std::to_string(frames);
    }
    for (int k = 1; k <= frames; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.raw", k);
        std::string mine = testing_support::read_file(dir / "out" / name);
        if (mine.size() != our_frame) return std::string(name) + " is missing or short";
        const char* peer_frame = theirs.data() + static_cast<size_t>(k - 1) * ffmpeg_frame;
        if (std::memcmp(mine.data(), peer_frame, 64000) != 0) return "pixels differ in frame " + std::to_string(k);
        for (int e = 0; e < 256; ++e) {
            for (int c = 0; c < 3; ++c) {
                auto v = static_cast<uint8_t>(mine[64000 + 3 * e + c]);
                auto p = static_cast<uint8_t>(peer_frame[64000 + 4 * e + (2 - c)]);
                if (pc::dac_to_8bit(v) != p) {
                    return "colour " + std::to_string(e) + " differs in frame " + std::to_string(k);
                }
            }
        }
    }
    return "";
}

bool have_ffmpeg() { return fs::exists(ffmpeg); }

TEST(ffmpeg_conformance, real_files_of_the_corpus) {
    if (!have_ffmpeg()) return testing_support::missing("ffmpeg is not installed (tools/install-deps.sh)");
    fs::path corpus = testing_support::corpus_dir();
    if (corpus.empty()) return testing_support::missing("the shared corpus is absent");
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        // Files named PZ are damaged on purpose; other sizes and magics are not this player's.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("PZ")) continue;
        if (!is_vga_fli(fli::read_bytes(entry.path()))) continue;
        EXPECT_EQ(compare_with_ffmpeg(entry.path()), "") << entry.path().filename();
        ++compared;
    }
    if (compared == 0) return testing_support::missing("no 320x200 FLI file in the corpus");
}

TEST(ffmpeg_conformance, bundled_samples) {
    if (!have_ffmpeg()) return testing_support::missing("ffmpeg is not installed (tools/install-deps.sh)");
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(testing_support::source_dir() / "samples")) {
        if (entry.path().extension() != ".FLI") continue;
        ASSERT_TRUE(is_vga_fli(fli::read_bytes(entry.path()))) << entry.path().filename();
        EXPECT_EQ(compare_with_ffmpeg(entry.path()), "") << entry.path().filename();
        ++compared;
    }
    EXPECT_GT(compared, 0) << "no sample animation in samples/";
}

fli::picture stripes(int phase) {
    fli::picture p(fli::pixels);
    for (int i = 0; i < fli::pixels; ++i) p[i] = static_cast<uint8_t>((i % 320 + i / 320 * 3 + phase) / 5);
    return p;
}

fli::picture noise(uint32_t seed) {
    fli::picture p(fli::pixels);
    for (auto& v : p) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    return p;
}

TEST(ffmpeg_conformance, fixtures_with_every_chunk_type) {
    if (!have_ffmpeg()) return testing_support::missing("ffmpeg is not installed (tools/install-deps.sh)");
    bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i % 64), uint8_t((i * 3) % 64), uint8_t(63 - i % 64)});
    fli::picture a = noise(7), b = stripes(0), c = stripes(9);
    fli::picture a2 = a;
    for (int y = 50; y < 120; ++y)
        for (int x = 10; x < 300; x += 3) a2[y * 320 + x] = static_cast<uint8_t>(x + y);
    fli::picture black(fli::pixels, 0);
    std::vector<bytes> frames = {
        fli::frame({fli::palette_chunk(palette), fli::copy_chunk(a)}),
        fli::frame({*fli::lc_encode(a, a2)}),
        fli::frame({fli::black_chunk()}),
        fli::frame({fli::color_chunk({{3, 2, {1, 2, 3, 4, 5, 6}}, {250, 0, bytes(768, 33)}}), fli::brun_encode(b)}),
        fli::frame({}),
        fli::frame({*fli::lc_encode(b, c)}),
        fli::frame({fli::copy_chunk(a2), fli::chunk(14, bytes(10, 1))}),
        fli::frame({fli::black_chunk(), *fli::lc_encode(black, c)}),
    };
    testing_support::temp_dir dir;
    fli::write(dir / "FIXTURE.FLI", fli::file(frames));
    EXPECT_EQ(compare_with_ffmpeg(dir / "FIXTURE.FLI"), "");
}

}  // namespace
