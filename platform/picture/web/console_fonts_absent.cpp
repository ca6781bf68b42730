// Debian's console fonts on the page: none are built in (only the VGA font is), so the code pages'
// fonts and the 8x8 font cannot be put together there; the VGA font shows what they would.
#include "platform/picture/art_fonts.h"

namespace pc {

std::optional<std::vector<uint8_t>> read_gzip_file(const std::filesystem::path&, std::string& why) {
    why = "the page has no console fonts but the VGA font";
    return std::nullopt;
}

}  // namespace pc
