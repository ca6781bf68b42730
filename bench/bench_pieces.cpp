// The scene's other formats: each loader's throughput (MB/s of the file) on a generated piece of
// about 1 MiB, loaded by its DOS path into the piece and the viewers' buffer as the viewer loads
// it (load/), and read from memory alone (read/); the corpus's pieces the same. Each load/ of a
// generated piece takes turns with the ANSI loader's load of bench_ansi's generated 1 MiB of art
// (its load/generated_1MiB), and vs_ansi is the piece's MB/s over the ANSI loader's in those
// turns: each loader is to be at least as fast per byte (vs_ansi at least 1).
// render/FORMAT: marlview --render of the generated piece to PNG against `ansilove -t TYPE`, whole
// process, in turns (the median of the rounds); target a ratio ansilove / marlview of at least 3.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generated_art.h"
#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "whole_process.h"

namespace {

namespace fs = std::filesystem;
namespace ansi = marl::ansi;

constexpr const char* ansilove = "/usr/bin/ansilove";
constexpr size_t target_size = size_t{1} << 20;

void u16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
void u32_big(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s & 0xFF);
}

// Block art as cells: stretches of one colour of shade and block characters, as drawn pieces are.
std::vector<uint8_t> art_cells(size_t cells) {
    std::mt19937 rng(21);
    std::vector<uint8_t> out;
    while (out.size() < cells * 2) {
        const auto attr = static_cast<uint8_t>(rng() & 0x7F);
        const size_t run = 4 + rng() % 20;
        for (size_t i = 0; i < run; ++i) {
            out.push_back(static_cast<uint8_t>(0xB0 + rng() % 4 + (rng() % 3 == 0 ? 0x2B : 0)));
            out.push_back(attr);
        }
    }
    out.resize(cells * 2);
    return out;
}

std::string font_and_palette(int height) {
    std::string out(static_cast<size_t>(height) * 256, '\x55');
    for (int i = 0; i < 48; ++i) out += static_cast<char>(i);
    return out;
}

// XBin runs: a run of one attribute for each stretch, the characters after it.
std::string xbin_piece() {
    const size_t rows = target_size / 3 / 160;
    const std::vector<uint8_t> cells = art_cells(rows * 80);
    std::string out = "XBIN\x1a";
    u16(out, 80);
    u16(out, static_cast<int>(rows));
    out += static_cast<char>(16);
    out += static_cast<char>(0x07);  // palette, font, compressed
    const std::string fp = font_and_palette(16);
    out += fp.substr(4096) + fp.substr(0, 4096);
    for (size_t i = 0; i < cells.size() / 2;) {
        size_t n = 1;
        while (i + n < cells.size() / 2 && n < 64 && cells[(i + n) * 2 + 1] == cells[i * 2 + 1]) ++n;
        out += static_cast<char>(0x80 | (n - 1));
        out += static_cast<char>(cells[i * 2 + 1]);
        for (size_t k = 0; k < n; ++k) out += static_cast<char>(cells[(i + k) * 2]);
        i += n;
    }
    return out;
}

std::string bin_piece() {
    const std::vector<uint8_t> cells = art_cells(target_size / 2);
    return {cells.begin(), cells.end()};
}

std::string adf_piece() {
    std::string out(1, '\x01');
    for (int i = 0; i < 192; ++i) out += static_cast<char>(i % 64);
    out += std::string(4096, '\x55');
    const std::vector<uint8_t> cells = art_cells((target_size - out.size()) / 160 * 80);
    out.append(cells.begin(), cells.end());
    return out;
}

