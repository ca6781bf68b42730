// marlview --render=DIR/ over the corpus's ANSI and text pieces, one process for all, against
// ansilove run once per piece (as a shell loop over a folder would), whole process, in turns:
//   batch/png, batch/json, batch/txt   seconds for the whole folder each way (the median of the
//                                      rounds) and the ratio ansilove / marlview.
//   pack/png                           the first 36 of those pieces in one ZIP (deflated), rendered
//                                      by one run given the pack, against ansilove once per piece
//                                      over the same pieces unpacked; the same ratio.
//   batch/png/two_cores                the png batch alone, allowed two cores (as `taskset -c` with
//                                      two does): seconds and peak memory.
//   tall/png                           one piece of 5,000 lines (--lines=5000) rendered alone by
//                                      each: peak memory, seconds and bytes of each, and the
//                                      ratios. Target: marlview's peak at most ansilove's.
// Target for png, the default: a ratio of at least 10. On two cores: peak memory under 48 MiB (a
// worker a core, each holding one picture; not a thread per core of the host).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "on_cores.h"
#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ansilove = "/usr/bin/ansilove";

// The pieces marlview lists by their extension; the FLI files of the corpus are not art.
std::vector<std::string> pieces() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(MARL_CORPUS_DIR, ec)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const char* known : {".ANS", ".ICE", ".CMA", ".NFO", ".TRI", ".TXT", ".LIT", ".ASC", ".AXE"})
            if (e.is_regular_file() && ext == known) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// ansilove once a piece; -1 when any fails.
double ansilove_each(const std::vector<std::string>& files, const fs::path& out) {
    double seconds = 0;
    for (const std::string& f : files) {
        const auto r =
            whole_process::run({ansilove, "-q", f, "-o", (out / (fs::path(f).filename().string() + ".png"))});
        if (r.status != 0) return -1;
        seconds += r.seconds;
    }
    return seconds;
}

whole_process::timed_run marlview_run(const std::vector<std::string>& files, const fs::path& out,
                                      const std::string& form) {
    std::vector<std::string> args = {MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=" + form};
    args.insert(args.end(), files.begin(), files.end());
    return whole_process::run(args);
}

double marlview_batch(const std::vector<std::string>& files, const fs::path& out, const std::string& form) {
    const auto r = marlview_run(files, out, form);
    return r.status == 0 ? r.seconds : -1;
}

void bm_batch(benchmark::State& state, const std::string& form) {
    const std::vector<std::string> files = pieces();
    if (files.empty() || !fs::exists(ansilove)) {
        state.SkipWithError("needs the corpus and ansilove (tools/install-deps.sh)");
        return;
    }
    const fs::path out = fs::temp_directory_path() / ("marl-bench-batch-" + std::to_string(::getpid()));
    fs::create_directories(out / "ansilove");
    std::vector<double> theirs, ours;
    int round = 0;
    for (auto _ : state) {
        // In turns, each going first every other round, so that neither always finds warm caches.
        const bool ours_first = round++ % 2 == 0;
        if (ours_first) ours.push_back(marlview_batch(files, out / "marlview", form));
        theirs.push_back(ansilove_each(files, out / "ansilove"));
        if (!ours_first) ours.push_back(marlview_batch(files, out / "marlview", form));
        if (ours.back() < 0 || theirs.back() < 0) state.SkipWithError("a run failed");
    }
    fs::remove_all(out);
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["ansilove_s"] = whole_process::median(theirs);
    state.counters["marlview_s"] = whole_process::median(ours);
    state.counters["ratio"] = whole_process::median(theirs) / whole_process::median(ours);
}

constexpr size_t pack_pieces = 36;

// `files` in one ZIP at `zip`, each under its own name, written by Python's zipfile.
bool make_pack(const std::vector<std::string>& files, const fs::path& zip) {
    std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                     "import os, sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                     "    for f in sys.argv[2:]: z.write(f, os.path.basename(f))\n",
                                     zip.string()};
    args.insert(args.end(), files.begin(), files.end());
    return whole_process::run(args).status == 0 && fs::exists(zip);
}

