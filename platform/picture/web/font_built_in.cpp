// The VGA font of the page: the PSF file's bytes built into the program (make_font_source.py), put
// in CP437 order once, as the native hosts do with the file itself.
#include "platform/picture/picture.h"
#include "platform/picture/web/built_in_fonts.h"

namespace pc {

const vga_font* load_vga_font(std::string* error) {
    struct cached {
        std::optional<vga_font> font;
        std::string error;
    };
    static const cached the_font = [] {
        cached c;
        c.font = parse_psf_font(built_in_fonts::vga.front().bytes, c.error);
        if (!c.font) c.error = "the VGA font built into the page could not be read: " + c.error;
        return c;
    }();
    if (!the_font.font) {
        if (error) *error = the_font.error;
        return nullptr;
    }
    return &*the_font.font;
}

std::optional<vga_font> read_psf_font(const std::filesystem::path& file, std::string& error) {
    error = "the page reads no font files (" + file.string() + "): its font is built in";
    return std::nullopt;
}

}  // namespace pc