// iCE Draw: runs of 3 or more equal cells as runs, the rest cell by cell.
std::string idf_piece() {
    std::string out =
        "\x04"
        "1.4";
    const std::vector<uint8_t> cells = art_cells(target_size / 2 / 80 * 80);
    const size_t n = cells.size() / 2;
    for (int v : {0, 0, 79, static_cast<int>(n / 80) - 1}) u16(out, v);
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 255 && cells[(i + run) * 2] == cells[i * 2] &&
               cells[(i + run) * 2 + 1] == cells[i * 2 + 1])
            ++run;
        if (run >= 3) {
            u16(out, 1);
            u16(out, static_cast<int>(run));
        }
        out += static_cast<char>(cells[i * 2]);
        out += static_cast<char>(cells[i * 2 + 1]);
        i += run >= 3 ? run : 1;
    }
    return out + font_and_palette(16);
}

// TundraDraw: 24-bit colour changes at each stretch, the characters after them; the colours
// picked from 40 of the artist's own, as drawn pieces hold a few dozen.
std::string tundra_piece() {
    std::mt19937 rng(22);
    std::vector<uint32_t> colours;
    for (int i = 0; i < 40; ++i) colours.push_back(rng() & 0xFFFFFF);
    std::string out = "\x18TUNDRA24";
    while (out.size() < target_size) {
        out += '\x06';
        out += '\xDB';
        u32_big(out, colours[rng() % colours.size()]);
        u32_big(out, colours[rng() % 8]);
        const size_t run = 4 + rng() % 20;
        for (size_t i = 0; i < run; ++i) out += static_cast<char>(0xB0 + rng() % 4);
    }
    return out;
}

