/*
 * Draws either the machine's screen or a caller's text cells and turns the picture into PNG bytes.
 * Cells take two steps: draw_text picks glyphs and colours and returns the picture, then text_png
 * encodes it as palette indices or as RGB, whichever it holds. An empty vector means failure on
 * both paths, but only the cell path gives a reason, in `error`.
 */
#include "platform/picture/program_png.h"

#include <optional>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"

namespace pc {

std::vector<uint8_t> screen_png() {
    const std::optional<indexed_image> picture = render_screen(machine());
    return picture ? encode_png(*picture, png_frames) : std::vector<uint8_t>{};
}

std::optional<shaped_text> draw_text(std::span<const uint8_t> cells, int rows, std::string& error,
                                     const text_look& look, const picture_shape& shape, const art_font* font,
                                     int columns) {
    std::string why;
    // With `font` given the VGA font is not loaded, so its absence cannot fail the call.
    const vga_font* vga = font ? nullptr : load_vga_font(&why);
    if (!font && !vga) {
        error = "no VGA font: " + why;
        return std::nullopt;
    }
    const std::vector<rgb8> colours = [] {
        std::vector<rgb8> c;
        for (int i = 0; i < 16; ++i) c.push_back(shown_colour(default_palette()[static_cast<size_t>(i)]));
        return c;
    }();
    // The span's extent is fixed at 16, so `colours` must hold exactly that many.
    const std::span<const rgb8, 16> shown(colours.data(), 16);
    const glyph_set glyphs =
        font ? glyph_set{font->glyphs.data(), font->glyphs.data(), font->height, font->height, false} : glyphs_of(*vga);
    return shaped_text_picture(cells, columns, rows, glyphs, shown, true, look, shape);
}

std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look,
                              const picture_shape& shape, const art_font* font, int columns) {
    const std::optional<shaped_text> drawn = draw_text(cells, rows, error, look, shape, font, columns);
    if (!drawn) return {};
    // An RGB picture is one of more than 256 colours: it needs no try as palette indices.
    const std::vector<uint8_t> png = drawn->indexed ? encode_png(*drawn->indexed) : encode_rgb_png(*drawn->rgb);
    if (png.empty()) error = "cannot compress the picture";
    return png;
}

}  // namespace pc
