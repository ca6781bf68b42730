// PNG files: writing the screen's pictures, in palette form where they have few enough colours.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/dos/output_folder.h"
#include "platform/pc/workers.h"
#include "platform/picture/picture.h"
#include "platform/picture/png_format.h"

namespace pc {
namespace {

constexpr size_t idat_bytes = 64 * 1024;  // compressed data per IDAT chunk

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t crc_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + crc_from, static_cast<uInt>(out.size() - crc_from));
    put_u32(out, static_cast<uint32_t>(crc));
}

// The filtered form of `row` (filter type byte first) into `line`; `above` is the previous row
// unfiltered (zeros for the first), `bpp` the bytes of a pixel, at least 1.
void filter_row(uint8_t type, std::span<const uint8_t> row, std::span<const uint8_t> above, size_t bpp,
                std::vector<uint8_t>& line) {
    line[0] = type;
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
        const int guess = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? png::paeth(a, b, c) : 0;
        line[i + 1] = static_cast<uint8_t>(row[i] - guess);
    }
}

// The image data before compression: each row's filter type, then the row filtered by it. Rows
// are put into their place by `row_of(y, row)`.
template <typename row_fn>
std::vector<uint8_t> filtered_rows(size_t height, size_t stride, size_t bpp, uint8_t filter, row_fn row_of) {
    const size_t line_bytes = stride + 1;
    std::vector<uint8_t> data(height * line_bytes), row(stride), above(stride, 0), line(line_bytes);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* at = data.data() + y * line_bytes;
        if (filter == 0) {
            row_of(y, std::span(at + 1, stride));
            continue;
        }
        row_of(y, std::span(row));
        filter_row(filter, row, above, bpp, line);
        std::memcpy(at, line.data(), line_bytes);
        row.swap(above);
    }
    return data;
}

// One piece of a deflate stream: its input, the 32 KB before it as the dictionary (its matches may
// reach back into the piece before), and what it compresses to, ending on a byte boundary.
struct segment {
    std::span<const uint8_t> in, dictionary;
    bool last = false;
    std::vector<uint8_t> out;
    uLong adler = 0;
    bool ok = false;
};

void deflate_segment(segment& s, const png_compression& how) {
    s.adler = adler32(adler32(0, nullptr, 0), s.in.data(), static_cast<uInt>(s.in.size()));
    z_stream z{};
    if (deflateInit2(&z, how.level, Z_DEFLATED, -15, how.mem_level, how.strategy) != Z_OK) return;
    bool ok = s.dictionary.empty() ||
              deflateSetDictionary(&z, s.dictionary.data(), static_cast<uInt>(s.dictionary.size())) == Z_OK;
    s.out.resize(deflateBound(&z, s.in.size()) + 16);  // room for the flush's empty block
    z.next_in = const_cast<Bytef*>(s.in.data());       // zlib's input pointer is not const
    z.avail_in = static_cast<uInt>(s.in.size());
    z.next_out = s.out.data();
    z.avail_out = static_cast<uInt>(s.out.size());
    const int status = ok ? deflate(&z, s.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    ok = s.last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0;
    s.out.resize(s.out.size() - z.avail_out);
    deflateEnd(&z);
    s.ok = ok;
}

// The zlib header of a stream compressed at `level`: deflate with a 32 KB window, the level's
// class, and the check bits that make the pair a multiple of 31.
std::array<uint8_t, 2> zlib_header(int level) {
    const int level_class = level == Z_DEFAULT_COMPRESSION ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const int first = 0x78, second = level_class << 6;
    return {static_cast<uint8_t>(first), static_cast<uint8_t>(second + 31 - (first * 256 + second) % 31)};
}

// Pictures of the screen compress at a few hundred MB a second: a tall text picture takes longer
// than the rest of a run. Its data is cut into pieces of this size, compressed side by side by the
// process's workers that are free (none while the batch keeps them all busy: the pieces are then
// compressed one after the other) and joined into one stream. The pieces depend on the size alone,
// so a picture always gives the same file.
constexpr size_t segment_bytes = 512 * 1024;

void deflate_all(std::vector<segment>& segments, const png_compression& how) {
    if (segments.size() == 1) return deflate_segment(segments[0], how);
    workers().share(segments.size(), [&](size_t k) { deflate_segment(segments[k], how); });
}

// The image data as one zlib stream. Empty when zlib fails.
std::vector<uint8_t> zlib_stream(std::span<const uint8_t> data, const png_compression& how) {
    std::vector<segment> segments;
    for (size_t at = 0; at == 0 || at < data.size(); at += segment_bytes) {
        segment s;
        s.in = data.subspan(at, std::min(segment_bytes, data.size() - at));
        const size_t reach = std::min<size_t>(at, 32 * 1024);
        s.dictionary = data.subspan(at - reach, reach);
        s.last = at + segment_bytes >= data.size();
        segments.push_back(std::move(s));
    }
    deflate_all(segments, how);
    const std::array<uint8_t, 2> header = zlib_header(how.level);
    std::vector<uint8_t> stream(header.begin(), header.end());
    uLong adler = adler32(0, nullptr, 0);
    for (const segment& s : segments) {
        if (!s.ok) return {};
        stream.insert(stream.end(), s.out.begin(), s.out.end());
        adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.in.size()));
    }
    put_u32(stream, static_cast<uint32_t>(adler));
    return stream;
}

