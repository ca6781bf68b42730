// TundraDraw and PCBoard: streams of characters with codes among them, drawn on an 80-column grid.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "marlview/ansi/cell_runs.h"
#include "marlview/ansi/piece.h"
#include "marlview/ansi/piece_reader.h"
#include "platform/text/libc.h"

namespace marl::ansi {
namespace {

constexpr int grid_width = 80;
constexpr int max_grid_rows = static_cast<int>(max_piece_cells / grid_width);

// Cells drawn one after the other in one pair of 24-bit colours.
struct colour_stretch {
    size_t at = 0, cells = 0;
    uint32_t fg = 0, bg = 0;
};

// The stretches of colour a piece was drawn in, while it was drawn cell after cell from its first
// (no cell drawn twice, none passed over): then they and the cells after the last drawn, black
// on black, are all its colours, and need not be looked for cell by cell. A piece whose colours
// change nearly every cell is looked at cell by cell instead, so that its stretches take no more
// memory than a few MB.
struct drawn_colours {
    static constexpr size_t most_stretches = max_piece_cells / 16;
    std::vector<colour_stretch> stretches;
    size_t end = 0;  // of the cells drawn
    bool in_order = true;

    void note(size_t at, size_t cells, uint32_t fg, uint32_t bg) {
        if (!in_order) return;
        if (at != end || stretches.size() == most_stretches) {
            in_order = false;
            stretches.clear();
            return;
        }
        end += cells;
        if (!stretches.empty() && stretches.back().fg == fg && stretches.back().bg == bg)
            stretches.back().cells += cells;
        else
            stretches.push_back({at, cells, fg, bg});
    }
};

// An 80-column grid that grows downwards as rows are drawn on, never past max_grid_rows; a piece's
// height is the rows drawn on.
struct grid {
    art_piece& piece;
    bool colours = false;  // keeps 24-bit colours beside the cells
    int x = 0, y = 0;
    drawn_colours drawn{};  // with colours

