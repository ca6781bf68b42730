// Frames out of the player against ffmpeg's FLI decoder: every real 320x200 FLI of the corpus,
// the bundled samples, and fixtures that use the chunk types the corpus lacks (FLI_BLACK,
// FLI_COPY). Each frame 1..N must give the same 64,000 palette indices and the same colours; the
// committed table of frame checksums must be ffmpeg's frames (MARL_WRITE_FRAME_CRCS=1 writes it
// anew from them, once the player agrees with ffmpeg on every one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "support/fli_writer.h"
#include "support/frame_crcs.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
namespace fli = testing_support::fli;
using fli::bytes;

constexpr const char* ffmpeg = "/usr/bin/ffmpeg";
constexpr size_t our_frame = 64000 + 768;      // indices, then r, g, b in 6-bit units
constexpr size_t ffmpeg_frame = 64000 + 1024;  // indices, then b, g, r, a in 8-bit units

namespace frame_crcs = testing_support::frame_crcs;
using frame_crcs::is_vga_fli;

uint16_t le16(const bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
int frame_count(const fs::path& file) { return static_cast<int16_t>(le16(fli::read_bytes(file), 6)); }

// ffmpeg's decoding of the animation in `dir`/ANIM.FLI: its frames one after the other (indices,
// then b, g, r, a), or nothing with the reason in `error`.
std::optional<std::string> ffmpeg_frames(const testing_support::temp_dir& dir, int frames, std::string& error) {
    auto peer = testing_support::run_program({ffmpeg, "-v", "error", "-threads", "1", "-i", "ANIM.FLI", "-f",
                                              "rawvideo", "-pix_fmt", "pal8", "-fps_mode", "passthrough", "peer.raw"},
                                             dir.path());
    if (peer.status != 0) {
        error = "ffmpeg failed: " + peer.err;
        return std::nullopt;
    }
    std::string theirs = testing_support::read_file(dir / "peer.raw");
    if (theirs.size() < static_cast<size_t>(frames) * ffmpeg_frame) {
        error = "ffmpeg gave " + std::to_string(theirs.size() / ffmpeg_frame) + " frames of " + std::to_string(frames);
        return std::nullopt;
    }
    return theirs;
}

// The checksum of ffmpeg's frame `k` (from 1) in the player's form: the DAC in 6-bit units, each
// of ffmpeg's 8-bit values taken back to the 6-bit one it widens; nothing when one widens none.
std::optional<uint32_t> ffmpeg_frame_crc(const std::string& theirs, int k) {
    const char* frame = theirs.data() + static_cast<size_t>(k - 1) * ffmpeg_frame;
    std::vector<uint8_t> dac(768);
    for (size_t e = 0; e < 256; ++e) {
        for (size_t c = 0; c < 3; ++c) {
            const auto wide = static_cast<uint8_t>(frame[64000 + 4 * e + (2 - c)]);
            dac[3 * e + c] = static_cast<uint8_t>(wide >> 2);
            if (pc::dac_to_8bit(dac[3 * e + c]) != wide) return std::nullopt;
        }
    }
    return frame_crcs::frame_crc({reinterpret_cast<const uint8_t*>(frame), 64000}, dac);
}

// Frames where the two disagree, described; empty when all of 1..N agree.
std::string compare_with_ffmpeg(const fs::path& file) {
    testing_support::temp_dir dir;
    const int frames = frame_count(file);
    fs::copy_file(file, dir / "ANIM.FLI");

    auto ours = testing_support::run_program({TAMBLO_EXE, "--dump-frames=out", "ANIM.FLI", "0"}, dir.path());
    if (ours.status != 0) return "tamblo ended with status " + std::to_string(ours.status);
    std::string error;
    const std::optional<std::string> peer = ffmpeg_frames(dir, frames, error);
    if (!peer) return error;
    const std::string& theirs = *peer;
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

TEST(ffmpeg_conformance, fixtures_with_every_chunk_type) {
    if (!have_ffmpeg()) return testing_support::missing("ffmpeg is not installed (tools/install-deps.sh)");
    testing_support::temp_dir dir;
    fli::write(dir / "FIXTURE.FLI", fli::every_chunk_type());
    EXPECT_EQ(compare_with_ffmpeg(dir / "FIXTURE.FLI"), "");
}

// The table the player's frames are checked against (tests/tamblo/frame_crc_test.cpp) holds
// ffmpeg's frames, every one of every animation it is to cover. With MARL_WRITE_FRAME_CRCS=1 it
// is written anew from them instead, each animation first compared frame by frame with the player.
TEST(ffmpeg_conformance, the_frame_table_is_ffmpegs_frames) {
    if (!have_ffmpeg()) return testing_support::missing("ffmpeg is not installed (tools/install-deps.sh)");
    const bool corpus = !testing_support::corpus_dir().empty();
    const char* write = std::getenv("MARL_WRITE_FRAME_CRCS");
    const bool writing = write && std::string(write) == "1";
    if (writing) {
        ASSERT_TRUE(corpus) << "the table is written with the corpus there, its files among the rest";
    }
    std::string error;
    const std::optional<frame_crcs::table> committed = frame_crcs::read_table(frame_crcs::table_file(), &error);
    if (!writing) {
        ASSERT_TRUE(committed.has_value()) << error;
    }
    frame_crcs::table made;
    for (const frame_crcs::source& source : frame_crcs::sources()) {
        testing_support::temp_dir dir;
        fli::write(dir / "ANIM.FLI", frame_crcs::bytes_of(source));
        if (writing) {
            ASSERT_EQ(compare_with_ffmpeg(dir / "ANIM.FLI"), "") << source.name << ": not written";
        }
        const int frames = frame_count(dir / "ANIM.FLI");
        const std::optional<std::string> theirs = ffmpeg_frames(dir, frames, error);
        ASSERT_TRUE(theirs.has_value()) << source.name << ": " << error;
        for (int k = 1; k <= frames; ++k) {
            const std::optional<uint32_t> crc = ffmpeg_frame_crc(*theirs, k);
            ASSERT_TRUE(crc.has_value()) << source.name << " frame " << k << ": a colour no 6-bit DAC value gives";
            made[source.name].push_back(*crc);
        }
    }
    if (writing) {
        ASSERT_TRUE(frame_crcs::write_table(frame_crcs::table_file(), made)) << frame_crcs::table_file();
        return;
    }
    for (const auto& [name, crcs] : made) {
        const auto found = committed->find(name);
        ASSERT_NE(found, committed->end()) << name << " is not in the table";
        EXPECT_EQ(frame_crcs::first_difference(crcs, found->second), 0u) << name << ": the first frame that differs";
    }
    for (const auto& [name, crcs] : *committed)
        if (corpus || !name.starts_with("corpus/")) {
            EXPECT_TRUE(made.contains(name)) << name << " is no longer made";
        }
    if (!corpus) return testing_support::missing("the shared corpus is absent (its files were not compared)");
}

}  // namespace