void bm_pack(benchmark::State& state) {
    std::vector<std::string> files = pieces();
    if (files.size() < pack_pieces || !fs::exists(ansilove)) {
        state.SkipWithError("needs the corpus and ansilove (tools/install-deps.sh)");
        return;
    }
    files.resize(pack_pieces);
    const fs::path out = fs::temp_directory_path() / ("marl-bench-pack-" + std::to_string(::getpid()));
    fs::create_directories(out / "ansilove");
    const fs::path zip = out / "PACK.ZIP";
    if (!make_pack(files, zip)) {
        state.SkipWithError("cannot write the pack (python3)");
        return;
    }
    std::vector<double> theirs, ours;
    int round = 0;
    for (auto _ : state) {
        const bool ours_first = round++ % 2 == 0;
        if (ours_first) ours.push_back(marlview_batch({zip.string()}, out / "marlview", "png"));
        theirs.push_back(ansilove_each(files, out / "ansilove"));
        if (!ours_first) ours.push_back(marlview_batch({zip.string()}, out / "marlview", "png"));
        if (ours.back() < 0 || theirs.back() < 0) state.SkipWithError("a run failed");
    }
    size_t written = 0;
    for (const auto& e : fs::directory_iterator(out / "marlview" / "PACK.ZIP")) written += e.is_regular_file();
    if (written != files.size()) state.SkipWithError("the pack run did not write every piece");
    fs::remove_all(out);
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["ansilove_s"] = whole_process::median(theirs);
    state.counters["marlview_s"] = whole_process::median(ours);
    state.counters["ratio"] = whole_process::median(theirs) / whole_process::median(ours);
}

void bm_batch_two_cores(benchmark::State& state) {
    const std::vector<std::string> files = pieces();
    if (files.empty()) {
        state.SkipWithError("needs the corpus");
        return;
    }
    const bench_support::on_cores cores(2);
    if (!cores.ok()) {
        state.SkipWithError("needs two cores");
        return;
    }
    const fs::path out = fs::temp_directory_path() / ("marl-bench-two-" + std::to_string(::getpid()));
    std::vector<double> seconds, peaks;
    for (auto _ : state) {
        fs::remove_all(out);
        const auto r = marlview_run(files, out, "png");
        if (r.status != 0) state.SkipWithError("a run failed");
        seconds.push_back(r.seconds);
        peaks.push_back(r.peak_rss_mib);
    }
    fs::remove_all(out);
    state.counters["marlview_s"] = whole_process::median(seconds);
    state.counters["peak_rss_mib"] = whole_process::median(peaks);
}

// 5,000 lines of colour changes, shade blocks and letters, each line different.
void write_tall_piece(const fs::path& file) {
    std::string text;
    uint32_t seed = 3;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int line = 0; line < 5000; ++line) {
        text += "\x1b[1;3" + std::to_string(next() % 8) + "m";
        for (int col = 0; col < 79; ++col)
            text += next() % 10 < 7 ? static_cast<char>(0xB0 + next() % 4) : static_cast<char>('A' + next() % 26);
        text += "\r\n";
    }
    std::ofstream(file, std::ios::binary) << text;
}

void bm_tall(benchmark::State& state) {
    if (!fs::exists(ansilove)) {
        state.SkipWithError("needs ansilove (tools/install-deps.sh)");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("marl-bench-tall-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write_tall_piece(dir / "TALL.ANS");
    const fs::path ours = dir / "ours.png", theirs = dir / "theirs.png";
    std::vector<double> our_s, their_s, our_mib, their_mib;
    for (auto _ : state) {
        const auto a = whole_process::run(
            {MARLVIEW_EXE, "--lines=5000", "--render=" + ours.string(), (dir / "TALL.ANS").string()});
        const auto b = whole_process::run({ansilove, "-q", (dir / "TALL.ANS").string(), "-o", theirs.string()});
        if (a.status != 0 || b.status != 0) state.SkipWithError("a run failed");
        our_s.push_back(a.seconds);
        their_s.push_back(b.seconds);
        our_mib.push_back(a.peak_rss_mib);
        their_mib.push_back(b.peak_rss_mib);
    }
    std::error_code ec;
    state.counters["marlview_mib"] = whole_process::median(our_mib);
    state.counters["ansilove_mib"] = whole_process::median(their_mib);
    state.counters["marlview_s"] = whole_process::median(our_s);
    state.counters["ansilove_s"] = whole_process::median(their_s);
    state.counters["bytes"] =
        static_cast<double>(fs::file_size(ours, ec)) / static_cast<double>(fs::file_size(theirs, ec));
    fs::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(bm_tall)->Name("tall/png")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_batch_two_cores)->Name("batch/png/two_cores")->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_pack)->Name("pack/png")->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_batch, png, std::string("png"))->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_batch, json, std::string("json"))->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_batch, txt, std::string("txt"))->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
