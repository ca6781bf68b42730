// marlview --render=DIR/ --render-format=txt given one pack of 1,000, 2,000 and 4,000 entries
// (1,500 bytes of art each, in 8 folders, their headers in shuffled order so that the walk's
// order is not the pack's), as a ZIP and as a tar.gz: whole-process seconds for the pack and per
// entry. Target: the time per entry stays the same as the pack grows (linear in its size), within
// 1.5 times from 1,000 to 4,000 entries.
//   folder/FORM/2000   the ZIP of 2,000 entries against the same files unpacked into a folder,
//                      given as the argument instead, in turns: each one's median seconds and
//                      ratio = pack / folder. Target: at most 1.2.
//
// MARL_BENCH_MARLVIEW=PATH times another build of marlview on the same packs.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

std::string marlview() {
    const char* other = std::getenv("MARL_BENCH_MARLVIEW");
    return other && *other ? other : MARLVIEW_EXE;
}

// Art-like bytes: colour changes and shade blocks, each piece different.
std::string piece(std::mt19937& rng) {
    std::string out;
    while (out.size() < 1500) {
        out += "\x1b[1;3" + std::to_string(rng() % 8) + "m";
        for (int i = 0; i < 40; ++i) out += static_cast<char>(0xB0 + rng() % 4);
        out += "\r\n";
    }
    return out;
}

enum class kind { zip, tar_gz };

// The pack's files, unpacked under `folder`, as the pack names them.
void write_folder(const fs::path& folder, int entries) {
    std::vector<int> order(static_cast<size_t>(entries));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 rng(static_cast<unsigned>(entries));
    std::shuffle(order.begin(), order.end(), rng);
    for (const int i : order) {
        const std::string bytes = piece(rng);
        const fs::path file = folder / ("DIR" + std::to_string(i % 8)) / ("E" + std::to_string(i) + ".ANS");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

fs::path write_pack(const fs::path& dir, int entries, kind k) {
    const fs::path file = dir / (std::to_string(entries) + (k == kind::zip ? ".ZIP" : ".TGZ"));
    std::vector<int> order(static_cast<size_t>(entries));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 rng(static_cast<unsigned>(entries));
    std::shuffle(order.begin(), order.end(), rng);
    archive* a = archive_write_new();
    if (k == kind::zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    archive_write_open_filename(a, file.c_str());
    for (const int i : order) {
        const std::string bytes = piece(rng);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, ("DIR" + std::to_string(i % 8) + "/E" + std::to_string(i) + ".ANS").c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return file;
}

void bm_pack(benchmark::State& state, kind k) {
    const int entries = static_cast<int>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("marl-bench-packs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path pack = write_pack(dir, entries, k);
    std::vector<double> seconds;
    for (auto _ : state) {
        fs::remove_all(dir / "out");
        const auto r =
            whole_process::run({marlview(), "--render=" + (dir / "out").string() + "/", "--render-format=txt", pack});
        if (r.status != 0) state.SkipWithError("the run failed");
        seconds.push_back(r.seconds);
        state.SetIterationTime(r.seconds);
    }
    size_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "out")) written += e.is_regular_file();
    if (written != static_cast<size_t>(entries)) state.SkipWithError("not every entry was written");
    fs::remove_all(dir);
    const double s = whole_process::median(seconds);
    state.counters["pack_s"] = s;
    state.counters["per_entry_us"] = s / entries * 1e6;
}

double render_seconds(const fs::path& out, const std::string& form, const fs::path& argument) {
    fs::remove_all(out);
    const auto r =
        whole_process::run({marlview(), "--render=" + out.string() + "/", "--render-format=" + form, argument});
    return r.status == 0 ? r.seconds : -1;
}

void bm_pack_against_folder(benchmark::State& state, const std::string& form) {
    const int entries = static_cast<int>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("marl-bench-packs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path pack = write_pack(dir, entries, kind::zip);
    write_folder(dir / "folder" / pack.filename(), entries);
    std::vector<double> from_pack, from_folder;
    int round = 0;
    for (auto _ : state) {
        const bool pack_first = round++ % 2 == 0;
        if (pack_first) from_pack.push_back(render_seconds(dir / "out", form, pack));
        from_folder.push_back(render_seconds(dir / "out", form, dir / "folder" / pack.filename()));
        if (!pack_first) from_pack.push_back(render_seconds(dir / "out", form, pack));
        if (from_pack.back() < 0 || from_folder.back() < 0) state.SkipWithError("a run failed");
    }
    fs::remove_all(dir);
    state.counters["pack_s"] = whole_process::median(from_pack);
    state.counters["folder_s"] = whole_process::median(from_folder);
    state.counters["ratio"] = whole_process::median(from_pack) / whole_process::median(from_folder);
}

}  // namespace

BENCHMARK_CAPTURE(bm_pack_against_folder, txt, std::string("txt"))
    ->Name("folder/txt")
    ->Arg(2000)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_pack_against_folder, png, std::string("png"))
    ->Name("folder/png")
    ->Arg(2000)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_pack, zip, kind::zip)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_pack, tar_gz, kind::tar_gz)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
