// The picture of a piece in every font and shape, in process, as --render writes it: a 100-row
// piece of letters and blocks in every colour (dos-few-colours: in three attributes).
//   fonts/FORM   ns_per_pixel: the time of one picture, text_png (drawing, reshaping, PNG), over its
//                output pixels; per_pixel_vs_8x16: that against the plain 8x16 picture's of the
//                same piece. draw_ns_per_pixel, draw_vs_8x16: the same of drawing alone (draw_text,
//                and every band of it drawn as the encoder asks), since compressing takes most of
//                the time and depends on the pixels more than on how they were drawn. rgb: 1 where
//                the picture has more than 256 colours (a stretch of many colour pairs), so that
//                it is held and written whole in RGB.
//                Target: draw_vs_8x16 at most 1.0 for every form (no font or shape costs more per
//                output pixel to draw than 8x16 does).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "platform/picture/program_png.h"

namespace {

constexpr int rows = 100;

// Letters and blocks in attributes at random: any of the 256, or with `attrs` below 256 only that
// many (a piece in a few colours, whose stretch keeps to a palette).
std::vector<uint8_t> piece(int attrs) {
    std::vector<uint8_t> cells;
    uint32_t seed = 7;
    for (int i = 0; i < rows * pc::text_columns; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t pick = static_cast<uint8_t>(seed >> 16);
        const uint8_t code = pick & 1 ? static_cast<uint8_t>(0xB0 + pick % 48) : static_cast<uint8_t>('A' + pick % 26);
        cells.push_back(code);
        cells.push_back(attrs >= 256 ? static_cast<uint8_t>(seed >> 24)
                                     : static_cast<uint8_t>((seed >> 24) % static_cast<uint32_t>(attrs) * 0x1D));
    }
    return cells;
}

struct form {
    const char* name;
    int code_page, height;
    pc::picture_shape shape;
    int cell_width;
    int attrs = 256;
};

constexpr form forms[] = {
    {"8x16", 437, 16, {1, false}, 8},
    {"80x50", 437, 8, {1, false}, 8},
    {"cp866", 866, 16, {1, false}, 8},
    {"scale2", 437, 16, {2, false}, 8},
    {"scale4", 437, 16, {4, false}, 8},
    {"dos", 437, 16, {1, true}, 8},
    {"dos-9dot", 437, 16, {1, true}, 9},
    {"dos-scale2", 437, 16, {2, true}, 8},
    {"80x50-dos", 437, 8, {1, true}, 8},
    {"amiga", 819, 16, {1, false}, 8},
    {"dos-few-colours", 437, 16, {1, true}, 8, 3},
};

// Every pixel of the picture `drawing` holds, drawn as the encoder draws it; their sum, so that
// nothing is left out.
size_t drawn_pixels(const pc::shaped_text& drawing, std::vector<uint8_t>& band) {
    if (!drawing.indexed) return drawing.rgb->rgb.size();
    const pc::banded_picture& p = *drawing.indexed;
    std::array<bool, 256> used{};
    if (p.mark_used) p.mark_used(used);
    const size_t width = static_cast<size_t>(p.width), band_rows = static_cast<size_t>(p.band_rows);
    band.resize(width * band_rows);
    size_t sum = 0;
    for (size_t y = 0, k = 0; y < static_cast<size_t>(p.height); y += band_rows, ++k) {
        const std::span<uint8_t> lines(band.data(), width * std::min(band_rows, static_cast<size_t>(p.height) - y));
        p.draw(static_cast<int>(k), lines);
        sum += lines[0] + lines[lines.size() - 1];
    }
    return sum;
}

struct timing {
    double whole = 1e9, drawing = 1e9;  // seconds, the best of a few
    bool rgb = false;                   // more than 256 colours: written as an RGB PNG
};

// The times of a picture of `f`, and its output pixels.
std::optional<timing> seconds_of(const form& f, const std::vector<uint8_t>& cells, size_t& pixels, std::string& error) {
    const pc::art_font* font =
        f.code_page == 437 && f.height == 16 ? nullptr : pc::load_art_font(f.code_page, f.height, &error);
    if (!font && !(f.code_page == 437 && f.height == 16)) return std::nullopt;
    pc::text_look look;
    look.char_width = static_cast<uint8_t>(f.cell_width);
    timing best;
    std::vector<uint8_t> band;
    const auto since = [](std::chrono::steady_clock::time_point began) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    for (int k = 0; k < 5; ++k) {
        const auto began = std::chrono::steady_clock::now();
        const std::vector<uint8_t> png = pc::text_png(cells, rows, error, look, f.shape, font);
        best.whole = std::min(best.whole, since(began));
        if (png.empty()) return std::nullopt;
    }
    // Drawing takes a few milliseconds at most: more tries, for a steady figure.
    for (int k = 0; k < 20; ++k) {
        const auto began = std::chrono::steady_clock::now();
        const std::optional<pc::shaped_text> drawing = pc::draw_text(cells, rows, error, look, f.shape, font);
        if (!drawing) return std::nullopt;
        benchmark::DoNotOptimize(drawn_pixels(*drawing, band));
        best.drawing = std::min(best.drawing, since(began));
        best.rgb = !drawing->indexed;
    }
    const int height = f.shape.dos_aspect ? pc::dos_height(rows * f.height, f.cell_width) : rows * f.height;
    pixels = static_cast<size_t>(pc::text_columns * f.cell_width) * static_cast<size_t>(height) *
             static_cast<size_t>(f.shape.scale * f.shape.scale);
    return best;
}

void bm_form(benchmark::State& state, const form& f) {
    const std::vector<uint8_t> cells = piece(f.attrs);
    std::string error;
    size_t pixels = 0, base_pixels = 0;
    std::optional<timing> seconds, base;
    for (auto _ : state) {
        seconds = seconds_of(f, cells, pixels, error);
        base = seconds_of(forms[0], cells, base_pixels, error);
    }
    if (!seconds || !base) {
        state.SkipWithError(("the picture could not be made: " + error).c_str());
        return;
    }
    const auto per_pixel = [](double s, size_t n) { return s / static_cast<double>(n); };
    state.counters["ns_per_pixel"] = per_pixel(seconds->whole, pixels) * 1e9;
    state.counters["per_pixel_vs_8x16"] = per_pixel(seconds->whole, pixels) / per_pixel(base->whole, base_pixels);
    state.counters["draw_ns_per_pixel"] = per_pixel(seconds->drawing, pixels) * 1e9;
    state.counters["rgb"] = seconds->rgb;
    state.counters["draw_vs_8x16"] = per_pixel(seconds->drawing, pixels) / per_pixel(base->drawing, base_pixels);
}

const bool registered = [] {
    for (const form& f : forms)
        benchmark::RegisterBenchmark((std::string("fonts/") + f.name).c_str(), bm_form, f)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
