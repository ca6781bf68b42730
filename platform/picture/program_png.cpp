#include "platform/picture/program_png.h"

#include <memory>
#include <optional>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"

namespace pc {
namespace {

// A picture held whole, handed out a band at a time as one drawn in bands.
banded_picture banded_of(indexed_image image) {
    constexpr int band_rows = 64;
    const auto held = std::make_shared<const indexed_image>(std::move(image));
    const size_t width = static_cast<size_t>(held->width);
    return {held->width,
            held->height,
            band_rows,
            held->palette,
            [held, width](int band, std::span<uint8_t> rows) {
                const size_t from = static_cast<size_t>(band) * band_rows * width;
                std::copy_n(held->index.begin() + static_cast<ptrdiff_t>(from),
                            std::min(rows.size(), held->index.size() - from), rows.begin());
            },
            [held](std::array<bool, 256>& used) {
                for (const uint8_t v : held->index) used[v] = true;
            }};
}

}  // namespace

std::vector<uint8_t> screen_png() {
    const std::optional<indexed_image> picture = render_screen(machine());
    return picture ? encode_png(*picture, png_frames) : std::vector<uint8_t>{};
}

std::optional<text_drawing> draw_text(std::span<const uint8_t> cells, int rows, std::string& error,
                                      const text_look& look, const picture_shape& shape, const art_font* font) {
    std::string why;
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
    const std::span<const rgb8, 16> shown(colours.data(), 16);
    const glyph_set glyphs =
        font ? glyph_set{font->glyphs.data(), font->glyphs.data(), font->height, font->height, false} : glyphs_of(*vga);
    // Drawn a text row at a time into the PNG's rows, never held whole.
    if (shape == picture_shape{})
        return text_drawing{text_picture(cells, text_columns, rows, glyphs, shown, true, look), {}};
    shaped_picture out =
        shaped(render_cells(cells, text_columns, rows, glyphs, shown, true, look), shape, look.char_width);
    if (out.indexed) return text_drawing{banded_of(std::move(*out.indexed)), {}};
    return text_drawing{{}, std::move(out.rgb)};
}

std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look,
                              const picture_shape& shape, const art_font* font) {
    const std::optional<text_drawing> drawn = draw_text(cells, rows, error, look, shape, font);
    if (!drawn) return {};
    const std::vector<uint8_t> png = drawn->indexed ? encode_png(*drawn->indexed) : encode_png(*drawn->rgb);
    if (png.empty()) error = "cannot compress the picture";
    return png;
}

}  // namespace pc
