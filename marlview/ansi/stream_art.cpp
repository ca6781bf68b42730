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

// An 80-column grid that grows downwards as rows are drawn on, never past max_grid_rows; a piece's
// height is the rows drawn on.
struct grid {
    art_piece& piece;
    bool colours = false;  // keeps each cell's entry in the piece's colour pairs
    int x = 0, y = 0;
    uint32_t pair = 0;                   // the entry cells are drawn in, with colours
    std::vector<uint32_t> cell_pairs{};  // with colours, each cell's

    // Room made at once for the rows `cells` cells fill: a file's bytes each draw a cell at most,
    // but for moves and line ends.
    void reserve(size_t cells) {
        const size_t rows = std::min(cells / grid_width + 1, static_cast<size_t>(max_grid_rows));
        piece.cells.reserve(rows * grid_width * 2);
        if (colours) cell_pairs.reserve(rows * grid_width);
    }
    // The rows down to the cursor's, which must lie on the grid; their cells black on black, the
    // colour pairs' first entry.
    void make_row() {
        if (y < piece.height) return;
        piece.height = y + 1;
        piece.cells.resize(static_cast<size_t>(piece.height) * grid_width * 2);
        if (colours) cell_pairs.resize(static_cast<size_t>(piece.height) * grid_width);
    }
    void put(uint8_t ch, uint8_t attr) {
        if (y >= max_grid_rows) return;
        make_row();
        const size_t at = static_cast<size_t>(y) * grid_width + static_cast<size_t>(x);
        piece.cells[at * 2] = ch;
        piece.cells[at * 2 + 1] = attr;
        if (colours) cell_pairs[at] = pair;
        if (++x == grid_width) new_line();
    }
    // Characters in one attribute (and colours), a row's part at a time.
    void put_text(std::span<const uint8_t> text, uint8_t attr) {
        while (!text.empty() && y < max_grid_rows) {
            make_row();
            const size_t n = std::min(text.size(), static_cast<size_t>(grid_width - x));
            const size_t at = static_cast<size_t>(y) * grid_width + static_cast<size_t>(x);
            put_cells(piece.cells.data() + at * 2, text.first(n), attr, true);
            if (colours) fill_pairs(at, n);
            text = text.subspan(n);
            x += static_cast<int>(n);
            if (x == grid_width) new_line();
        }
    }
    // `n` cells from `at` drawn in `pair`, two cells' entries stored at once.
    void fill_pairs(size_t at, size_t n) {
        uint32_t* to = cell_pairs.data() + at;
        const uint64_t two = uint64_t{pair} << 32 | pair;
        size_t i = 0;
        for (; i + 2 <= n; i += 2) std::memcpy(to + i, &two, 8);
        if (i < n) to[i] = pair;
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

// Pairs of colours to their entries in a piece's colour_pairs, each pair entered once as the
// codes set it: open addressing (a slot holding the pair as one word beside its entry), doubled
// when half full.
struct pair_table {
    struct slot {
        uint64_t key = 0;  // fg << 24 | bg, + 1; 0 when empty
        uint32_t entry = 0;
    };
    std::vector<colour_pair>& pairs;
    std::vector<slot> slots = std::vector<slot>(256);

    static uint64_t key(colour_pair p) { return (uint64_t{p.fg} << 24 | p.bg) + 1; }
    size_t home(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 40) & (slots.size() - 1);
    }
    uint32_t entry(colour_pair p) {
        const uint64_t k = key(p);
        for (size_t at = home(k);; at = (at + 1) & (slots.size() - 1)) {
            if (slots[at].key == k) return slots[at].entry;
            if (slots[at].key != 0) continue;
            if ((pairs.size() + 1) * 2 > slots.size()) {
                grow();
                return entry(p);
            }
            slots[at] = {k, static_cast<uint32_t>(pairs.size())};
            pairs.push_back(p);
            return slots[at].entry;
        }
    }
    void grow() {
        std::vector<slot> old(slots.size() * 2);
        old.swap(slots);
        for (const slot& s : old) {
            if (s.key == 0) continue;
            size_t at = home(s.key);
            while (slots[at].key != 0) at = (at + 1) & (slots.size() - 1);
            slots[at] = s;
        }
    }
};

// How many cells show each of a piece's colour pairs, and the first that does.
struct pair_uses {
    std::vector<uint32_t> cells, first;

