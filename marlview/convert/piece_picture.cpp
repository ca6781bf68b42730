#include "marlview/convert/piece_picture.h"

#include <algorithm>

namespace marl::display {
namespace {

pc::glyph_set glyphs_of_piece(const ansi::art_piece& piece, const pc::vga_font& rom) {
    if (piece.font_height == 0) return pc::glyphs_of(rom);
    const uint8_t* first = piece.font.data();
    const size_t map = static_cast<size_t>(piece.font_height) * 256;
    const bool two = piece.font_glyphs == 512 && piece.font.size() >= 2 * map;
    return {first, two ? first + map : first, piece.font_height, piece.font_height, two};
}

std::array<pc::rgb8, 16> colours_of(const ansi::art_piece& piece) {
    std::array<pc::rgb8, 16> out{};
    for (size_t i = 0; i < 16; ++i)
        out[i] = pc::shown_colour(piece.palette ? (*piece.palette)[i] : pc::standard_colours[i]);
    return out;
}

// TundraDraw: each cell's glyph in its own two colours.
pc::rgb_image tundra_picture(const ansi::art_piece& piece, const pc::glyph_set& glyphs, int dots) {
    pc::rgb_image image{piece.width * dots, piece.height * glyphs.height, {}};
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    // The cells' runs of one pair of colours followed along as the cells are drawn, in order.
    auto run = piece.colour_runs.begin();
    for (int row = 0; row < piece.height; ++row) {
        for (int col = 0; col < piece.width; ++col) {
            const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(piece.width) + static_cast<size_t>(col);
            const uint8_t code = piece.cells[cell * 2];
            while (run->end <= cell) ++run;
            const auto [fg, bg] = piece.colour_pairs[run->pair];
            const uint8_t* glyph = glyphs.map_b + size_t{code} * static_cast<size_t>(glyphs.stride);
            for (int line = 0; line < glyphs.height; ++line) {
                uint8_t* at = image.rgb.data() +
                              ((static_cast<size_t>(row * glyphs.height + line) * static_cast<size_t>(image.width)) +
                               static_cast<size_t>(col * dots)) *
                                  3;
                for (int x = 0; x < dots; ++x, at += 3) {
                    const bool lit = x < 8 ? (glyph[line] & (0x80 >> x)) != 0
                                           : pc::repeats_ninth_column(code) && (glyph[line] & 1) != 0;
                    const uint32_t c = lit ? fg : bg;
                    at[0] = static_cast<uint8_t>(c >> 16);
                    at[1] = static_cast<uint8_t>(c >> 8);
                    at[2] = static_cast<uint8_t>(c);
                }
            }
        }
    }
    return image;
}

// The look a piece is drawn in: a format without blink always shows bright backgrounds.
pc::text_look look_of(const ansi::art_piece& piece, pc::text_look look) {
    if (piece.sixteen_backgrounds) look.blink_enabled = false;
    return look;
}

// TundraDraw's cells carry colours of their own, drawn in 24 bits; the others index 16.
bool own_colours(const ansi::art_piece& piece) {
    return piece.format == ansi::art_format::tundra && ansi::has_cell_colours(piece);
}

}  // namespace

const char* format_name(ansi::art_format format) {
    switch (format) {
    case ansi::art_format::bin: return "bin";
    case ansi::art_format::xbin: return "xbin";
    case ansi::art_format::adf: return "adf";
    case ansi::art_format::idf: return "idf";
    case ansi::art_format::tundra: return "tnd";
    case ansi::art_format::pcboard: return "pcb";
    case ansi::art_format::ansi: break;
    }
    return "ansi";
}

pc::rgb_image piece_picture(const ansi::art_piece& piece, const pc::vga_font& rom, const pc::text_look& look) {
    const pc::glyph_set glyphs = glyphs_of_piece(piece, rom);
    const pc::text_look shown = look_of(piece, look);
    if (own_colours(piece)) return tundra_picture(piece, glyphs, shown.char_width == 9 ? 9 : 8);
    return pc::to_rgb(pc::render_cells(piece.cells, piece.width, piece.height, glyphs, colours_of(piece), true, shown));
}

std::vector<uint8_t> piece_png(const ansi::art_piece& piece, const pc::text_look& look, std::string& error) {
    std::string why;
    const pc::vga_font* font = pc::load_vga_font(&why);
    if (!font) {
        error = "no VGA font: " + why;
        return {};
    }
    // Cells of 16 colours go to the PNG as they are drawn, indexed, a text row at a time: no
    // picture of 24-bit pixels between, and none held whole (the colours shown told from the cells).
    std::vector<uint8_t> png;
    if (own_colours(piece)) {
        png = pc::encode_png(piece_picture(piece, *font, look));
    } else {
        png = pc::encode_png(pc::text_picture(piece.cells, piece.width, piece.height, glyphs_of_piece(piece, *font),
                                              colours_of(piece), true, look_of(piece, look)));
    }
    if (png.empty()) error = piece.height == 0 ? "the piece holds no cells" : "cannot compress the picture";
    return png;
}

}  // namespace marl::display
