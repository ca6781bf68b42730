#include "tamblo/decode.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "tamblo/byte_reader.h"
#include "tamblo/fli_file.h"
#include "tamblo/pixel_moves.h"

namespace tamblo {

namespace {

constexpr uint16_t dac_write_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;
constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t vertical_retrace_bit = 0x08;
constexpr int32_t row_bytes = pc::vga_width;
constexpr size_t chunk_header_bytes = 6;

// Pixel writes of the packets go through these two: the write point moves on along video memory
// as a VGA's does (past a row's end into the next row), and nothing lands beyond the last pixel.
void fill_pixels(screen_pixels pixels, int32_t at, int32_t count, uint8_t value) {
    if (at >= pc::vga_bytes || count <= 0) return;
    fill_short(pixels.data() + at, value, static_cast<size_t>(std::min(count, pc::vga_bytes - at)));
}

void copy_pixels(screen_pixels pixels, int32_t at, payload_bytes source) {
    if (at >= pc::vga_bytes || source.empty()) return;
    int32_t n = std::min(static_cast<int32_t>(source.size()), pc::vga_bytes - at);
    move_short(pixels.data() + at, source.data(), static_cast<size_t>(n));
}

// Walks the packets of an FLI_COLOR payload, calling `visit(entry, rgb)` for each colour whose
// three bytes are all there. The entry is a byte, as the DAC's write index is: a packet that
// runs past entry 255 goes on at entry 0.
template <typename Visit>
void walk_colour_packets(payload_bytes payload, Visit visit) {
    byte_reader r{payload};
    uint16_t packets = r.u16();
    uint8_t entry = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        uint8_t skip = r.u8();
        uint8_t count = r.u8();
        if (r.overrun) return;
        entry = static_cast<uint8_t>(entry + skip);
        // A colour count of 0 means 256 colours, not none.
        int colours = count == 0 ? 256 : count;
        for (int c = 0; c < colours; ++c) {
            if (r.remaining() < 3) return;
            visit(entry, payload.data() + r.pos);
            r.pos += 3;
            ++entry;
        }
    }
}

}  // namespace

void reset_decoder() {
    // Flattened once: every play starts from it.
    static const std::array<uint8_t, cmap_bytes> start_cmap = [] {
        const auto& palette = pc::default_palette();
        std::array<uint8_t, cmap_bytes> c{};
        for (size_t i = 0; i < palette.size(); ++i) {
            c[3 * i] = palette[i].r;
            c[3 * i + 1] = palette[i].g;
            c[3 * i + 2] = palette[i].b;
        }
        return c;
    }();
    cmap = start_cmap;
    vga_screen = screen_record{};
    vga_screen.pixels = pc::vga_memory();
    vga_screen.cmap = cmap.data();
}

void wait_retrace() {
    // The retrace may already be under way; a frame may start inside it.
    while ((pc::inportb(input_status_port) & vertical_retrace_bit) == 0) {}
}

void decode_frame(const screen_record& screen, const frame_header& header, payload_bytes body) {
    wait_retrace();
    decode_chunks(screen, header.chunks, body);
}

void decode_chunks(const screen_record& screen, int16_t chunk_count, payload_bytes body) {
    assert(screen.pixels != nullptr && screen.cmap != nullptr);
    screen_pixels pixels{screen.pixels, pc::vga_bytes};
    byte_reader r{body};
    for (int16_t i = 0; i < chunk_count; ++i) {
        if (r.remaining() < chunk_header_bytes) break;
        const size_t room = r.remaining();
        // Only the low 16 bits of the size lead to the next chunk.
        const size_t size = r.u32() & 0xFFFF;
        const uint16_t type = r.u16();
        // A chunk that cannot hold its own header, or that runs past the body, ends the frame.
        if (size < chunk_header_bytes || size > room) break;
        const payload_bytes payload = r.take(size - chunk_header_bytes);
        switch (type) {
        case chunk::color:
            load_dac(payload);
            store_cmap(payload, colour_map{screen.cmap, cmap_bytes});
            break;
        case chunk::lc: decode_lc(payload, pixels); break;
        case chunk::black: decode_black(pixels); break;
        case chunk::brun: decode_brun(payload, pixels, screen.height); break;
        case chunk::copy: decode_copy(payload, pixels); break;
        default: break;
        }
    }
    pc::mark_screen_written();  // the decoders write video memory directly
}

