// Pictures of text cells reshaped: scaled into sharp blocks, rows stretched as a 4:3 monitor showed them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/picture/cell_drawing.h"
#include "platform/picture/picture.h"

namespace pc {
namespace {

// The rows of text mode and what they fill on a 4:3 monitor, in square pixels of the mode's width.
constexpr int mode_lines = 400;
int monitor_lines(int cell_width) { return (text_columns * cell_width * 3) / 4; }  // 480 or 540

size_t pixels_of(int width, int height) {
    return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
}

// Rows of `width` bytes a pixel each grown into `scale` x `scale` blocks.
template <typename pixel_bytes>
std::vector<uint8_t> blocks(const std::vector<uint8_t>& from, int width, int height, int scale) {
    constexpr size_t bytes = pixel_bytes::value;
    const size_t in_row = static_cast<size_t>(width) * bytes, out_row = in_row * static_cast<size_t>(scale);
    std::vector<uint8_t> out(out_row * static_cast<size_t>(height) * static_cast<size_t>(scale));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint8_t* src = from.data() + y * in_row;
        uint8_t* dst = out.data() + y * static_cast<size_t>(scale) * out_row;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x)
            for (int k = 0; k < scale; ++k, dst += bytes) std::memcpy(dst, src + x * bytes, bytes);
        for (int k = 1; k < scale; ++k) std::memcpy(dst + (k - 1) * out_row, dst - out_row, out_row);
    }
    return out;
}

// The source rows new row y of `to` covers of `from` rows, [y * from / to, (y + 1) * from / to),
// each weighted by the part of it covered. Worked in single precision in this order, so that where
// the exact average is a half the rounding falls as common resamplers let it fall, and pictures
// match theirs.
struct coverage {
    float top = 0, bottom = 0;
    int first = 0, count = 0;      // the rows first, first + 1, ... covered
    std::array<float, 3> parts{};  // of the first three of them
    float covered = 0;             // of all of them
};

float edge(int y, int from, int to) { return static_cast<float>(int64_t{y} * from) / static_cast<float>(to); }

float part_of(float row, float top, float bottom) {
    if (row == std::floor(top)) return std::min(1.0f - (top - row), bottom - top);
    if (row == std::floor(bottom)) return bottom - row;
    return 1.0f;
}

coverage coverage_of(int y, int from, int to) {
    coverage c{edge(y, from, to), edge(y + 1, from, to), 0, 0, {}, 0};
    c.first = static_cast<int>(std::floor(c.top));
    for (float row = std::floor(c.top); row < c.bottom && row < static_cast<float>(from); row += 1.0f) {
        const float part = part_of(row, c.top, c.bottom);
        c.covered += part;
        if (c.count < 3) c.parts[static_cast<size_t>(c.count)] = part;
        ++c.count;
    }
    return c;
}

// The colour of a new row that covers `a` above `b` (`b` unused when it covers one row), as
// coverage `c` weights them.
rgb8 mixed(rgb8 a, rgb8 b, const coverage& c) {
    const auto one = [&](uint8_t va, uint8_t vb) {
        float v = 0.0f;
        v += static_cast<float>(va) * c.parts[0];
        if (c.count > 1) v += static_cast<float>(vb) * c.parts[1];
        return static_cast<uint8_t>(std::min(v / c.covered + 0.5f, 255.0f));
    };
    return {one(a.r, b.r), one(a.g, b.g), one(a.b, b.b)};
}

}  // namespace

int dos_height(int height, int cell_width) {
    const int64_t h = int64_t{std::max(height, 0)} * monitor_lines(cell_width == 9 ? 9 : 8) / mode_lines;
    return static_cast<int>(h);
}

indexed_image scaled(const indexed_image& image, int scale) {
    scale = std::clamp(scale, 1, max_picture_scale);
    if (scale == 1 || image.index.size() < pixels_of(image.width, image.height)) return image;
    return {image.width * scale, image.height * scale,
            blocks<std::integral_constant<size_t, 1>>(image.index, image.width, image.height, scale), image.palette};
}

