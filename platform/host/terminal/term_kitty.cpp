/*
 * Turns pictures into kitty graphics commands, either as a whole image or as edits to the parts
 * that changed. Both ways scale the pixels first, then compress them with zlib and write the
 * result as base64. A whole picture follows a cursor move and may span several chunks, while a
 * change is first reduced to bands of rows, each sent as one or more self-contained edits. Nothing
 * is remembered between calls, so the caller supplies the earlier frame and falls back to the
 * whole picture when the edits do not pay.
 */
#include "platform/host/terminal/term_kitty.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace pc::host::term {

namespace {

constexpr std::array<char, 64> base64_digits = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
    's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/'};

// zlib at its fastest level: frames come 70 a second, and repeated rows and runs compress well.
std::vector<uint8_t> deflated(const std::vector<uint8_t>& bytes) {
    // Goes into compress2 as the buffer's capacity, the worst case for this input, and comes back
    // as the bytes really written, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED) != Z_OK) return {};
    out.resize(size);
    return out;
}

// Unchanged rows between two changed ones that still go in one band: cheaper than a command of
// its own for the rows after them.
constexpr int joined_gap_rows = 4;

// The command `head` with the base64 `data`, in chunks of the protocol's size.
void append_chunks(std::string& out, const std::string& head, const std::string& data) {
    // 10000 bytes of data go out as 4096, 4096 and 1808, flagged m=1, m=1, m=0; exactly 4096 make
    // a single m=0 chunk. The pos == 0 test gives empty data one closing command as well.
    for (size_t pos = 0; pos < data.size() || pos == 0; pos += kitty_chunk_bytes) {
        const bool last = pos + kitty_chunk_bytes >= data.size();
        out += "\x1b_G";
        // The image's keys go in the first chunk only; the later ones continue it with just the m
        // flag.
        if (pos == 0) out += head + ",";
        out += last ? "m=0;" : "m=1;";
        out.append(data, pos, kitty_chunk_bytes);
        out += "\x1b\\";
    }
}

// The rectangle must lie inside `picture`, as nothing is clipped here. Source rows are
// picture.width pixels apart, the copied ones r.width.
rgb_image cropped(const rgb_image& picture, const pixel_rect& r) {
    rgb_image out{r.width, r.height, std::vector<uint8_t>(static_cast<size_t>(r.width) * r.height * 3)};
    for (int y = 0; y < r.height; ++y)
        std::copy_n(&picture.rgb[(static_cast<size_t>(r.y + y) * picture.width + r.x) * 3],
                    static_cast<size_t>(r.width) * 3, &out.rgb[static_cast<size_t>(y) * r.width * 3]);
    return out;
}

}  // namespace

std::vector<pixel_rect> changed_bands(const rgb_image& before, const rgb_image& after) {
    std::vector<pixel_rect> bands;
    // Frames of different sizes have no matching rows to compare, so the whole new frame counts as
    // changed.
    if (before.width != after.width || before.height != after.height || before.rgb.size() != after.rgb.size())
        return {pixel_rect{0, 0, after.width, after.height}};
    const size_t row_bytes = static_cast<size_t>(after.width) * 3;
    int right = 0;  // of the open band, one past its last changed column
    for (int y = 0; y < after.height; ++y) {
        const uint8_t* a = &before.rgb[y * row_bytes];
        const uint8_t* b = &after.rgb[y * row_bytes];
        size_t first = 0, last = row_bytes;
        while (first < row_bytes && a[first] == b[first]) ++first;
        if (first == row_bytes) continue;
        while (a[last - 1] == b[last - 1]) --last;
        // Byte offsets become pixel columns, the start rounded down and the end up: if only byte 7
        // differs, first is 7 and last is 8, giving columns 2 to 3, one pixel wide.
        const int x0 = static_cast<int>(first / 3), x1 = static_cast<int>((last + 2) / 3);
        // The difference is the number of unchanged rows since the band. A band on rows 10 to 12
        // takes in a change on row 17 (17 - 13 = 4), but one on row 18 opens a new band.
        if (!bands.empty() && y - (bands.back().y + bands.back().height) <= joined_gap_rows) {
            pixel_rect& band = bands.back();
            right = std::max(right, x1);
            band.x = std::min(band.x, x0);
            band.width = right - band.x;
            band.height = y + 1 - band.y;
        } else {
            bands.push_back(pixel_rect{x0, y, x1 - x0, 1});
            right = x1;
        }
    }
    return bands;
}

