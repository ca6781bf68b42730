/*
 * Builds small picture files in memory as byte strings, from cells given as character and
 * attribute pairs or, for tundra_file, as cells with a place and 24-bit colours. Each file writer
 * puts its header down first and then the blocks in the order its format needs, taking any font
 * from pattern_font. 16-bit words go out low byte first through u16, while u32_big writes
 * TundraDraw's values high byte first.
 */
#include "support/piece_writer.h"

#include <algorithm>

namespace testing_support {
namespace {

void u16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
void u32_big(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s & 0xFF);
}

}  // namespace

std::string pattern_font(int height, int glyphs) {
    std::string out;
    // Only the low 8 bits are kept. Glyph 1 starts with 25h ^ C3h = E6h, then 30h ^ 5Ah = 6Ah.
    for (int g = 0; g < glyphs; ++g)
        for (int l = 0; l < height; ++l) out += static_cast<char>((g * 37 + l * 11) ^ (l & 1 ? 0x5A : 0xC3));
    return out;
}

std::string ramp_palette() {
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += static_cast<char>(i * 4);
        out += static_cast<char>(63 - i * 3);
        out += static_cast<char>((i * 23) % 64);
    }
    return out;
}

std::string xbin_runs(const cell_pairs& cells) {
    std::string out;
    const size_t n = cells.size() / 2;
    for (size_t i = 0; i < n;) {
        // Each count starts at 1 for the cell itself and stops at 64, as the lead byte has six
        // bits for count - 1.
        size_t same_pair = 1, same_char = 1, same_attr = 1;
        while (i + same_pair < n && same_pair < 64 && cells[2 * (i + same_pair)] == cells[2 * i] &&
               cells[2 * (i + same_pair) + 1] == cells[2 * i + 1])
            ++same_pair;
        while (i + same_char < n && same_char < 64 && cells[2 * (i + same_char)] == cells[2 * i]) ++same_char;
        while (i + same_attr < n && same_attr < 64 && cells[2 * (i + same_attr) + 1] == cells[2 * i + 1]) ++same_attr;
        // Pair runs are tried first, as they store both bytes once: five cells 'A', 07h become C4h
        // 41h 07h.
        if (same_pair >= 3) {
            out += static_cast<char>(0xC0 | (same_pair - 1));
            out += static_cast<char>(cells[2 * i]);
            out += static_cast<char>(cells[2 * i + 1]);
            i += same_pair;
        } else if (same_char >= 3) {
            out += static_cast<char>(0x40 | (same_char - 1));
            out += static_cast<char>(cells[2 * i]);
            for (size_t k = 0; k < same_char; ++k) out += static_cast<char>(cells[2 * (i + k) + 1]);
            i += same_char;
        } else if (same_attr >= 3) {
            out += static_cast<char>(0x80 | (same_attr - 1));
            out += static_cast<char>(cells[2 * i + 1]);
            for (size_t k = 0; k < same_attr; ++k) out += static_cast<char>(cells[2 * (i + k)]);
            i += same_attr;
        } else {
            // At most two cells go out plain before the search for runs starts again; a single
            // last cell gets the lead byte 0.
            const size_t count = std::min<size_t>(2, n - i);
            out += static_cast<char>(count - 1);
            for (size_t k = 0; k < count; ++k) {
                out += static_cast<char>(cells[2 * (i + k)]);
                out += static_cast<char>(cells[2 * (i + k) + 1]);
            }
            i += count;
        }
    }
    return out;
}

std::string xbin_file(const xbin_fixture& x) {
    std::string out = "XBIN\x1a";
    u16(out, x.width);
    u16(out, x.height);
    out += static_cast<char>(x.font_height);
    // The flags announce the blocks below, so both must follow the same conditions: palette, font
    // and compressed together give 7.
    out += static_cast<char>((x.palette ? 1 : 0) | (x.font ? 2 : 0) | (x.compressed ? 4 : 0) | (x.no_blink ? 8 : 0) |
                             (x.glyphs_512 ? 16 : 0));
    if (x.palette) out += ramp_palette();
    if (x.font) out += pattern_font(x.font_height, x.glyphs_512 ? 512 : 256);
    if (x.compressed)
        out += xbin_runs(x.cells);
    else
        out.append(x.cells.begin(), x.cells.end());
    return out;
}

