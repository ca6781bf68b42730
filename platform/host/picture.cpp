// Drawing the screen as a VGA shows it: text cells through the font, mode 13h through the DAC.
#include "platform/host/picture.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

constexpr int cell_width = 8, cell_height = 16;
constexpr size_t row_bytes = text_columns * 2;

struct rgb8 {
    uint8_t r, g, b;
};

// A DAC entry as the screen shows it; the DAC ignores the two upper bits of each value.
rgb8 shown(rgb6 c) { return {dac_to_8bit(c.r & 0x3F), dac_to_8bit(c.g & 0x3F), dac_to_8bit(c.b & 0x3F)}; }

void put(uint8_t* at, rgb8 c) {
    at[0] = c.r;
    at[1] = c.g;
    at[2] = c.b;
}

// One character cell into the picture, whose rows are `stride` bytes; `at` is its top-left pixel.
void draw_cell(uint8_t* at, size_t stride, const uint8_t* glyph, rgb8 fg, rgb8 bg) {
    for (int line = 0; line < cell_height; ++line, at += stride) {
        const uint8_t bits = glyph[line];
        for (int x = 0; x < cell_width; ++x) put(at + x * 3, (bits & (0x80 >> x)) ? fg : bg);
    }
}

}  // namespace

rgb_image render_text(std::span<const uint8_t> cells, int rows, const vga_font& font,
                      const std::array<rgb6, 256>& palette, bool blink_on) {
    const size_t shown_rows = std::min(static_cast<size_t>(std::max(rows, 0)), cells.size() / row_bytes);
    rgb_image image;
    image.width = text_columns * cell_width;
    image.height = static_cast<int>(shown_rows) * cell_height;
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    std::array<rgb8, 16> colours;
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = shown(palette[i]);
    const size_t stride = static_cast<size_t>(image.width) * 3;
    for (size_t row = 0; row < shown_rows; ++row) {
        for (size_t col = 0; col < text_columns; ++col) {
            const uint8_t code = cells[row * row_bytes + col * 2], attr = cells[row * row_bytes + col * 2 + 1];
            const rgb8 bg = colours[(attr >> 4) & 0x07];
            // Bit 7 blinks: the foreground disappears into the background in the off phase.
            const rgb8 fg = (attr & 0x80) && !blink_on ? bg : colours[attr & 0x0F];
            uint8_t* at = image.rgb.data() + row * cell_height * stride + col * cell_width * 3;
            draw_cell(at, stride, font.data() + size_t{code} * cell_height, fg, bg);
        }
    }
    return image;
}

rgb_image render_13h(std::span<const uint8_t> pixels, const std::array<rgb6, 256>& dac) {
    rgb_image image;
    image.width = vga_width;
    image.height = vga_height;
    image.rgb.resize(size_t{vga_bytes} * 3);
    std::array<rgb8, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = shown(dac[i]);
    for (size_t i = 0; i < size_t{vga_bytes}; ++i)
        put(image.rgb.data() + i * 3, colours[i < pixels.size() ? pixels[i] : 0]);
    return image;
}

std::optional<rgb_image> render_screen(const machine_state& m, std::string* error) {
    if (m.video_mode == mode_13h) return render_13h(m.vga, m.dac);
    const vga_font* font = load_vga_font(error);
    if (!font) return std::nullopt;
    return render_text(m.text, text_rows, *font, m.dac, true);
}

}  // namespace pc
