// The glyphs the screen is drawn with: the VGA font handed to the machine as its ROM 8x16, and the
// ROM character nearest each glyph a program loaded, for displays that show characters.
#include <algorithm>
#include <bit>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"

namespace pc {
namespace {

// A glyph's 8-dot lines stretched (or squeezed) to the 16 lines of a ROM glyph: line l shows line
// l * height / 16 of the glyph.
std::array<uint8_t, char_height> as_sixteen_lines(const uint8_t* glyph, int height) {
    std::array<uint8_t, char_height> lines{};
    for (int l = 0; l < char_height; ++l) lines[static_cast<size_t>(l)] = glyph[l * height / char_height];
    return lines;
}

int differing_pixels(const std::array<uint8_t, char_height>& a, const uint8_t* rom_glyph) {
    int n = 0;
    for (int l = 0; l < char_height; ++l)
        n += std::popcount(static_cast<unsigned>(a[static_cast<size_t>(l)] ^ rom_glyph[l]));
    return n;
}

uint8_t nearest_code(const std::array<uint8_t, char_height>& lines, uint8_t own, const vga_font& rom) {
    int best = differing_pixels(lines, rom.data() + size_t{own} * char_height);
    uint8_t code = own;
    for (int c = 0; c < glyphs_per_map && best > 0; ++c) {
        const int d = differing_pixels(lines, rom.data() + static_cast<size_t>(c) * char_height);
        if (d < best) {
            best = d;
            code = static_cast<uint8_t>(c);
        }
    }
    return code;
}

}  // namespace

bool hand_rom_font() {
    const vga_font* font = load_vga_font();
    if (!font) return false;
    if (!has_rom_font(char_height)) hold_rom_font(char_height, *font);
    return true;
}

bool hand_rom_font_8x8() {
    if (!hand_rom_font()) return false;
    if (has_rom_font(8)) return true;
    if (const art_font* eight = load_art_font(437, 8); eight && eight->height == 8) {
        hold_rom_font(8, eight->glyphs);
        return true;
    }
    const vga_font* font = load_vga_font();
    std::vector<uint8_t> squeezed(size_t{8} * glyphs_per_map);
    // Each pair of lines as one, so that no dot (a thin line of a box) is lost.
    for (size_t i = 0; i < squeezed.size(); ++i)
        squeezed[i] = static_cast<uint8_t>((*font)[i * 2] | (*font)[i * 2 + 1]);
    hold_rom_font(8, squeezed);
    return true;
}

std::array<uint8_t, 512> nearest_rom_codes(const machine_state& m, const vga_font& rom) {
    std::array<uint8_t, 512> codes{};
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i);
    if (!m.font.user_font) return codes;
    const int height = std::clamp(int{m.font.height}, 1, glyph_slot_bytes);
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint8_t* glyph = m.font.ram.data() + i * glyph_slot_bytes;
        codes[i] = nearest_code(as_sixteen_lines(glyph, height), static_cast<uint8_t>(i), rom);
    }
    return codes;
}

}  // namespace pc