rgb_image stretched_rows(const indexed_image& image, int height) {
    rgb_image out{image.width, std::max(height, 0), {}};
    const size_t w = static_cast<size_t>(std::max(image.width, 0));
    out.rgb.assign(pixels_of(out.width, out.height) * 3, 0);
    if (image.height <= 0 || out.height == 0 || image.index.size() < pixels_of(image.width, image.height)) return out;
    std::array<rgb8, 256> colour{};
    std::copy_n(image.palette.begin(), std::min<size_t>(image.palette.size(), 256), colour.begin());
    std::vector<float> sum(w * 3);
    // A new row covers at most two source rows when it stretches: its colours are then one of
    // 16 x 16 pairs for a picture of text, each worked out once a row, in the same order of sums.
    const bool pairs = out.height >= image.height && image.palette.size() <= 16;
    std::array<uint32_t, 256> pair_colour{};  // 0: not yet worked out, else 0x1RRGGBB
    for (int y = 0; y < out.height; ++y) {
        const coverage c = coverage_of(y, image.height, out.height);
        const uint8_t* from[2] = {image.index.data() + static_cast<size_t>(c.first) * w,
                                  image.index.data() + static_cast<size_t>(c.first + (c.count > 1)) * w};
        uint8_t* to = out.rgb.data() + static_cast<size_t>(y) * w * 3;
        if (pairs && c.count <= 2 && c.count > 0) {
            pair_colour.fill(0);
            for (size_t x = 0; x < w; ++x) {
                const uint8_t i = from[0][x] & 0x0F, j = c.count > 1 ? from[1][x] & 0x0F : 0;
                uint32_t& p = pair_colour[static_cast<size_t>(i << 4 | j)];
                if (p == 0) {
                    const rgb8 m = mixed(colour[i], colour[j], c);
                    p = 0x1000000u | uint32_t{m.r} << 16 | uint32_t{m.g} << 8 | m.b;
                }
                to[x * 3] = static_cast<uint8_t>(p >> 16);
                to[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
                to[x * 3 + 2] = static_cast<uint8_t>(p);
            }
            continue;
        }
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (float row = std::floor(c.top); row < c.bottom && row < static_cast<float>(image.height); row += 1.0f) {
            const float part = part_of(row, c.top, c.bottom);
            const uint8_t* src = image.index.data() + static_cast<size_t>(row) * w;
            for (size_t x = 0; x < w; ++x) {
                const rgb8 p = colour[src[x]];
                sum[x * 3] += static_cast<float>(p.r) * part;
                sum[x * 3 + 1] += static_cast<float>(p.g) * part;
                sum[x * 3 + 2] += static_cast<float>(p.b) * part;
            }
        }
        for (size_t i = 0; i < w * 3; ++i) to[i] = static_cast<uint8_t>(std::min(sum[i] / c.covered + 0.5f, 255.0f));
    }
    return out;
}

shaped_picture shaped(indexed_image image, const picture_shape& shape, int cell_width) {
    const int scale = std::clamp(shape.scale, 1, max_picture_scale);
    if (!shape.dos_aspect) return {scaled(image, scale), std::nullopt};
    rgb_image tall = stretched_rows(image, dos_height(image.height, cell_width));
    // Back to palette indices while the stretch mixed at most 256 colours (a text picture's
    // usually does): scaling and writing one byte a pixel costs less than three.
    if (std::optional<indexed_image> few = to_indexed(tall)) return {scaled(*few, scale), std::nullopt};
    if (scale > 1) tall.rgb = blocks<std::integral_constant<size_t, 3>>(tall.rgb, tall.width, tall.height, scale);
    tall.width *= scale;
    tall.height *= scale;
    return {std::nullopt, std::move(tall)};
}

}  // namespace pc