// PCBoard: @X codes at each stretch, CRLF lines.
std::string pcboard_piece() {
    std::mt19937 rng(23);
    std::string out;
    const char* hex = "0123456789ABCDEF";
    int column = 0;
    while (out.size() < target_size) {
        out += "@X";
        out += hex[rng() % 8];
        out += hex[rng() % 16];
        const int run = 4 + static_cast<int>(rng() % 20);
        for (int i = 0; i < run; ++i) out += static_cast<char>(0xB0 + rng() % 4);
        column += run;
        if (column >= 72) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

struct format_case {
    const char* name;  // file name, and the benchmark's
    ansi::art_format format;
    const char* ansilove_type;
    std::string (*make)();
};
const std::vector<format_case>& cases() {
    static const std::vector<format_case> c = {
        {"GEN.BIN", ansi::art_format::bin, "bin", bin_piece},
        {"GEN.XB", ansi::art_format::xbin, "xb", xbin_piece},
        {"GEN.ADF", ansi::art_format::adf, "adf", adf_piece},
        {"GEN.IDF", ansi::art_format::idf, "idf", idf_piece},
        {"GEN.TND", ansi::art_format::tundra, "tnd", tundra_piece},
        {"GEN.PCB", ansi::art_format::pcboard, "pcb", pcboard_piece},
    };
    return c;
}

const fs::path& bench_dir() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("marl-bench-pieces-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fs::path written(const format_case& c) {
    const fs::path file = bench_dir() / c.name;
    if (!fs::exists(file)) {
        const std::string bytes = c.make();
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return file;
}

std::vector<uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class quiet_display final : public pc::host::backend {
public:
    void present(const pc::machine_state&, int64_t) override {}
    void poll_input(int64_t, bool) override {}
    void bell() override {}
    void close(const pc::machine_state&, const pc::host::exit_info&) override {}
};

void machine_for_bench(const fs::path& folder) {
    pc::reset_machine();
    pc::reset_dos();
    pc::mount_drive('D', folder);
    pc::clock::use_real();
    pc::host::set_backend(std::make_unique<quiet_display>());
}

const fs::path& ansi_file() {
    static const fs::path file = [] {
        const fs::path f = bench_dir() / "GEN.ANS";
        const std::string bytes = bench_support::generated_art(target_size);
        std::ofstream(f, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return f;
    }();
    return file;
}

double seconds_of(const std::function<void()>& work) {
    const auto began = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void load(benchmark::State& state, const fs::path& file, ansi::art_format format, bool against_ansi) {
    machine_for_bench(file.parent_path());
    const std::string dos = pc::dos_path_of(file), ansi_dos = pc::dos_path_of(ansi_file());
    double piece_s = 0, ansi_s = 0;
    size_t cells = 0;
    for (auto _ : state) {
        piece_s += seconds_of([&] {
            if (!ansi::load_piece(dos.c_str(), format)) state.SkipWithError("cannot load");
        });
        benchmark::DoNotOptimize(ansi::ansi_buf.data());
        cells = ansi::loaded_piece.cells.size() / 2;  // before the ANSI load empties it
        if (!against_ansi) continue;
        state.PauseTiming();
        ansi_s += seconds_of([&] {
            ansi::screen_top = 0;
            ansi::screen_length = 25;
            ansi::open_ansi(ansi_dos.c_str(), false);
        });
        benchmark::DoNotOptimize(ansi::ansi_buf.data());
        state.ResumeTiming();
    }
    const auto size = static_cast<double>(fs::file_size(file));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    state.counters["cells"] = static_cast<double>(cells);
    if (against_ansi && piece_s > 0 && ansi_s > 0)
        state.counters["vs_ansi"] = (size / piece_s) / (static_cast<double>(fs::file_size(ansi_file())) / ansi_s);
    pc::host::set_backend(nullptr);
}

void read(benchmark::State& state, const fs::path& file, ansi::art_format format) {
    const std::vector<uint8_t> bytes = bytes_of(file);
    for (auto _ : state) {
        const ansi::art_piece p = ansi::read_piece(format, bytes, std::nullopt);
        benchmark::DoNotOptimize(p.cells.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void render(benchmark::State& state, const format_case& c) {
    if (!fs::exists(ansilove)) {
        state.SkipWithError("needs ansilove (tools/install-deps.sh)");
        return;
    }
    const fs::path file = written(c);
    const fs::path ours = bench_dir() / (std::string(c.name) + ".ours.png"),
                   theirs = bench_dir() / (std::string(c.name) + ".al.png");
    std::vector<double> mine, peer;
    int round = 0;
    for (auto _ : state) {
        const auto run_ours = [&] {
            return whole_process::run({MARLVIEW_EXE, "--render=" + ours.string(), file.string()});
        };
        const auto run_peer = [&] {
            return whole_process::run({ansilove, "-q", "-t", c.ansilove_type, "-o", theirs.string(), file.string()});
        };
        // In turns, each going first every other round.
        const bool ours_first = round++ % 2 == 0;
        whole_process::timed_run a, b;
        if (ours_first) a = run_ours();
        b = run_peer();
        if (!ours_first) a = run_ours();
        if (a.status != 0 || b.status != 0) state.SkipWithError("a run failed");
        mine.push_back(a.seconds);
        peer.push_back(b.seconds);
    }
    state.counters["marlview_s"] = whole_process::median(mine);
    state.counters["ansilove_s"] = whole_process::median(peer);
    state.counters["ratio"] = whole_process::median(peer) / whole_process::median(mine);
}

void register_all() {
    for (const format_case& c : cases()) {
        const std::string name = c.name;
        benchmark::RegisterBenchmark(("load/" + name).c_str(), [&c](benchmark::State& s) {
            load(s, written(c), c.format, true);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read/" + name).c_str(), [&c](benchmark::State& s) {
            read(s, written(c), c.format);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("render/" + name).c_str(), [&c](benchmark::State& s) { render(s, c); })
            ->Iterations(6)
            ->Unit(benchmark::kMillisecond);
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(MARL_CORPUS_DIR, ec)) {
        const fs::path file = e.path();
        const ansi::art_format format = ansi::format_of_name(file.filename().string());
        if (format == ansi::art_format::ansi || !e.is_regular_file()) continue;
        benchmark::RegisterBenchmark(("load/" + file.filename().string()).c_str(), [file, format](benchmark::State& s) {
            load(s, file, format, false);
        })->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
