// BIN, XBin, ArtWorx and iCE Draw: text-mode memory as it is, or nearly.
#include <algorithm>
#include <cstring>

#include "marlview/ansi/piece.h"
#include "marlview/ansi/piece_reader.h"

namespace marl::ansi {
namespace {

constexpr int bin_default_width = 160;

// A piece being filled cell by cell, row after row, from data laid out `width` columns a row: a
// header wider than max_piece_width keeps each row's first columns and passes over the rest, so
// that rows stay rows. It grows as cells come, never past max_piece_cells.
struct cell_writer {
    art_piece& piece;
    size_t at = 0;      // cells of the data taken
    size_t stride;      // cells a row in the data
    size_t limit;       // cells the header allows
    size_t width;       // cells a row kept
    size_t column = 0;  // of the next cell in its data row
    size_t cell = 0;    // where the next cell goes when its column is kept

    cell_writer(art_piece& p, int w, size_t header_cells) : piece(p) {
        stride = static_cast<size_t>(std::max(w, 1));
        piece.width = std::clamp(w, 1, max_piece_width);
        width = static_cast<size_t>(piece.width);
        limit = header_cells;
    }
    bool full() const { return at >= limit; }
    // The cells of the piece up to `end` (at most max_piece_cells), growing by doubling.
    void grow_to(size_t end) {
        if (piece.cells.size() < end * 2)
            piece.cells.resize(std::min(max_piece_cells, std::max(end, piece.cells.size())) * 2);
    }
    void next_row() { column = 0; }
    void put(uint8_t ch, uint8_t attr) {
        if (full()) return;
        ++at;
        if (column < width) {
            if (cell < max_piece_cells) {
                grow_to(cell + 1);
                piece.cells[cell * 2] = ch;
                piece.cells[cell * 2 + 1] = attr;
            }
            ++cell;
        }
        if (++column == stride) next_row();
    }
    // Whole pairs, a row's part at a time.
    void put_pairs(std::span<const uint8_t> pairs) {
        size_t n = std::min(pairs.size() / 2, limit - std::min(limit, at));
        while (n > 0) {
            const size_t part = std::min(n, stride - column);
            const size_t kept = column < width ? std::min(part, width - column) : 0;
            const size_t fit = std::min(kept, max_piece_cells - std::min(max_piece_cells, cell));
            if (fit > 0) {
                grow_to(cell + fit);
                std::memcpy(piece.cells.data() + cell * 2, pairs.data(), fit * 2);
            }
            cell += kept;
            at += part;
            column += part;
            n -= part;
            pairs = pairs.subspan(part * 2);
            if (column == stride) next_row();
        }
    }
    // Rows as many as the cells taken reach (at most max_piece_cells of them kept), the last one
    // filled out with black.
    void finish() {
        piece.height = static_cast<int>(std::min((at + stride - 1) / stride, max_piece_cells / width));
        piece.cells.resize(static_cast<size_t>(piece.height) * width * 2, 0);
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
    const size_t n = std::min(r.remaining() / 2, out.limit - std::min(out.limit, out.at));
    out.put_pairs(r.take(n * 2));
}

// XBin's runs: the top two bits the kind, the low six the count less one; runs cross rows.
void read_xbin_runs(cell_writer& out, piece_reader& r) {
    std::array<uint8_t, 128> pairs{};  // a run's cells, laid out as the file's plain pairs are
    while (!out.full() && !r.at_end()) {
        const uint8_t head = r.u8();
        const int count = (head & 0x3F) + 1;
        switch (head >> 6) {
        case 0: {
            const size_t whole = std::min(static_cast<size_t>(count), r.remaining() / 2);
            out.put_pairs(r.take(whole * 2));
            if (whole < static_cast<size_t>(count)) {  // the file ends inside the run: a pair cut in half shows nothing
                r.overrun = true;
                return;
            }
            break;
        }
        case 1: {
            const uint8_t ch = r.u8();
            const std::span<const uint8_t> attrs = r.take(static_cast<size_t>(count));
            for (size_t i = 0; i < attrs.size(); ++i) {
                pairs[i * 2] = ch;
                pairs[i * 2 + 1] = attrs[i];
            }
            out.put_pairs(std::span(pairs).first(attrs.size() * 2));
            break;
        }
        case 2: {
            const uint8_t attr = r.u8();
            const std::span<const uint8_t> chars = r.take(static_cast<size_t>(count));
            for (size_t i = 0; i < chars.size(); ++i) {
                pairs[i * 2] = chars[i];
                pairs[i * 2 + 1] = attr;
            }
            out.put_pairs(std::span(pairs).first(chars.size() * 2));
            break;
        }
        default: {
            const uint8_t ch = r.u8();
            const uint8_t attr = r.u8();
            if (r.overrun) return;
            for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
                pairs[i * 2] = ch;
                pairs[i * 2 + 1] = attr;
            }
            out.put_pairs(std::span(pairs).first(static_cast<size_t>(count) * 2));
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
        piece.width = std::clamp(width, 1, max_piece_width);
        piece.overrun = r.overrun;
        return piece;
    }
    cell_writer out(piece, width, static_cast<size_t>(width) * static_cast<size_t>(height));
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
