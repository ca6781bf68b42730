// PNG files: reading ours and those of other tools.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/picture/picture.h"
#include "platform/picture/png_format.h"

namespace pc {
namespace {

// The most pixels a picture read may hold (64 Mi: a 640-pixel-wide picture of 6,500 text lines).
constexpr uint64_t max_pixels = uint64_t{1} << 26;

struct png_header {
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colour_type = 0;
    int channels = 0;
};

uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | static_cast<uint32_t>(b[at + 3]);
}

// Channels of a colour type at a bit depth, or 0 when PNG does not allow the pair.
int channels_of(uint8_t colour_type, uint8_t depth) {
    const bool any = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    const bool wide = depth == 8 || depth == 16;
    switch (colour_type) {
    case 0: return any ? 1 : 0;                // grey
    case 2: return wide ? 3 : 0;               // RGB
    case 3: return any && depth <= 8 ? 1 : 0;  // palette index
    case 4: return wide ? 2 : 0;               // grey, alpha
    case 6: return wide ? 4 : 0;               // RGB, alpha
    default: return 0;
    }
}

std::string read_header(std::span<const uint8_t> data, png_header& h) {
    if (data.size() != 13) return "its header is damaged";
    h.width = get_u32(data, 0);
    h.height = get_u32(data, 4);
    h.depth = data[8];
    h.colour_type = data[9];
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF) return "its size is not valid";
    if (uint64_t{h.width} * h.height > max_pixels) return "it is too large";
    h.channels = channels_of(h.colour_type, h.depth);
    if (h.channels == 0 || data[10] != 0 || data[11] != 0) return "its pixel format is not valid";
    if (data[12] != 0) return "interlaced PNGs are not read";
    return "";
}

// Undoes the filter of one row in place; `above` is the previous row already unfiltered (zeros for
// the first row); `bpp` the bytes of one pixel, at least 1.
bool unfilter_row(uint8_t type, std::span<uint8_t> row, std::span<const uint8_t> above, size_t bpp) {
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
        switch (type) {
        case 0: break;
        case 1: row[i] = static_cast<uint8_t>(row[i] + a); break;
        case 2: row[i] = static_cast<uint8_t>(row[i] + b); break;
        case 3: row[i] = static_cast<uint8_t>(row[i] + (a + b) / 2); break;
        case 4: row[i] = static_cast<uint8_t>(row[i] + png::paeth(a, b, c)); break;
        default: return false;
        }
    }
    return true;
}

// Sample `index` of an unfiltered row, scaled to 8 bits: a 16-bit v becomes v / 257 rounded down,
// the inverse of the usual 8-to-16 scaling (k * 257) and the way ImageMagick reduces it.
// Palette indices are returned as they stand.
uint8_t sample(std::span<const uint8_t> row, size_t index, const png_header& h) {
    if (h.depth == 16) {
        const uint32_t v = static_cast<uint32_t>(row[index * 2]) << 8 | row[index * 2 + 1];
        return static_cast<uint8_t>(v / 257);
    }
    if (h.depth == 8) return row[index];
    const size_t bit = index * h.depth;
    const int v = (row[bit / 8] >> (8 - h.depth - bit % 8)) & ((1 << h.depth) - 1);
    return static_cast<uint8_t>(h.colour_type == 3 ? v : v * 255 / ((1 << h.depth) - 1));
}

// One unfiltered row into RGB; false when a palette index lies beyond the palette.
bool row_to_rgb(std::span<const uint8_t> row, const png_header& h, const std::vector<uint8_t>& palette, uint8_t* out) {
    for (size_t x = 0; x < h.width; ++x, out += 3) {
        const size_t first = x * static_cast<size_t>(h.channels);
        if (h.colour_type == 3) {
            const size_t at = size_t{sample(row, first, h)} * 3;
            if (at + 3 > palette.size()) return false;
            std::memcpy(out, palette.data() + at, 3);
        } else if (h.channels <= 2) {
            out[0] = out[1] = out[2] = sample(row, first, h);
        } else {
            for (size_t k = 0; k < 3; ++k) out[k] = sample(row, first + k, h);
        }
    }
    return true;
}

// The image data being inflated, a row at a time.
struct inflater {
    z_stream z{};
    int status = Z_OK;
    bool started = false;
    ~inflater() {
        if (started) inflateEnd(&z);
    }
};

// Fills `out` with the next inflated bytes; false when the stream is damaged or ends first.
bool inflate_into(inflater& f, std::span<uint8_t> out) {
    f.z.next_out = out.data();
    f.z.avail_out = static_cast<uInt>(out.size());
    while (f.z.avail_out > 0 && f.status == Z_OK) f.status = inflate(&f.z, Z_NO_FLUSH);
    return f.z.avail_out == 0 && (f.status == Z_OK || f.status == Z_STREAM_END);
}

