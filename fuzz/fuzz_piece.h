// What the piece loaders' fuzz targets share: arbitrary bytes read as a whole file of one format
// (its SAUCE, when its tail holds one, taken off first). Whatever the bytes, the piece is as wide
// as the widest allowed at most, holds exactly its rows of cells, a font of exactly its glyphs and
// 24-bit colours only where the format has them, and goes into the viewers' buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "fuzz_machine.h"
#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"

namespace fuzz {

inline int read_one_piece(marl::ansi::art_format format, const uint8_t* data, size_t size) {
    namespace ansi = marl::ansi;
    const std::span<const uint8_t> file(data, size);
    const auto sauce = ansi::parse_sauce(file.last(std::min(size, ansi::sauce_max_tail)));
    const ansi::art_piece piece = ansi::read_piece(format, file, sauce);
    check(piece.format == format);
    check(piece.width >= 1 && piece.width <= ansi::max_piece_width && piece.height >= 0);
    const size_t cells = static_cast<size_t>(piece.width) * static_cast<size_t>(piece.height);
    check(cells <= ansi::max_piece_cells && piece.cells.size() == cells * 2);
    check(piece.colour_runs.empty() || (format == ansi::art_format::tundra && ansi::has_cell_colours(piece)));
    for (size_t i = 0; i < piece.colour_runs.size(); ++i) {
        check(piece.colour_runs[i].pair < piece.colour_pairs.size());
        check(piece.colour_runs[i].end > (i == 0 ? 0 : piece.colour_runs[i - 1].end));
    }
    for (const ansi::colour_pair& p : piece.colour_pairs) check(p.fg <= 0xFFFFFF && p.bg <= 0xFFFFFF);
    if (piece.font_height > 0) {
        check(piece.font_height <= pc::glyph_slot_bytes && (piece.font_glyphs == 256 || piece.font_glyphs == 512));
        check(piece.font.size() == static_cast<size_t>(piece.font_height) * static_cast<size_t>(piece.font_glyphs));
    } else {
        check(piece.font.empty());
    }
    if (piece.palette)
        for (const pc::rgb6& c : *piece.palette) check(c.r < 64 && c.g < 64 && c.b < 64);
    ansi::fill_buffer(piece);
    check(ansi::screen_top >= 0 && ansi::screen_top <= ansi::max_screen_top());
    return 0;
}

}  // namespace fuzz
