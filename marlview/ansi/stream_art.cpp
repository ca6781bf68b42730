// TundraDraw and PCBoard: streams of characters with codes among them, drawn on an 80-column grid.
#include <algorithm>
#include <map>

#include "marlview/ansi/piece.h"
#include "marlview/ansi/piece_reader.h"

namespace marl::ansi {
namespace {

constexpr int grid_width = 80;
constexpr int max_grid_rows = static_cast<int>(max_piece_cells / grid_width);

// An 80-column grid that grows downwards as rows are drawn on, never past max_grid_rows; a piece's
// height is the rows drawn on.
struct grid {
    art_piece& piece;
    bool colours = false;  // keeps 24-bit colours beside the cells
    int x = 0, y = 0;

    void put(uint8_t ch, uint8_t attr, uint32_t fg = 0, uint32_t bg = 0) {
        if (y >= max_grid_rows) return;
        if (y >= piece.height) {
            piece.height = y + 1;
            piece.cells.resize(static_cast<size_t>(piece.height) * grid_width * 2, 0);
            if (colours) piece.rgb.resize(static_cast<size_t>(piece.height) * grid_width * 2, 0);
        }
        const size_t at = static_cast<size_t>(y) * grid_width + static_cast<size_t>(x);
        piece.cells[at * 2] = ch;
        piece.cells[at * 2 + 1] = attr;
        if (colours) {
            piece.rgb[at * 2] = fg;
            piece.rgb[at * 2 + 1] = bg;
        }
        if (++x == grid_width) new_line();
    }
    void new_line() {
        x = 0;
        if (y < max_grid_rows) ++y;
    }
};

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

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

}  // namespace

art_piece read_pcboard(std::span<const uint8_t> data) {
    art_piece piece;
    piece.format = art_format::pcboard;
    grid g{piece};
    uint8_t attr = 0x07;
    for (size_t at = 0; at < data.size();) {
        const uint8_t c = data[at];
        if (c == '@') {
            if (const size_t n = pcboard_code(data, at, g, attr)) {
                at += n;
                continue;
            }
        }
        ++at;
        switch (c) {
        case 0x1A: return piece;
        case '\r': break;
        case '\n': g.new_line(); break;
        case '\t': g.x = std::min((g.x / 8 + 1) * 8, grid_width - 1); break;
        default: g.put(c, attr);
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
        default: break;
        }
        if (r.overrun) break;
        g.put(c, 0x07, fg, bg);
    }
    piece.overrun = r.overrun;
    fit_colours(piece);
    return piece;
}

void fit_colours(art_piece& piece) {
    if (piece.format != art_format::tundra || piece.rgb.empty()) return;
    struct use {
        size_t cells = 0, first = 0;
    };
    std::map<uint32_t, use> uses;
    for (size_t i = 0; i < piece.rgb.size(); ++i) {
        use& u = uses[piece.rgb[i]];
        if (u.cells++ == 0) u.first = i;
    }
    std::vector<std::pair<uint32_t, use>> order(uses.begin(), uses.end());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second.cells != b.second.cells ? a.second.cells > b.second.cells : a.second.first < b.second.first;
    });
    order.resize(std::min<size_t>(order.size(), 16));
    std::array<pc::rgb6, 16> p{};
    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t c = order[i].first;
        p[i] = {static_cast<uint8_t>((c >> 16 & 0xFF) >> 2), static_cast<uint8_t>((c >> 8 & 0xFF) >> 2),
                static_cast<uint8_t>((c & 0xFF) >> 2)};
    }
    piece.palette = p;
    const auto nearest = [&](uint32_t c) {
        size_t best = 0;
        long best_d = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t o = order[i].first;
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
    std::map<uint32_t, uint8_t> index;
    for (const auto& [c, u] : uses) index[c] = nearest(c);
    for (size_t cell = 0; cell * 2 < piece.rgb.size(); ++cell)
        piece.cells[cell * 2 + 1] =
            static_cast<uint8_t>(index[piece.rgb[cell * 2 + 1]] << 4 | index[piece.rgb[cell * 2]]);
}

}  // namespace marl::ansi
