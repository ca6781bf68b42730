// BIN, XBin, ArtWorx and iCE Draw: text-mode memory as it is, or nearly.
#include <algorithm>
#include <cstring>

#include "marlview/ansi/piece.h"
#include "marlview/ansi/piece_reader.h"

namespace marl::ansi {
namespace {

constexpr int bin_default_width = 160;

// A piece of `width` columns (at least 1, at most max_piece_width) being filled cell by cell,
// row after row; it grows as cells come, never past max_piece_cells.
struct cell_writer {
    art_piece& piece;
    size_t at = 0;  // cells written
    size_t limit;   // cells the header allows

    cell_writer(art_piece& p, int width, size_t header_cells) : piece(p) {
        piece.width = std::clamp(width, 1, max_piece_width);
        limit = std::min(header_cells, max_piece_cells);
    }
    bool full() const { return at >= limit; }
    void put(uint8_t ch, uint8_t attr) {
        if (full()) return;
        if (piece.cells.size() < (at + 1) * 2)
            piece.cells.resize(std::min(limit, std::max<size_t>(at + 1, at * 2)) * 2);
        piece.cells[at * 2] = ch;
        piece.cells[at * 2 + 1] = attr;
        ++at;
    }
    // Rows as many as the cells written reach, the last one filled out with black.
    void finish() {
        const size_t w = static_cast<size_t>(piece.width);
        piece.height = static_cast<int>((at + w - 1) / w);
        piece.cells.resize(static_cast<size_t>(piece.height) * w * 2, 0);
    }
};

std::array<pc::rgb6, 16> read_palette(piece_reader& r) {
    std::array<pc::rgb6, 16> p{};
    for (pc::rgb6& c : p) {
        c.r = r.u8() & 63;
        c.g = r.u8() & 63;
        c.b = r.u8() & 63;
    }
    return p;
}

// `glyphs` glyphs of `height` lines; a font cut short keeps what it has, the rest blank.
void read_font(art_piece& piece, piece_reader& r, int height, int glyphs) {
    const size_t size = static_cast<size_t>(height) * static_cast<size_t>(glyphs);
    const std::span<const uint8_t> bytes = r.take(size);
    piece.font.assign(bytes.begin(), bytes.end());
    piece.font.resize(size, 0);
    piece.font_height = height;
    piece.font_glyphs = glyphs;
}

void read_pairs(cell_writer& out, piece_reader& r) {
    while (!out.full() && r.remaining() >= 2) {
        const uint8_t ch = r.u8();
        out.put(ch, r.u8());
    }
}

// XBin's runs: the top two bits the kind, the low six the count less one; runs cross rows.
void read_xbin_runs(cell_writer& out, piece_reader& r) {
    while (!out.full() && !r.at_end()) {
        const uint8_t head = r.u8();
        const int count = (head & 0x3F) + 1;
        switch (head >> 6) {
        case 0:
            for (int i = 0; i < count && !r.at_end(); ++i) {
                const uint8_t ch = r.u8();
                out.put(ch, r.u8());
            }
            break;
        case 1: {
            const uint8_t ch = r.u8();
            for (int i = 0; i < count && !r.at_end(); ++i) out.put(ch, r.u8());
            break;
        }
        case 2: {
            const uint8_t attr = r.u8();
            for (int i = 0; i < count && !r.at_end(); ++i) out.put(r.u8(), attr);
            break;
        }
        default: {
            const uint8_t ch = r.u8();
            const uint8_t attr = r.u8();
            if (r.overrun) return;
            for (int i = 0; i < count; ++i) out.put(ch, attr);
        }
        }
    }
}

}  // namespace

art_piece read_bin(std::span<const uint8_t> data, const std::optional<sauce_record>& sauce) {
    art_piece piece;
    piece.format = art_format::bin;
    const bool said =
        sauce && sauce->data_type == static_cast<uint8_t>(sauce_data_type::binary_text) && sauce->file_type != 0;
    const int width = said ? sauce->file_type * 2 : bin_default_width;
    piece_reader r{data};
    cell_writer out(piece, width, data.size() / 2);
    read_pairs(out, r);
    out.finish();
    return piece;
}

art_piece read_xbin(std::span<const uint8_t> data) {
    art_piece piece;
    piece.format = art_format::xbin;
    piece_reader r{data};
    r.take(5);  // "XBIN" 1Ah
    const int width = r.u16(), height = r.u16(), font_height = r.u8(), flags = r.u8();
    if (flags & 0x01) piece.palette = read_palette(r);
    const int glyphs = flags & 0x10 ? 512 : 256;
    // A font height the format cannot have brings no font; its bytes are not there to skip.
    if ((flags & 0x02) && font_height >= 1 && font_height <= pc::glyph_slot_bytes)
        read_font(piece, r, font_height, glyphs);
    piece.sixteen_backgrounds = (flags & 0x08) != 0;
    if (width == 0 || height == 0) {
        piece.width = std::max(width, 1);
        piece.overrun = r.overrun;
        return piece;
    }
    cell_writer out(piece, width, static_cast<size_t>(std::min(width, max_piece_width)) * static_cast<size_t>(height));
    if (flags & 0x04)
        read_xbin_runs(out, r);
    else
        read_pairs(out, r);
    piece.overrun = r.overrun || !out.full();
    out.finish();
    return piece;
}

art_piece read_adf(std::span<const uint8_t> data) {
    // Entries of the 64-colour EGA palette that the 16 text colours are.
    constexpr std::array<size_t, 16> text_entries = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    art_piece piece;
    piece.format = art_format::adf;
    piece.sixteen_backgrounds = true;
    piece_reader r{data};
    r.u8();  // version
    const std::span<const uint8_t> ega = r.take(192);
    if (ega.size() == 192) {
        std::array<pc::rgb6, 16> p{};
        for (size_t i = 0; i < 16; ++i) {
            const size_t at = text_entries[i] * 3;
            p[i] = {static_cast<uint8_t>(ega[at] & 63), static_cast<uint8_t>(ega[at + 1] & 63),
                    static_cast<uint8_t>(ega[at + 2] & 63)};
        }
        piece.palette = p;
    }
    if (r.remaining() > 0) read_font(piece, r, 16, 256);
    cell_writer out(piece, 80, r.remaining() / 2);
    read_pairs(out, r);
    out.finish();
    piece.overrun = r.overrun;
    return piece;
}

art_piece read_idf(std::span<const uint8_t> data) {
    constexpr size_t header = 12, tail = 4096 + 48;  // the font and palette end the file
    art_piece piece;
    piece.format = art_format::idf;
    piece.sixteen_backgrounds = true;
    piece_reader h{data};
    h.take(4);  // 04h "1.4"
    h.u16();    // x1
    h.u16();    // y1
    const int x2 = h.u16();
    h.u16();  // y2
    const bool whole = data.size() >= header + tail;
    const size_t cells_end = whole ? data.size() - tail : std::min(data.size(), header);
    piece_reader r{data.subspan(0, cells_end), std::min(header, cells_end)};
    // Each word is at most one cell, a run of 6 bytes at most 255.
    cell_writer out(piece, x2 + 1, (cells_end / 2) * 255);
    while (!out.full() && r.remaining() >= 2) {
        const uint16_t word = r.u16();
        if (word != 0x0001) {
            out.put(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8));
            continue;
        }
        const int count = r.u16() & 0xFF;
        const uint8_t ch = r.u8(), attr = r.u8();
        if (r.overrun) break;
        for (int i = 0; i < count; ++i) out.put(ch, attr);
    }
    out.finish();
    if (whole) {
        piece_reader t{data.subspan(cells_end)};
        read_font(piece, t, 16, 256);
        piece.palette = read_palette(t);
    }
    piece.overrun = r.overrun || !whole;
    return piece;
}

}  // namespace marl::ansi
