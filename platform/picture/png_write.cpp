// PNG files: writing the screen's pictures, in palette form where they have few enough colours.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dos/output_folder.h"
#include "platform/pc/workers.h"
#include "platform/picture/picture.h"
#include "platform/picture/png_deflate.h"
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

struct compressor_free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The image data as one zlib stream by libdeflate, whole, on this thread; its compressor (a few
// MB at the higher levels) kept for the thread's next picture. Empty when it fails.
std::vector<uint8_t> whole_buffer_stream(std::span<const uint8_t> data, int level) {
    thread_local std::unique_ptr<libdeflate_compressor, compressor_free> kept;
    thread_local int kept_level = -1;
    if (level < 0 || level > 12) return {};
    if (!kept || kept_level != level) {
        kept.reset(libdeflate_alloc_compressor(level));
        kept_level = level;
    }
    if (!kept) return {};
    const size_t bound = libdeflate_zlib_compress_bound(kept.get(), data.size());
    // Left unwritten beyond what it compresses to, so its pages are never touched.
    const auto room = std::make_unique_for_overwrite<uint8_t[]>(bound);
    const size_t size = libdeflate_zlib_compress(kept.get(), data.data(), data.size(), room.get(), bound);
    return {room.get(), room.get() + size};
}

constexpr size_t small_picture_bytes = 256 * 1024;
// Drawn art compresses to a tenth of its data or less; a picture whose stream stays above a
// quarter is close to noise (colours changing every cell), where libdeflate's deepest search
// takes ten times as long as ours and finds a percent or two.
constexpr size_t noise_ratio = 4;

// The image data, rows of `line` bytes, compressed into IDAT chunks. false when the compression fails.
bool put_image_data(std::vector<uint8_t>& out, std::span<const uint8_t> data, size_t line, const png_compression& how) {
    std::vector<uint8_t> stream = how.deflater == png_deflater::own          ? png::deflate_rows(data, line)
                                  : how.deflater == png_deflater::libdeflate ? whole_buffer_stream(data, how.level)
                                                                             : zlib_stream(data, how);
    if (how.deflater == png_deflater::own && data.size() <= small_picture_bytes &&
        stream.size() <= data.size() / noise_ratio) {
        // A picture of a screen or two has few repeats to find; a general search over it costs a
        // few milliseconds and at times finds more.
        std::vector<uint8_t> other = whole_buffer_stream(data, 9);
        if (!other.empty() && other.size() < stream.size()) stream.swap(other);
    }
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

// What a palette picture's pixels show: `remap` takes each index `used` marks to its place in
// `colours`, the distinct colours the pixels use, in the order of their first index. false when an
// index lies beyond the palette.
bool used_colours(const std::array<bool, 256>& used, std::span<const rgb8> palette, std::array<uint8_t, 256>& remap,
                  std::vector<rgb8>& colours) {
    for (size_t v = 0; v < used.size(); ++v) {
        if (!used[v]) continue;
        if (v >= palette.size()) return false;
        const auto same = std::find(colours.begin(), colours.end(), palette[v]);
        remap[v] = static_cast<uint8_t>(same - colours.begin());
        if (same == colours.end()) colours.push_back(palette[v]);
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
    if (depth == 4) {
        // Two pixels a byte, the left one in the high bits.
        for (size_t x = 0; x + 1 < width; x += 2)
            row[x / 2] = static_cast<uint8_t>(remap[in[x]] << 4 | remap[in[x + 1]]);
        if (width % 2) row[width / 2] = static_cast<uint8_t>(remap[in[width - 1]] << 4);
        return;
    }
    // 8 / depth pixels a byte, the leftmost in the high bits, the last byte's unused bits zero.
    const size_t per_byte = 8u / depth;
    for (size_t at = 0; at < row.size(); ++at) {
        unsigned byte = 0;
        for (size_t k = 0, x = at * per_byte; k < per_byte; ++k, ++x)
            byte = byte << depth | (x < width ? remap[in[x]] : 0u);
        row[at] = static_cast<uint8_t>(byte);
    }
}

// The fewest bits a pixel that tell `colours` apart: text of one or two colours (most NFO and
// ASCII art) takes a quarter of what four bits take, before compression.
uint8_t depth_for(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

}  // namespace

std::vector<uint8_t> encode_png(const banded_picture& picture, const png_compression& how) {
    if (picture.width <= 0 || picture.height <= 0 || picture.band_rows <= 0 || !picture.draw) return {};
    const size_t width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
    const size_t band_rows = static_cast<size_t>(picture.band_rows);
    std::vector<uint8_t> band(width * band_rows);
    const auto draw = [&](size_t k) {
        const std::span<uint8_t> rows(band.data(), width * std::min(band_rows, height - k * band_rows));
        picture.draw(static_cast<int>(k), rows);
        return rows;
    };
    // Drawn a band at a time into the PNG's rows, after the colours it shows are known: from the
    // picture, or from drawing it once more.
    std::array<bool, 256> used{};
    if (picture.mark_used)
        picture.mark_used(used);
    else
        for (size_t k = 0; k * band_rows < height; ++k)
            for (const uint8_t v : draw(k)) used[v] = true;
    std::array<uint8_t, 256> remap{};
    std::vector<rgb8> colours;
    if (!used_colours(used, picture.palette, remap, colours)) return {};
    const uint8_t depth = depth_for(colours.size());
    std::vector<uint8_t> out(png::signature.begin(), png::signature.end()), plte;
    put_chunk(out, "IHDR", header_of(picture.width, picture.height, depth, 3));
    for (const rgb8& c : colours) plte.insert(plte.end(), {c.r, c.g, c.b});
    put_chunk(out, "PLTE", plte);
    const size_t stride = (width * depth + 7) / 8;
    const std::vector<uint8_t> data =
        filtered_rows(height, stride, 1, how.filter, [&](size_t y, std::span<uint8_t> row) {
            if (y % band_rows == 0) draw(y / band_rows);
            pack_row({band.data() + (y % band_rows) * width, width}, remap, depth, row);
        });
    if (!put_image_data(out, data, stride + 1, how)) return {};
    put_chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> encode_png(const indexed_image& image, const png_compression& how) {
    if (image.width <= 0 || image.height <= 0) return {};
    const size_t width = static_cast<size_t>(image.width), pixels = width * static_cast<size_t>(image.height);
    if (image.index.size() < pixels) return {};
    constexpr int band_rows = 64;
    const banded_picture picture{image.width,
                                 image.height,
                                 band_rows,
                                 image.palette,
                                 [&](int band, std::span<uint8_t> rows) {
                                     std::copy_n(
                                         image.index.begin() + static_cast<ptrdiff_t>(size_t(band) * band_rows * width),
                                         rows.size(), rows.begin());
                                 },
                                 [&](std::array<bool, 256>& used) {
                                     for (size_t i = 0; i < pixels; ++i) used[image.index[i]] = true;
                                 }};
    return encode_png(picture, how);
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
    if (!put_image_data(out, data, stride + 1, how)) return {};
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