    explicit pair_uses(size_t pairs) : cells(pairs), first(pairs) {}
    void add(uint32_t pair, size_t at, size_t n) {
        if (cells[pair] == 0) first[pair] = static_cast<uint32_t>(at);
        cells[pair] += static_cast<uint32_t>(n);
    }
};

// The runs of one pair of colours among cells' pairs.
std::vector<colour_run> runs_of(std::span<const uint32_t> cell_pairs) {
    std::vector<colour_run> runs;
    const size_t n = cell_pairs.size();
    for (size_t cell = 0; cell < n;) {
        const uint32_t pair = cell_pairs[cell];
        size_t end = cell + 1;
        while (end < n && cell_pairs[end] == pair) ++end;
        runs.push_back({static_cast<uint32_t>(end), pair});
        cell = end;
    }
    return runs;
}

// The cells of each pair, counted a run at a time.
pair_uses uses_of_runs(const art_piece& piece) {
    pair_uses uses(piece.colour_pairs.size());
    uint32_t at = 0;
    for (const colour_run& r : piece.colour_runs) {
        uses.add(r.pair, at, r.end - at);
        at = r.end;
    }
    return uses;
}

// The colours a piece's cells show, foregrounds and backgrounds together, each with its cells and
// its first use (a cell's foreground counting as used before its background).
colour_table uses_of_colours(const art_piece& piece, const pair_uses& pairs) {
    colour_table uses;
    const auto add = [&uses](uint32_t colour, size_t cells, size_t first) {
        colour_use& u = uses.of(colour);
        u.first = u.cells == 0 ? first : std::min(u.first, first);
        u.cells += cells;
    };
    for (size_t i = 0; i < piece.colour_pairs.size(); ++i) {
        if (pairs.cells[i] == 0) continue;
        add(piece.colour_pairs[i].fg, pairs.cells[i], size_t{pairs.first[i]} * 2);
        add(piece.colour_pairs[i].bg, pairs.cells[i], size_t{pairs.first[i]} * 2 + 1);
    }
    return uses;
}

// The index of the colour among `kept` nearest to `c`, the first of those as near.
uint8_t nearest(uint32_t c, const std::vector<colour_use*>& kept) {
    size_t best = 0;
    long best_d = -1;
    for (size_t i = 0; i < kept.size(); ++i) {
        const uint32_t o = kept[i]->colour();
        const long dr = long(c >> 16 & 0xFF) - long(o >> 16 & 0xFF), dg = long(c >> 8 & 0xFF) - long(o >> 8 & 0xFF),
                   db = long(c & 0xFF) - long(o & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

// The piece's palette made of its 16 most used colours, and each colour's index of the nearest.
void choose_palette(art_piece& piece, colour_table& uses) {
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
    for (colour_use& u : uses.slots)
        if (u.key != 0) u.index = nearest(u.colour(), order);
}

// The attribute each colour pair shows as, once the piece's colours are fitted to 16.
std::vector<uint8_t> fitted_attributes(art_piece& piece, const pair_uses& pairs) {
    colour_table uses = uses_of_colours(piece, pairs);
    choose_palette(piece, uses);
    std::vector<uint8_t> attr_of(piece.colour_pairs.size());
    for (size_t i = 0; i < attr_of.size(); ++i)
        if (pairs.cells[i] != 0)
            attr_of[i] = static_cast<uint8_t>(uses.of(piece.colour_pairs[i].bg).index << 4 |
                                              uses.of(piece.colour_pairs[i].fg).index);
    return attr_of;
}

// `n` cells' attributes from `at` set to `attr`, four cells a word.
void fill_attributes(uint8_t* cell_bytes, size_t at, size_t n, uint8_t attr) {
    static_assert(std::endian::native == std::endian::little, "a cell's character is its word's low byte");
    const uint64_t attrs = 0x0100010001000100u * attr;
    uint8_t* to = cell_bytes + at * 2;
    size_t i = 0;
    for (; i + 4 <= n; i += 4, to += 8) {
        uint64_t word = 0;
        std::memcpy(&word, to, 8);
        word = (word & 0x00FF00FF00FF00FFu) | attrs;
        std::memcpy(to, &word, 8);
    }
    for (; i < n; ++i, to += 2) to[1] = attr;
}

// The piece's colours fitted to 16, and its cells' attributes set a run of one pair at a time.
void fit_runs(art_piece& piece) {
    const std::vector<uint8_t> attr_of = fitted_attributes(piece, uses_of_runs(piece));
    uint32_t at = 0;
    for (const colour_run& r : piece.colour_runs) {
        fill_attributes(piece.cells.data(), at, r.end - at, attr_of[r.pair]);
        at = r.end;
    }
}

// Characters of the file drawn one after the other in one pair of colours: the first at `from`,
// the rest `skip` bytes further on (past the colours of the code the first character came with).
struct text_stretch {
    uint32_t at = 0, cells = 0;  // the first cell and how many
    uint32_t from = 0;           // the first character's offset in the file
    uint32_t pair = 0;           // entry in the colour pairs
    uint32_t skip = 0;           // bytes between the first character and the second
};

// The stretches of the piece read last on this thread, cleared: their memory is kept for the next
// piece's, which a viewer or a batch reads soon after, most often as large (up to 1 MB of them).
std::vector<text_stretch>& scratch_stretches() {
    constexpr size_t kept_most = (size_t{1} << 20) / sizeof(text_stretch);
    thread_local std::vector<text_stretch> kept;
    if (kept.capacity() > kept_most) kept = {};
    kept.clear();
    return kept;
}

// TundraDraw's drawing. While every cell is drawn right after the one before, from the first (a
// move only to where the next cell would go), what is drawn is kept as stretches of the file's
// characters, and the cells are written once, when the colours are fitted, in their final
// attributes; the rows wrap at 80 columns, so those cells follow each other in the piece. Once a
// move goes elsewhere, the cells so far are drawn into the grid and the rest straight after, to
// be fitted cell by cell. A piece whose colours change nearly every cell is drawn into the grid
// too, so that its stretches take no more memory than a few MB.
struct tundra_canvas {
    static constexpr size_t most_stretches = max_piece_cells / 8;
    static constexpr size_t grid_cells = size_t{max_grid_rows} * grid_width;
    std::span<const uint8_t> data;
    grid g;
    std::vector<text_stretch>& stretches = scratch_stretches();
    size_t end = 0;  // of the cells drawn, while in order
    bool in_order = true;

    // The file's `n` characters from `from` at the cursor, in the grid's pair, the first of them
    // `skip` bytes before the rest.
    void draw(size_t from, size_t n, size_t skip = 0) {
        if (in_order && stretches.size() == most_stretches) leave_order();
        if (!in_order) {
            put_text(from, n, skip);
            return;
        }
        n = std::min(n, grid_cells - end);
        if (n == 0) return;
        stretches.push_back({static_cast<uint32_t>(end), static_cast<uint32_t>(n), static_cast<uint32_t>(from), g.pair,
                             static_cast<uint32_t>(skip)});
        end += n;
    }
    void put_text(size_t from, size_t n, size_t skip) {
        if (skip == 0) {
            g.put_text(data.subspan(from, n), 0x07);
            return;
        }
        g.put_text(data.subspan(from, 1), 0x07);
        g.put_text(data.subspan(from + 1 + skip, n - 1), 0x07);
    }
    void move(int row, int column) {
        if (in_order && static_cast<size_t>(row) * grid_width + static_cast<size_t>(column) == end) return;
        if (in_order) leave_order();
        g.y = row;
        g.x = column;
    }
    void leave_order() {
        in_order = false;
        g.reserve(data.size());
        const uint32_t pair = g.pair;
        for (const text_stretch& s : stretches) {
            g.y = static_cast<int>(s.at / grid_width);
            g.x = static_cast<int>(s.at % grid_width);
            g.pair = s.pair;
            put_text(s.from, s.cells, s.skip);
        }
        g.y = static_cast<int>(end / grid_width);
        g.x = static_cast<int>(end % grid_width);
        g.pair = pair;
        stretches.clear();
    }
    // The piece's cells of the stretches drawn in order, in their colours fitted to 16.
    void write_in_order() {
        art_piece& piece = g.piece;
        if (end == 0) return;
        piece.height = static_cast<int>((end + grid_width - 1) / grid_width);
        const size_t cells = static_cast<size_t>(piece.height) * grid_width;
        piece.cells.resize(cells * 2);
        std::vector<colour_run>& runs = piece.colour_runs;
        runs.reserve(stretches.size() + 1);
        for (const text_stretch& s : stretches) {
            if (!runs.empty() && runs.back().pair == s.pair)
                runs.back().end += s.cells;
            else
                runs.push_back({s.at + s.cells, s.pair});
        }
        if (end < cells) runs.push_back({static_cast<uint32_t>(cells), 0});
        const std::vector<uint8_t> attr_of = fitted_attributes(piece, uses_of_runs(piece));
        for (const text_stretch& s : stretches) write(s, attr_of[s.pair]);
        if (end < cells) fill_attributes(piece.cells.data(), end, cells - end, attr_of[0]);
    }
    // A stretch's cells, its last word of characters whole where the file and the cells drawn have
    // room for it: the cells past the stretch's are written again by the stretches after it.
    void write(const text_stretch& s, uint8_t attr) {
        uint8_t* out = g.piece.cells.data() + size_t{s.at} * 2;
        size_t at = s.at, from = s.from, n = s.cells;
        if (s.skip != 0) {
            out[0] = data[from];
            out[1] = attr;
            out += 2;
            ++at;
            from += 1 + s.skip;
            --n;
        }
        const size_t whole = (n + 7) & ~size_t{7};
        if (at + whole <= end && from + whole <= data.size())
            put_cells(out, data.subspan(from, whole), attr, true);
        else
            put_cells(out, data.subspan(from, n), attr, true);
    }
};

// The bytes each TundraDraw code takes, its own included (and with a colour code, the character
// after it); 0 for a byte that starts none.
constexpr std::array<uint8_t, 256> tundra_code_bytes = [] {
    std::array<uint8_t, 256> t{};
    t[1] = 9;
    t[2] = t[4] = 6;
    t[6] = 10;
    return t;
}();

uint32_t big_endian_at(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// The code at the reader taken at once where the file holds all its bytes, one bounds check for
// them all, and a colour code's character drawn with the characters after it; false, with
// nothing read, where no code starts there or the file ends inside it.
bool take_whole_code(piece_reader& r, tundra_canvas& canvas, pair_table& pairs, colour_pair& now) {
    const uint8_t* b = r.bytes.data() + r.pos;
    const size_t length = tundra_code_bytes[b[0]];
    if (length == 0 || r.remaining() < length) return false;
    r.pos += length;
    if (b[0] == 1) {
        const uint32_t row = big_endian_at(b + 1), col = big_endian_at(b + 5);
        canvas.move(static_cast<int>(std::min<uint32_t>(row, max_grid_rows)),
                    static_cast<int>(std::min<uint32_t>(col, grid_width - 1)));
        return true;
    }
    colour_pair next = now;
    if (b[0] != 4) next.fg = big_endian_at(b + 2) & 0xFFFFFF;
    if (b[0] == 4) next.bg = big_endian_at(b + 2) & 0xFFFFFF;
    if (b[0] == 6) next.bg = big_endian_at(b + 6) & 0xFFFFFF;
    if (next != now) {
        now = next;
        canvas.g.pair = pairs.entry(now);
    }
    const size_t end = tundra_plain_end(r.bytes, r.pos);
    canvas.draw(r.pos - length + 1, 1 + end - r.pos, length - 2);
    r.pos = end;
    return true;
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
    art_piece piece;
    piece.format = art_format::tundra;
    piece.sixteen_backgrounds = true;
    tundra_canvas canvas{data, {piece, true}};
    grid& g = canvas.g;
    // Cells no code drew are black on black; drawing starts in light grey on black.
    pair_table pairs{piece.colour_pairs};
    pairs.entry({0, 0});
    colour_pair now{0xAAAAAA, 0};
    g.pair = pairs.entry(now);
    piece_reader r{data};
    r.take(9);  // 18h "TUNDRA24"
    // A colour's low 24 bits of its 32, read at once where the file holds them all.
    const auto colour = [&r] {
        if (r.remaining() < 4) return r.u32_big_endian() & 0xFFFFFF;
        const uint8_t* b = r.bytes.data() + r.pos;
        r.pos += 4;
        return uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    };
    while (!r.at_end()) {
        if (take_whole_code(r, canvas, pairs, now)) continue;
        const uint8_t c = r.u8();
        colour_pair next = now;
        switch (c) {
        case 1: {
            const uint32_t row = r.u32_big_endian(), col = r.u32_big_endian();
            if (r.overrun) break;
            canvas.move(static_cast<int>(std::min<uint32_t>(row, max_grid_rows)),
                        static_cast<int>(std::min<uint32_t>(col, grid_width - 1)));
            continue;
        }
        case 2:
            r.u8();
            next.fg = colour();
            break;
        case 4:
            r.u8();
            next.bg = colour();
            break;
        case 6:
            r.u8();
            next.fg = colour();
            next.bg = colour();
            break;
        default: {
            // A stretch of characters in the colours set.
            const size_t from = r.pos - 1, end = tundra_plain_end(data, r.pos);
            canvas.draw(from, end - from);
            r.pos = end;
            continue;
        }
        }
        if (r.overrun) break;
        if (next != now) {
            now = next;
            g.pair = pairs.entry(now);
        }
        // The character after the code's first byte.
        canvas.draw(r.pos - (c == 6 ? 9 : 5), 1);
    }
    piece.overrun = r.overrun;
    if (canvas.in_order) {
        canvas.write_in_order();
        return piece;
    }
    if (g.cell_pairs.empty()) return piece;
    piece.colour_runs = runs_of(g.cell_pairs);
    fit_runs(piece);
    return piece;
}

void fit_colours(art_piece& piece) {
    if (piece.format == art_format::tundra && has_cell_colours(piece)) fit_runs(piece);
}

colour_pair colours_of_cell(const art_piece& piece, size_t cell) {
    const auto run = std::upper_bound(piece.colour_runs.begin(), piece.colour_runs.end(), cell,
                                      [](size_t c, const colour_run& r) { return c < r.end; });
    return piece.colour_pairs[run->pair];
}

}  // namespace marl::ansi
