// An archive in minutes: a generated archive of packs (tools/make_archive.py: ZIPs and tar.gz of
// realistic pieces, sizes and nesting, a folder a year) rendered to PNG by one run given its packs,
// whole process:
//   archive/PACKS/cores:N   the first run allowed N cores (as `taskset -c` gives): pieces written
//                           a second, peak memory, and busy = CPU time / (wall time x N).
//   archive/PACKS/rerun     the same run again with --render-skip-existing on 4 cores: its share
//                           of the first run's time.
// Targets: at least 500 pieces a second on 4 cores, every core busy (busy near 1), peak memory
// the same at 100 and 1,000 packs and under 100 MiB, a rerun in under a tenth of the time.
// MARL_BENCH_ARCHIVE_PACKS=N makes the large archive N packs (default 1,000; the largest public
// archives hold about 4,000).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "on_cores.h"
#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch() { return fs::temp_directory_path() / ("marl-bench-archive-" + std::to_string(::getpid())); }

// The archive of `packs` packs, made once a run.
fs::path archive_of(int packs) {
    const fs::path dir = scratch() / ("archive-" + std::to_string(packs));
    if (!fs::exists(dir))
        whole_process::run({"/usr/bin/python3", MARL_SOURCE_DIR "/tools/make_archive.py", dir.string(), "--packs",
                            std::to_string(packs)});
    return dir;
}

// Every pack of the archive, as the arguments of one run.
std::vector<std::string> packs_in(const fs::path& archive) {
    std::vector<std::string> packs;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(archive, ec))
        if (e.is_regular_file()) packs.push_back(e.path().string());
    std::sort(packs.begin(), packs.end());
    return packs;
}

using bench_support::on_cores;

size_t files_beneath(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) n += e.is_regular_file();
    return n;
}

whole_process::timed_run render(const std::vector<std::string>& packs, const fs::path& out, bool skip) {
    std::vector<std::string> args = {MARLVIEW_EXE, "--render=" + out.string() + "/"};
    if (skip) args.push_back("--render-skip-existing");
    args.insert(args.end(), packs.begin(), packs.end());
    return whole_process::run(args);
}

void bm_first_run(benchmark::State& state) {
    const int packs = static_cast<int>(state.range(0)), cores = static_cast<int>(state.range(1));
    const std::vector<std::string> files = packs_in(archive_of(packs));
    if (files.size() != static_cast<size_t>(packs)) {
        state.SkipWithError("cannot make the archive (python3)");
        return;
    }
    const on_cores allowed(cores);
    if (!allowed.ok()) {
        state.SkipWithError("not that many cores");
        return;
    }
    const fs::path out = scratch() / "out";
    whole_process::timed_run r;
    size_t pieces = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        r = render(files, out, false);
        if (r.status != 0) state.SkipWithError("the run failed");
        pieces = files_beneath(out);
    }
    fs::remove_all(out);
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["pieces_per_s"] = static_cast<double>(pieces) / r.seconds;
    state.counters["peak_rss_mib"] = r.peak_rss_mib;
    state.counters["busy"] = r.cpu_seconds / (r.seconds * cores);
}

void bm_rerun(benchmark::State& state) {
    const int packs = static_cast<int>(state.range(0));
    const std::vector<std::string> files = packs_in(archive_of(packs));
    const on_cores allowed(4);
    if (files.size() != static_cast<size_t>(packs) || !allowed.ok()) {
        state.SkipWithError("needs the archive (python3) and 4 cores");
        return;
    }
    const fs::path out = scratch() / "out";
    double first = 0, again = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        const auto a = render(files, out, true), b = render(files, out, true);
        if (a.status != 0 || b.status != 0) state.SkipWithError("a run failed");
        first = a.seconds;
        again = b.seconds;
    }
    fs::remove_all(out);
    state.counters["first_s"] = first;
    state.counters["rerun_s"] = again;
    state.counters["share"] = again / first;
}

int large_archive() {
    const char* packs = std::getenv("MARL_BENCH_ARCHIVE_PACKS");
    return packs && std::atoi(packs) > 0 ? std::atoi(packs) : 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const int large = large_archive();
    for (const auto& [packs, cores] : {std::pair{100, 4}, std::pair{large, 4}, std::pair{large, 1}})
        benchmark::RegisterBenchmark(("archive/" + std::to_string(packs) + "/cores:" + std::to_string(cores)).c_str(),
                                     bm_first_run)
            ->Args({packs, cores})
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("archive/" + std::to_string(large) + "/rerun").c_str(), bm_rerun)
        ->Arg(large)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}
