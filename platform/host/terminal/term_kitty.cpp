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
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED) != Z_OK) return {};
    out.resize(size);
    return out;
}

}  // namespace

rgb_image scaled_picture(const rgb_image& picture, int scale) {
    rgb_image out{picture.width * scale, picture.height * scale, {}};
    const size_t row_bytes = static_cast<size_t>(out.width) * 3;
    out.rgb.resize(row_bytes * static_cast<size_t>(out.height));
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* first = &out.rgb[static_cast<size_t>(y * scale) * row_bytes];
        const uint8_t* src = &picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3];
        for (int x = 0; x < picture.width; ++x)
            for (int k = 0; k < scale; ++k) std::copy_n(src + x * 3, 3, first + (x * scale + k) * 3);
        for (int k = 1; k < scale; ++k) std::copy_n(first, row_bytes, first + static_cast<size_t>(k) * row_bytes);
    }
    return out;
}

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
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
    std::string out = "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "H";
    const std::string head = "a=T,f=24,o=z,s=" + std::to_string(big.width) + ",v=" + std::to_string(big.height) +
                             ",i=" + std::to_string(id) + ",p=1,q=2,C=1,X=" + std::to_string(at.x_offset) +
                             ",Y=" + std::to_string(at.y_offset);
    for (size_t pos = 0; pos < data.size() || pos == 0; pos += kitty_chunk_bytes) {
        const bool last = pos + kitty_chunk_bytes >= data.size();
        out += "\x1b_G";
        if (pos == 0) out += head + ",";
        out += last ? "m=0;" : "m=1;";
        out.append(data, pos, kitty_chunk_bytes);
        out += "\x1b\\";
    }
    return out;
}

std::string kitty_delete(uint32_t id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

}  // namespace pc::host::term