std::string encode_kitty_change(const rgb_image& before, const rgb_image& after, const pixel_placement& at,
                                uint32_t id) {
    const std::vector<pixel_rect> bands = changed_bands(before, after);
    size_t area = 0;
    for (const pixel_rect& r : bands) area += static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    // The limit is three quarters of the picture: at 320x200, more than 48000 of the 64000 pixels.
    // Unchanged pixels inside a band count too. Identical frames also end here with an empty
    // string.
    if (bands.empty() || area * 4 > static_cast<size_t>(after.width) * static_cast<size_t>(after.height) * 3) return {};
    std::string out;
    std::vector<pixel_rect> pieces;
    for (const pixel_rect& band : bands) {
        // A stack of rectangles still to send, in unscaled pixels. A piece that comes out too
        // large is replaced by its parts, which are compressed and measured afresh.
        pieces.assign(1, band);
        while (!pieces.empty()) {
            const pixel_rect r = pieces.back();
            pieces.pop_back();
            const rgb_image big = scaled_picture(cropped(after, r), at.scale);
            const std::string data = base64(deflated(big.rgb));
            // kitty (0.26) loses an edit sent in chunks: each goes whole in one command, the band
            // split by rows until it fits; a row that does not is sent with the whole picture.
            if (data.size() > kitty_chunk_bytes) {
                // Edits already built for other bands are dropped with it, so the caller gets
                // either the complete change or nothing.
                if (r.height == 1) return {};
                // Aims at three quarters of a chunk per piece, as parts compress unevenly: 10000
                // bytes give 10000 / 3072 + 1 = 4 pieces. With at least two rows here there are at
                // least two pieces, none empty, so the splitting ends.
                const int pieces_needed =
                    std::min(r.height, static_cast<int>(data.size() / (kitty_chunk_bytes * 3 / 4)) + 1);
                // Pushed bottom first, so the top piece is popped next and the edits run down the
                // band.
                for (int k = pieces_needed - 1; k >= 0; --k) {
                    const int top = r.y + r.height * k / pieces_needed,
                              bottom = r.y + r.height * (k + 1) / pieces_needed;
                    pieces.push_back(pixel_rect{r.x, top, r.width, bottom - top});
                }
                continue;
            }
            // r=1: the image's own (root) frame is edited rather than a frame added; X=1: the
            // pixels replace what is there.
            out += "\x1b_Ga=f,r=1,X=1,f=24,o=z,i=" + std::to_string(id) + ",x=" + std::to_string(r.x * at.scale) +
                   ",y=" + std::to_string(r.y * at.scale) + ",s=" + std::to_string(big.width) +
                   ",v=" + std::to_string(big.height) + ",q=2;" + data + "\x1b\\";
        }
    }
    return out;
}

rgb_image scaled_picture(const rgb_image& picture, int scale) {
    rgb_image out{picture.width * scale, picture.height * scale, {}};
    const size_t row_bytes = static_cast<size_t>(out.width) * 3;
    out.rgb.resize(row_bytes * static_cast<size_t>(out.height));
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* first = &out.rgb[static_cast<size_t>(y * scale) * row_bytes];
        const uint8_t* src = &picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3];
        for (int x = 0; x < picture.width; ++x)
            for (int k = 0; k < scale; ++k) std::copy_n(src + x * 3, 3, first + (x * scale + k) * 3);
        // Only the first of the `scale` output rows is built pixel by pixel; the others are copies
        // of it.
        for (int k = 1; k < scale; ++k) std::copy_n(first, row_bytes, first + static_cast<size_t>(k) * row_bytes);
    }
    return out;
}

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Three bytes make four digits, and a short last group is padded with '='. The single byte
    // 0x4D gives v = 0x4D0000, digits 19 and 16, so "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t v =
            static_cast<uint32_t>(bytes[i]) << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        out += base64_digits[v >> 18 & 63];
        out += base64_digits[v >> 12 & 63];
        out += left > 1 ? base64_digits[v >> 6 & 63] : '=';
        out += left > 2 ? base64_digits[v & 63] : '=';
    }
    return out;
}

std::string encode_kitty(const rgb_image& picture, const pixel_placement& at, uint32_t id) {
    const rgb_image big = scaled_picture(picture, at.scale);
    const std::string data = base64(deflated(big.rgb));
    // Placement cells count from 0, the terminal's from 1.
    std::string out = "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "H";
    const std::string head = "a=T,f=24,o=z,s=" + std::to_string(big.width) + ",v=" + std::to_string(big.height) +
                             ",i=" + std::to_string(id) + ",p=1,q=2,C=1,X=" + std::to_string(at.x_offset) +
                             ",Y=" + std::to_string(at.y_offset);
    append_chunks(out, head, data);
    return out;
}

std::string kitty_delete(uint32_t id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

}  // namespace pc::host::term
