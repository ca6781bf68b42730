// BIN, XBin, ArtWorx and iCE Draw: text-mode memory as it is, or nearly.
#include <algorithm>
#include <cstring>

#include "marlview/ansi/cell_runs.h"
#include "marlview/ansi/piece.h"
#include "marlview/ansi/piece_reader.h"

namespace marl::ansi {
namespace {

constexpr int bin_default_width = 160;

// A piece being filled cell by cell, row after row, from data laid out `width` columns a row: a
// header wider than max_piece_width keeps each row's first columns and passes over the rest, so
// that rows stay rows. Its cells are made at once for the cells the data is expected to give (a
// header's count is only believed as far as the data could reach), and grow past that by
// doubling, never past max_piece_cells.
struct cell_writer {
    art_piece& piece;
    size_t at = 0;      // cells of the data taken
    size_t stride;      // cells a row in the data
    size_t limit;       // cells the header allows
    size_t width;       // cells a row kept
    size_t column = 0;  // of the next cell in its data row
    size_t cell = 0;    // where the next cell goes when its column is kept

    cell_writer(art_piece& p, int w, size_t header_cells, size_t expected_cells) : piece(p) {
        stride = static_cast<size_t>(std::max(w, 1));
        piece.width = std::clamp(w, 1, max_piece_width);
        width = static_cast<size_t>(piece.width);
        limit = header_cells;
        const size_t rows = (std::min(limit, expected_cells) + stride - 1) / stride;
        piece.cells.resize(std::min(max_piece_cells, rows * width) * 2);
    }
    bool full() const { return at >= limit; }
    // The cells of the piece up to `end` (at most max_piece_cells), growing by doubling.
    void grow_to(size_t end) {
        if (piece.cells.size() < end * 2)
            piece.cells.resize(std::min(max_piece_cells, std::max(end, piece.cells.size())) * 2);
    }
    // Where the next `n` cells go when they all lie in the kept part of one row, the header allows
    // them and the piece holds them already, taken as given; else nullptr, and nothing is taken.
    uint8_t* next_cells(size_t n) {
        if (n > limit - at || column + n > width || column + n > stride || (cell + n) * 2 > piece.cells.size())
            return nullptr;
        uint8_t* out = piece.cells.data() + cell * 2;
        at += n;
        cell += n;
        column += n;
        if (column == stride) column = 0;
        return out;
    }
    // Whole pairs, a row's part at a time.
    void put_pairs(std::span<const uint8_t> pairs) {
        if (uint8_t* out = next_cells(pairs.size() / 2)) {
            std::memcpy(out, pairs.data(), pairs.size() / 2 * 2);
            return;
        }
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
            if (column == stride) column = 0;
        }
    }
    // `count` cells of one character and attribute.
    void fill(uint8_t ch, uint8_t attr, size_t count) {
        if (uint8_t* out = next_cells(count)) {
            for (size_t i = 0; i < count; ++i) {
                out[i * 2] = ch;
                out[i * 2 + 1] = attr;
            }
            return;
        }
        std::array<uint8_t, 128> pairs;  // 64 cells
        for (size_t i = 0; i < pairs.size(); i += 2) {
            pairs[i] = ch;
            pairs[i + 1] = attr;
        }
        while (count > 0) {
            const size_t n = std::min(count, pairs.size() / 2);
            put_pairs(std::span(pairs).first(n * 2));
            count -= n;
        }
    }
    // Cells of one character (`same_is_char`, the bytes the attributes) or one attribute (bytes the
    // characters): at most 64 of them.
    void put_with(uint8_t same, std::span<const uint8_t> bytes, bool same_is_char) {
        std::array<uint8_t, 128> pairs;
        uint8_t* out = next_cells(bytes.size());
        put_cells(out ? out : pairs.data(), bytes, same, !same_is_char);
        if (!out) put_pairs(std::span(pairs).first(bytes.size() * 2));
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
    while (!out.full() && !r.at_end()) {
        const uint8_t head = r.u8();
        const size_t count = (head & 0x3Fu) + 1;
        switch (head >> 6) {
        case 0: {
            const size_t whole = std::min(count, r.remaining() / 2);
            out.put_pairs(r.take(whole * 2));
            if (whole < count) {  // the file ends inside the run: a pair cut in half shows nothing
                r.overrun = true;
                return;
            }
            break;
        }
        case 1: {
            const uint8_t ch = r.u8();
            out.put_with(ch, r.take(count), true);
            break;
        }
        case 2: {
            const uint8_t attr = r.u8();
            out.put_with(attr, r.take(count), false);
            break;
        }
        default: {
            const uint8_t ch = r.u8();
            const uint8_t attr = r.u8();
            if (r.overrun) return;
            out.fill(ch, attr, count);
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
    cell_writer out(piece, width, data.size() / 2, data.size() / 2);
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
    // A run of 3 bytes gives at most 64 cells.
    const size_t expected = flags & 0x04 ? r.remaining() / 3 * 64 + 64 : r.remaining() / 2;
    cell_writer out(piece, width, static_cast<size_t>(width) * static_cast<size_t>(height), expected);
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
    cell_writer out(piece, 80, r.remaining() / 2, r.remaining() / 2);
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
    cell_writer out(piece, x2 + 1, (cells_end / 2) * 255, cells_end / 2);
    while (!out.full() && r.remaining() >= 2) {
        // Every word but 0001h is a cell as text memory holds it: a stretch of them at once.
        const std::span<const uint8_t> rest = r.bytes.subspan(r.pos);
        size_t n = 0;
        while (n + 1 < rest.size() && (rest[n] != 0x01 || rest[n + 1] != 0x00)) n += 2;
        if (n > 0) {
            out.put_pairs(r.take(n));
            continue;
        }
        r.u16();
        const size_t count = r.u16() & 0xFFu;
        const uint8_t ch = r.u8(), attr = r.u8();
        if (r.overrun) break;
        out.fill(ch, attr, count);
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