    // Room made at once for the rows `cells` cells fill: a file's bytes each draw a cell at most,
    // but for moves and line ends.
    void reserve(size_t cells) {
        const size_t rows = std::min(cells / grid_width + 1, static_cast<size_t>(max_grid_rows));
        piece.cells.reserve(rows * grid_width * 2);
        if (colours) piece.rgb.reserve(rows * grid_width * 2);
    }
    // The rows down to the cursor's, which must lie on the grid.
    void make_row() {
        if (y < piece.height) return;
        piece.height = y + 1;
        piece.cells.resize(static_cast<size_t>(piece.height) * grid_width * 2);
        if (colours) piece.rgb.resize(static_cast<size_t>(piece.height) * grid_width * 2);
    }
    void put(uint8_t ch, uint8_t attr, uint32_t fg = 0, uint32_t bg = 0) {
        if (y >= max_grid_rows) return;
        make_row();
        const size_t at = static_cast<size_t>(y) * grid_width + static_cast<size_t>(x);
        piece.cells[at * 2] = ch;
        piece.cells[at * 2 + 1] = attr;
        if (colours) {
            piece.rgb[at * 2] = fg;
            piece.rgb[at * 2 + 1] = bg;
            drawn.note(at, 1, fg, bg);
        }
        if (++x == grid_width) new_line();
    }
    // Characters in one attribute (and colours), a row's part at a time.
    void put_text(std::span<const uint8_t> text, uint8_t attr, uint32_t fg = 0, uint32_t bg = 0) {
        while (!text.empty() && y < max_grid_rows) {
            make_row();
            const size_t n = std::min(text.size(), static_cast<size_t>(grid_width - x));
            const size_t at = static_cast<size_t>(y) * grid_width + static_cast<size_t>(x);
            put_cells(piece.cells.data() + at * 2, text.first(n), attr, true);
            if (colours) fill_colours(at, n, fg, bg);
            text = text.subspan(n);
            x += static_cast<int>(n);
            if (x == grid_width) new_line();
        }
    }
    // `n` cells from `at` in the colours `fg` and `bg`, a cell's pair stored at once.
    void fill_colours(size_t at, size_t n, uint32_t fg, uint32_t bg) {
        static_assert(std::endian::native == std::endian::little, "a cell's foreground first");
        drawn.note(at, n, fg, bg);
        const uint64_t pair = uint64_t{bg} << 32 | fg;
        uint32_t* rgb = piece.rgb.data() + at * 2;
        for (size_t i = 0; i < n; ++i) std::memcpy(rgb + i * 2, &pair, 8);
    }
    void new_line() {
        x = 0;
        if (y < max_grid_rows) ++y;
    }
};

// The bytes a PCBoard reader acts on: the rest are characters to show.
constexpr bool is_control(uint8_t c) { return c == '@' || c == 0x1A || c == '\r' || c == '\n' || c == '\t'; }

// The end of the stretch of plain text at `at`: where the next byte the reader acts on is, or the
// end. Looked for eight bytes at a time, among the bytes below 20h and the '@'s, the first of them
// the lowest one bytes_below_bits or byte_match_bits marks in its word; bytes past the end read as
// line feeds, which end a stretch.
size_t plain_end(std::span<const uint8_t> bytes, size_t at) {
    static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
    for (;;) {
        uint64_t word = 0x0101010101010101u * '\n';
        if (bytes.size() - at >= 8)
            std::memcpy(&word, bytes.data() + at, 8);
        else
            std::memcpy(&word, bytes.data() + at, bytes.size() - at);
        const uint64_t maybe = pc::bytes_below_bits(word, 0x20) | pc::byte_match_bits(word, '@');
        if (maybe == 0) {
            at += 8;
            continue;
        }
        at += static_cast<size_t>(std::countr_zero(maybe)) / 8;
        if (at >= bytes.size() || is_control(bytes[at])) return std::min(at, bytes.size());
        ++at;  // a control byte the format shows as a character
    }
}

// The end of the stretch of TundraDraw characters at `at`: where the next code (1, 2, 4 or 6) is,
// or the end; looked for as plain_end does.
size_t tundra_plain_end(std::span<const uint8_t> bytes, size_t at) {
    for (;; at += 8) {
        uint64_t word = 0x0101010101010101u;  // past the end: codes
        if (bytes.size() - at >= 8)
            std::memcpy(&word, bytes.data() + at, 8);
        else
            std::memcpy(&word, bytes.data() + at, bytes.size() - at);
        if (pc::bytes_below_bits(word, 7) == 0) continue;
        const uint64_t stops = pc::byte_match_bits(word, 1) | pc::byte_match_bits(word, 2) |
                               pc::byte_match_bits(word, 4) | pc::byte_match_bits(word, 6);
        if (stops != 0) return std::min(bytes.size(), at + static_cast<size_t>(std::countr_zero(stops)) / 8);
    }
}

// Each byte's value as a hexadecimal digit (either case), -1 for a byte that is none: a table, as
// the digits of colour codes come in no order a branch could guess.
constexpr std::array<int8_t, 256> hex_digits = [] {
    std::array<int8_t, 256> t{};
    for (size_t c = 0; c < t.size(); ++c)
        t[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                          : -1);
    return t;
}();
int hex_digit(uint8_t c) { return hex_digits[c]; }

bool starts_with(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
    return bytes.size() - at >= text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<long>(at));
}

// The length of a PCBoard code at `at` (an '@'), applied to `g` and `attr`; 0 when it is none
// (or is cut short by the file's end) and the '@' shows as itself.
size_t pcboard_code(std::span<const uint8_t> bytes, size_t at, grid& g, uint8_t& attr) {
    if (starts_with(bytes, at, "@X") && bytes.size() - at >= 4) {
        const int bg = hex_digit(bytes[at + 2]), fg = hex_digit(bytes[at + 3]);
        if (bg < 0 || fg < 0) return 0;
        attr = static_cast<uint8_t>(bg << 4 | fg);
        return 4;
    }
    if (starts_with(bytes, at, "@CLS@")) {
        g.piece.cells.clear();
        g.piece.height = 0;
        g.x = g.y = 0;
        return 5;
    }
    if (starts_with(bytes, at, "@POS:")) {
        size_t end = at + 5;
        int column = 0;
        while (end < bytes.size() && end - at < 9 && bytes[end] >= '0' && bytes[end] <= '9')
            column = column * 10 + (bytes[end++] - '0');
        if (end == at + 5 || end >= bytes.size() || bytes[end] != '@') return 0;
        g.x = std::clamp(column - 1, 0, grid_width - 1);
        return end + 1 - at;
    }
    return 0;
}

// Whether cells `a` and `b` have both colours the same: their pairs compared at once.
bool same_colours(const uint32_t* rgb, size_t a, size_t b) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, rgb + a * 2, 8);
    std::memcpy(&y, rgb + b * 2, 8);
    return x == y;
}

