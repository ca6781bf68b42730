#include "platform/picture/program_png.h"

#include <optional>

#include "platform/picture/picture.h"

namespace pc {

std::vector<uint8_t> screen_png() {
    const std::optional<indexed_image> picture = render_screen(machine());
    return picture ? encode_png(*picture, png_frames) : std::vector<uint8_t>{};
}

std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look) {
    std::string why;
    const vga_font* font = load_vga_font(&why);
    if (!font) {
        error = "no VGA font: " + why;
        return {};
    }
    std::vector<uint8_t> png = encode_png(text_picture(cells, rows, *font, default_palette(), true, look));
    if (png.empty()) error = "cannot compress the picture";
    return png;
}

}  // namespace pc