// After the image: the stream must end with its check value. Data past the image is passed over,
// as long as there is no more of it than `most`.
bool stream_ends(inflater& f, size_t most) {
    std::array<uint8_t, 4096> spill;
    for (size_t spilled = 0; f.status == Z_OK && spilled <= most; spilled += spill.size() - f.z.avail_out) {
        f.z.next_out = spill.data();
        f.z.avail_out = static_cast<uInt>(spill.size());
        f.status = inflate(&f.z, Z_NO_FLUSH);
    }
    return f.status == Z_STREAM_END;
}

// Deflate packs at most about 1032 bytes into one, so image data smaller than that share of the
// image is short, whatever the header claims: the picture is not allocated for it.
constexpr size_t deflate_most_ratio = 1032;

std::string unpack_image(const png_header& h, std::span<const uint8_t> packed, const std::vector<uint8_t>& palette,
                         rgb_image& image) {
    const size_t bits_per_pixel = static_cast<size_t>(h.channels) * h.depth;
    const size_t stride = (h.width * bits_per_pixel + 7) / 8, bpp = std::max<size_t>(1, bits_per_pixel / 8);
    const size_t filtered_size = h.height * (stride + 1);
    if (packed.size() < filtered_size / deflate_most_ratio) return "its image data is cut short";
    inflater f;
    f.z.next_in = const_cast<Bytef*>(packed.data());  // zlib's input pointer is not const
    f.z.avail_in = static_cast<uInt>(packed.size());
    if (inflateInit(&f.z) != Z_OK) return "out of memory";
    f.started = true;
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.rgb.assign(size_t{h.width} * h.height * 3, 0);
    std::vector<uint8_t> line(stride + 1), above(stride, 0);
    const std::span<uint8_t> row = std::span(line).subspan(1);
    for (size_t y = 0; y < h.height; ++y) {
        if (!inflate_into(f, line)) return "its image data is damaged or cut short";
        if (!unfilter_row(line[0], row, above, bpp)) return "a row has an unknown filter type";
        if (!row_to_rgb(row, h, palette, image.rgb.data() + y * h.width * 3)) return "a pixel lies beyond its palette";
        std::copy(row.begin(), row.end(), above.begin());
    }
    if (!stream_ends(f, filtered_size)) return "its image data is damaged or cut short";
    return "";
}

// The chunks of a PNG: its header, palette and image data. "" or why the file is not read.
std::string read_chunks(std::span<const uint8_t> b, png_header& h, std::vector<uint8_t>& palette,
                        std::vector<uint8_t>& packed) {
    if (b.size() < 8 || !std::equal(png::signature.begin(), png::signature.end(), b.begin()))
        return "it is not a PNG file";
    bool have_header = false;
    for (size_t at = 8;;) {
        if (b.size() - at < 12) return "it is cut short";
        const uint32_t length = get_u32(b, at);
        if (length > b.size() - at - 12) return "it is cut short";
        const std::span<const uint8_t> typed = b.subspan(at + 4, length + 4), data = typed.subspan(4);
        const std::string type(typed.begin(), typed.begin() + 4);
        // Chunk types are four ASCII letters; anything else is damage, and never reaches a message.
        if (!std::all_of(type.begin(), type.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            return "it has a chunk of no valid type";
        if (crc32(0, typed.data(), static_cast<uInt>(typed.size())) != get_u32(b, at + 8 + length))
            return "its " + type + " chunk is damaged (bad CRC)";
        at += 12 + length;
        if (!have_header && type != "IHDR") return "it does not begin with a header";
        if (type == "IHDR") {
            if (have_header) return "it has two headers";
            if (auto why = read_header(data, h); !why.empty()) return why;
            have_header = true;
        } else if (type == "PLTE") {
            if (length % 3 != 0 || length > 768) return "its palette is damaged";
            palette.assign(data.begin(), data.end());
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            return h.colour_type == 3 && palette.empty() ? "it has no palette" : "";
        } else if ((type[0] & 0x20) == 0) {
            return "it has a chunk this reader does not know (" + type + ")";
        }
    }
}

bool read_whole_file(const std::filesystem::path& file, std::vector<uint8_t>& bytes) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    std::array<uint8_t, 65536> chunk;
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

}  // namespace

std::optional<rgb_image> decode_png(std::span<const uint8_t> bytes, std::string* error) {
    png_header h;
    std::vector<uint8_t> palette, packed;
    rgb_image image;
    std::string why = read_chunks(bytes, h, palette, packed);
    if (why.empty()) why = unpack_image(h, packed, palette, image);
    if (why.empty()) return image;
    if (error) *error = why;
    return std::nullopt;
}

std::optional<rgb_image> read_png(const std::filesystem::path& file, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(file, bytes)) {
        if (error) *error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    auto image = decode_png(bytes, error);
    if (!image && error) *error = file.string() + ": " + *error;
    return image;
}

}  // namespace pc