// What fit_colours keeps of each colour a piece uses.
struct colour_use {
    uint32_t key = 0;  // the colour + 1; 0 in an empty slot
    size_t cells = 0, first = 0;
    uint8_t index = 0;  // of the colour shown for it
    uint32_t colour() const { return key - 1; }
};

// Colours (24 bits) to their uses: open addressing, doubled when half full. A piece may hold
// hundreds of thousands of colours; most hold a few dozen.
struct colour_table {
    std::vector<colour_use> slots = std::vector<colour_use>(64);
    size_t filled = 0;

    size_t home(uint32_t key) const {
        return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15u) >> 32) & (slots.size() - 1);
    }
    colour_use& of(uint32_t colour) {
        const uint32_t key = colour + 1;
        for (size_t at = home(key);; at = (at + 1) & (slots.size() - 1)) {
            if (slots[at].key == key) return slots[at];
            if (slots[at].key != 0) continue;
            if ((filled + 1) * 2 > slots.size()) {
                grow();
                return of(colour);
            }
            ++filled;
            slots[at].key = key;
            return slots[at];
        }
    }
    void grow() {
        std::vector<colour_use> old(slots.size() * 2);
        old.swap(slots);
        for (const colour_use& u : old) {
            if (u.key == 0) continue;
            size_t at = home(u.key);
            while (slots[at].key != 0) at = (at + 1) & (slots.size() - 1);
            slots[at] = u;
        }
    }
};

// fit_colours over the stretches of one pair of colours `each_stretch` gives (calling its argument
// with the first cell, the count and the two colours of each, in order, all the piece's cells).
template <typename Stretches>
void fit_colours_of(art_piece& piece, const Stretches& each_stretch) {
    // Counted a stretch of one colour at a time, foregrounds and backgrounds apart: where a side's
    // colour changes, its stretch ends.
    colour_table uses;
    struct side {
        uint32_t colour = 0;
        size_t from = 0, first = 0;  // the stretch's first cell, and its entry in `rgb`
        bool open = false;
    };
    side fg_side, bg_side;
    const auto count = [&uses](const side& s, size_t end) {
        colour_use& u = uses.of(s.colour);
        u.first = u.cells == 0 ? s.first : std::min(u.first, s.first);
        u.cells += end - s.from;
    };
    const auto follow = [&count](side& s, uint32_t colour, size_t at, size_t entry) {
        if (s.open && s.colour == colour) return;
        if (s.open) count(s, at);
        s = {colour, at, entry, true};
    };
    size_t cells = 0;
    each_stretch([&](size_t at, size_t n, uint32_t fg, uint32_t bg) {
        follow(fg_side, fg, at, at * 2);
        follow(bg_side, bg, at, at * 2 + 1);
        cells = at + n;
    });
    count(fg_side, cells);
    count(bg_side, cells);
    // The most used first, the first used breaking ties: no two colours are first used at once.
    std::vector<colour_use*> order;
    for (colour_use& u : uses.slots)
        if (u.key != 0) order.push_back(&u);
    const auto kept = static_cast<ptrdiff_t>(std::min<size_t>(order.size(), 16));
    std::partial_sort(order.begin(), order.begin() + kept, order.end(), [](const colour_use* a, const colour_use* b) {
        return a->cells != b->cells ? a->cells > b->cells : a->first < b->first;
    });
    order.resize(static_cast<size_t>(kept));
    std::array<pc::rgb6, 16> p{};
    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t c = order[i]->colour();
        p[i] = {static_cast<uint8_t>((c >> 16 & 0xFF) >> 2), static_cast<uint8_t>((c >> 8 & 0xFF) >> 2),
                static_cast<uint8_t>((c & 0xFF) >> 2)};
    }
    piece.palette = p;
    const auto nearest = [&](uint32_t c) {
        size_t best = 0;
        long best_d = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t o = order[i]->colour();
            const long dr = long(c >> 16 & 0xFF) - long(o >> 16 & 0xFF), dg = long(c >> 8 & 0xFF) - long(o >> 8 & 0xFF),
                       db = long(c & 0xFF) - long(o & 0xFF);
            const long d = dr * dr + dg * dg + db * db;
            if (best_d < 0 || d < best_d) {
                best_d = d;
                best = i;
            }
        }
        return static_cast<uint8_t>(best);
    };
    for (colour_use& u : uses.slots)
        if (u.key != 0) u.index = nearest(u.colour());
    // A look-up a stretch of one pair of colours.
    uint8_t* cell_bytes = piece.cells.data();
    each_stretch([&](size_t at, size_t n, uint32_t fg, uint32_t bg) {
        const auto attr = static_cast<uint8_t>(uses.of(bg).index << 4 | uses.of(fg).index);
        for (size_t cell = at; cell < at + n; ++cell) cell_bytes[cell * 2 + 1] = attr;
    });
}

