#include "platform/picture/program_png.h"

#include <optional>

#include "platform/picture/picture.h"

namespace pc {

bool write_screen_png(const std::filesystem::path& file) {
    const std::optional<indexed_image> picture = render_screen(machine());
    return picture && write_png(file, *picture);
}

bool write_text_png(const std::filesystem::path& file, std::span<const uint8_t> cells, int rows, std::string& error,
                    const text_look& look) {
    std::string why;
    const vga_font* font = load_vga_font(&why);
    if (!font) {
        error = "no VGA font: " + why;
        return false;
    }
    if (!write_png(file, render_text(cells, rows, *font, default_palette(), true, look))) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace pc
