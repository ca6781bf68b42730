// Drawing one FLC frame: the picture of any size that FLC frames draw into, and the chunk
// decoders of the FLC format, all bounds-checked. The picture reaches the screen through
// tamblo/screen.h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tamblo {

// Chunk types of FLC frames; any other type (the postage stamp, 18, among them) is passed over.
namespace flc_chunk {
constexpr uint16_t color_256 = 4;   // palette packets, 8-bit components
constexpr uint16_t delta_flc = 7;   // word-oriented delta (SS2)
constexpr uint16_t color_64 = 11;   // palette packets, 6-bit components
constexpr uint16_t delta_fli = 12;  // byte-oriented delta, as FLI_LC
constexpr uint16_t black = 13;      // whole picture to colour 0
constexpr uint16_t byte_run = 15;   // whole picture, byte runs, each line filled to its width
constexpr uint16_t copy = 16;       // whole picture, uncompressed, rows in whole 4-byte words
}  // namespace flc_chunk

// The animation's picture: width x height palette indices, rows top to bottom with no gap, and
// the band of rows the last frame changed.
struct flc_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int first_changed = 0, last_changed = -1;  // none when last < first

    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    void changed(int first, int last);
    void forget_changes() {
        first_changed = 0;
        last_changed = -1;
    }
};

// A black picture of that size, nothing changed yet.
void reset_picture(flc_picture& p, int width, int height);

// The body's chunks (as many as the frame header's count says) into the picture and the DAC (and
// the colour map mirror). Never reads outside `body` nor writes outside the picture: a chunk
// whose size runs past the body gives what the body holds, and a line that claims more than its
// row holds is cut at the row's end.
void decode_flc_chunks(flc_picture& p, int16_t chunk_count, std::span<const uint8_t> body);

void decode_color_256(std::span<const uint8_t> payload);
void decode_delta_flc(std::span<const uint8_t> payload, flc_picture& p);
void decode_delta_fli(std::span<const uint8_t> payload, flc_picture& p);
void decode_byte_run(std::span<const uint8_t> payload, flc_picture& p);
void decode_flc_black(flc_picture& p);
void decode_flc_copy(std::span<const uint8_t> payload, flc_picture& p);

}  // namespace tamblo