// The image data compressed into IDAT chunks. false when zlib fails.
bool put_image_data(std::vector<uint8_t>& out, std::span<const uint8_t> data, const png_compression& how) {
    const std::vector<uint8_t> stream = zlib_stream(data, how);
    if (stream.empty()) return false;
    for (size_t at = 0; at < stream.size(); at += idat_bytes)
        put_chunk(out, "IDAT", std::span(stream).subspan(at, std::min(idat_bytes, stream.size() - at)));
    return true;
}

std::vector<uint8_t> header_of(int width, int height, uint8_t depth, uint8_t colour_type) {
    std::vector<uint8_t> header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {depth, colour_type, 0, 0, 0});  // deflate, filters, no interlace
    return header;
}

// What a palette picture's pixels show: `remap` takes each index to its place in `colours`, the
// distinct colours the pixels use, in the order of their first index. false when an index lies
// beyond the palette.
bool used_colours(const indexed_image& image, size_t pixels, std::array<uint8_t, 256>& remap,
                  std::vector<rgb8>& colours) {
    std::array<bool, 256> used{};
    for (size_t i = 0; i < pixels; ++i) used[image.index[i]] = true;
    for (size_t v = 0; v < used.size(); ++v) {
        if (!used[v]) continue;
        if (v >= image.palette.size()) return false;
        const auto same = std::find(colours.begin(), colours.end(), image.palette[v]);
        remap[v] = static_cast<uint8_t>(same - colours.begin());
        if (same == colours.end()) colours.push_back(image.palette[v]);
    }
    return true;
}

// One picture row of indices as `depth`-bit palette samples, through `remap`.
void pack_row(std::span<const uint8_t> in, const std::array<uint8_t, 256>& remap, uint8_t depth,
              std::span<uint8_t> row) {
    const size_t width = in.size();
    if (depth == 8) {
        for (size_t x = 0; x < width; ++x) row[x] = remap[in[x]];
        return;
    }
    // Two pixels a byte, the left one in the high bits.
    for (size_t x = 0; x + 1 < width; x += 2) row[x / 2] = static_cast<uint8_t>(remap[in[x]] << 4 | remap[in[x + 1]]);
    if (width % 2) row[width / 2] = static_cast<uint8_t>(remap[in[width - 1]] << 4);
}

}  // namespace

std::vector<uint8_t> encode_png(const indexed_image& image, const png_compression& how) {
    if (image.width <= 0 || image.height <= 0) return {};
    const size_t width = static_cast<size_t>(image.width), pixels = width * static_cast<size_t>(image.height);
    if (image.index.size() < pixels) return {};
    std::array<uint8_t, 256> remap{};
    std::vector<rgb8> colours;
    if (!used_colours(image, pixels, remap, colours)) return {};
    const uint8_t depth = colours.size() <= 16 ? 4 : 8;
    std::vector<uint8_t> out(png::signature.begin(), png::signature.end()), plte;
    put_chunk(out, "IHDR", header_of(image.width, image.height, depth, 3));
    for (const rgb8& c : colours) plte.insert(plte.end(), {c.r, c.g, c.b});
    put_chunk(out, "PLTE", plte);
    const size_t stride = depth == 4 ? (width + 1) / 2 : width;
    const std::vector<uint8_t> data =
        filtered_rows(static_cast<size_t>(image.height), stride, 1, how.filter, [&](size_t y, std::span<uint8_t> row) {
            pack_row({image.index.data() + y * width, width}, remap, depth, row);
        });
    if (!put_image_data(out, data, how)) return {};
    put_chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> encode_rgb_png(const rgb_image& image, const png_compression& how) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3)
        return {};
    std::vector<uint8_t> out(png::signature.begin(), png::signature.end());
    put_chunk(out, "IHDR", header_of(image.width, image.height, 8, 2));
    const size_t stride = static_cast<size_t>(image.width) * 3;
    const std::vector<uint8_t> data = filtered_rows(
        static_cast<size_t>(image.height), stride, 3, how.filter,
        [&](size_t y, std::span<uint8_t> row) { std::memcpy(row.data(), image.rgb.data() + y * stride, stride); });
    if (!put_image_data(out, data, how)) return {};
    put_chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> encode_png(const rgb_image& image, const png_compression& how) {
    if (const std::optional<indexed_image> indexed = to_indexed(image)) return encode_png(*indexed, how);
    return encode_rgb_png(image, how);
}

namespace {

template <typename image_type>
bool write_png_of(const std::filesystem::path& file, const image_type& image) {
    const std::vector<uint8_t> bytes = encode_png(image);
    std::string error;
    return !bytes.empty() && write_output_file(file, bytes, error);
}

}  // namespace

bool write_png(const std::filesystem::path& file, const indexed_image& image) { return write_png_of(file, image); }
bool write_png(const std::filesystem::path& file, const rgb_image& image) { return write_png_of(file, image); }

}  // namespace pc
