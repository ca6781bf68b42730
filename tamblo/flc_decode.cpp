#include "tamblo/flc_decode.h"

#include <algorithm>
#include <cstring>

#include "tamblo/byte_reader.h"
#include "tamblo/decode.h"
#include "tamblo/pixel_moves.h"

namespace tamblo {

namespace {

constexpr size_t chunk_header_bytes = 6;

// DELTA_FLC's words: the top two bits say what the word is.
constexpr uint16_t opcode_bits = 0xC000;
constexpr uint16_t packet_count = 0x0000;  // packets of the line that follows
constexpr uint16_t last_byte = 0x8000;     // the low byte goes to the line's last pixel
constexpr uint16_t line_skip = 0xC000;     // the negated word: lines passed over

// Pixel writes of a line: from column `x` of the row, cut at the row's end.
void put_bytes(flc_picture& p, int y, int64_t x, std::span<const uint8_t> data) {
    if (x >= p.width || data.empty()) return;
    const auto n = std::min<int64_t>(static_cast<int64_t>(data.size()), p.width - x);
    move_short(p.row(y) + x, data.data(), static_cast<size_t>(n));
}

void put_run(flc_picture& p, int y, int64_t x, int64_t count, uint8_t value) {
    if (x >= p.width || count <= 0) return;
    fill_short(p.row(y) + x, value, static_cast<size_t>(std::min<int64_t>(count, p.width - x)));
}

void put_pairs(flc_picture& p, int y, int64_t x, int64_t pairs, const uint8_t* pair) {
    if (x >= p.width || pairs <= 0) return;
    fill_pairs(p.row(y) + x, pair[0], pair[1], static_cast<size_t>(std::min<int64_t>(2 * pairs, p.width - x)));
}

// One line of DELTA_FLC: `packets` of a column skip and a signed count of words, copied
// (positive) or one word repeated (negative).
void delta_flc_line(byte_reader& r, flc_picture& p, int y, uint16_t packets) {
    int64_t x = 0;
    for (uint32_t k = 0; k < packets; ++k) {
        const uint8_t* head = r.next(2);  // skip, count
        if (!head) return;
        x += head[0];
        const auto count = static_cast<int8_t>(head[1]);
        if (count >= 0) {
            put_bytes(p, y, x, r.take(2 * static_cast<size_t>(count)));
            x += 2 * count;
        } else {
            const uint8_t* pair = r.next(2);
            if (!pair) return;
            put_pairs(p, y, x, -count, pair);
            x -= 2 * count;
        }
    }
}

// One line of DELTA_FLI: `packets` of a column skip and a signed size, literal bytes (positive)
// or one byte repeated (negative).
void delta_fli_line(byte_reader& r, flc_picture& p, int y, uint8_t packets) {
    int64_t x = 0;
    for (int k = 0; k < packets; ++k) {
        const uint8_t* head = r.next(2);  // skip, size
        if (!head) return;
        x += head[0];
        const auto size = static_cast<int8_t>(head[1]);
        if (size >= 0) {
            put_bytes(p, y, x, r.take(static_cast<size_t>(size)));
            x += size;
        } else {
            const uint8_t* value = r.next(1);
            if (!value) return;
            put_run(p, y, x, -size, *value);
            x -= size;
        }
    }
}

}  // namespace

void flc_picture::changed(int first, int last) {
    if (last_changed < first_changed) {
        first_changed = first;
        last_changed = last;
        return;
    }
    first_changed = std::min(first_changed, first);
    last_changed = std::max(last_changed, last);
}

void reset_picture(flc_picture& p, int width, int height) {
    p.width = std::max(width, 0);
    p.height = std::max(height, 0);
    p.pixels.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), 0);
    p.forget_changes();
}

