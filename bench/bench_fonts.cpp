// The picture of a piece in every font and shape, in process: text_png (drawing, reshaping, PNG)
// of a 100-row piece of letters and blocks in every colour, as --render writes it.
//   fonts/FORM   ns_per_pixel: the time of one picture over its output pixels;
//                per_pixel_vs_8x16: that against the plain 8x16 picture's. Target: at most 1.0
//                for every form (no font or shape costs more per pixel than 8x16 does).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "platform/picture/program_png.h"

namespace {

constexpr int rows = 100;

std::vector<uint8_t> piece() {
    std::vector<uint8_t> cells;
    uint32_t seed = 7;
    for (int i = 0; i < rows * pc::text_columns; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t pick = static_cast<uint8_t>(seed >> 16);
        const uint8_t code = pick & 1 ? static_cast<uint8_t>(0xB0 + pick % 48) : static_cast<uint8_t>('A' + pick % 26);
        cells.push_back(code);
        cells.push_back(static_cast<uint8_t>(seed >> 24));
    }
    return cells;
}

struct form {
    const char* name;
    int code_page, height;
    pc::picture_shape shape;
    int cell_width;
};

constexpr form forms[] = {
    {"8x16", 437, 16, {1, false}, 8},    {"80x50", 437, 8, {1, false}, 8},      {"cp866", 866, 16, {1, false}, 8},
    {"scale2", 437, 16, {2, false}, 8},  {"scale4", 437, 16, {4, false}, 8},    {"dos", 437, 16, {1, true}, 8},
    {"dos-9dot", 437, 16, {1, true}, 9}, {"dos-scale2", 437, 16, {2, true}, 8}, {"80x50-dos", 437, 8, {1, true}, 8},
    {"amiga", 819, 16, {1, false}, 8},
};

// Seconds per picture of `f`, the best of a few, and its output pixels.
double seconds_of(const form& f, const std::vector<uint8_t>& cells, size_t& pixels, std::string& error) {
    const pc::art_font* font =
        f.code_page == 437 && f.height == 16 ? nullptr : pc::load_art_font(f.code_page, f.height, &error);
    if (!font && !(f.code_page == 437 && f.height == 16)) return -1;
    pc::text_look look;
    look.char_width = static_cast<uint8_t>(f.cell_width);
    double best = 1e9;
    for (int k = 0; k < 5; ++k) {
        const auto began = std::chrono::steady_clock::now();
        const std::vector<uint8_t> png = pc::text_png(cells, rows, error, look, f.shape, font);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (png.empty()) return -1;
    }
    const int height = f.shape.dos_aspect ? pc::dos_height(rows * f.height, f.cell_width) : rows * f.height;
    pixels = static_cast<size_t>(pc::text_columns * f.cell_width) * static_cast<size_t>(height) *
             static_cast<size_t>(f.shape.scale * f.shape.scale);
    return best;
}

void bm_form(benchmark::State& state, const form& f) {
    const std::vector<uint8_t> cells = piece();
    std::string error;
    size_t pixels = 0, base_pixels = 0;
    double seconds = 0, base = 0;
    for (auto _ : state) {
        seconds = seconds_of(f, cells, pixels, error);
        base = seconds_of(forms[0], cells, base_pixels, error);
    }
    if (seconds < 0 || base < 0) {
        state.SkipWithError(("the picture could not be made: " + error).c_str());
        return;
    }
    const double per_pixel = seconds / static_cast<double>(pixels),
                 base_per_pixel = base / static_cast<double>(base_pixels);
    state.counters["ns_per_pixel"] = per_pixel * 1e9;
    state.counters["per_pixel_vs_8x16"] = per_pixel / base_per_pixel;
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
