/*
 * Turns an RGB picture into a sixel string in two steps. The first gives each pixel a small colour
 * number, folding rare colours into the nearest common ones when the registers run out. The second
 * defines those colours as registers and draws the picture in bands six pixel rows high,
 * overprinting a band once for each colour found in it. The colour numbers of the first step are
 * the register numbers of the second, so palette and index must stay in step.
 */
#include "platform/host/terminal/term_sixel.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace pc::host::term {

namespace {

uint32_t packed_at(const rgb_image& p, size_t i) {
    return static_cast<uint32_t>(p.rgb[i * 3]) << 16 | static_cast<uint32_t>(p.rgb[i * 3 + 1]) << 8 | p.rgb[i * 3 + 2];
}

// Squared distance, at most 3 * 255 * 255 = 195075, so it fits an int; comparing needs no square
// root.
int distance(uint32_t a, uint32_t b) {
    int dr = static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF);
    int dg = static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Keep the `registers` most used colours; each other colour goes to the nearest kept one.
std::vector<uint16_t> fold_colours(std::vector<uint32_t>& colours, const std::vector<size_t>& uses, int registers) {
    // Needs 0 < registers < colours.size(), which the caller checks: the first loop reads order[i]
    // for every kept register.
    std::vector<uint16_t> order(colours.size());
    std::iota(order.begin(), order.end(), uint16_t{0});
    // Stable, so equally used colours stay in order of first appearance and the same picture gives
    // the same palette.
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return uses[a] > uses[b]; });
    const size_t kept = static_cast<size_t>(registers);
    std::vector<uint32_t> palette;
    std::vector<uint16_t> remap(colours.size());
    for (size_t i = 0; i < kept; ++i) {
        remap[order[i]] = static_cast<uint16_t>(i);
        palette.push_back(colours[order[i]]);
    }
    for (size_t i = kept; i < order.size(); ++i) {
        int best = std::numeric_limits<int>::max();
        for (size_t k = 0; k < kept; ++k) {
            int d = distance(colours[order[i]], palette[k]);
            // Strictly less: on a tie the more used colour, earlier in the palette, wins.
            if (d < best) best = d, remap[order[i]] = static_cast<uint16_t>(k);
        }
    }
    // Replaced only now, as the loops above still look colours up by their old numbers.
    colours = std::move(palette);
    return remap;
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

// One colour's line of sixel characters, each `repeat` times, with runs of one character sent as
// !count; the empty tail is left off.
void append_runs(std::string& out, const uint8_t* bits, int width, int repeat) {
    int end = width;
    while (end > 0 && bits[end - 1] == 0) --end;
    for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && bits[x + run] == bits[x]) ++run;
        const int count = run * repeat;
        const char c = static_cast<char>(63 + bits[x]);
        // "!4~" is three bytes against four; at three or fewer, plain characters are no longer
        // than the count form.
        if (count > 3) {
            out += '!';
            append_number(out, count);
            out += c;
        } else {
            out.append(static_cast<size_t>(count), c);
        }
        x += run;
    }
}

}  // namespace

indexed_picture index_colours(const rgb_image& picture, int registers) {
    indexed_picture out{picture.width, picture.height, {}, {}};
    const size_t n = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    out.index.resize(n);
    std::unordered_map<uint32_t, uint16_t> seen;
    std::vector<size_t> uses;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = packed_at(picture, i);
        // A new colour gets the next free number, its place in `colours` once pushed below; `uses`
        // grows alongside.
        auto [it, added] = seen.try_emplace(c, static_cast<uint16_t>(out.colours.size()));
        if (added) {
            if (out.colours.size() >= 65535)
                it->second = 0;  // more colours than a picture of ours has
            else
                out.colours.push_back(c), uses.push_back(0);
        }
        out.index[i] = it->second;
        ++uses[it->second];
    }
    if (registers > 0 && out.colours.size() > static_cast<size_t>(registers)) {
        const std::vector<uint16_t> remap = fold_colours(out.colours, uses, registers);
        // The pixels still hold the old numbers, which `remap` turns into places in the shortened
        // palette.
        for (uint16_t& i : out.index) i = remap[i];
    }
    return out;
}

std::string encode_sixel(const indexed_picture& p, int scale) {
    std::string out = "\x1bP9;1q\"1;1;";
    // Height is scaled here, but `w` stays in picture pixels: append_runs widens each column by
    // `scale`.
    const int w = p.width, h = p.height * scale;
    append_number(out, w * scale);
    out += ';';
    append_number(out, h);
    for (size_t c = 0; c < p.colours.size(); ++c) {
        out += '#';
        append_number(out, static_cast<int>(c));
        out += ";2;";
        append_number(out, percent_of(static_cast<uint8_t>(p.colours[c] >> 16)));
        out += ';';
        append_number(out, percent_of(static_cast<uint8_t>(p.colours[c] >> 8)));
        out += ';';
        append_number(out, percent_of(static_cast<uint8_t>(p.colours[c])));
    }
    // bits[c * w + x]: the sixel of colour c in column x of this band.
    std::vector<uint8_t> bits(p.colours.size() * static_cast<size_t>(w), 0);
    std::vector<bool> used(p.colours.size(), false);
    std::vector<size_t> in_band;
    for (int top = 0; top < h; top += 6) {
        in_band.clear();
        for (int k = 0; k < 6 && top + k < h; ++k) {
            // Each picture row serves `scale` screen rows: at scale 4, screen rows 4 to 7 all read
            // row 1.
            const uint16_t* row = &p.index[static_cast<size_t>((top + k) / scale) * static_cast<size_t>(w)];
            for (int x = 0; x < w; ++x) {
                const size_t c = row[x];
                if (!used[c]) used[c] = true, in_band.push_back(c);
                // Bit 0 is the top row of the band.
                bits[c * static_cast<size_t>(w) + static_cast<size_t>(x)] |= static_cast<uint8_t>(1 << k);
            }
        }
        for (size_t i = 0; i < in_band.size(); ++i) {
            const size_t c = in_band[i];
            // '$' goes back to the left edge of the same band, so the next colour fills in its own
            // pixels.
            if (i > 0) out += '$';
            out += '#';
            append_number(out, static_cast<int>(c));
            uint8_t* line = &bits[c * static_cast<size_t>(w)];
            append_runs(out, line, w, scale);
            // Only lines drawn in this band are cleared, leaving `bits` and `used` blank for the
            // next without touching the whole palette.
            std::fill_n(line, w, uint8_t{0});
            used[c] = false;
        }
        if (top + 6 < h) out += '-';
    }
    out += "\x1b\\";
    return out;
}

}  // namespace pc::host::term
