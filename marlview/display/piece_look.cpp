#include "marlview/display/piece_look.h"

#include <vector>

#include "platform/picture/picture.h"

namespace marl::display {

void load_piece_look(const ansi::art_piece& piece) {
    if (piece.sixteen_backgrounds) pc::toggle_blink(0);
    if (piece.font_height > 0) {
        pc::hand_rom_font();
        // A piece with a font of its own is drawn over 25 rows, whatever font it was to be shown in.
        if (pc::screen_rows() != pc::text_rows) pc::load_rom_font(pc::char_height, 0);
        const std::span<const uint8_t> font(piece.font);
        const size_t map = static_cast<size_t>(piece.font_height) * 256;
        pc::load_user_font({font.first(std::min(map, font.size())), piece.font_height, 256, 0, 0}, true);
        if (piece.font_glyphs == 512 && font.size() >= 2 * map) {
            pc::load_user_font({font.subspan(map, map), piece.font_height, 256, 0, 1}, false);
            pc::set_char_map_select(0x04);  // map A (attribute bit 3 set) block 1, map B block 0
        }
    }
    if (piece.palette) {
        std::vector<uint8_t> rgb;
        for (const pc::rgb6& c : *piece.palette) rgb.insert(rgb.end(), {c.r, c.g, c.b});
        pc::set_dac_block(0, 16, rgb);
    }
}

showing_piece::showing_piece(const ansi::art_piece& piece) {
    for (size_t i = 0; i < colours_.size(); ++i) colours_[i] = pc::machine().dac[i];
    load_piece_look(piece);
}

showing_piece::~showing_piece() {
    pc::set_char_map_select(0);
    pc::load_rom_font(pc::char_height, 0);
    std::vector<uint8_t> rgb;
    for (const pc::rgb6& c : colours_) rgb.insert(rgb.end(), {c.r, c.g, c.b});
    pc::set_dac_block(0, 16, rgb);
}

}  // namespace marl::display
