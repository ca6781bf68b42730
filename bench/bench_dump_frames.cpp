// Frames out against ffmpeg, whole process, in turns:
//   dump/FILE/CORES   `tamblo --dump-frames=DIR FILE 0` against `ffmpeg -v quiet -i FILE DIR/%04d.png`,
//                     each into a folder of its own made empty before every turn, both on the first
//                     CORES cores of the affinity mask (0: all of them); the medians of the turns and
//                     ratio = tamblo / ffmpeg. Target: at most 0.3.
// With TAMBLO_BEFORE naming another tamblo executable (an earlier build), it runs in the same turns
// and before_ratio is its time over ffmpeg's, so a change is measured against one run of the peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "on_cores.h"
#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ffmpeg = "/usr/bin/ffmpeg";
constexpr int turns = 15;

// The real animations of the corpus (FLI of 320x200, an FLC of 640x480) and the samples' FLC.
const std::vector<fs::path> animations = {
    fs::path(MARL_CORPUS_DIR) / "A.FLI",      fs::path(MARL_CORPUS_DIR) / "OCTAHEDR.FLI",
    fs::path(MARL_CORPUS_DIR) / "APACHE.FLI", fs::path(MARL_CORPUS_DIR) / "UNTITLED.F",
    fs::path(MARL_CORPUS_DIR) / "NUM3.FLI",   fs::path(MARL_SOURCE_DIR) / "samples" / "RIPPLE.FLC",
};

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("marl-bench-dump-" + std::to_string(::getpid()) + "-" + name);
}

// One whole run into `dir`, made empty first; its seconds, or -1 when it failed.
double timed_into(const fs::path& dir, const std::vector<std::string>& args) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const whole_process::timed_run r = whole_process::run(args);
    return r.status == 0 ? r.seconds : -1;
}

void bm_dump(benchmark::State& state, const fs::path& file, int cores) {
    if (!fs::exists(ffmpeg)) {
        state.SkipWithError("ffmpeg is not installed (tools/install-deps.sh)");
        return;
    }
    std::optional<bench_support::on_cores> allowed;
    if (cores > 0) allowed.emplace(cores);
    if (allowed && !allowed->ok()) {
        state.SkipWithError("fewer cores than asked for");
        return;
    }
    const char* before = std::getenv("TAMBLO_BEFORE");
    const fs::path ours_dir = scratch("ours"), theirs_dir = scratch("ffmpeg"), before_dir = scratch("before");
    auto tamblo_args = [&](const std::string& exe, const fs::path& dir) {
        return std::vector<std::string>{exe, "--dump-frames=" + dir.string(), file.string(), "0"};
    };
    const std::vector<std::string> theirs = {ffmpeg, "-v",          "quiet",
                                             "-i",   file.string(), (theirs_dir / "%04d.png").string()};
    std::vector<double> our_s, their_s, before_s;
    for (auto _ : state) {
        for (int k = 0; k < turns; ++k) {
            const double a = timed_into(ours_dir, tamblo_args(TAMBLO_EXE, ours_dir));
            const double b = timed_into(theirs_dir, theirs);
            const double c = before ? timed_into(before_dir, tamblo_args(before, before_dir)) : 0;
            if (a < 0 || b < 0 || c < 0) {
                state.SkipWithError("a run failed");
                break;
            }
            our_s.push_back(a);
            their_s.push_back(b);
            before_s.push_back(c);
        }
    }
    for (const fs::path& d : {ours_dir, theirs_dir, before_dir}) fs::remove_all(d);
    if (our_s.empty()) return;
    const double ffmpeg_s = whole_process::median(their_s);
    state.counters["tamblo_ms"] = whole_process::median(our_s) * 1e3;
    state.counters["ffmpeg_ms"] = ffmpeg_s * 1e3;
    state.counters["ratio"] = whole_process::median(our_s) / ffmpeg_s;
    if (before) state.counters["before_ratio"] = whole_process::median(before_s) / ffmpeg_s;
}

}  // namespace

int main(int argc, char** argv) {
    for (const fs::path& f : animations)
        for (const int cores : {0, 2, 1})
            benchmark::RegisterBenchmark(("dump/" + f.filename().string() + "/" + std::to_string(cores)).c_str(),
                                         bm_dump, f, cores)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
