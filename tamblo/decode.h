// Drawing one FLI frame: the screen record, the colour map mirror and the five chunk decoders.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc/machine.h"

namespace tamblo {

struct frame_header;

// Chunk types of the FLI format that the player draws; any other type is passed over.
namespace chunk {
constexpr uint16_t color = 11;  // palette packets, 6-bit components
constexpr uint16_t lc = 12;     // line-compressed delta against the screen
constexpr uint16_t black = 13;  // whole screen to colour 0
constexpr uint16_t brun = 15;   // whole picture, byte runs
constexpr uint16_t copy = 16;   // whole picture, uncompressed
}  // namespace chunk

constexpr int cmap_bytes = 256 * 3;

using screen_pixels = std::span<uint8_t, pc::vga_bytes>;
using colour_map = std::span<uint8_t, cmap_bytes>;
using payload_bytes = std::span<const uint8_t>;

// What the decoders know of the screen.
struct screen_record {
    uint16_t height = pc::vga_height;  // lines an FLI_BRUN chunk decodes
    uint8_t* pixels = nullptr;         // mode 13h video memory, 64,000 bytes
    uint8_t* cmap = nullptr;           // the colour map mirror, 768 bytes
};

// The colour map mirror: every FLI_COLOR chunk is copied here as well as into the DAC
// (red, green, blue per entry, entry order).
inline std::array<uint8_t, cmap_bytes> cmap{};
inline screen_record vga_screen{};

// Mirror back to its first contents (the palette the switch to mode 13h loads) and the screen
// record pointed at video memory and the mirror.
void reset_decoder();

// Waits for the vertical retrace, then draws the body's chunks (as many as the header's chunk
// count says) into video memory and the DAC. Never reads outside `body`.
void decode_frame(const screen_record& screen, const frame_header& header, payload_bytes body);
// The chunk walk alone, without the retrace wait.
void decode_chunks(const screen_record& screen, int16_t chunk_count, payload_bytes body);

void wait_retrace();
void load_dac(payload_bytes payload);
void store_cmap(payload_bytes payload, colour_map cmap);
// FLC's COLOR_256: the same packets with 8-bit components, of which the 6-bit DAC (and the mirror)
// takes the upper six bits.
void load_dac_256(payload_bytes payload);
void store_cmap_256(payload_bytes payload, colour_map cmap);
void decode_lc(payload_bytes payload, screen_pixels pixels);
void decode_brun(payload_bytes payload, screen_pixels pixels, uint16_t height);
void decode_black(screen_pixels pixels);
void decode_copy(payload_bytes payload, screen_pixels pixels);

}  // namespace tamblo
