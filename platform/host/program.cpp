// The host's side of platform/pc/program.h: what the programs ask of the host, on top of host.h and
// picture.h.
#include "platform/pc/program.h"

#include <filesystem>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"

namespace pc {

int run_program(int argc, char** argv, const program_info& info) { return host::run(argc, argv, info); }

std::optional<std::string> given_option(std::string_view name) { return host::option(name); }

void set_title(const std::string& detail) { host::set_title(detail); }

std::string dos_path_of_argument(const char* argument) {
    std::string name = argument;
    if (name.empty() || !host_path_of(argument).empty()) return name;
    std::error_code ec;
    const std::filesystem::path on_host = std::filesystem::absolute(name, ec);
    if (ec) return name;
    // A path into an archive exists on the host only as far as the archive: the rest is taken as
    // DOS names inside it.
    std::filesystem::path there = on_host, inside;
    while (!std::filesystem::exists(there, ec) && there.has_relative_path()) {
        inside = inside.empty() ? there.filename() : there.filename() / inside;
        there = there.parent_path();
    }
    std::string dos = dos_path_of(there);
    if (dos.empty()) return name;
    for (const auto& part : inside) {
        if (dos.back() != '\\') dos += '\\';
        dos += part.string();
    }
    return dos;
}

std::vector<uint8_t> screen_png() {
    const std::optional<indexed_image> picture = render_screen(machine());
    return picture ? encode_png(*picture) : std::vector<uint8_t>{};
}

std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look) {
    std::string why;
    const vga_font* font = load_vga_font(&why);
    if (!font) {
        error = "no VGA font: " + why;
        return {};
    }
    std::vector<uint8_t> png = encode_png(render_text(cells, rows, *font, default_palette(), true, look));
    if (png.empty()) error = "cannot compress the picture";
    return png;
}

}  // namespace pc
