// The Amiga's font from Debian's fonts-amiga: an outline font drawn on the Amiga's pixel grid,
// rasterised with FreeType at 16 pixels, without smoothing, into 8x16 cells: the Amiga's 8x8
// font doubled to 16 rows as it showed ASCII art. Glyphs by ISO 8859-1, the Amiga's characters;
// its controls (7Fh-9Fh) are blank.
#include "platform/picture/art_fonts.h"

#ifdef MARL_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/text/code_pages.h"

namespace pc {

#ifdef MARL_HAVE_FREETYPE
namespace {

struct library_closer {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct face_closer {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// One glyph's bitmap into its 8x16 cell, on the baseline `ascender` rows down; what falls outside
// the cell is cut.
void put_glyph(const FT_GlyphSlot slot, int ascender, uint8_t* cell) {
    const FT_Bitmap& b = slot->bitmap;
    for (unsigned y = 0; y < b.rows; ++y) {
        const int row = ascender - slot->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= 16) continue;
        for (unsigned x = 0; x < b.width; ++x) {
            const int col = slot->bitmap_left + static_cast<int>(x);
            if (col < 0 || col >= 8) continue;
            const uint8_t bits = b.buffer[static_cast<ptrdiff_t>(y) * b.pitch + static_cast<ptrdiff_t>(x / 8)];
            if (bits & (0x80 >> (x % 8))) cell[row] |= static_cast<uint8_t>(0x80 >> col);
        }
    }
}

}  // namespace

std::optional<art_font> rasterise_amiga_font(const std::filesystem::path& file, std::string& error) {
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0) {
        error = "FreeType could not start";
        return std::nullopt;
    }
    const std::unique_ptr<FT_LibraryRec_, library_closer> library(raw_library);
    FT_Face raw_face = nullptr;
    if (FT_New_Face(raw_library, file.c_str(), 0, &raw_face) != 0) {
        error = "the font " + file.string() + " could not be read (Debian's fonts-amiga installs it)";
        return std::nullopt;
    }
    const std::unique_ptr<FT_FaceRec_, face_closer> face(raw_face);
    if (FT_Set_Pixel_Sizes(raw_face, 0, 16) != 0) {
        error = "the font " + file.string() + " cannot be drawn 16 pixels tall";
        return std::nullopt;
    }
    const int ascender = static_cast<int>(raw_face->size->metrics.ascender >> 6);
    art_font out{819, 16, std::vector<uint8_t>(256 * 16), {}, {file.filename().string()}};
    // The printable codes of ISO 8859-1; its controls (7Fh-9Fh) show nothing on the Amiga.
    for (int code = 0x20; code < 256; ++code) {
        if (code >= 0x7F && code < 0xA0) continue;
        const char32_t c = unicode_of_code(819, static_cast<uint8_t>(code));
        const FT_UInt index = FT_Get_Char_Index(raw_face, c);
        if (index == 0 || FT_Load_Glyph(raw_face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 ||
            raw_face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            if (c != U' ' && c != U'\u00A0') out.missing.push_back(c);
            continue;
        }
        uint8_t* cell = out.glyphs.data() + static_cast<size_t>(code) * 16;
        put_glyph(raw_face->glyph, ascender, cell);
        // The font draws each of the Amiga's 8 rows as one line of two, as a scan-lined screen
        // would: both lines of the pair get it, the 8x8 glyph doubled as the Amiga showed it.
        for (size_t row = 0; row < 16; row += 2)
            cell[row] = cell[row + 1] = static_cast<uint8_t>(cell[row] | cell[row + 1]);
    }
    return out;
}
#else
std::optional<art_font> rasterise_amiga_font(const std::filesystem::path&, std::string& error) {
    error = "this build has no FreeType to draw the Amiga's font with";
    return std::nullopt;
}
#endif

const art_font* load_amiga_font(std::string* error) {
    struct cached {
        std::optional<art_font> font;
        std::string error;
    };
    static std::once_flag once;
    static cached the_font;
    std::call_once(once, [] { the_font.font = rasterise_amiga_font(amiga_font_path, the_font.error); });
    if (!the_font.font) {
        if (error) *error = the_font.error;
        return nullptr;
    }
    return &*the_font.font;
}

}  // namespace pc