void load_dac(payload_bytes payload) {
    walk_colour_packets(payload, [](uint8_t entry, const uint8_t* rgb) {
        // The write index is sent again before every colour.
        pc::outportb(dac_write_index_port, entry);
        pc::outportsb(dac_data_port, {rgb, 3});
    });
}

void store_cmap(payload_bytes payload, colour_map map) {
    walk_colour_packets(payload,
                        [map](uint8_t entry, const uint8_t* rgb) { std::memcpy(map.data() + 3 * entry, rgb, 3); });
}

void load_dac_256(payload_bytes payload) {
    walk_colour_packets(payload, [](uint8_t entry, const uint8_t* rgb) {
        const std::array<uint8_t, 3> six = {static_cast<uint8_t>(rgb[0] >> 2), static_cast<uint8_t>(rgb[1] >> 2),
                                            static_cast<uint8_t>(rgb[2] >> 2)};
        pc::outportb(dac_write_index_port, entry);
        pc::outportsb(dac_data_port, six);
    });
}

void store_cmap_256(payload_bytes payload, colour_map map) {
    walk_colour_packets(payload, [map](uint8_t entry, const uint8_t* rgb) {
        for (size_t c = 0; c < 3; ++c) map[3 * size_t{entry} + c] = static_cast<uint8_t>(rgb[c] >> 2);
    });
}

void decode_lc(payload_bytes payload, screen_pixels pixels) {
    byte_reader r{payload};
    uint32_t line = r.u16();
    uint16_t lines = r.u16();
    for (uint32_t l = 0; l < lines && line < pc::vga_height && !r.overrun; ++l, ++line) {
        int32_t at = static_cast<int32_t>(line) * row_bytes;
        uint8_t packets = r.u8();
        for (int p = 0; p < packets && !r.overrun; ++p) {
            const uint8_t* head = r.next(2);  // skip, size
            if (!head) return;
            at += head[0];
            auto size = static_cast<int8_t>(head[1]);
            if (size >= 0) {
                // Literal pixels; a payload that ends early gives what it holds.
                copy_pixels(pixels, at, r.take(static_cast<size_t>(size)));
                at += size;
            } else {
                const uint8_t* value = r.next(1);
                if (!value) return;
                fill_pixels(pixels, at, -size, *value);
                at -= size;
            }
        }
    }
}

void decode_brun(payload_bytes payload, screen_pixels pixels, uint16_t height) {
    byte_reader r{payload};
    int32_t lines = std::min<int32_t>(height, pc::vga_height);
    for (int32_t y = 0; y < lines && !r.overrun; ++y) {
        int32_t at = y * row_bytes;
        uint8_t packets = r.u8();
        for (int p = 0; p < packets && !r.overrun; ++p) {
            // The opposite sign rule from FLI_LC: positive is a run, negative literal data.
            auto size = static_cast<int8_t>(r.u8());
            if (size >= 0) {
                const uint8_t* value = r.next(1);
                if (!value) return;
                fill_pixels(pixels, at, size, *value);
                at += size;
            } else {
                copy_pixels(pixels, at, r.take(static_cast<size_t>(-size)));
                at -= size;
            }
        }
    }
}

void decode_black(screen_pixels pixels) { std::memset(pixels.data(), 0, pixels.size()); }

void decode_copy(payload_bytes payload, screen_pixels pixels) {
    // A chunk shorter than the screen gives the pixels it holds.
    std::memcpy(pixels.data(), payload.data(), std::min<size_t>(payload.size(), pc::vga_bytes));
}

}  // namespace tamblo
