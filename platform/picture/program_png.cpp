#include "platform/picture/program_png.h"

#include <optional>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"

namespace pc {

std::vector<uint8_t> screen_png() {
    const std::optional<indexed_image> picture = render_screen(machine());
    return picture ? encode_png(*picture) : std::vector<uint8_t>{};
}

std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look,
                              const picture_shape& shape, const art_font* font) {
    std::string why;
    const vga_font* vga = font ? nullptr : load_vga_font(&why);
    if (!font && !vga) {
        error = "no VGA font: " + why;
        return {};
    }
    indexed_image picture;
    if (font) {
        const std::vector<rgb8> colours = [] {
            std::vector<rgb8> c;
            for (int i = 0; i < 16; ++i) c.push_back(shown_colour(default_palette()[static_cast<size_t>(i)]));
            return c;
        }();
        const glyph_set glyphs{font->glyphs.data(), font->glyphs.data(), font->height, font->height, false};
        picture =
            render_cells(cells, text_columns, rows, glyphs, std::span<const rgb8, 16>(colours.data(), 16), true, look);
    } else {
        picture = render_text(cells, rows, *vga, default_palette(), true, look);
    }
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