// Pictures of text cells drawn in their shape straight from the cells, a band of rows at a time.
namespace pc {
namespace {

using glyph_drawing::bit_masks;
using glyph_drawing::cell_drawing;
using glyph_drawing::eight_of;

// Row `from` of `width` pixels into `to`, each pixel `scale` (2-8) of them: eight bytes of each
// pixel stored and the next pixel stored over the rest, one store a pixel.
void widen(const uint8_t* from, size_t width, size_t scale, uint8_t* to) {
    size_t x = 0;
    for (; x < width && x * scale + 8 <= width * scale; ++x) {
        const uint64_t v = eight_of(from[x]);
        std::memcpy(to + x * scale, &v, 8);
    }
    for (; x < width; ++x) std::memset(to + x * scale, from[x], scale);
}

// `inner` with each pixel a `scale` x `scale` block: each of its bands drawn, then widened and its
// rows repeated.
banded_picture scaled_bands(banded_picture inner, int scale) {
    if (scale <= 1) return inner;
    banded_picture outer{inner.width * scale, inner.height * scale, inner.band_rows * scale, inner.palette, {},
                         inner.mark_used};
    const size_t width = static_cast<size_t>(inner.width), s = static_cast<size_t>(scale);
    outer.draw = [draw = std::move(inner.draw), width, s](int band, std::span<uint8_t> out) {
        const size_t wide = width * s, rows = out.size() / (wide * s);
        std::vector<uint8_t> drawn(width * rows);
        draw(band, drawn);
        for (size_t r = 0; r < rows; ++r) {
            uint8_t* to = out.data() + r * s * wide;
            widen(drawn.data() + r * width, width, s, to);
            for (size_t k = 1; k < s; ++k) std::memcpy(to + k * wide, to, wide);
        }
    };
    return outer;
}

// A picture held whole, handed out a band at a time as one drawn in bands.
banded_picture banded_of(indexed_image image) {
    constexpr int band_rows = 64;
    const auto held = std::make_shared<const indexed_image>(std::move(image));
    const size_t width = static_cast<size_t>(held->width);
    return {held->width,
            held->height,
            band_rows,
            held->palette,
            [held, width](int band, std::span<uint8_t> rows) {
                const size_t from = static_cast<size_t>(band) * band_rows * width;
                if (from < held->index.size())
                    std::copy_n(held->index.begin() + static_cast<ptrdiff_t>(from),
                                std::min(rows.size(), held->index.size() - from), rows.begin());
            },
            [held](std::array<bool, 256>& used) {
                for (const uint8_t v : held->index) used[v] = true;
            }};
}

// A pair of the 16 colours as a new row of the stretch shows them: the colour of the row above in
// the high four bits, of the row below in the low ones (0 where it covers one row).
constexpr uint8_t pair_of(uint8_t upper, uint8_t lower) { return static_cast<uint8_t>(upper << 4 | lower); }

// The 4:3 stretch of a picture of text cells, worked out before any of it is drawn: which glyph
// lines each new row covers, the weightings ("recipes") of those covers, and the colour of every
// pair of colours each recipe shows.
struct text_stretch {
    cell_drawing d;
    size_t text_rows = 0;
    int height = 0;  // new rows
    struct new_row {
        uint32_t first = 0;  // the pixel row it covers first
        uint16_t recipe = 0;
        bool two = false;  // it covers that row and the next
    };
    std::vector<new_row> rows;
    std::vector<coverage> recipes;
    std::array<rgb8, 16> colour{};
    std::vector<std::array<uint8_t, 256>> index;               // a recipe's pair to its palette index
    std::vector<std::array<uint64_t, 256>> wide_index;         // the same in eight bytes, as drawn
    std::vector<std::array<std::array<uint8_t, 4>, 256>> rgb;  // and to its colour's bytes, R, G, B
    std::vector<std::array<bool, 256>> shown;                  // the pairs the picture shows
    glyph_drawing::colour_table palette;
    bool too_many = false;  // more than 256 colours: the picture is RGB