// The cells' stretches of one pair of colours, found cell by cell.
void fit_colours_cell_by_cell(art_piece& piece) {
    fit_colours_of(piece, [&piece](const auto& take) {
        const uint32_t* colours = piece.rgb.data();
        const size_t cells = piece.rgb.size() / 2;
        for (size_t cell = 0; cell < cells;) {
            size_t end = cell + 1;
            while (end < cells && same_colours(colours, end, cell)) ++end;
            take(cell, end - cell, colours[cell * 2], colours[cell * 2 + 1]);
            cell = end;
        }
    });
}

}  // namespace

art_piece read_pcboard(std::span<const uint8_t> data) {
    art_piece piece;
    piece.format = art_format::pcboard;
    grid g{piece};
    g.reserve(data.size());
    uint8_t attr = 0x07;
    for (size_t at = 0; at < data.size();) {
        const uint8_t c = data[at];
        if (c == '@') {
            if (const size_t n = pcboard_code(data, at, g, attr)) {
                at += n;
                continue;
            }
        }
        if (!is_control(c)) {
            // A stretch of plain text, written at once.
            const size_t end = plain_end(data, at + 1);
            g.put_text(data.subspan(at, end - at), attr);
            at = end;
            continue;
        }
        ++at;
        switch (c) {
        case 0x1A: return piece;
        case '\r': break;
        case '\n': g.new_line(); break;
        case '\t': g.x = std::min((g.x / 8 + 1) * 8, grid_width - 1); break;
        default: g.put(c, attr);  // an '@' that starts no code
        }
    }
    return piece;
}

art_piece read_tundra(std::span<const uint8_t> data) {
    constexpr uint32_t start_fg = 0xAAAAAA, start_bg = 0x000000;
    art_piece piece;
    piece.format = art_format::tundra;
    piece.sixteen_backgrounds = true;
    grid g{piece, true};
    g.reserve(data.size());
    piece_reader r{data};
    r.take(9);  // 18h "TUNDRA24"
    uint32_t fg = start_fg, bg = start_bg;
    while (!r.at_end()) {
        uint8_t c = r.u8();
        switch (c) {
        case 1: {
            const uint32_t row = r.u32_big_endian(), col = r.u32_big_endian();
            if (r.overrun) break;
            g.y = static_cast<int>(std::min<uint32_t>(row, max_grid_rows));
            g.x = static_cast<int>(std::min<uint32_t>(col, grid_width - 1));
            continue;
        }
        case 2:
            c = r.u8();
            fg = r.u32_big_endian() & 0xFFFFFF;
            break;
        case 4:
            c = r.u8();
            bg = r.u32_big_endian() & 0xFFFFFF;
            break;
        case 6:
            c = r.u8();
            fg = r.u32_big_endian() & 0xFFFFFF;
            bg = r.u32_big_endian() & 0xFFFFFF;
            break;
        default: {
            // A stretch of characters in the colours set, written at once.
            const size_t from = r.pos - 1, end = tundra_plain_end(data, r.pos);
            g.put_text(data.subspan(from, end - from), 0x07, fg, bg);
            r.pos = end;
            continue;
        }
        }
        if (r.overrun) break;
        g.put(c, 0x07, fg, bg);
    }
    piece.overrun = r.overrun;
    if (piece.rgb.empty()) return piece;
    if (!g.drawn.in_order) {
        fit_colours_cell_by_cell(piece);
        return piece;
    }
    const drawn_colours& drawn = g.drawn;
    fit_colours_of(piece, [&drawn, &piece](const auto& take) {
        for (const colour_stretch& s : drawn.stretches) take(s.at, s.cells, s.fg, s.bg);
        const size_t cells = piece.rgb.size() / 2;
        if (drawn.end < cells) take(drawn.end, cells - drawn.end, 0u, 0u);
    });
    return piece;
}

void fit_colours(art_piece& piece) {
    if (piece.format != art_format::tundra || piece.rgb.empty()) return;
    fit_colours_cell_by_cell(piece);
}

}  // namespace marl::ansi
