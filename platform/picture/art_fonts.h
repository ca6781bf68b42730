// The fonts art is drawn in beyond the VGA's own: the DOS code pages' glyphs and the 8x8 font of
// 50-line text, put together at run time from the console fonts Debian ships.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pc {

// Where Debian's console fonts lie (console-data, console-setup-linux).
constexpr const char* console_fonts_folder = "/usr/share/consolefonts";

// 256 glyphs in the order of one code page, 8 dots wide and `height` lines.
struct art_font {
    int code_page = 437;
    int height = 16;              // 8 or 16
    std::vector<uint8_t> glyphs;  // `height` bytes a glyph, code order, bit 7 the leftmost dot
    // Characters of the code page that none of Debian's fonts has: drawn with the glyph of code
    // page 437's character at the same code.
    std::vector<char32_t> missing;
    std::vector<std::string> files;  // the font files the glyphs came from, in the order tried
};

// The font of `code_page` (a known one: platform/text/code_pages.h) at `height` 16 or 8, read once
// and kept. Code page 437 at 16 lines is the VGA font itself. nullptr with `error` set when not
// even the first font tried can be read.
const art_font* load_art_font(int code_page, int height, std::string* error = nullptr);

// The names of the font files in Debian's console font folder that load_art_font tries for
// `code_page` at `height`, in order. The page has them built in (platform/picture/CMakeLists.txt).
std::vector<std::string> font_names(int code_page, int height);

// The same from `files` (PSF fonts, tried in order for each character) as a test gives them.
std::optional<art_font> build_art_font(int code_page, int height, std::span<const std::filesystem::path> files,
                                       std::string& error);

// The Amiga's font: Debian's fonts-amiga (an outline font on the Amiga's pixel grid) drawn 8x16
// without smoothing, its glyphs in the order of ISO 8859-1 (code page 819). Read once and kept;
// nullptr with `error` set when it is not installed or the build has no FreeType.
constexpr const char* amiga_font_path = "/usr/share/fonts/truetype/amiga/Amiga-Regular.ttf";
const art_font* load_amiga_font(std::string* error = nullptr);
std::optional<art_font> rasterise_amiga_font(const std::filesystem::path& file, std::string& error);

// Internal, shared with the VGA font's reader: a file's bytes, uncompressed when it is gzip.
std::optional<std::vector<uint8_t>> read_gzip_file(const std::filesystem::path& file, std::string& why);

}  // namespace pc
