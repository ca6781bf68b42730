// What the terminal host sends: bytes per one-line scroll and per full repaint of real art from
// the corpus, at each colour depth, and the time the planner takes for them. The art is written
// through the console's ANSI driver; every line that scrolls off the top is kept, so the whole
// file becomes one tall screen that the benchmark scrolls through a line at a time, as the
// viewer does.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/terminal/term_frame.h"
#include "platform/host/terminal/term_planner.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"

namespace {

namespace fs = std::filesystem;
using namespace pc::host::term;

constexpr size_t row_bytes = pc::text_columns * 2;
using text_row = std::array<uint8_t, row_bytes>;

// Corpus art that runs well past one screen.
constexpr const char* art_files[] = {"ZO-CHICK.ANS", "UNG-LEVI.ANS", "WIN10WAL.ANS", "BF-TUTOR.ANS"};

text_row row_of(const std::array<uint8_t, pc::text_memory_bytes>& text, int r) {
    text_row row;
    std::memcpy(row.data(), &text[static_cast<size_t>(r) * row_bytes], row_bytes);
    return row;
}

// The file drawn through the ANSI driver, with every row that scrolled off the top kept.
std::vector<text_row> tall_screen(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes = bytes.substr(0, bytes.find('\x1a'));  // a DOS text file ends at its first 1Ah
    pc::reset_machine();
    pc::reset_console();
    pc::machine_state& m = pc::machine();
    std::vector<text_row> tall;
    std::array<uint8_t, pc::text_memory_bytes> before{};
    for (char c : bytes) {
        bool at_bottom = m.cursor_row == pc::text_rows - 1;
        if (at_bottom) before = m.text;
        pc::write_stdout(std::string_view(&c, 1));
        // A scroll moved rows 1-23 up by one (row 24 may have had a character added first).
        if (at_bottom && std::memcmp(m.text.data(), before.data() + row_bytes, row_bytes * 23) == 0 &&
            std::memcmp(m.text.data(), before.data(), row_bytes * 24) != 0)
            tall.push_back(row_of(before, 0));
    }
    for (int r = 0; r < pc::text_rows; ++r) tall.push_back(row_of(m.text, r));
    return tall;
}

const std::vector<text_row>& art(size_t index) {
    static std::array<std::vector<text_row>, std::size(art_files)> cache;
    static std::array<bool, std::size(art_files)> loaded{};
    if (!loaded[index]) {
        loaded[index] = true;
        fs::path file = fs::path(MARL_CORPUS_DIR) / art_files[index];
        if (fs::exists(file)) cache[index] = tall_screen(file);
    }
    return cache[index];
}

void show_rows(const std::vector<text_row>& tall, size_t top, pc::machine_state& m) {
    for (size_t r = 0; r < pc::text_rows; ++r) std::memcpy(&m.text[r * row_bytes], tall[top + r].data(), row_bytes);
}

pc::machine_state text_machine() {
    pc::machine_state m;
    m.dac = pc::default_palette();
    m.cursor_shape = pc::cursor_hidden;
    return m;
}

bool usable(benchmark::State& state, const std::vector<text_row>& tall) {
    if (tall.size() > pc::text_rows + 1) return true;
    state.SkipWithError("corpus file missing or shorter than two screens");
    return false;
}

// Mean bytes of drawing every screen position of the file from nothing.
double mean_repaint(const std::vector<text_row>& tall, colour_depth depth) {
    pc::machine_state m = text_machine();
    frame f;
    std::string out;
    size_t bytes = 0, count = 0;
    for (size_t top = 0; top + pc::text_rows <= tall.size(); ++top) {
        terminal_view view;
        show_rows(tall, top, m);
        build_text_frame(m, 80, 25, depth, true, f);
        out.clear();
        plan_update(view, f, {depth, false}, out);
        bytes += out.size();
        ++count;
    }
    return static_cast<double>(bytes) / static_cast<double>(count);
}

// Scroll through the whole file a line at a time, from a terminal that shows the screen above.
void one_line_scrolls(benchmark::State& state) {
    const auto& tall = art(static_cast<size_t>(state.range(0)));
    if (!usable(state, tall)) return;
    auto depth = static_cast<colour_depth>(state.range(1));
    pc::machine_state m = text_machine();
    plan_settings settings{depth, false};
    size_t bytes = 0, steps = 0;
    frame f;
    std::string out;
    for (auto _ : state) {
        terminal_view view;
        show_rows(tall, 0, m);
        build_text_frame(m, 80, 25, depth, true, f);
        plan_update(view, f, settings, out);
        for (size_t top = 1; top + pc::text_rows <= tall.size(); ++top) {
            show_rows(tall, top, m);
            build_text_frame(m, 80, 25, depth, true, f);
            out.clear();
            plan_update(view, f, settings, out);
            bytes += out.size();
            ++steps;
        }
        out.clear();
    }
    double per_scroll = static_cast<double>(bytes) / static_cast<double>(steps);
    state.counters["bytes_per_scroll"] = per_scroll;
    state.counters["scroll_per_repaint"] = per_scroll / mean_repaint(tall, depth);  // target: under 0.125
    state.counters["scrolls"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}

// Draw each screen of the file on a terminal that shows nothing known.
void full_repaints(benchmark::State& state) {
    const auto& tall = art(static_cast<size_t>(state.range(0)));
    if (!usable(state, tall)) return;
    auto depth = static_cast<colour_depth>(state.range(1));
    pc::machine_state m = text_machine();
    plan_settings settings{depth, false};
    size_t bytes = 0, count = 0;
    frame f;
    std::string out;
    for (auto _ : state) {
        for (size_t top = 0; top + pc::text_rows <= tall.size(); top += pc::text_rows) {
            terminal_view view;
            show_rows(tall, top, m);
            build_text_frame(m, 80, 25, depth, true, f);
            out.clear();
            plan_update(view, f, settings, out);
            bytes += out.size();
            ++count;
        }
    }
    state.counters["bytes_per_repaint"] = static_cast<double>(bytes) / static_cast<double>(count);
}

void art_and_depths(benchmark::internal::Benchmark* b) {
    b->ArgNames({"file", "depth"});
    for (int64_t file = 0; file < static_cast<int64_t>(std::size(art_files)); ++file)
        for (int64_t depth : {2, 1, 0}) b->Args({file, depth});  // truecolor, 256, 16
}

// Mode 13h: a picture that moves one pixel left each frame, as an animation changes most of the
// screen, drawn at the terminal's size (80x25 averages 4x4 pixels a cell, 320x100 is 1:1).
void picture_frames(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto depth = static_cast<colour_depth>(state.range(2));
    pc::machine_state m;
    m.video_mode = pc::mode_13h;
    m.dac = pc::default_palette();
    terminal_view view;
    plan_settings settings{depth, false};
    frame f;
    std::string out;
    size_t bytes = 0, frames = 0;
    int shift = 0;
    for (auto _ : state) {
        for (int y = 0; y < pc::vga_height; ++y)
            for (int x = 0; x < pc::vga_width; ++x)
                m.vga[static_cast<size_t>(y * pc::vga_width + x)] =
                    static_cast<uint8_t>(32 + ((x + shift) / 8 + y / 8) % 72);
        ++shift;
        build_13h_frame(m, width, height, depth, f);
        out.clear();
        plan_update(view, f, settings, out);
        bytes += out.size();
        ++frames;
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}

BENCHMARK(picture_frames)
    ->ArgNames({"columns", "rows", "depth"})
    ->Args({80, 25, 2})
    ->Args({80, 25, 1})
    ->Args({320, 100, 2})
    ->Args({320, 100, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(one_line_scrolls)->Apply(art_and_depths)->Unit(benchmark::kMillisecond);
BENCHMARK(full_repaints)->Apply(art_and_depths)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