    // Pair `p` of recipe `r` is shown somewhere.
    void show(size_t r, uint8_t p) {
        if (!shown[r][p]) add(r, p);
    }
    void add(size_t r, uint8_t p) {
        shown[r][p] = true;
        const rgb8 m = mixed(colour[p >> 4], colour[p & 0x0F], recipes[r]);
        rgb[r][p] = {m.r, m.g, m.b, 0};
        if (!too_many) too_many = !palette.find(uint32_t{m.r} << 16 | uint32_t{m.g} << 8 | m.b, index[r][p]);
    }
    const uint8_t* cell(size_t row, size_t col) const { return d.cells.data() + row * d.line_bytes() + col * 2; }
    // A glyph line's dots with the ninth column's as the lowest bit in 9-dot cells.
    unsigned dots(const uint8_t* c, int line) const {
        const uint8_t bits = d.glyph_of(c[0], c[1])[line];
        return d.width == 9 ? unsigned{bits} << 1 | (d.ninth_set(c[0], bits) ? 1u : 0u) : bits;
    }
    unsigned all_dots() const { return d.width == 9 ? 0x1FFu : 0xFFu; }
};

// Of a glyph's lines, one byte each: bit 0, a dot shown; bit 1, a dot not shown; bits 2-5, with the
// line below, a dot shown in both, in this alone, in that alone, in neither.
using line_kinds = std::array<uint64_t, 4>;
constexpr uint8_t alone_fg = 1, alone_bg = 2, both_fg = 4, fg_over_bg = 8, bg_over_fg = 16, both_bg = 32;

uint8_t kinds_of(unsigned upper, unsigned lower, unsigned all, bool has_lower) {
    unsigned k = (upper != 0 ? alone_fg : 0u) | (upper != all ? alone_bg : 0u);
    if (has_lower)
        k |= ((upper & lower) != 0 ? both_fg : 0u) | ((upper & ~lower & all) != 0 ? fg_over_bg : 0u) |
             ((~upper & lower & all) != 0 ? bg_over_fg : 0u) | ((~upper & ~lower & all) != 0 ? both_bg : 0u);
    return static_cast<uint8_t>(k);
}

// Marks the pairs of recipe `r` that line kinds `k` of colours `fg` over `bg` show.
void show_kinds(text_stretch& t, size_t r, bool two, uint8_t k, uint8_t fg, uint8_t bg) {
    if (!two) {
        if (k & alone_fg) t.show(r, pair_of(fg, 0));
        if (k & alone_bg) t.show(r, pair_of(bg, 0));
        return;
    }
    if (k & both_fg) t.show(r, pair_of(fg, fg));
    if (k & fg_over_bg) t.show(r, pair_of(fg, bg));
    if (k & bg_over_fg) t.show(r, pair_of(bg, fg));
    if (k & both_bg) t.show(r, pair_of(bg, bg));
}

// The pairs every new row shows. Within a text row, the kinds of line each attribute's cells show
// are gathered once for the row, so a new row costs a look at each attribute rather than each
// cell; a new row across two text rows looks at each cell.
void find_shown(text_stretch& t) {
    const cell_drawing& d = t.d;
    const int h = d.height;
    // Of each glyph the cells show (map A's, attribute bit 3, second), worked out when first met.
    std::array<line_kinds, 512> glyph_kinds{};
    std::array<bool, 512> known{};
    const auto kinds_of_glyph = [&](const uint8_t* c) -> const line_kinds& {
        const size_t g = (c[1] & 0x08 ? 256u : 0u) + c[0];
        if (known[g]) return glyph_kinds[g];
        known[g] = true;
        unsigned upper = t.dots(c, 0);
        for (int line = 0; line < h; ++line) {
            const bool below = line + 1 < h;
            const unsigned lower = below ? t.dots(c, line + 1) : 0;
            const uint8_t k = kinds_of(upper, lower, t.all_dots(), below);
            glyph_kinds[g][static_cast<size_t>(line / 8)] |= uint64_t{k} << (8 * (line % 8));
            upper = lower;
        }
        return glyph_kinds[g];
    };
    std::array<line_kinds, 256> of_attr{};
    std::vector<uint8_t> attrs;  // those the text row holds
    // Of each recipe, the kinds of line each attribute has been seen in: most text rows show
    // nothing new.
    std::vector<std::array<uint8_t, 256>> done_of(t.recipes.size(), std::array<uint8_t, 256>{});
    size_t gathered = SIZE_MAX;
    for (const text_stretch::new_row& row : t.rows) {
        const size_t text_row = row.first / static_cast<size_t>(h);
        const int line = static_cast<int>(row.first % static_cast<size_t>(h));
        if (row.two && line == h - 1) {
            for (size_t col = 0; col < d.columns; ++col) {
                const uint8_t *above = t.cell(text_row, col), *below = t.cell(text_row + 1, col);
                const unsigned u = t.dots(above, h - 1), l = t.dots(below, 0), all = t.all_dots();
                const auto [fgu, bgu] = d.colours_of(above[1]);
                const auto [fgl, bgl] = d.colours_of(below[1]);
                if (u & l) t.show(row.recipe, pair_of(fgu, fgl));
                if (u & ~l & all) t.show(row.recipe, pair_of(fgu, bgl));
                if (~u & l & all) t.show(row.recipe, pair_of(bgu, fgl));
                if (~u & ~l & all) t.show(row.recipe, pair_of(bgu, bgl));
            }
            continue;
        }
        if (text_row != gathered) {
            for (const uint8_t a : attrs) of_attr[a] = {};
            attrs.clear();
            for (size_t col = 0; col < d.columns; ++col) {
                const uint8_t* c = t.cell(text_row, col);
                line_kinds& to = of_attr[c[1]];
                if (to == line_kinds{}) attrs.push_back(c[1]);
                const line_kinds& from = kinds_of_glyph(c);
                for (size_t w = 0; w < 4; ++w) to[w] |= from[w];
            }
            gathered = text_row;
        }
        const uint8_t wanted = row.two ? 0x3C : 0x03;
        std::array<uint8_t, 256>& done = done_of[row.recipe];
        for (const uint8_t a : attrs) {
            const uint8_t k = static_cast<uint8_t>(of_attr[a][static_cast<size_t>(line / 8)] >> (8 * (line % 8)));
            const uint8_t fresh = k & wanted & static_cast<uint8_t>(~done[a]);
            if (fresh == 0) continue;
            done[a] |= fresh;
            const auto [fg, bg] = d.colours_of(a);
            show_kinds(t, row.recipe, row.two, fresh, fg, bg);
        }
    }
}

// The stretch of `d`'s picture to `height` rows; nullopt where a new row would cover more than two
// (a picture made shorter), which the whole-picture way draws.
std::optional<text_stretch> plan_stretch(const cell_drawing& d, size_t text_rows, int height,
                                         std::span<const rgb8, 16> colours) {
    const int from = static_cast<int>(text_rows) * d.height;
    if (from <= 0 || height < from) return std::nullopt;
    text_stretch t{d, text_rows, height, {}, {}, {}, {}, {}, {}, {}, {}};
    std::copy(colours.begin(), colours.end(), t.colour.begin());
    // The weightings come round every few rows (six of 8-dot cells): the last few used are
    // looked at first.
    std::array<uint16_t, 8> recent{};
    size_t next_recent = 0;
    const auto same = [](const coverage& a, const coverage& b) {
        return a.count == b.count && a.parts[0] == b.parts[0] && a.parts[1] == b.parts[1] && a.covered == b.covered;
    };
    t.rows.reserve(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        coverage c = coverage_of(y, from, height);
        if (c.count < 1 || c.count > 2) return std::nullopt;
        if (c.count == 1) c.parts[1] = 0;
        const size_t none = t.recipes.size();
        size_t id = none;
        for (size_t k = 0; k < std::min(recent.size(), none) && id == none; ++k)
            if (same(t.recipes[recent[k]], c)) id = recent[k];
        if (id == none) {
            for (size_t k = 0; k < none && id == none; ++k)
                if (same(t.recipes[k], c)) id = k;
            if (id == none) {
                if (id == UINT16_MAX) return std::nullopt;
                t.recipes.push_back(c);
            }
            recent[next_recent] = static_cast<uint16_t>(id);
            next_recent = (next_recent + 1) % recent.size();
        }
        t.rows.push_back({static_cast<uint32_t>(c.first), static_cast<uint16_t>(id), c.count == 2});
    }
    t.index.resize(t.recipes.size());
    t.rgb.resize(t.recipes.size());
    t.shown.resize(t.recipes.size(), {});
    find_shown(t);
    if (!t.too_many) {
        t.wide_index.resize(t.recipes.size());
        for (size_t r = 0; r < t.recipes.size(); ++r)
            for (size_t p = 0; p < 256; ++p) t.wide_index[r][p] = eight_of(t.index[r][p]);
    }
    return t;
}

// Eight pixels of a new row over two glyph lines, whose dots `above` and `below` are (bit_masks)
// in colours `fgu` / `bgu` and `fgl` / `bgl`: each the value of the pair it shows, which
// `values[pair]` holds in each of its eight bytes.
inline uint64_t mixed_eight(uint64_t above, uint64_t below, const uint64_t* values, uint8_t fgu, uint8_t bgu,
                            uint8_t fgl, uint8_t bgl) {
    const uint64_t over_fg = (below & values[pair_of(fgu, fgl)]) | (~below & values[pair_of(fgu, bgl)]);
    const uint64_t over_bg = (below & values[pair_of(bgu, fgl)]) | (~below & values[pair_of(bgu, bgl)]);
    return (above & over_fg) | (~above & over_bg);
}

// Each pair as itself in eight bytes: drawn through it, a new row shows its pairs (for RGB).
constexpr std::array<uint64_t, 256> pairs_themselves = [] {
    std::array<uint64_t, 256> t{};
    for (size_t p = 0; p < 256; ++p) t[p] = eight_of(static_cast<uint8_t>(p));
    return t;
}();

// The new rows of one text row, as its cells are drawn into them.
struct row_to_draw {
    int line = 0;              // the glyph line it covers first
    int kind = 0;              // 0: that line alone; 1: with the one below; 2: with the next text row's first
    const uint64_t* values{};  // the values of its recipe's pairs in eight bytes
    uint8_t* out{};
};

// One cell into the new rows `rows`, `x` pixels into each; `c` is the cell, `below` the one under
// it in the next text row (for rows of kind 2). `nine`: 9-dot cells.
template <bool nine>
void draw_cell_rows(const cell_drawing& d, std::span<const row_to_draw> rows, size_t x, const uint8_t* c,
                    const uint8_t* below) {
    const auto [fg, bg] = d.colours[c[1]];
    const uint8_t* glyph = d.glyph_of(c[0], c[1]);
    const bool repeat = nine && repeats_ninth_column(c[0]);
    for (const row_to_draw& r : rows) {
        uint8_t* to = r.out + x;
        const uint8_t bu = glyph[r.line];
        const uint64_t above = bit_masks[bu];
        uint64_t pixels = 0;
        if (r.kind == 0)
            pixels = (r.values[pair_of(fg, 0)] & above) | (r.values[pair_of(bg, 0)] & ~above);
        else if (r.kind == 1)
            pixels = mixed_eight(above, bit_masks[glyph[r.line + 1]], r.values, fg, bg, fg, bg);
        else
            pixels = mixed_eight(above, bit_masks[d.glyph_of(below[0], below[1])[0]], r.values, fg, bg,
                                 d.colours[below[1]].first, d.colours[below[1]].second);
        std::memcpy(to, &pixels, 8);
        if constexpr (nine) {
            const uint8_t upper = repeat && (bu & 1) ? fg : bg;
            uint8_t pair = pair_of(upper, 0);
            if (r.kind == 1) pair = pair_of(upper, repeat && (glyph[r.line + 1] & 1) ? fg : bg);
            if (r.kind == 2) {
                const auto [fgl, bgl] = d.colours[below[1]];
                const bool dot = repeats_ninth_column(below[0]) && (d.glyph_of(below[0], below[1])[0] & 1);
                pair = pair_of(upper, dot ? fgl : bgl);
            }
            to[8] = static_cast<uint8_t>(r.values[pair]);
        }
    }
}

// New rows [first, end) of the stretch into `out`, rows `width` apart, each pixel the value of the
// pair it shows through `values_of(recipe)`. Drawn a cell at a time into all the new rows of its
// text row, as a text row is drawn into its lines: a cell's colours and glyph are found once.
template <typename values_of_recipe>
void draw_stretched(const text_stretch& t, size_t first, size_t end, uint8_t* out, values_of_recipe values_of) {
    const cell_drawing& d = t.d;
    const size_t h = static_cast<size_t>(d.height), width = d.pixel_width(), cell = static_cast<size_t>(d.width);
    std::vector<row_to_draw> rows;
    for (size_t y = first; y < end;) {
        const size_t text_row = t.rows[y].first / h;
        rows.clear();
        for (; y < end && t.rows[y].first / h == text_row; ++y) {
            const text_stretch::new_row& n = t.rows[y];
            const int line = static_cast<int>(n.first % h);
            const int kind = !n.two ? 0 : static_cast<size_t>(line) + 1 < h ? 1 : 2;
            rows.push_back({line, kind, values_of(n.recipe), out + (y - first) * width});
        }
        const uint8_t* c = t.cell(text_row, 0);
        const uint8_t* below = text_row + 1 < t.text_rows ? t.cell(text_row + 1, 0) : c;
        for (size_t col = 0; col < d.columns; ++col, c += 2, below += 2)
            if (cell == 9)
                draw_cell_rows<true>(d, rows, col * cell, c, below);
            else
                draw_cell_rows<false>(d, rows, col * cell, c, below);
    }
}

// The stretch as palette indices, drawn a band of new rows at a time.
banded_picture stretched_bands(std::shared_ptr<const text_stretch> t) {
    constexpr int band_rows = 64;
    const size_t width = t->d.pixel_width();
    banded_picture p{static_cast<int>(width), t->height, band_rows, t->palette.palette, {}, {}};
    p.draw = [t, width](int band, std::span<uint8_t> out) {
        const size_t first = static_cast<size_t>(band) * band_rows;
        const size_t end = std::min(first + out.size() / width, t->rows.size());
        if (first < end) draw_stretched(*t, first, end, out.data(), [&](size_t r) { return t->wide_index[r].data(); });
    };
    // The palette holds exactly the colours the pixels show.
    p.mark_used = [count = t->palette.palette.size()](std::array<bool, 256>& used) {
        std::fill_n(used.begin(), count, true);
    };
    return p;
}

// The stretch in RGB, held whole, each pixel a `scale` x `scale` block: drawn as pairs a band at a
// time, then each row of colours made in a line of its own, each pixel stored as four bytes with
// the next stored over the fourth, and added to the picture: its memory is written once, never
// cleared first.
rgb_image stretched_rgb(const text_stretch& t, int scale) {
    constexpr size_t band_rows = 64;
    const size_t width = t.d.pixel_width(), s = static_cast<size_t>(scale), wide = width * s * 3;
    rgb_image out{static_cast<int>(width * s), t.height * scale, {}};
    out.rgb.reserve(wide * static_cast<size_t>(t.height) * s);
    std::vector<uint8_t> pairs(width * band_rows), line(wide + 1);
    for (size_t first = 0; first < t.rows.size(); first += band_rows) {
        const size_t end = std::min(first + band_rows, t.rows.size());
        draw_stretched(t, first, end, pairs.data(), [](size_t) { return pairs_themselves.data(); });
        for (size_t y = first; y < end; ++y) {
            const uint8_t* from = pairs.data() + (y - first) * width;
            const auto& rgb = t.rgb[t.rows[y].recipe];
            uint8_t* to = line.data();
            if (s == 1)
                for (size_t x = 0; x < width; ++x, to += 3) std::memcpy(to, rgb[from[x]].data(), 4);
            else
                for (size_t x = 0; x < width; ++x)
                    for (size_t k = 0; k < s; ++k, to += 3) std::memcpy(to, rgb[from[x]].data(), 4);
            for (size_t k = 0; k < s; ++k)
                out.rgb.insert(out.rgb.end(), line.begin(), line.begin() + static_cast<ptrdiff_t>(wide));
        }
    }
    return out;
}

}  // namespace

shaped_text shaped_text_picture(std::span<const uint8_t> cells, int columns, int rows, const glyph_set& glyphs,
                                std::span<const rgb8, 16> colours, bool blink_on, const text_look& look,
                                const picture_shape& shape) {
    const int scale = std::clamp(shape.scale, 1, max_picture_scale);
    size_t shown_rows = 0;
    const cell_drawing d = glyph_drawing::drawing_of(cells, columns, rows, glyphs, blink_on, look, shown_rows);
    if (!shape.dos_aspect) return {glyph_drawing::text_bands(d, shown_rows, colours, scale), {}};
    const int height = static_cast<int>(shown_rows) * d.height;
    std::optional<text_stretch> t = plan_stretch(d, shown_rows, dos_height(height, d.width), colours);
    if (!t) {
        shaped_picture whole =
            shaped(render_cells(cells, columns, rows, glyphs, colours, blink_on, look), shape, d.width);
        if (whole.indexed) return {banded_of(std::move(*whole.indexed)), {}};
        return {{}, std::move(whole.rgb)};
    }
    if (t->too_many) return {{}, stretched_rgb(*t, scale)};
    return {scaled_bands(stretched_bands(std::make_shared<const text_stretch>(std::move(*t))), scale), {}};
}

}  // namespace pc