std::string adf_file(const cell_pairs& cells) {
    std::string out(1, '\x01');
    for (int i = 0; i < 64; ++i) {
        out += static_cast<char>(i);
        out += static_cast<char>(63 - i);
        out += static_cast<char>((i * 7) % 64);
    }
    out += pattern_font(16);
    out.append(cells.begin(), cells.end());
    return out;
}

std::string idf_file(const cell_pairs& cells, int width) {
    // Two literals, since the \x escape would take the 1 after 04 as another hex digit.
    std::string out =
        "\x04"
        "1.4";
    const size_t n = cells.size() / 2;
    u16(out, 0);
    u16(out, 0);
    u16(out, width - 1);
    // The last row, counted from 0, with a part row counted as whole: 170 cells at width 80 give
    // 249 / 80 = 3 rows, so 2.
    u16(out, static_cast<int>((n + static_cast<size_t>(width) - 1) / static_cast<size_t>(width)) - 1);
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 255 && cells[2 * (i + run)] == cells[2 * i] &&
               cells[2 * (i + run) + 1] == cells[2 * i + 1])
            ++run;
        // Three cells take six bytes either way, and longer runs save space. 300 equal cells
        // become runs of 255 and 45.
        if (run >= 3) {
            u16(out, 1);
            u16(out, static_cast<int>(run));
            out += static_cast<char>(cells[2 * i]);
            out += static_cast<char>(cells[2 * i + 1]);
            i += run;
            continue;
        }
        // A cell that reads as the run word cannot be written plainly: none is made.
        out += static_cast<char>(cells[2 * i]);
        out += static_cast<char>(cells[2 * i + 1]);
        ++i;
    }
    out += pattern_font(16);
    out += ramp_palette();
    return out;
}

std::string tundra_file(const std::vector<tundra_cell>& cells) {
    std::string out = "\x18TUNDRA24";
    int row = 0, col = 0;
    // row, col, fg and bg follow what a reader holds after each cell; a code is written only where
    // the next cell differs from them.
    uint32_t fg = 0xAAAAAA, bg = 0;
    for (const tundra_cell& c : cells) {
        if (c.row != row || c.col != col) {
            out += '\x01';
            u32_big(out, static_cast<uint32_t>(c.row));
            u32_big(out, static_cast<uint32_t>(c.col));
        }
        const bool new_fg = c.fg != fg, new_bg = c.bg != bg;
        if (new_fg && new_bg) {
            out += '\x06';
            out += static_cast<char>(c.ch);
            u32_big(out, c.fg);
            u32_big(out, c.bg);
        } else if (new_fg || new_bg) {
            out += new_fg ? '\x02' : '\x04';
            out += static_cast<char>(c.ch);
            u32_big(out, new_fg ? c.fg : c.bg);
        } else {
            out += static_cast<char>(c.ch);
        }
        fg = c.fg;
        bg = c.bg;
        row = c.row;
        col = c.col + 1;
        // A cell at column 79 followed by one at column 0 of the next row needs no move.
        if (col == 80) {
            col = 0;
            ++row;
        }
    }
    return out;
}

cell_pairs sample_cells(int count, uint32_t seed) {
    cell_pairs out;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same cells on every run.
        seed = seed * 1664525u + 1013904223u;
        // Every eighth stretch repeats: runs of all kinds come up.
        if ((seed >> 28) < 5 && !out.empty()) {
            // The same expression twice: with four bytes held the first push copies out[2], and
            // with five then held the second copies out[3], the attribute.
            out.push_back(out[out.size() - 2]);
            out.push_back(out[out.size() - 2]);
            continue;
        }
        uint8_t ch = static_cast<uint8_t>(seed >> 8), attr = static_cast<uint8_t>(seed >> 16);
        if (ch == 1 && attr == 0) ch = 2;  // iCE Draw's run word
        out.push_back(ch);
        out.push_back(attr);
    }
    return out;
}

}  // namespace testing_support
