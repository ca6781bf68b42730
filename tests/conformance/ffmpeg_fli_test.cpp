// Frames out of the player against ffmpeg's FLI and FLC decoder: every real FLI and FLC of the
// corpus, the bundled samples, and fixtures of every chunk type of both formats. Each frame
// ffmpeg gives, the ring frame after frame N included (tamblo --loop writes one lap), must give
// the same palette indices where the picture lies on the screen, and the same colours. The
// committed table of frame checksums must be ffmpeg's frames (MARL_WRITE_FRAME_CRCS=1 writes it
// anew from them, once the player agrees with ffmpeg on every one).
#include <gtest/gtest.h>

#include <array>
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
namespace flc = testing_support::fli::flc;
using fli::bytes;

constexpr const char* ffmpeg = "/usr/bin/ffmpeg";

// The low byte comes first, so bytes 11 AF give 0xAF11. There is no bounds check: b must hold at
// least at + 2 bytes.
uint16_t le16(const bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// What the player plays: an FLI (magic AF11) that ffmpeg takes as 320 x 200 too, or an FLC.
bool is_vga_fli(const bytes& b) {
    return b.size() >= 128 && le16(b, 4) == 0xAF11 && le16(b, 8) == 320 && le16(b, 10) == 200;
}
bool is_flc(const bytes& b) { return b.size() >= 128 && le16(b, 4) == 0xAF12; }

namespace frame_crcs = testing_support::frame_crcs;
constexpr size_t ffmpeg_frame = 64000 + 1024;  // a 320x200 frame: indices, then b, g, r, a in 8-bit units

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

// Where a picture of that size stands on the screen: mode 13h up to 320 x 200, else the smallest
// VESA mode that holds it; centred.
struct placement {
    int screen_width = 0, screen_height = 0, left = 0, top = 0;
};
placement place(int width, int height) {
    constexpr std::array<std::pair<int, int>, 6> screens = {
        {{320, 200}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}}};
    for (auto [w, h] : screens)
        if (width <= w && height <= h) return {w, h, (w - width) / 2, (h - height) / 2};
    return {};
}