void decode_flc_chunks(flc_picture& p, int16_t chunk_count, std::span<const uint8_t> body) {
    byte_reader r{body};
    for (int16_t i = 0; i < chunk_count; ++i) {
        if (r.remaining() < chunk_header_bytes) break;
        // FLC chunks use all 32 bits of their size: a picture's chunk may pass 64 KiB.
        const uint32_t size = r.u32();
        const uint16_t type = r.u16();
        if (size < chunk_header_bytes) break;  // no way on to the next chunk
        const std::span<const uint8_t> payload = r.take(size - chunk_header_bytes);
        switch (type) {
        case flc_chunk::color_256: decode_color_256(payload); break;
        case flc_chunk::color_64:
            load_dac(payload);
            store_cmap(payload, colour_map{cmap.data(), cmap_bytes});
            break;
        case flc_chunk::delta_flc: decode_delta_flc(payload, p); break;
        case flc_chunk::delta_fli: decode_delta_fli(payload, p); break;
        case flc_chunk::black: decode_flc_black(p); break;
        case flc_chunk::byte_run: decode_byte_run(payload, p); break;
        case flc_chunk::copy: decode_flc_copy(payload, p); break;
        default: break;
        }
    }
}

void decode_color_256(std::span<const uint8_t> payload) {
    load_dac_256(payload);
    store_cmap_256(payload, colour_map{cmap.data(), cmap_bytes});
}

void decode_delta_flc(std::span<const uint8_t> payload, flc_picture& p) {
    byte_reader r{payload};
    uint32_t lines = r.u16();  // lines that have a packet count; skips and last bytes do not count
    int64_t y = 0;
    while (lines > 0 && y < p.height) {
        const uint16_t word = r.u16();
        if (r.overrun) return;
        switch (word & opcode_bits) {
        case line_skip: y += 0x10000 - word; continue;
        case last_byte:
            if (p.width == 0) continue;
            p.row(static_cast<int>(y))[p.width - 1] = static_cast<uint8_t>(word);
            p.changed(static_cast<int>(y), static_cast<int>(y));
            continue;
        case packet_count: break;
        default: return;  // 4000h-7FFFh mean nothing: the rest of the chunk cannot be read
        }
        if (word > 0) {
            delta_flc_line(r, p, static_cast<int>(y), word);
            p.changed(static_cast<int>(y), static_cast<int>(y));
        }
        ++y;
        --lines;
    }
}

void decode_delta_fli(std::span<const uint8_t> payload, flc_picture& p) {
    byte_reader r{payload};
    int64_t y = r.u16();
    const uint16_t lines = r.u16();
    for (uint32_t l = 0; l < lines && y < p.height && !r.overrun; ++l, ++y) {
        const uint8_t packets = r.u8();
        if (packets == 0) continue;
        delta_fli_line(r, p, static_cast<int>(y), packets);
        p.changed(static_cast<int>(y), static_cast<int>(y));
    }
}

void decode_byte_run(std::span<const uint8_t> payload, flc_picture& p) {
    byte_reader r{payload};
    for (int y = 0; y < p.height && !r.overrun; ++y) {
        // The line's packet count is passed over: a line wider than 255 packets can hold is
        // filled to its width instead, as FLC lines are.
        r.u8();
        int64_t x = 0;
        while (x < p.width && !r.overrun) {
            // The sign rule of FLI_BRUN: positive is a run, negative literal data; a size of 0 takes
            // its byte and writes nothing.
            const auto size = static_cast<int8_t>(r.u8());
            if (r.overrun) break;
            if (size >= 0) {
                const uint8_t* value = r.next(1);
                if (!value) break;
                put_run(p, y, x, size, *value);
                x += size;
            } else {
                put_bytes(p, y, x, r.take(static_cast<size_t>(-size)));
                x -= size;
            }
        }
        p.changed(y, y);
    }
}

void decode_flc_black(flc_picture& p) {
    std::fill(p.pixels.begin(), p.pixels.end(), uint8_t{0});
    if (p.height > 0) p.changed(0, p.height - 1);
}

void decode_flc_copy(std::span<const uint8_t> payload, flc_picture& p) {
    // Each row is stored in a whole number of 4-byte words; a chunk of exactly width x height
    // bytes has its rows unpadded. A chunk shorter than that gives the rows it holds.
    const auto width = static_cast<size_t>(p.width);
    const size_t stride = payload.size() == p.pixels.size() ? width : (width + 3) / 4 * 4;
    int y = 0;
    for (size_t at = 0; y < p.height && at < payload.size(); ++y, at += stride)
        std::memcpy(p.row(y), payload.data() + at, std::min(width, payload.size() - at));
    if (y > 0) p.changed(0, y - 1);
}

}  // namespace tamblo
