// The console fonts built into the page (make_font_source.py writes them at build time from
// Debian's files): the page has no /usr/share/consolefonts to read them from.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc::built_in_fonts {

struct file {
    std::string_view name;           // the file's name in Debian's folder, "cp850-8x8.psf.gz"
    std::span<const uint8_t> bytes;  // uncompressed
};

// Apart, so that a program drawing only in the VGA font carries no other.
extern const std::span<const file> vga;      // the VGA font, default8x16.psf.gz
extern const std::span<const file> console;  // the code pages' fonts and those of 8 lines

}  // namespace pc::built_in_fonts