// Frames where the two disagree, described; empty when every frame agrees.
std::string compare_with_ffmpeg(const fs::path& file) {
    testing_support::temp_dir dir;
    bytes content = fli::read_bytes(file);
    const bool flc_file = is_flc(content);
    const int width = flc_file ? le16(content, 8) : 320, height = flc_file ? le16(content, 10) : 200;
    const int frames = static_cast<int16_t>(le16(content, 6));
    const placement at = place(width, height);
    fs::copy_file(file, dir / "ANIM.FLI");

    auto ours = testing_support::run_program({TAMBLO_EXE, "--loop", "--dump-frames=out", "ANIM.FLI", "0"}, dir.path());
    if (ours.status != 0) return "tamblo ended with status " + std::to_string(ours.status);
    auto peer = testing_support::run_program({ffmpeg, "-v", "error", "-threads", "1", "-i", "ANIM.FLI", "-f",
                                              "rawvideo", "-pix_fmt", "pal8", "-fps_mode", "passthrough", "peer.raw"},
                                             dir.path());
    if (peer.status != 0) return "ffmpeg failed: " + peer.err;
    std::string theirs = testing_support::read_file(dir / "peer.raw");
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t peer_frame = pixels + 1024;  // indices, then b, g, r, a in 8-bit units
    const size_t screen = static_cast<size_t>(at.screen_width) * static_cast<size_t>(at.screen_height);
    const size_t our_frame = screen + 768;  // the screen's indices, then r, g, b in 6-bit units
    const int given = static_cast<int>(theirs.size() / peer_frame);
    if (given < frames) return "ffmpeg gave " + std::to_string(given) + " frames of " + std::to_string(frames);
    for (int k = 1; k <= given + 1; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.raw", k);
        const bool have = fs::exists(dir / "out" / name);
        if (k > given) return have ? "tamblo wrote a frame more than ffmpeg gives" : "";
        std::string mine = testing_support::read_file(dir / "out" / name);
        if (mine.size() != our_frame) return std::string(name) + " is missing or not the size of its mode";
        const char* theirs_k = theirs.data() + static_cast<size_t>(k - 1) * peer_frame;
        for (int y = 0; y < height; ++y) {
            const char* row = mine.data() + static_cast<size_t>(at.top + y) * at.screen_width + at.left;
            if (std::memcmp(row, theirs_k + static_cast<size_t>(y) * width, static_cast<size_t>(width)) != 0)
                return "pixels differ in frame " + std::to_string(k) + ", row " + std::to_string(y);
        }
        for (int e = 0; e < 256; ++e) {
            for (int c = 0; c < 3; ++c) {
                auto v = static_cast<uint8_t>(mine[screen + 3 * e + c]);
                auto p = static_cast<uint8_t>(theirs_k[pixels + 4 * e + (2 - c)]);
                // An FLI's 6-bit colours are widened by ffmpeg as a VGA shows them; an FLC's 8-bit
                // ones reach the 6-bit DAC as their upper six bits.
                if (flc_file ? (p >> 2) != v : pc::dac_to_8bit(v) != p)
                    return "colour " + std::to_string(e) + " differs in frame " + std::to_string(k);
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
    int compared = 0, compared_flc = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        // Files named PZ are damaged on purpose; FLI files of other sizes are not played as ffmpeg
        // plays them (the player takes every FLI as 320x200).
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("PZ")) continue;
        const bytes content = fli::read_bytes(entry.path());
        if (!is_vga_fli(content) && !is_flc(content)) continue;
        EXPECT_EQ(compare_with_ffmpeg(entry.path()), "") << entry.path().filename();
        ++compared;
        compared_flc += is_flc(content);
    }
    if (compared == 0) return testing_support::missing("no 320x200 FLI file in the corpus");
    if (compared_flc == 0) return testing_support::missing("no FLC file in the corpus");
}

TEST(ffmpeg_conformance, bundled_samples) {
    if (!have_ffmpeg()) return testing_support::missing("ffmpeg is not installed (tools/install-deps.sh)");
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(testing_support::source_dir() / "samples")) {
        if (entry.path().extension() != ".FLI" && entry.path().extension() != ".FLC") continue;
        const bytes content = fli::read_bytes(entry.path());
        ASSERT_TRUE(is_vga_fli(content) || is_flc(content)) << entry.path().filename();
        EXPECT_EQ(compare_with_ffmpeg(entry.path()), "") << entry.path().filename();
        ++compared;
    }
    EXPECT_GT(compared, 0) << "no sample animation in samples/";
}

// Diagonal bands five pixels wide, moving three pixels left per row. The largest value used is
// (319 + 597 + 9) / 5 = 185, so nothing wraps in a byte.
fli::picture stripes(int phase) {
    fli::picture p(fli::pixels);
    for (int i = 0; i < fli::pixels; ++i) p[i] = static_cast<uint8_t>((i % 320 + i / 320 * 3 + phase) / 5);
    return p;
}

// A fixed seed gives the same picture on each run; unsigned overflow wraps by definition. Seed 7
// starts with pixel 108.
fli::picture noise(uint32_t seed) {
    fli::picture p(fli::pixels);
    for (auto& v : p) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    return p;
}

TEST(ffmpeg_conformance, fli_fixtures_with_every_chunk_type) {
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
        // The ring frame: from the last picture and palette back to the first.
        fli::frame({fli::palette_chunk(palette), fli::copy_chunk(a)}),
    };
    fli::file_options options;
    options.frame_count = static_cast<int16_t>(frames.size() - 1);
    testing_support::temp_dir dir;
    fli::write(dir / "FIXTURE.FLI", fli::file(frames, options));
    EXPECT_EQ(compare_with_ffmpeg(dir / "FIXTURE.FLI"), "");
}

// Pictures with long runs (stripes and blocks) for byte runs and word runs.
flc::image blocks(int w, int h, int phase) {
    flc::image p = flc::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = static_cast<uint8_t>(((x + phase) / 37 * 5 + (y / 23) * 11) % 250 + 3);
    return p;
}

