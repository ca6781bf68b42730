// Builds FLI files in tests: chunks byte by byte for the decoder's rules, and encoders that turn
// whole pictures into FLI_BRUN and FLI_LC chunks for playback and comparison fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support::fli {

using bytes = std::vector<uint8_t>;
// A mode 13h picture: 320 x 200 palette indices, rows top to bottom.
using picture = std::vector<uint8_t>;
constexpr int width = 320, height = 200, pixels = width * height;

constexpr uint16_t color = 11, lc = 12, black = 13, brun = 15, copy = 16;

// A chunk: size (6 + payload), type, payload.
bytes chunk(uint16_t type, const bytes& payload);

struct colour_packet {
    uint8_t skip;
    uint8_t count;  // as stored: 0 means 256 colours
    bytes rgb;      // 3 bytes a colour
};
bytes color_chunk(const std::vector<colour_packet>& packets);
// All 256 colours in one packet (skip 0, count 0); `rgb` holds 768 bytes of 6-bit components.
bytes palette_chunk(const bytes& rgb);
// `lines` is the encoded line data after the first-line and line-count words.
bytes lc_chunk(uint16_t first_line, uint16_t line_count, const bytes& lines);
bytes brun_chunk(const bytes& lines);
bytes black_chunk();
bytes copy_chunk(const picture& p);

// Whole pictures: FLI_BRUN of `p`; FLI_LC taking `before` to `after` (nullopt when they are equal).
bytes brun_encode(const picture& p);
std::optional<bytes> lc_encode(const picture& before, const picture& after);

// A frame holding `chunks`, its count and size filled in.
bytes frame(const std::vector<bytes>& chunks);
// A frame with every header field chosen: size = 16 + body unless `size` is given.
bytes raw_frame(int16_t chunk_count, const bytes& body, uint16_t magic = 0xF1FA,
                std::optional<uint32_t> size = std::nullopt);

struct file_options {
    uint16_t speed = 5;
    std::optional<int16_t> frame_count;  // default: the number of frames given
    uint16_t magic = 0xAF11;
    uint16_t width = 320, height = 200;
};
// Header and frames, one after the other (a ring frame is just one more frame here).
bytes file(const std::vector<bytes>& frames, const file_options& options = {});

void write(const std::filesystem::path& path, const bytes& data);

// A small animation of two frames: a palette and a run-length picture, then a delta to a second
// picture (the tests that compare a shown last frame with --dump-frames play it).
bytes two_frames();
// Eight frames using every chunk type the player draws, those the corpus lacks (FLI_BLACK,
// FLI_COPY) among them, an empty frame and a chunk of a type passed over.
bytes every_chunk_type();

// Reads the frames of an FLI file held in memory: the offset of each frame's header, stopping
// at the first frame whose header or size does not fit. For tests that cut or check real files.
std::vector<size_t> frame_offsets(const bytes& file_bytes);
bytes read_bytes(const std::filesystem::path& path);

}  // namespace testing_support::fli
