/*
 * Builds FLI and FLC animations byte by byte, from the inside out: row encoders turn pixels into
 * packets, chunk encoders join the rows and wrap them with a size and type, frames collect chunks,
 * and a file puts a 128-byte header before the frames. Delta encoders compare two pictures and
 * return nothing when they are equal. Sizes and counts are worked out from the content, but some
 * can be overridden, so that a header may disagree with what follows it. The functions share no
 * state, so the caller must keep track of which picture a delta builds on.
 */
#include "support/fli_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support::fli {

namespace {

// Low byte first, as the format wants: AF12h is written as 12 AF.
void put16(bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(bytes& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Does not check bounds: the caller must make sure that four bytes exist at `at`.
uint32_t get32(const bytes& in, size_t at) {
    return static_cast<uint32_t>(in[at]) | (static_cast<uint32_t>(in[at + 1]) << 8) |
           (static_cast<uint32_t>(in[at + 2]) << 16) | (static_cast<uint32_t>(in[at + 3]) << 24);
}

// Length of the run of equal bytes starting at `at`, at most `limit`, within [at, end).
int run_length(const uint8_t* row, int at, int end, int limit) {
    // Starts at 1 because the pixel at `at` counts itself, so `at` must lie before `end`.
    int n = 1;
    while (at + n < end && n < limit && row[at + n] == row[at]) ++n;
    return n;
}

// One row of `width` pixels as byte-run packets (FLI_BRUN's signs); `count` packets.
bytes byte_run_packets(const uint8_t* row, int row_width, int& count) {
    bytes packets;
    count = 0;
    int x = 0;
    while (x < row_width) {
        // A run size is a positive signed byte, hence at most 127; literals use the negative side
        // and reach 128.
        int run = run_length(row, x, row_width, 127);
        if (run >= 3) {
            packets.push_back(static_cast<uint8_t>(run));
            packets.push_back(row[x]);
            x += run;
        } else {
            // The stretch ends where a run of three begins. Its first pixel is known not to start
            // one, so x moves on by at least one. The row 1 2 5 5 5 5 gives FE 01 02 and then 04
            // 05, two packets.
            int start = x;
            while (x < row_width && x - start < 128 && run_length(row, x, row_width, 3) < 3) ++x;
            packets.push_back(static_cast<uint8_t>(-(x - start)));
            packets.insert(packets.end(), row + start, row + x);
        }
        ++count;
    }
    return packets;
}

// One row as FLI_BRUN packets: runs of 3 or more as positive sizes, the rest as literal
// stretches of at most 128 bytes with negative sizes, after the packet count.
bytes brun_line(const uint8_t* row) {
    int count = 0;
    const bytes packets = byte_run_packets(row, width, count);
    // The count fits its byte for a 320-pixel row: the worst case is one literal pixel before each
    // run of three, which makes 160 packets.
    bytes line{static_cast<uint8_t>(count)};
    line.insert(line.end(), packets.begin(), packets.end());
    return line;
}

// One row as FLI_LC packets against the row before: skips over unchanged pixels, changed ones
// as literal stretches (positive size, at most 127) or runs (negative size, at most 128).
bytes lc_line(const uint8_t* before, const uint8_t* after) {
    bytes packets;
    int count = 0;
    int x = 0;
    int pos = 0;  // where the write point stands
    while (true) {
        while (x < width && before[x] == after[x]) ++x;
        // Unchanged pixels at the end of the row need no packet. A row without changes becomes the
        // single byte 0, its packet count.
        if (x == width) break;
        int skip = x - pos;
        // A gap of 300 gives the packet 255, 0 and then a skip of 45 in the packet that carries
        // the pixels.
        while (skip > 255) {  // a skip too long for one byte: an empty literal packet carries it
            packets.insert(packets.end(), {255, 0});
            ++count;
            skip -= 255;
            pos += 255;
        }
        packets.push_back(static_cast<uint8_t>(skip));
        // Looks only at the new row, so a run may pass over pixels that did not change; writing
        // their own value again does no harm.
        int run = run_length(after, x, width, 128);
        if (run >= 3) {
            // The signs are the reverse of FLI_BRUN's: here a run of 5 is written as FB, a stretch
            // of 5 as 05.
            packets.push_back(static_cast<uint8_t>(-run));
            packets.push_back(after[x]);
            x += run;
        } else {
            int start = x;
            while (x < width && x - start < 127 && before[x] != after[x] && run_length(after, x, width, 3) < 3) {
                ++x;
            }
            packets.push_back(static_cast<uint8_t>(x - start));
            packets.insert(packets.end(), after + start, after + x);
        }
        // Skips count from the end of the last packet, not from the start of the row.
        pos = x;
        ++count;
    }
    bytes line{static_cast<uint8_t>(count)};
    line.insert(line.end(), packets.begin(), packets.end());
    return line;
}

// One row as DELTA_FLC packets over its first `even` pixels (an even count), word by word: column
// skips in bytes (an empty packet carries a skip too long for one), runs of 2 or more equal
// words, literal stretches of at most 127 words.
bytes delta_flc_packets(const uint8_t* before, const uint8_t* after, int even, int& count, int& end) {
    // Both pixels of a word are written together, so a change in either one marks the word.
    auto word_changed = [&](int x) { return before[x] != after[x] || before[x + 1] != after[x + 1]; };
    auto same_word = [&](int a, int b) { return after[a] == after[b] && after[a + 1] == after[b + 1]; };
    bytes packets;
    count = 0;
    int x = 0, pos = 0;
    while (true) {
        while (x < even && !word_changed(x)) x += 2;
        if (x >= even) break;
        int skip = x - pos;
        // x and pos stay even, and 254 is the largest even skip a byte can hold. A gap of 600
        // becomes 254, 254 and 92.
        while (skip > 254) {
            packets.insert(packets.end(), {254, 0});
            ++count;
            skip -= 254;
        }
        packets.push_back(static_cast<uint8_t>(skip));
        // Counted in words of two pixels: the limit of 128 words covers 256 pixels and still fits
        // a negative byte.
        int run = 1;
        while (x + 2 * run < even && run < 128 && same_word(x, x + 2 * run)) ++run;
        if (run >= 2) {
            packets.push_back(static_cast<uint8_t>(-run));
            packets.insert(packets.end(), {after[x], after[x + 1]});
            x += 2 * run;
        } else {
            int start = x;
            // Stops before a word that equals its successor, so that the pair can become a run
            // packet.
            while (x < even && (x - start) / 2 < 127 && word_changed(x) && !(x + 2 < even && same_word(x, x + 2)))
                x += 2;
            if (x == start) x += 2;
            packets.push_back(static_cast<uint8_t>((x - start) / 2));
            packets.insert(packets.end(), after + start, after + x);
        }
        pos = x;
        ++count;
    }
    // Tells the caller where the last packet stopped, so that a further packet for an odd last
    // pixel can take its skip from there. It is 0 when nothing was written.
    end = pos;
    return packets;
}

}  // namespace

bytes chunk(uint16_t type, const bytes& payload) {
    bytes out;
    // The size includes the 6 bytes of size and type, so an empty chunk says 6.
    put32(out, static_cast<uint32_t>(payload.size() + 6));
    put16(out, type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bytes color_chunk(const std::vector<colour_packet>& packets) {
    bytes payload;
    put16(payload, static_cast<uint16_t>(packets.size()));
    // A packet's skip counts from the colour after the previous packet. `rgb` is copied as it is,
    // so its length is not checked against `count`.
    for (const colour_packet& p : packets) {
        payload.push_back(p.skip);
        payload.push_back(p.count);
        payload.insert(payload.end(), p.rgb.begin(), p.rgb.end());
    }
    return chunk(color, payload);
}

// A count of 0 stands for 256 colours, so `rgb` should hold 768 bytes.
bytes palette_chunk(const bytes& rgb) { return color_chunk({{0, 0, rgb}}); }

bytes lc_chunk(uint16_t first_line, uint16_t line_count, const bytes& lines) {
    bytes payload;
    put16(payload, first_line);
    put16(payload, line_count);
    payload.insert(payload.end(), lines.begin(), lines.end());
    return chunk(lc, payload);
}

bytes brun_chunk(const bytes& lines) { return chunk(brun, lines); }
bytes black_chunk() { return chunk(black, {}); }
bytes copy_chunk(const picture& p) { return chunk(copy, p); }

bytes brun_encode(const picture& p) {
    bytes lines;
    for (int y = 0; y < height; ++y) {
        bytes line = brun_line(p.data() + y * width);
        lines.insert(lines.end(), line.begin(), line.end());
    }
    return brun_chunk(lines);
}

std::optional<bytes> lc_encode(const picture& before, const picture& after) {
    int first = 0, last = height - 1;
    auto same_row = [&](int y) {
        return std::equal(before.begin() + y * width, before.begin() + (y + 1) * width, after.begin() + y * width);
    };
    while (first < height && same_row(first)) ++first;
    // No differing row means no chunk. Past this point one exists, so the search from the bottom
    // needs no bound of its own.
    if (first == height) return std::nullopt;
    while (same_row(last)) --last;
    bytes lines;
    // Unchanged rows between the first and last changed ones still need their entry, the single
    // byte 0. Changes in rows 50 and 119 alone give 70 lines.
    for (int y = first; y <= last; ++y) {
        bytes line = lc_line(before.data() + y * width, after.data() + y * width);
        lines.insert(lines.end(), line.begin(), line.end());
    }
    return lc_chunk(static_cast<uint16_t>(first), static_cast<uint16_t>(last - first + 1), lines);
}

bytes frame(const std::vector<bytes>& chunks) {
    bytes body;
    for (const bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return raw_frame(static_cast<int16_t>(chunks.size()), body);
}

bytes raw_frame(int16_t chunk_count, const bytes& body, uint16_t magic, std::optional<uint32_t> size) {
    bytes out;
    // A given size or chunk count is written even if it does not match the body; otherwise the
    // size includes the 16-byte frame header.
    put32(out, size.value_or(static_cast<uint32_t>(body.size() + 16)));
    put16(out, magic);
    put16(out, static_cast<uint16_t>(chunk_count));
    // Eight bytes are written so far; zeros fill the rest of the header.
    out.resize(16, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes file(const std::vector<bytes>& frames, const file_options& options) {
    bytes out;
    size_t total = 128;
    for (const bytes& f : frames) total += f.size();
    put32(out, static_cast<uint32_t>(total));
    put16(out, options.magic);
    // Only the number in the header can be overridden; the frames themselves are all written.
    put16(out, static_cast<uint16_t>(options.frame_count.value_or(static_cast<int16_t>(frames.size()))));
    put16(out, options.width);
    put16(out, options.height);
    put16(out, 8);  // depth
    put16(out, 0);  // flags
    put16(out, options.speed);
    out.resize(128, 0);
    for (const bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

void write(const std::filesystem::path& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<size_t> frame_offsets(const bytes& file_bytes) {
    std::vector<size_t> offsets;
    size_t at = 128;
    // Room for a whole frame header also keeps get32 within the data.
    while (at + 16 <= file_bytes.size()) {
        uint32_t size = get32(file_bytes, at);
        // A size below 16 could stop the walk from advancing, and one beyond the end marks a
        // cut-off frame; neither is listed. Comparing with the bytes left avoids an overflow in at
        // + size. Frames of 40 and 16 bytes give the offsets 128 and 168.
        if (size < 16 || size > file_bytes.size() - at) break;
        offsets.push_back(at);
        at += size;
    }
    return offsets;
}

namespace flc {

image blank(int width, int height, uint8_t value) {
    return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height), value)};
}

bytes color_256_chunk(const std::vector<colour_packet>& packets) {
    bytes c = color_chunk(packets);
    // The type follows the 4-byte size. Changing its low byte is enough, since both colour chunk
    // types are below 256.
    c[4] = static_cast<uint8_t>(color_256);
    return c;
}

bytes palette_256_chunk(const bytes& rgb) { return color_256_chunk({{0, 0, rgb}}); }

bytes byte_run_encode(const image& p) {
    bytes lines;
    for (int y = 0; y < p.height; ++y) {
        int count = 0;
        bytes packets = byte_run_packets(p.pixels.data() + static_cast<size_t>(y) * p.width, p.width, count);
        // Wide rows can need more packets than this byte can count; FLC readers unpack until the
        // row is full instead.
        lines.push_back(static_cast<uint8_t>(count));
        lines.insert(lines.end(), packets.begin(), packets.end());
    }
    return chunk(byte_run, lines);
}

std::optional<bytes> delta_flc_encode(const image& before, const image& after, last_pixel how) {
    // Word packets cover only the even part: for a width of 321 that is 320 pixels, and the last
    // one needs one of the two ways below.
    const int w = after.width, even = w & ~1;
    const bool odd = (w & 1) != 0;
    bytes lines;
    int encoded = 0, skipped = 0;
    for (int y = 0; y < after.height; ++y) {
        const uint8_t* b = before.pixels.data() + static_cast<size_t>(y) * w;
        const uint8_t* a = after.pixels.data() + static_cast<size_t>(y) * w;
        const bool last_changed = b[w - 1] != a[w - 1];
        int count = 0, end = 0;
        bytes packets = delta_flc_packets(b, a, even, count, end);
        const bool straddle = odd && last_changed && how == last_pixel::word_past_the_end;
        if (straddle) {
            // The last pixel as a word whose second byte lies past the row's end.
            int skip = w - 1 - end;
            // The skip starts where the word packets ended. If only the last of 321 pixels
            // changed, the skip of 320 becomes 254, 0 and then 66, 1 with the pixel and a zero
            // byte: two packets.
            for (; skip > 254; skip -= 254, ++count) packets.insert(packets.end(), {254, 0});
            packets.insert(packets.end(), {static_cast<uint8_t>(skip), 1, a[w - 1], 0});
            ++count;
        }
        const bool last_byte = last_changed && how == last_pixel::last_byte_word;
        // A row whose only change goes into a last-byte word has no packets but must still be
        // written.
        if (count == 0 && !last_byte) {
            ++skipped;
            continue;
        }
        // Skipped rows are held back until a changed row follows, so those at the bottom leave no
        // trace. Three rows give FFFD, whose two top bits mark a skip.
        if (skipped > 0) put16(lines, static_cast<uint16_t>(-skipped));
        skipped = 0;
        // The top bits 10 mark a last-pixel word, for example 802A for the value 2A. It must come
        // before the packet count, which ends the row's leading words.
        if (last_byte) put16(lines, static_cast<uint16_t>(0x8000 | a[w - 1]));
        put16(lines, static_cast<uint16_t>(count));
        lines.insert(lines.end(), packets.begin(), packets.end());
        // The line count at the head of the chunk takes in only rows with data, not the skip
        // words.
        ++encoded;
    }
    if (encoded == 0) return std::nullopt;
    bytes payload;
    put16(payload, static_cast<uint16_t>(encoded));
    payload.insert(payload.end(), lines.begin(), lines.end());
    return chunk(delta_flc, payload);
}

std::optional<bytes> delta_fli_encode(const image& before, const image& after) {
    const int w = after.width;
    auto same_row = [&](int y) {
        return std::equal(before.pixels.begin() + y * w, before.pixels.begin() + (y + 1) * w,
                          after.pixels.begin() + y * w);
    };
    int first = 0, last = after.height - 1;
    while (first < after.height && same_row(first)) ++first;
    if (first == after.height) return std::nullopt;
    while (same_row(last)) --last;
    bytes payload;
    put16(payload, static_cast<uint16_t>(first));
    put16(payload, static_cast<uint16_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* b = before.pixels.data() + static_cast<size_t>(y) * w;
        const uint8_t* a = after.pixels.data() + static_cast<size_t>(y) * w;
        bytes packets;
        int count = 0, x = 0, pos = 0;
        while (true) {
            while (x < w && b[x] == a[x]) ++x;
            if (x == w) break;
            int skip = x - pos;
            while (skip > 255) {
                packets.insert(packets.end(), {255, 0});
                ++count;
                skip -= 255;
                pos += 255;
            }
            packets.push_back(static_cast<uint8_t>(skip));
            int run = run_length(a, x, w, 128);
            if (run >= 3) {
                packets.push_back(static_cast<uint8_t>(-run));
                packets.push_back(a[x]);
                x += run;
            } else {
                int start = x;
                while (x < w && x - start < 127 && b[x] != a[x] && run_length(a, x, w, 3) < 3) ++x;
                packets.push_back(static_cast<uint8_t>(x - start));
                packets.insert(packets.end(), a + start, a + x);
            }
            pos = x;
            ++count;
        }
        // Images here may be wider than in FLI: 512 pixels with every second one changed, and no
        // runs, would need 256 packets, which the count byte cannot hold.
        if (count > 255) throw std::length_error("a DELTA_FLI line holds at most 255 packets");
        payload.push_back(static_cast<uint8_t>(count));
        payload.insert(payload.end(), packets.begin(), packets.end());
    }
    return chunk(delta_fli, payload);
}

bytes copy_chunk(const image& p, bool padded) {
    if (!padded) return chunk(copy, p.pixels);
    // Rounds the row up to a multiple of four: 5 pixels take 8 bytes, the last three of them zero.
    const size_t stride = (static_cast<size_t>(p.width) + 3) / 4 * 4;
    bytes rows(stride * static_cast<size_t>(p.height), 0);
    for (int y = 0; y < p.height; ++y)
        std::copy_n(p.pixels.begin() + static_cast<long>(y) * p.width, p.width,
                    rows.begin() + static_cast<long>(stride) * y);
    return chunk(copy, rows);
}

bytes postage_stamp_chunk() {
    // Height, width, then a 4x3 picture copied (a COPY chunk of its own); players pass it over.
    bytes payload;
    put16(payload, 3);
    put16(payload, 4);
    put16(payload, 1);  // the stamp's colour translation
    // Twelve bytes are the 4 by 3 pixels, each of value 7.
    bytes inner = chunk(16, bytes(12, 7));
    payload.insert(payload.end(), inner.begin(), inner.end());
    return chunk(postage_stamp, payload);
}

bytes prefix(const std::vector<bytes>& chunks) {
    bytes body;
    for (const bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    // A prefix has the same 16-byte header as a frame and differs by its magic; file() puts it
    // before the first frame and leaves it out of the frame count.
    return raw_frame(static_cast<int16_t>(chunks.size()), body, prefix_magic);
}

bytes file(const std::vector<bytes>& frames, const file_options& o) {
    // With `ring` set, the last entry of `frames` is the ring frame. It is written but not
    // counted, so five entries give a count of 4.
    const size_t ring = o.ring && !frames.empty() ? 1 : 0;
    uint32_t total = 128 + static_cast<uint32_t>(o.prefix.size());
    for (const bytes& f : frames) total += static_cast<uint32_t>(f.size());
    const uint32_t first = 128 + static_cast<uint32_t>(o.prefix.size());
    const uint32_t second = frames.empty() ? 0 : first + static_cast<uint32_t>(frames[0].size());
    bytes out;
    put32(out, total);
    put16(out, 0xAF12);
    put16(out, static_cast<uint16_t>(o.frame_count.value_or(static_cast<int16_t>(frames.size() - ring))));
    put16(out, o.width);
    put16(out, o.height);
    put16(out, o.depth);
    put16(out, o.ring ? 3 : 0);  // flags: the file was finished, its ring frame written
    put32(out, o.speed_ms);
    // The offsets of the first two frames belong at bytes 80 and 84. With no prefix and a first
    // frame of 100 bytes they are 128 and 228.
    out.resize(80, 0);
    put32(out, o.first_frame.value_or(first));
    put32(out, o.second_frame.value_or(second));
    out.resize(128, 0);
    out.insert(out.end(), o.prefix.begin(), o.prefix.end());
    for (const bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

}  // namespace flc

bytes two_frames() {
    bytes rgb(768);
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = static_cast<uint8_t>(i % 64);
        rgb[i * 3 + 1] = static_cast<uint8_t>((i / 4) % 64);
        rgb[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    picture first(pixels), second(pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            first[y * width + x] = static_cast<uint8_t>((x / 10 + y / 10) & 0xFF);
            second[y * width + x] = static_cast<uint8_t>((x * y / 64) & 0xFF);
        }
    }
    // The first frame holds a full picture and the second only the changes to it, so the second
    // cannot be shown alone.
    return file({frame({palette_chunk(rgb), brun_encode(first)}), frame({lc_encode(first, second).value()})});
}

namespace {

picture stripes(int phase) {
    picture p(pixels);
    // Bands five pixels wide move by three pixels from row to row, which gives the encoders many
    // runs.
    for (int i = 0; i < pixels; ++i) p[i] = static_cast<uint8_t>((i % 320 + i / 320 * 3 + phase) / 5);
    return p;
}

picture noise(uint32_t seed) {
    picture p(pixels);
    for (auto& v : p) {
        // Unsigned overflow wraps, so a seed gives the same picture on each run; neighbouring
        // pixels rarely match, which makes mostly literal data.
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    return p;
}

}  // namespace

bytes every_chunk_type() {
    bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i % 64), uint8_t((i * 3) % 64), uint8_t(63 - i % 64)});
    picture a = noise(7), b = stripes(0), c = stripes(9);
    // Only every third pixel in rows 50 to 119 can differ from `a`, so the delta gets many short
    // packets and skips the rows above and below.
    picture a2 = a;
    for (int y = 50; y < 120; ++y)
        for (int x = 10; x < 300; x += 3) a2[y * 320 + x] = static_cast<uint8_t>(x + y);
    picture black_picture(pixels, 0);
    // The order matters, since each delta builds on the picture left by the chunks before it: `a`
    // leads to `a2`, the empty frame keeps `b` for the step to `c`, and the last frame blackens
    // the screen before its delta from black.
    return file({
        frame({palette_chunk(palette), copy_chunk(a)}),
        frame({*lc_encode(a, a2)}),
        frame({black_chunk()}),
        frame({color_chunk({{3, 2, {1, 2, 3, 4, 5, 6}}, {250, 0, bytes(768, 33)}}), brun_encode(b)}),
        frame({}),
        frame({*lc_encode(b, c)}),
        frame({copy_chunk(a2), chunk(14, bytes(10, 1))}),
        frame({black_chunk(), *lc_encode(black_picture, c)}),
    });
}

}  // namespace testing_support::fli
