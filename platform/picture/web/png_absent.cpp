// PNG on the page: nothing it runs writes or reads PNG files (--render, --dump-frames and
// --snapshot are for the native hosts), so these say so instead of adding the encoder's size.
#include "platform/picture/picture.h"

namespace pc {

std::vector<uint8_t> encode_png(const indexed_image&, const png_compression&) { return {}; }
std::vector<uint8_t> encode_png(const rgb_image&, const png_compression&) { return {}; }
std::vector<uint8_t> encode_rgb_png(const rgb_image&, const png_compression&) { return {}; }
std::vector<uint8_t> encode_png(const banded_picture&, const png_compression&) { return {}; }

bool write_png(const std::filesystem::path&, const indexed_image&) { return false; }
bool write_png(const std::filesystem::path&, const rgb_image&) { return false; }

std::optional<rgb_image> decode_png(std::span<const uint8_t>, std::string* error) {
    if (error) *error = "PNG is not built into the page";
    return std::nullopt;
}

std::optional<rgb_image> read_png(const std::filesystem::path&, std::string* error) { return decode_png({}, error); }

}  // namespace pc