// `base` with `count` pixels changed here and there, and a rectangle moved in by `shift`.
flc::image changed(flc::image p, uint32_t seed, int count, int shift) {
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % static_cast<uint32_t>(p.width));
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>((seed >> 8) % static_cast<uint32_t>(p.height));
        p.at(x, y) = static_cast<uint8_t>(seed >> 24);
    }
    for (int y = p.height / 4; y < p.height / 2; ++y)
        for (int x = p.width / 5 + shift; x < p.width / 5 + shift + p.width / 6 && x < p.width; ++x)
            p.at(x, y) = static_cast<uint8_t>(200 + shift % 50);
    return p;
}

bytes palette_256(int phase) {
    bytes rgb(768);
    for (int i = 0; i < 768; ++i) rgb[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + phase * 31);
    return rgb;
}

// An FLC of every chunk type at `w` x `h`: a prefix chunk before frame 1, a postage stamp in it,
// COLOR_256, BYTE_RUN, DELTA_FLC, DELTA_FLI, COLOR_64, BLACK, COPY, an empty frame, an unknown
// chunk, and the ring frame back to the first picture and palette. At an odd width the lines'
// last pixels come as words reaching past the row: ffmpeg puts a last-byte word's pixel at the
// end of its own padded line instead of the picture's last column, so that only an even width
// (where the two are one) shows the word as the format means it.
bytes every_flc_chunk(int w, int h) {
    const flc::last_pixel how = w % 2 != 0 ? flc::last_pixel::word_past_the_end : flc::last_pixel::last_byte_word;
    const flc::image p1 = blocks(w, h, 0), p2 = changed(p1, 1, w * h / 50, 0), p3 = changed(p2, 2, h / 2, 3);
    const flc::image p4 = changed(blocks(w, h, 9), 3, w * h / 40, 7), black = flc::blank(w, h);
    const flc::image p6 = changed(blocks(w, h, 20), 4, w * h / 30, 11), p8 = changed(p6, 5, w * h / 60, 19);
    const std::vector<bytes> frames = {
        fli::frame({flc::palette_256_chunk(palette_256(0)), flc::postage_stamp_chunk(), flc::byte_run_encode(p1)}),
        fli::frame({*flc::delta_flc_encode(p1, p2, how)}),
        fli::frame({*flc::delta_fli_encode(p2, p3)}),
        fli::frame({fli::color_chunk({{5, 3, {63, 0, 0, 0, 63, 0, 0, 0, 63}}}), *flc::delta_flc_encode(p3, p4, how)}),
        fli::frame({fli::chunk(flc::black, {})}),
        fli::frame({flc::copy_chunk(p6)}),
        fli::frame({}),
        fli::frame({fli::chunk(99, bytes(10, 1)), flc::color_256_chunk({{200, 2, {1, 2, 3, 250, 251, 252}}}),
                    *flc::delta_flc_encode(p6, p8, how)}),
        fli::frame({flc::palette_256_chunk(palette_256(0)), *flc::delta_flc_encode(p8, p1, how)}),
    };
    (void)black;
    flc::file_options o;
    o.width = static_cast<uint16_t>(w);
    o.height = static_cast<uint16_t>(h);
    o.speed_ms = 50;
    o.prefix = flc::prefix({fli::chunk(3, bytes(20, 0))});
    return flc::file(frames, o);
}

TEST(ffmpeg_conformance, flc_fixtures_of_every_size_and_chunk_type) {
    if (!have_ffmpeg()) return testing_support::missing("ffmpeg is not installed (tools/install-deps.sh)");
    // Mode 13h (a small picture centred), each VESA mode exactly, odd sizes centred in one.
    const std::vector<std::pair<int, int>> sizes = {{101, 77},  {320, 200},  {333, 251},  {640, 480},
                                                    {641, 479}, {1024, 768}, {1280, 1024}};
    testing_support::temp_dir dir;
    for (auto [w, h] : sizes) {
        const fs::path file = dir / "FIXTURE.FLC";
        fli::write(file, every_flc_chunk(w, h));
        EXPECT_EQ(compare_with_ffmpeg(file), "") << w << "x" << h;
    }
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
