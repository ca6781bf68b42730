// Entering a pack of 2,000 entries and leaving it, whole process, in turns with the archive tools
// a user would list it with instead:
//   enter/zip   `marlview --display=headless PACK.ZIP` (the pack listed as the current directory,
//               then Escape from a key script) against `unzip -l PACK.ZIP` and `bsdtar -tf
//               PACK.ZIP`: the medians of many runs and the ratios marlview / unzip and marlview /
//               bsdtar. Target: at most 1.0 for both.
// The entries are 1,500 bytes of art each, deflated, in 20 folders, with long names.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* unzip = "/usr/bin/unzip";
constexpr const char* bsdtar = "/usr/bin/bsdtar";

std::string piece(std::mt19937& rng) {
    std::string out;
    while (out.size() < 1500) {
        out += "\x1b[1;3" + std::to_string(rng() % 8) + "m";
        for (int i = 0; i < 40; ++i) out += static_cast<char>(0xB0 + rng() % 4);
        out += "\r\n";
    }
    return out;
}

struct scratch {
    fs::path dir = fs::temp_directory_path() / ("marl-bench-enter-" + std::to_string(::getpid()));
    fs::path pack = dir / "PACK.ZIP";
    scratch() {
        fs::create_directories(dir);
        std::ofstream(dir / "esc.keys") << "<Esc>";
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_open_filename(a, pack.c_str());
        std::mt19937 rng(5);
        for (int i = 0; i < 2000; ++i) {
            const std::string bytes = piece(rng);
            archive_entry* e = archive_entry_new();
            const std::string name = "GROUP" + std::to_string(i % 20) + "/a piece of art " + std::to_string(i) + ".ans";
            archive_entry_set_pathname(e, name.c_str());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_mtime(e, 820'000'000 + i * 3600, 0);
            archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
            archive_write_header(a, e);
            archive_write_data(a, bytes.data(), bytes.size());
            archive_entry_free(e);
        }
        archive_write_close(a);
        archive_write_free(a);
    }
    ~scratch() { fs::remove_all(dir); }
};

void bm_enter(benchmark::State& state) {
    if (!fs::exists(unzip) || !fs::exists(bsdtar)) {
        state.SkipWithError("needs unzip and bsdtar (libarchive-tools)");
        return;
    }
    scratch s;
    const std::vector<std::vector<std::string>> runs = {
        {MARLVIEW_EXE, "--display=headless", "--keys=" + (s.dir / "esc.keys").string(), s.pack.string()},
        {unzip, "-l", s.pack.string()},
        {bsdtar, "-tf", s.pack.string()}};
    std::vector<std::vector<double>> seconds(runs.size());
    for (auto _ : state) {
        for (size_t k = 0; k < runs.size(); ++k) {
            const auto r = whole_process::run(runs[k]);
            if (r.status != 0) state.SkipWithError("a run failed");
            seconds[k].push_back(r.seconds);
        }
    }
    const double ours = whole_process::median(seconds[0]);
    state.counters["marlview_ms"] = ours * 1e3;
    state.counters["unzip_ms"] = whole_process::median(seconds[1]) * 1e3;
    state.counters["bsdtar_ms"] = whole_process::median(seconds[2]) * 1e3;
    state.counters["ratio_unzip"] = ours / whole_process::median(seconds[1]);
    state.counters["ratio_bsdtar"] = ours / whole_process::median(seconds[2]);
}

}  // namespace

BENCHMARK(bm_enter)->Name("enter/zip")->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
