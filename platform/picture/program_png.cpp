#include "platform/picture/program_png.h"

#include <optional>

#include "platform/picture/picture.h"

namespace pc {

std::vector<uint8_t> screen_png() {
    const std::optional<indexed_image> picture = render_screen(machine());
    return picture ? encode_png(*picture) : std::vector<uint8_t>{};
}

std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look,
                              const picture_shape& shape) {
    std::string why;
    const vga_font* font = load_vga_font(&why);
    if (!font) {
        error = "no VGA font: " + why;
        return {};
    }
    indexed_image picture = render_text(cells, rows, *font, default_palette(), true, look);
    std::vector<uint8_t> png;
    if (shape == picture_shape{}) {
        png = encode_png(picture);
    } else {
        const shaped_picture out = shaped(std::move(picture), shape, look.char_width);
        png = out.indexed ? encode_png(*out.indexed) : encode_png(*out.rgb);
    }
    if (png.empty()) error = "cannot compress the picture";
    return png;
}

}  // namespace pc
