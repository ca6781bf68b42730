// Debian's console fonts on the page: the files the code pages' fonts and the 8x8 font are put
// together from (art_fonts.cpp), built in by name, so that the page draws them as the native hosts do.
#include "platform/picture/art_fonts.h"
#include "platform/picture/web/built_in_fonts.h"

namespace pc {

std::optional<std::vector<uint8_t>> read_gzip_file(const std::filesystem::path& file, std::string& why) {
    if (file.parent_path() != console_fonts_folder) {
        why = "the page reads no font files but Debian's console fonts built into it";
        return std::nullopt;
    }
    const std::string name = file.filename().string();
    for (const std::span<const built_in_fonts::file> table : {built_in_fonts::console, built_in_fonts::vga})
        for (const built_in_fonts::file& f : table)
            if (f.name == name) return std::vector<uint8_t>(f.bytes.begin(), f.bytes.end());
    why = "the page has not this font built in";
    return std::nullopt;
}

}  // namespace pc
