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

// FLC files (magic AF12h): pictures of any size, their chunk types and encoders, prefix chunks
// and the header's frame offsets.
namespace flc {

constexpr uint16_t color_256 = 4, delta_flc = 7, color_64 = 11, delta_fli = 12, black = 13, byte_run = 15, copy = 16,
                   postage_stamp = 18;
constexpr uint16_t prefix_magic = 0xF100;

struct image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom
    uint8_t& at(int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};
image blank(int width, int height, uint8_t value = 0);

// COLOR_256: packets as color_chunk's, 8-bit components.
bytes color_256_chunk(const std::vector<colour_packet>& packets);
bytes palette_256_chunk(const bytes& rgb);  // all 256 colours, 768 bytes of 8-bit components
// BYTE_RUN of the whole picture: each line a count byte (its low 8 bits only, as FLC lines may
// need more packets), then runs of 3 or more and literal stretches.
bytes byte_run_encode(const image& p);
// How DELTA_FLC gives a line's changed last pixel: by the last-byte word (at an even width too,
// where the words of the line then give it again), or, at an odd width, by a word whose second
// byte lies past the row's end.
enum class last_pixel { last_byte_word, word_past_the_end };
// DELTA_FLC (SS2) taking `before` to `after`: words a packet; unchanged lines as skip words.
// nullopt when the two are the same.
std::optional<bytes> delta_flc_encode(const image& before, const image& after,
                                      last_pixel how = last_pixel::last_byte_word);
// DELTA_FLI taking `before` to `after` for any width (at most 255 packets a line).
std::optional<bytes> delta_fli_encode(const image& before, const image& after);
// COPY: rows in whole 4-byte words, as FLC files store them; or, not `padded`, exactly width x
// height bytes.
bytes copy_chunk(const image& p, bool padded = true);
// A postage stamp chunk: a small picture of its own, which players pass over.
bytes postage_stamp_chunk();
// A prefix chunk, F100h in a frame's place, holding `chunks`.
bytes prefix(const std::vector<bytes>& chunks);

struct file_options {
    uint16_t width = 320, height = 200, depth = 8;
    uint32_t speed_ms = 70;
    std::optional<int16_t> frame_count;                 // default: the number of frames given, less a ring frame
    bool ring = true;                                   // the last frame given is the ring frame
    bytes prefix;                                       // before frame 1
    std::optional<uint32_t> first_frame, second_frame;  // default: where they are
};
bytes file(const std::vector<bytes>& frames, const file_options& options = {});

}  // namespace flc

// Reads the frames of an FLI file held in memory: the offset of each frame's header, stopping
// at the first frame whose header or size does not fit. For tests that cut or check real files.
std::vector<size_t> frame_offsets(const bytes& file_bytes);
bytes read_bytes(const std::filesystem::path& path);

}  // namespace testing_support::fli
